/*
 * Drives the real settings panel through taps and wheel events on a simulated machine, then checks
 * what the view shows against what the shared objects and the stored defaults hold. A test may
 * first alter the machine, then calls show(), which builds the model, loads the QML and sizes the
 * window to it. From there pick() and tap() act as the user would, and results are read from the
 * machine m, the model or the items. The interface starts in French, so menu options are picked by
 * their French labels until a test changes the language.
 */
#include "PanelFixture.h"
#include "PanelMachine.h"
#include "ui/panel/SettingsModel.h"

#include <QTest>
#include <QWheelEvent>
#include <QtNumeric>
#include <memory>

namespace velmora {
namespace {

// The settings window with the real model objects on the simulated machine.
class SettingsViewTest : public testing::PanelFixture {
protected:
    // Called by the test itself rather than during set-up, so that a test can change the machine
    // first, as the ones that remove the virtual microphone do.
    void show() {
        model = std::make_unique<SettingsModel>(SettingsModel::Services{m.engine, m.sources,
                                                                        m.settings, m.dawMode,
                                                                        m.loginItem, m.hardware},
                                                "1.2.0 (57)",
                                                "Aucun serveur PipeWire n'a répondu : le son "
                                                "passe par une machine simulée.");
        window->resize(420, 420);
        root = load(R"(
            import QtQuick
            import Velmora.Panel
            SettingsView { }
        )",
                                {{"settings", QVariant::fromValue<QObject*>(model.get())}});
        // A failed ASSERT in a helper leaves the helper but not the test that called it.
        ASSERT_NE(root, nullptr);
        // The window is as tall as its content, as the application makes it.
        QObject::connect(root, &QQuickItem::implicitHeightChanged, window.get(),
                         [this] { window->resize(420, int(root->implicitHeight())); });
        // The connection above reports later changes only; the height reached during loading has
        // to be applied by hand. The conversion to int drops any fraction.
        window->resize(420, int(root->implicitHeight()));
        settle();
    }

    // Picks `label` in the dropdown found by objectName.
    void pick(const QString& dropdown, const QString& label) {
        // Opens the menu by its button, then walks the rows gumMenuRow0, gumMenuRow1 and so on
        // until one carries the label. The label must match the row's title exactly, in the
        // language on display.
        QQuickItem* menu = find(dropdown);
        ASSERT_NE(menu, nullptr) << dropdown.toStdString();
        tap(testing::findItem(menu, "gumDropdownButton"));
        for (int row = 0; row < 40; ++row) {
            QQuickItem* item = find(QStringLiteral("gumMenuRow%1").arg(row));
            // A missing number ends the search, so rows are expected to be numbered without gaps.
            // The limit of 40 merely bounds the loop.
            if (!item) break;
            // A row can exist and yet be hidden, so a matching title is not enough to tap it.
            if (item->isVisible() && item->property("title").toString() == label) {
                tap(item);
                return;
            }
        }
        ADD_FAILURE() << "no option " << label.toStdString();
    }

    // The item's rectangle in the window.
    static QRectF inWindow(QQuickItem* item) {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    }

    // Declared before the model, so it is destroyed after it: the model was built on these objects
    // and goes first.
    testing::PanelMachine m{engine};
    std::unique_ptr<SettingsModel> model;
    // Null until show() has loaded the view.
    QQuickItem* root = nullptr;
};

TEST_F(SettingsViewTest, ADropdownNearTheScreensBottomOpensAboveItsButtonInAWindowOfItsOwn) {
    show();
    // The same button is tried in both places, which shows that the popup's side follows the room
    // below it and is not fixed.
    for (const bool nearBottom : {true, false}) {
        QQuickItem* button = testing::findItem(find("languageMenu"), "gumDropdownButton");
        placeControl(button, nearBottom ? std::optional<int>(20) : std::nullopt);
        tap(button);
        expectPlacedFor(button, shownPopup(), nearBottom, false,
                        nearBottom ? "near the bottom" : "in the middle");
        // The click lands on a plain label, so it closes the popup without working another
        // control. Closing may take a while, hence the wait.
        tap(find("rowAppearanceLabel"));
        EXPECT_TRUE(QTest::qWaitFor([] { return testing::shownPopups().isEmpty(); }, 20000))
            << "a click elsewhere in the window closes it";
        // Opening the menu and leaving it must choose nothing: the language is still the one the
        // test began with.
        EXPECT_EQ(m.settings.language(), "fr");
    }
}

TEST_F(SettingsViewTest, LanguageChangesEveryTextAtOnceAndIsStored) {
    show();
    // Establishes the starting language, without which the English texts below would prove no
    // change.
    EXPECT_EQ(textOf("rowAppearanceLabel"), "Apparence");
    pick("languageMenu", "English");
    EXPECT_EQ(m.settings.language(), "en");
    // The defaults are checked apart from the settings object: the first shows that the choice was
    // stored, the second that it is in force.
    EXPECT_EQ(m.defaults.string("language"), "en");
    EXPECT_EQ(textOf("rowAppearanceLabel"), "Appearance");
    EXPECT_EQ(textOf("rowLaunchAtLoginLabel"), "Launch at login");
    EXPECT_EQ(textOf("rowLanguageLabel"), "Language");
    EXPECT_EQ(textOf("tabGeneralLabel"), "General");
    tap(find("tabAudio"));
    EXPECT_EQ(textOf("rowEffectsLabel"), "Per-source effects (EQ, comp, reverb)");
    EXPECT_EQ(textOf("rowDAWLabel"), "Mode DAW");
    EXPECT_EQ(textOf("rowMonitoringLabel"), "Monitoring");
    // show() handed this sentence to the model in French, so the note is translated for display
    // and not merely repeated.
    EXPECT_EQ(textOf("audioNote"),
              "No PipeWire server answered: the sound goes through a simulated machine.");
}

TEST_F(SettingsViewTest, AppearanceDarkIsStoredAndDarkensTheTheme) {
    show();
    screenshot("settings-general-light");
    // The option is picked by its French label, but the value stored is the language-independent
    // "dark".
    pick("appearanceMenu", "Sombre");
    EXPECT_EQ(m.settings.appearance(), "dark");
    EXPECT_EQ(m.defaults.string("appearance"), "dark");
    EXPECT_TRUE(Theme::instance().dark());
    settle();
    screenshot("settings-general-dark");
}

TEST_F(SettingsViewTest, LaunchAtLoginRefusedShowsTheMessageAndTheRealState) {
    show();
    // The refusal is set up before the tap, so the switch is asked to turn on and the login item
    // declines.
    m.loginItem.setFailure(QStringLiteral("Opération refusée"));
    tap(find("launchAtLoginSwitch"));
    // The model must report the state that was really reached, not the one the tap asked for.
    EXPECT_FALSE(model->launchAtLogin());
    EXPECT_TRUE(find("loginError")->isVisible());
    EXPECT_EQ(textOf("loginError"), QString::fromUtf8("Opération refusée"));

    // With the refusal lifted, the same tap succeeds, and the success must also clear the earlier
    // message.
    m.loginItem.setFailure(std::nullopt);
    tap(find("launchAtLoginSwitch"));
    EXPECT_TRUE(model->launchAtLogin());
    EXPECT_EQ(m.loginItem.status(), LoginItem::Status::enabled);
    EXPECT_FALSE(find("loginError")->isVisible());
}

TEST_F(SettingsViewTest, MonitoringAndDAWModeWriteTheSharedObjects) {
    show();
    tap(find("tabAudio"));
    pick("monitoringMenu", QString::fromUtf8("Scarlett 4i4 \u2014 Sorties 3-4"));
    // Outputs 3-4 are kept as the device's identifier, a # and the pair's first output, hence
    // scarlett-4i4#3.
    EXPECT_EQ(m.engine.monitoringSelection(), "scarlett-4i4#3");
    EXPECT_EQ(m.defaults.string("monitoringSelection"), "scarlett-4i4#3");
    pick("monitoringMenu", QString::fromUtf8("Sortie par défaut"));
    // The default output is held as no selection at all, not as the name of whichever device is
    // the default now.
    EXPECT_EQ(m.engine.monitoringSelection(), std::nullopt);

    // The interface menu stays hidden until DAW mode is on, so the switch has to be tapped before
    // picking from it.
    EXPECT_FALSE(find("dawInterfaceMenu")->isVisible());
    tap(find("dawSwitch"));
    EXPECT_TRUE(m.dawMode.enabled());
    EXPECT_TRUE(find("dawInterfaceMenu")->isVisible());
    pick("dawInterfaceMenu", "Headphones");
    EXPECT_EQ(m.dawMode.interfaceUID(), "headphones");
    EXPECT_EQ(m.defaults.string("dawMode.interfaceUID"), "headphones");
    settle();
    screenshot("settings-audio-light");
    m.settings.setAppearance("dark");
    settle();
    screenshot("settings-audio-dark");
}

TEST_F(SettingsViewTest, DAWErrorLineFollowsTheLanguage) {
    // Removed before the view is shown: with this device gone, turning on DAW mode brings up the
    // driver error.
    m.hardware.removeDevice(m.virtualMic);
    show();
    tap(find("tabAudio"));
    tap(find("dawSwitch"));
    pick("dawInterfaceMenu", "Headphones");
    EXPECT_EQ(textOf("dawError"), "Driver Velmora introuvable");
    // The language changes through the settings object while the error is already on display. The
    // line must be translated again each way, so it cannot be a text frozen when the error arose.
    m.settings.setLanguage("en");
    EXPECT_EQ(textOf("dawError"), "Velmora driver not found");
    m.settings.setLanguage("fr");
    EXPECT_EQ(textOf("dawError"), "Driver Velmora introuvable");
}

// On a screen too short for the window, the selected tab's cards scroll
// under the tab bar, which stays in view; another tab shows from its top.
TEST_F(SettingsViewTest, OnAShortScreenTheCardsScrollAndTheTabBarStaysInView) {
    m.hardware.removeDevice(m.virtualMic);
    show();
    tap(find("tabAudio"));
    tap(find("dawSwitch")); // its interface menu and error line make the tab taller
    // Measured before the limit is set, to prove that the 200 below really cuts the content short.
    const qreal full = root->implicitHeight();
    root->setProperty("maximumHeight", 200.0);
    settle();
    ASSERT_GT(full, 200.0) << "taller than the screen";
    EXPECT_EQ(root->implicitHeight(), 200.0) << "as tall as the screen allows";
    EXPECT_EQ(window->height(), 200);
    QQuickItem* tabView = find("tabView");
    ASSERT_NE(tabView, nullptr);
    // Without something to scroll, the end computed below would be zero or less and the wheel loop
    // would pass at once.
    ASSERT_GT(tabView->property("contentHeight").toReal(), tabView->height());
    // Both tabs must lie wholly between the window's top edge and the top of the scrolling area,
    // so cards cannot cover them.
    const auto expectTabBarShown = [&](const char* when) {
        for (const char* name : {"tabGeneral", "tabAudio"}) {
            const QRectF box = inWindow(find(name));
            EXPECT_GE(box.top(), 0) << name << " " << when;
            EXPECT_LE(box.bottom(), inWindow(tabView).top()) << name << " " << when;
        }
    };
    expectTabBarShown("before scrolling");

    // The wheel scrolls the cards to their last line.
    const QPointF centre = inWindow(tabView).center();
    // The furthest the view can scroll: content 500 high in a view of 150, for example, ends at a
    // contentY of 350.
    const qreal end = tabView->property("contentHeight").toReal() - tabView->height();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // One event goes out per poll until the end is reached. A delta of -240 is two wheel
            // notches of 120 downwards, and the half point of tolerance absorbs rounding.
            QWheelEvent wheel(centre, window->mapToGlobal(centre.toPoint()), {}, {0, -240},
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(window.get(), &wheel);
            return tabView->property("contentY").toReal() >= end - 0.5;
        },
        20000))
        << "scrolled to " << tabView->property("contentY").toReal() << " of " << end;
    settle();
    expectTabBarShown("scrolled");
    const QRectF last = inWindow(find("audioNote"));
    EXPECT_GE(last.top(), inWindow(tabView).top());
    EXPECT_LE(last.bottom(), window->height());
    screenshot("settings-short-screen");

    tap(find("tabGeneral"));
    // The two tabs share one scroll position, which must return to the top when the tab changes.
    EXPECT_EQ(tabView->property("contentY").toReal(), 0.0);

    // A screen tall enough shows every card, with nothing to scroll.
    root->setProperty("maximumHeight", qInf());
    settle();
    EXPECT_EQ(tabView->height(), tabView->property("contentHeight").toReal());
    EXPECT_FALSE(tabView->property("interactive").toBool());
    EXPECT_EQ(window->height(), int(root->implicitHeight()));
}

} // namespace
} // namespace velmora
