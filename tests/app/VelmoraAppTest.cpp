/*
 * Runs the whole application object inside the test process on simulated platform parts and drives
 * it from outside: clicks and keys sent to its windows, tray actions triggered, settings changed,
 * the settings file written and read back. The fixture's start() assembles the platform, keeps
 * plain pointers to the parts a test steers and gives their ownership to the application. Calling
 * it again acts as a relaunch, with the settings file as the link between the two runs. Tests of
 * quitting enter the real event loop and tell the outcome by its exit code, with a timer that ends
 * the loop if nothing else does.
 */
#include "app/VelmoraApp.h"

#include "app/ContentWindow.h"
#include "app/DemoWorld.h"
#include "app/QuickBackend.h"
#include "engine/AudioEngine.h"
#include "platform/sim/SimulatedAppearance.h"
#include "platform/sim/SimulatedAudioHardware.h"
#include "platform/sim/SimulatedLoginItem.h"
#include "platform/sim/SimulatedWorkspace.h"
#include "presets/EnginePresets.h"
#include "presets/PresetStore.h"
#include "settings/AppSettings.h"
#include "sources/SourceManager.h"
#include "ui/kit/Theme.h"
#include "PopupWindows.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

// Statically linked QML modules are registered through these symbols. The macros stand outside the
// namespace because they declare the plugin's global functions.
Q_IMPORT_QML_PLUGIN(Velmora_UiPlugin)
Q_IMPORT_QML_PLUGIN(Velmora_PanelPlugin)

namespace velmora {
namespace {

// Searches depth first and returns the first match, the root included. A null root gives null, so
// calls can be nested without a check in between. Hidden items are found too, which is why callers
// test visibility themselves.
QQuickItem* findItem(QQuickItem* root, const QString& name) {
    if (!root || root->objectName() == name) return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = findItem(child, name)) return found;
    return nullptr;
}

// The warnings logged while it lives (QML's errors among them).
class WarningsCaught {
public:
    // A message handler is a plain function and cannot carry an object, so the static pointer
    // leads it to the instance. That allows one catcher at a time: a second would take over the
    // pointer of the first.
    WarningsCaught() : previous_(qInstallMessageHandler(&WarningsCaught::handle)) {
        caught_ = this;
    }
    ~WarningsCaught() {
        // Puts the earlier handler back before the pointer is cleared, so later messages take
        // their usual way again.
        qInstallMessageHandler(previous_);
        caught_ = nullptr;
    }

    QStringList messages;

private:
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& message) {
        // Messages are kept from the earlier handler while the catcher lives: warnings and worse
        // are stored, debug and info lines are dropped.
        if (caught_ && type != QtDebugMsg && type != QtInfoMsg) caught_->messages.append(message);
    }
    static inline WarningsCaught* caught_ = nullptr;
    QtMessageHandler previous_;
};

// In the window, else in the menus open over it.
QQuickItem* findShown(QQuickWindow* window, const QString& name) {
    // The popup search comes second, so a name present in both places resolves to the item in the
    // window.
    if (QQuickItem* found = findItem(window->contentItem(), name)) return found;
    return testing::findInPopups(name);
}

// The application on the demo world with the manual clock, its settings in a
// temporary file, on the offscreen platform (which has no tray).
class VelmoraAppTest : public ::testing::Test {
protected:
    VelmoraAppTest() {
        // The graphics API has to be chosen before the first Quick window exists. The static
        // initialiser does it once per process, however many fixtures are built.
        static const bool software = [] {
            QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
            return true;
        }();
        Q_UNUSED(software);
        start();
    }
    // A fresh run of the application on the same stored settings.
    void start(SimulatedAudioHardware::Clock clock = SimulatedAudioHardware::Clock::manual) {
        // The old run has to end before the new one is built, so that two applications never share
        // the settings file. The plain pointers below dangle from here until they are set again.
        app.reset();
        auto machine = std::make_unique<SimulatedAudioHardware>(clock);
        // Taken before ownership moves on. The object stays at the same address inside the
        // application, so the pointer is good until the next reset of app.
        hardware = machine.get();
        populateDemoWorld(*machine);
        Platform platform;
        // The workspace refers to the machine, so it is made while the local pointer still owns
        // it; after the move on the next line, dereferencing it would be an error.
        platform.workspace = std::make_unique<SimulatedWorkspace>(*machine);
        platform.hardware = std::move(machine);
        platform.defaults = std::make_unique<UserDefaults>(settingsFile);
        auto fake = std::make_unique<SimulatedAppearance>();
        appearance = fake.get();
        platform.appearance = std::move(fake);
        platform.loginItem = std::make_unique<SimulatedLoginItem>();
        platform.simulated = true;
        app = std::make_unique<VelmoraApp>(std::move(platform));
        QCoreApplication::sendPostedEvents(); // the settings' first apply
    }
    // The theme is one object for the whole process: a test that leaves it dark would change the
    // starting point of the next.
    ~VelmoraAppTest() override { Theme::instance().setDark(false); }

    void writeSettings(const QByteArray& bytes) {
        // Opening for writing empties the file first, and the data reaches the disk when the QFile
        // closes at the end of the scope.
        QFile file(settingsFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QString errorLine() {
        // Opens the window first, since the line can be read just from a live scene. A missing or
        // hidden text comes back as an empty string.
        app->openMainWindow();
        QQuickItem* text = findItem(app->mainWindow()->contentItem(), "errorText");
        return text && text->isVisible() ? text->property("text").toString() : QString();
    }

    // Runs the event loop until the application quits (0) or `seconds` pass
    // without it quitting (1).
    static int runUntilQuit(int seconds = 10) {
        // The timer lives on the stack, so it is gone when the loop returns and cannot end a later
        // one. Its exit code 1 differs from the 0 of a normal quit.
        QTimer giveUp;
        giveUp.setSingleShot(true);
        QObject::connect(&giveUp, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        giveUp.start(seconds * 1000);
        return QCoreApplication::exec();
    }
    static void click(QQuickItem* item) {
        ASSERT_NE(item, nullptr);
        // Maps the middle of the item to its scene and clicks in the item's own window, which for
        // a menu row can be a popup and not the main window.
        const QPointF centre = item->mapToScene({item->width() / 2, item->height() / 2});
        QTest::mouseClick(item->window(), Qt::LeftButton, {}, centre.toPoint());
    }

    // The order of these members counts: the file path is derived from the folder, and the
    // application, declared last, is destroyed first, while the folder still exists.
    QTemporaryDir dir;
    QString settingsFile = dir.filePath("settings.json");
    SimulatedAudioHardware* hardware = nullptr;
    SimulatedAppearance* appearance = nullptr;
    std::unique_ptr<VelmoraApp> app;
};

TEST(ContentWindowTest, ContentTallerThanTheScreenStaysInsideItsAvailableArea) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Tall.qml");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The content wants 5000 but yields to maximumHeight, which starts at infinity. It shrinks
    // only if the window really sets that property.
    file.write("import QtQuick\n"
               "Rectangle { property real maximumHeight: Infinity\n"
               "    width: 300; implicitHeight: Math.min(5000, maximumHeight) }\n");
    file.close();
    QQmlEngine engine;
    ContentWindow window(engine, QUrl::fromLocalFile(path), {});
    window.present();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QRect area = window.screen()->availableGeometry();
    // A screen with 5000 or more available would make the cap untestable, so this checks the
    // ground for the two expectations below.
    ASSERT_LT(area.height(), 5000);
    EXPECT_EQ(window.frameGeometry().height(), area.height()) << "as tall as the area allows";
    EXPECT_TRUE(area.contains(window.frameGeometry())) << "never past the available area";
}

TEST_F(VelmoraAppTest, WithoutATrayTheMainWindowOpensAtLaunchSizedToItsContent) {
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    EXPECT_EQ(app->mainWindow(), nullptr) << "nothing opens before launch";
    app->launch();
    ContentWindow* window = app->mainWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->objectName(), "main");
    EXPECT_EQ(window->title(), "Velmora");
    EXPECT_EQ(window->width(), 300);
    // Equal minimum, maximum and current sizes mean that the user cannot resize the window; its
    // size comes from the content.
    EXPECT_EQ(window->minimumSize(), window->size());
    EXPECT_EQ(window->maximumSize(), window->size());
    EXPECT_FALSE(app->engine().isRunning()) << "launch starts nothing";
}

TEST_F(VelmoraAppTest, AFirstLaunchThatChangesNothingWritesNoSetting) {
    app->launch();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app->mainWindow()));
    app->openSettingsWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app->settingsWindow()));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // Destroying the application before reading the file brings anything written on the way out
    // into the check. A file that was never created passes as well.
    app.reset();
    QFile file(settingsFile);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray stored = file.readAll().simplified();
        EXPECT_TRUE(stored.isEmpty() || stored == "{}" || stored == "{ }")
            << stored.toStdString();
    }
}

TEST_F(VelmoraAppTest, WithoutATrayTheHeaderOffersTheTrayMenuAndClosingTheWindowQuits) {
    app->openMainWindow();
    QQuickItem* button = findItem(app->mainWindow()->contentItem(), "appMenuButton");
    ASSERT_NE(button, nullptr);
    // The window is open but launch() has not run yet, and the button appears only after it does
    // below.
    EXPECT_FALSE(button->isVisible()) << "the tray holds the entries";

    app->launch();
    ContentWindow* window = app->mainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_TRUE(button->isVisible());
    click(button);
    QQuickItem* content = nullptr;
    // Rows are numbered with the separators included: 0 opens, 2 is settings, 4 quits, and 1 and 3
    // are dividers. Waiting for row 4 waits for the last of them.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        content = findShown(window, "gumMenuRow4");
        return content && content->isVisible();
    })) << "the menu opens";
    const auto rowText = [&](int row, const char* part) {
        // findItem accepts the null that findShown gives for an absent row, so a missing row or
        // part reads as an empty string and fails the comparison with a title.
        QQuickItem* item = findItem(findShown(window, "gumMenuRow" + QString::number(row)),
                                    part);
        return item && item->isVisible() ? item->property("text").toString() : QString();
    };
    EXPECT_EQ(rowText(0, "title"), "Ouvrir Velmora");
    EXPECT_EQ(rowText(0, "shortcut"), "");
    EXPECT_NE(findShown(window, "gumMenuSeparator1"), nullptr);
    EXPECT_EQ(rowText(2, "title"), "Réglages…");
    EXPECT_EQ(rowText(2, "shortcut"), "Ctrl+,");
    EXPECT_EQ(rowText(4, "title"), "Quitter Velmora");
    EXPECT_EQ(rowText(4, "shortcut"), "Ctrl+Q");
    // Only the row under the pointer is lit, although the rows were made
    // where the gear is, before the menu took its place below it.
    const auto lit = [&] {
        // Joins the numbers of the lit rows, so a single comparison with "2" shows both that row 2
        // is lit and that the others are not.
        QString rows;
        for (int row : {0, 2, 4})
            if (findShown(window, "gumMenuRow" + QString::number(row))
                    ->property("hovering")
                    .toBool())
                rows += QString::number(row);
        return rows;
    };
    EXPECT_EQ(lit().toStdString(), "") << "the pointer is on the gear";
    QQuickItem* settingsRow = findShown(window, "gumMenuRow2");
    // The move is sent to the window that holds the row, in that window's coordinates: 20 from the
    // row's left edge, at half its height.
    QTest::mouseMove(settingsRow->window(),
                     settingsRow->mapToScene({20, settingsRow->height() / 2}).toPoint());
    EXPECT_TRUE(QTest::qWaitFor([&] { return lit() == "2"; })) << lit().toStdString();
    // Off the rows, on the separator between them (the menu has its own
    // window, where the pointer goes on).
    QQuickItem* separator = findShown(window, "gumMenuSeparator1");
    QTest::mouseMove(separator->window(),
                     separator->mapToScene({20, separator->height() / 2}).toPoint());
    EXPECT_TRUE(QTest::qWaitFor([&] { return lit().isEmpty(); })) << lit().toStdString();
    QDir().mkpath(VELMORA_SCREENSHOT_DIR);
    testing::grabWithPopups(window).save(VELMORA_SCREENSHOT_DIR "/header-menu-without-tray.png");

    click(findShown(window, "gumMenuRow2"));
    ASSERT_NE(app->settingsWindow(), nullptr) << "the settings entry opens the settings";
    EXPECT_TRUE(app->settingsWindow()->isVisible());

    // In English, when the menu opens again.
    app->settings().setLanguage("en");
    click(button);
    // Titles are polled, not read at once, because the menu may take a few turns of the event loop
    // to open.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowText(4, "title") == "Quit Velmora"; }));

    // Closing the main window ends the run, although the settings window
    // is still open.
    QTimer::singleShot(0, [window] { window->close(); });
    // The close is queued with a zero timer so that it happens inside the loop. The exit code 0
    // can then only come from a quit, as giving up returns 1.
    EXPECT_EQ(runUntilQuit(), 0) << "closing the window quit the application";
}

TEST_F(VelmoraAppTest, CtrlCommaOpensTheSettingsAndCtrlQQuitsFromEitherWindow) {
    app->openMainWindow();
    ContentWindow* main = app->mainWindow();
    // Shortcuts are delivered to the active window, so a key sent before activation could go
    // unnoticed.
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    QTest::keyClick(main, Qt::Key_Comma, Qt::ControlModifier);
    ASSERT_NE(app->settingsWindow(), nullptr) << "Ctrl+, in the main window";
    ContentWindow* settings = app->settingsWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(settings));
    QTest::keyClick(settings, Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(app->settingsWindow(), settings) << "brought forward, not made again";
    EXPECT_TRUE(settings->isVisible());

    // Quitting just makes exec() return; the application object and its windows live on, so the
    // second round can test the main window in the same run.
    for (ContentWindow* window : {settings, main}) {
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        QTimer::singleShot(0, [window] { QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier); });
        EXPECT_EQ(runUntilQuit(), 0) << "Ctrl+Q in " << window->objectName().toStdString();
    }
    // With a tray (no launch here), closing the main window only hides it.
    main->close();
    QTimer::singleShot(0, [] { QCoreApplication::exit(2); });
    // A quit queued by the close would end this loop with 0 before or instead of the timer's 2, so
    // 2 shows that nothing asked to quit.
    EXPECT_EQ(QCoreApplication::exec(), 2);
}

TEST_F(VelmoraAppTest, LaunchRestoresTheActivePresetAndStartsNothing) {
    app->sources().refresh();
    const AudioSource music = app->sources().runningApps().first();
    app->engine().setPrimary(music);
    app->engine().setStreamVolume(0.5f);
    // The snapshot is taken after the source and the volume are set, so the preset holds both for
    // the next run to restore.
    app->presetStore().save(app->presets().snapshotPreset("Podcast"));

    start();
    EXPECT_TRUE(app->engine().sources().isEmpty()) << "nothing before the tray item is up";
    app->launch();
    // Restoring is not finished when launch() returns, so the source is waited for. The volume is
    // read after that.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app->engine().sources().isEmpty(); }, 20000));
    ASSERT_EQ(app->engine().sources().size(), 1);
    EXPECT_EQ(app->engine().sources().first(), music);
    EXPECT_FLOAT_EQ(app->engine().streamVolume(), 0.5f);
    EXPECT_FALSE(app->engine().isRunning());
}

TEST_F(VelmoraAppTest, TheErrorLineTellsOnceWhereUnreadableSettingsWentAndThatNoneAreWritten) {
    // The running application is ended before the file is replaced, so that it cannot write its
    // own settings over the prepared bytes.
    app.reset();
    // Broken on purpose: the object ends after a comma, without its closing brace, so the file as
    // a whole cannot be parsed.
    writeSettings("{\"streamVolume\": 0.5,");
    start();
    EXPECT_EQ(errorLine(),
              "Des réglages illisibles ont été mis de côté dans " + settingsFile + ".unreadable");

    // Unreadable presets, in English: told when the first save sets them aside.
    app.reset();
    // Here the outer JSON is valid and just the presets are broken: "[{" in base64 is "W3s=",
    // which makes the value "@data:W3s=". The language therefore still loads, and the message
    // comes in English.
    writeSettings(R"({"language": "en", "presets": "@data:)" + QByteArray("[{]").toBase64() +
                  R"("})");
    start();
    EXPECT_EQ(errorLine(), "");
    ASSERT_TRUE(app->presetStore().save(app->presets().snapshotPreset("Podcast")));
    EXPECT_EQ(errorLine(),
              "Unreadable settings were set aside in " + settingsFile + ".presets.unreadable");
    // Clears the first message, so that the empty line below shows that the second save raised no
    // new one.
    app->engine().setLastError(std::nullopt);
    ASSERT_TRUE(app->presetStore().save(app->presets().snapshotPreset("Live")));
    EXPECT_EQ(errorLine(), "") << "once";

    // A folder that cannot be made: told at the first write, once.
    QFile(dir.filePath("file")).open(QIODevice::WriteOnly);
    // A regular file stands where the path needs a folder, so creating the folder fails whatever
    // the user's rights are.
    settingsFile = dir.filePath("file/settings.json");
    start();
    app->engine().setStreamVolume(0.5f);
    EXPECT_TRUE(QTest::qWaitFor([this] { return app->engine().lastError().has_value(); }))
        << "changes are written within a fraction of a second";
    EXPECT_EQ(errorLine(),
              "Réglages non enregistrés, les changements seront perdus en quittant : " +
                  settingsFile);
    app->engine().setLastError(std::nullopt);
    app->engine().setStreamVolume(0.25f);
    // The second change reads back from the engine although it cannot be stored: failing to write
    // leaves the values in memory untouched.
    EXPECT_EQ(errorLine(), "");
    EXPECT_FLOAT_EQ(app->engine().streamVolume(), 0.25f) << "the run goes on";
}

TEST_F(VelmoraAppTest, EachWindowExistsAtMostOnce) {
    app->openMainWindow();
    ContentWindow* main = app->mainWindow();
    // Without launch() the application behaves as if a tray were there, so closing hides the
    // window and the same object comes back.
    main->close();
    app->openMainWindow();
    EXPECT_EQ(app->mainWindow(), main);
    EXPECT_TRUE(main->isVisible());

    app->openSettingsWindow();
    ContentWindow* settings = app->settingsWindow();
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(settings));
    app->openSettingsWindow();
    EXPECT_EQ(app->settingsWindow(), settings);
    EXPECT_EQ(settings->width(), 420);
    EXPECT_EQ(settings->minimumSize(), settings->size());
}

// Each window's content is told the height the screen leaves it beside the
// window's frame: past it, the panel's sources and the settings' cards scroll.
TEST_F(VelmoraAppTest, BothWindowsAreToldTheScreensAvailableHeight) {
    app->openMainWindow();
    app->openSettingsWindow();
    for (ContentWindow* window : {app->mainWindow(), app->settingsWindow()}) {
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        // The frame is the difference between the outer and the inner height. With a frame of 30
        // on an area of 800, the content would be told 770.
        const int frame = window->frameGeometry().height() - window->height();
        EXPECT_EQ(window->rootObject()->property("maximumHeight").toReal(),
                  window->screen()->availableGeometry().height() - frame)
            << window->title().toStdString();
    }
}

TEST_F(VelmoraAppTest, TheSettingsViewStartsAnewEachTimeItsWindowOpens) {
    const auto view = [&] {
        // Looks the view up anew at every call, because closing the window destroys it and a
        // stored pointer would dangle.
        return app->settingsWindow()->rootObject()->property("settings").value<QObject*>();
    };
    app->openSettingsWindow();
    view()->setProperty("tab", 1);
    {
        // The catcher spans both the close and the deletion, since a binding that still reads the
        // view would log its error while the objects go.
        WarningsCaught warnings;
        app->settingsWindow()->close();
        EXPECT_EQ(app->settingsWindow(), nullptr);
        // Objects marked with deleteLater() are normally deleted by a running event loop. None
        // runs here, so the pending deletions are carried out by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(warnings.messages, QStringList()) << "no binding reads the view once it is gone";
    }
    app->openSettingsWindow();
    ASSERT_NE(app->settingsWindow(), nullptr);
    EXPECT_EQ(view()->property("tab").toInt(), 0);
    EXPECT_NE(view()->property("audioNote").toString(), "") << "says the audio is simulated";
}

TEST_F(VelmoraAppTest, TheSettingsTitleAndTheTrayMenuFollowTheLanguage) {
    app->openSettingsWindow();
    EXPECT_EQ(app->settingsWindow()->title(), "Réglages Velmora");
    app->settings().setLanguage("en");
    // Read right after the change, with no event loop in between, so the title has to follow
    // directly.
    EXPECT_EQ(app->settingsWindow()->title(), "Velmora Settings");
    QStringList titles;
    for (QAction* action : app->tray().contextMenu()->actions())
        if (!action->isSeparator()) titles.append(action->text());
    EXPECT_EQ(titles, (QStringList{"Open Velmora", "Settings…", "Quit Velmora"}));
}

TEST_F(VelmoraAppTest, TheThemeFollowsTheAppearanceSetting) {
    EXPECT_FALSE(Theme::instance().dark());
    app->settings().setAppearance("dark");
    EXPECT_TRUE(Theme::instance().dark());
    // The simulated desktop is still light at this point, so returning to auto must undo the dark
    // theme.
    app->settings().setAppearance("auto");
    EXPECT_FALSE(Theme::instance().dark());
    appearance->setDark(true);
    EXPECT_TRUE(Theme::instance().dark()) << "auto follows the desktop";
}

TEST_F(VelmoraAppTest, TheEngineSwitchRunsTheMixAndTheTrayShowsTheMeter) {
    app->openMainWindow();
    ContentWindow* window = app->mainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const auto trayWidth = [&] {
        const QList<QSize> sizes = app->tray().icon().availableSizes();
        return sizes.isEmpty() ? 0 : sizes.first().width();
    };
    // The width of the static icon is taken before the engine starts and serves as the yardstick
    // for both states.
    const int stoppedWidth = trayWidth();
    app->sources().refresh();
    ASSERT_FALSE(app->sources().runningApps().isEmpty());
    app->engine().setPrimary(app->sources().runningApps().first());

    QQuickItem* engineSwitch = findItem(window->contentItem(), "engineSwitch");
    ASSERT_NE(engineSwitch, nullptr);
    // Computed once and used for both clicks, so the switch must stay in place while the mix runs.
    const QPointF centre =
        engineSwitch->mapToScene({engineSwitch->width() / 2, engineSwitch->height() / 2});
    QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
    EXPECT_TRUE(app->engine().isRunning()) << app->engine().lastError().value_or("").toStdString();
    EXPECT_LT(trayWidth(), stoppedWidth) << "the meter is narrower than the static icon";

    QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
    EXPECT_FALSE(app->engine().isRunning());
    EXPECT_EQ(trayWidth(), stoppedWidth);
}

TEST(QuickBackend, SoftwareRasterisersAreToldFromHardwareByTheirRendererString) {
    // "LLVM" alone is no sign of software rendering: the Radeon driver names it too, and must
    // count as hardware. An empty string, which tells nothing, counts as hardware as well.
    const std::pair<const char*, bool> cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"Gallium 0.4 on llvmpipe (LLVM 3.4, 128 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer (swrast)", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)", false},
        {"NVIDIA GeForce GTX 1650/PCIe/SSE2", false},
        {"", false},
    };
    for (const auto& [renderer, software] : cases)
        EXPECT_EQ(isSoftwareRasteriser(QString::fromLatin1(renderer)), software) << renderer;
}

TEST_F(VelmoraAppTest, QuitEndsTheRunAtOnceWhileTheMixPlaysAndKeepsTheLastChange) {
    // Replaces the manual clock of the constructor: the level further down has to rise while the
    // test merely waits, without stepping the clock.
    start(SimulatedAudioHardware::Clock::paced);
    app->launch();
    app->sources().refresh();
    app->engine().setPrimary(app->sources().runningApps().first());
    app->engine().start();
    ASSERT_TRUE(app->engine().isRunning());
    EXPECT_TRUE(QTest::qWaitFor([&] { return app->engine().level() > 0.0f; }, 20000))
        << "the demo application's tone is in the mix";
    // A drag of the stream volume that ends just before quitting.
    for (int step = 1; step <= 20; ++step)
        app->engine().setStreamVolume(0.5f + step * 0.01f);

    // Quit is the last entry of the tray menu. The zero timer triggers it once the loop runs,
    // straight after the volume changes, which leaves a delayed write no time of its own.
    QTimer::singleShot(0, [this] { app->tray().contextMenu()->actions().last()->trigger(); });
    QTimer giveUp; // ends the loop with another code if quitting does not
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    giveUp.start(5000);
    EXPECT_EQ(QCoreApplication::exec(), 0) << "the quit entry ended the event loop";
    QFile file(settingsFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The last step sets 0.5 + 20 × 0.01 = 0.7. The file is read while the application still
    // exists, so the value must have been written on quitting, not on destruction. JSON holds a
    // double, so it is narrowed to float for the comparison.
    EXPECT_FLOAT_EQ(
        float(QJsonDocument::fromJson(file.readAll()).object().value("streamVolume").toDouble()),
        0.7f)
        << "the last value is in the file when the event loop ends";
    // The process ends here: tearing down with the mix still playing is safe.
    app.reset();
}

} // namespace
} // namespace velmora
