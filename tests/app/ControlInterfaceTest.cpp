/*
 * Tests the application's D-Bus interface, its single-instance rule, its command line and its
 * desktop entry, on simulated hardware and a private bus. Each fixture test gets a fresh
 * application; requests go from a second connection or a child process over the bus to the
 * service, and results are read from the engine, the settings file, the windows or the recorded
 * signals. The service lives in the test's own thread, so waiting goes through waitFor(), which
 * keeps handling events; a blocking wait would leave the requests unanswered. The last test needs
 * no application and only parses the desktop entry.
 */
#include "app/CommandLine.h"
#include "app/ContentWindow.h"
#include "app/DemoWorld.h"
#include "app/SingleInstance.h"
#include "app/VelmoraApp.h"
#include "app/VelmoraService.h"
#include "PrivateBus.h"
#include "engine/AudioEngine.h"
#include "platform/sim/SimulatedAppearance.h"
#include "platform/sim/SimulatedAudioHardware.h"
#include "platform/sim/SimulatedLoginItem.h"
#include "platform/sim/SimulatedWorkspace.h"
#include "presets/EnginePresets.h"
#include "presets/PresetStore.h"
#include "settings/AppSettings.h"
#include "sources/SourceManager.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <set>
#include <signal.h>
#include <sys/prctl.h>

namespace velmora {
namespace {

// Waits, handling events, until `done` holds or 20 s have passed.
template <typename Condition> bool waitFor(Condition done) {
    const QDeadlineTimer deadline(20000);
    // The condition is checked before the deadline, so one that became true during the last round
    // of events still counts as met.
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Records the PropertiesChanged signals of the control interface.
class ChangeRecorder : public QObject {
    Q_OBJECT
public:
    QList<QVariantMap> changes;
public slots:
    void changed(const QString& interface, const QVariantMap& properties, const QStringList&) {
        // PropertiesChanged names the interface it speaks for in its first argument, and the
        // signal itself is shared by all interfaces of an object, so others are filtered out here.
        if (interface == QLatin1String(VelmoraService::kInterface)) changes.append(properties);
    }
};

// The application on the demo world and the manual clock, with its settings
// in a temporary folder where the command line finds them too, its control
// interface on a private bus, and a second connection as the caller.
class ControlInterfaceTest : public ::testing::Test {
protected:
    ControlInterfaceTest() {
        // The graphics API has to be chosen before the first Qt Quick window exists. A static
        // initialiser runs once per process, however many tests build the fixture.
        static const bool software = [] {
            QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
            return true;
        }();
        Q_UNUSED(software);
        auto machine =
            std::make_unique<SimulatedAudioHardware>(SimulatedAudioHardware::Clock::manual);
        populateDemoWorld(*machine);
        Platform platform;
        // The workspace takes a reference to the simulated machine, so it is built before the
        // pointer is moved into the platform. The move hands over ownership but leaves the object
        // where it is, and the reference stays valid.
        platform.workspace = std::make_unique<SimulatedWorkspace>(*machine);
        platform.hardware = std::move(machine);
        platform.defaults = std::make_unique<UserDefaults>(settingsPath());
        platform.appearance = std::make_unique<SimulatedAppearance>();
        platform.loginItem = std::make_unique<SimulatedLoginItem>();
        platform.simulated = true;
        app = std::make_unique<VelmoraApp>(std::move(platform));
        // Delivers the events posted while the application was built, so they do not arrive in the
        // middle of a test.
        QCoreApplication::sendPostedEvents();

        serviceBus = bus.connect(QStringLiteral("velmora-service"));
        instance = std::make_unique<SingleInstance>(serviceBus, dir.path());
        // EXPECT is used because the ASSERT macros return from the function, which a constructor
        // does not allow. Calls need both steps: the instance holds the name they are addressed
        // to, and the service answers at the object path on the same connection.
        EXPECT_TRUE(instance->acquire());
        service = std::make_unique<VelmoraService>(*app, serviceBus);
        EXPECT_TRUE(service->exportObject());

        caller = bus.connect(QStringLiteral("velmora-caller"));
        // Subscribed before a test changes anything, so its announcements reach the recorder. The
        // signal is matched by name, and the slot's argument types must fit the signal's
        // signature.
        caller.connect(QString::fromLatin1(VelmoraService::kServiceName),
                       QString::fromLatin1(VelmoraService::kObjectPath),
                       QStringLiteral("org.freedesktop.DBus.Properties"),
                       QStringLiteral("PropertiesChanged"), &recorder,
                       SLOT(changed(QString, QVariantMap, QStringList)));

        app->sources().refresh();
        // Needs at least one running application in the demo world, as first() requires a list
        // that is not empty.
        music = app->sources().runningApps().first();
    }
    ~ControlInterfaceTest() override {
        // The service and the instance use the connection, so they go before it is closed. The
        // connection names are used again by the next test's fixture and are released here.
        service.reset();
        instance.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("velmora-service"));
        QDBusConnection::disconnectFromBus(QStringLiteral("velmora-caller"));
    }

    QString settingsPath() const {
        return dir.filePath(QStringLiteral("config/Velmora/Velmora.json"));
    }
    // The stored settings as they are in the file, once the changes still
    // waiting are written.
    QJsonObject stored() const {
        // Without the flush the file could lag behind the settings in memory, and a test would
        // read an old value.
        app->defaults().flush();
        QFile file(settingsPath());
        // A file that cannot be opened gives an empty object, so lookups fall back to their
        // defaults and the expectations on stored values decide.
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    // Calls a method of the interface over the bus and waits for the answer.
    QDBusMessage call(const QString& method, const QVariantList& arguments = {},
                      const QString& interface = QString::fromLatin1(VelmoraService::kInterface)) {
        QDBusMessage message = QDBusMessage::createMethodCall(
            QString::fromLatin1(VelmoraService::kServiceName),
            QString::fromLatin1(VelmoraService::kObjectPath), interface, method);
        message.setArguments(arguments);
        // The call is asynchronous because the service answers from this same thread. A blocking
        // call would wait for an answer that the thread is then unable to give.
        QDBusPendingCall pending = caller.asyncCall(message);
        EXPECT_TRUE(waitFor([&] { return pending.isFinished(); }));
        return pending.reply();
    }
    QVariant property(const QString& name) {
        const QDBusMessage reply =
            call(QStringLiteral("Get"), {QString::fromLatin1(VelmoraService::kInterface), name},
                 QStringLiteral("org.freedesktop.DBus.Properties"));
        // Properties.Get wraps the value in a D-Bus variant, which is unwrapped here. An error
        // reply holds no such variant and ends as an invalid QVariant, so a comparison with a real
        // value fails.
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }
    // Waits until the latest PropertiesChanged carrying `name` announces
    // `expected` (signals sent before may still be on their way).
    bool announcedAs(const QString& name, const QVariant& expected) {
        // Goes through the whole record in each round and keeps the last value for the name. If
        // Running was announced as true and then as false, only false counts; changes of other
        // properties are passed over.
        return waitFor([&] {
            QVariant latest;
            for (const QVariantMap& change : recorder.changes)
                if (change.contains(name)) latest = change.value(name);
            return latest == expected;
        });
    }
    // Waits until the latest PropertiesChanged carrying the source list
    // announces `expected`.
    bool announcedSources(const DBusSourceList& expected) {
        // A list of structures arrives as a QDBusArgument still to be decoded, so it is cast
        // before comparing. That is why announcedAs(), which compares plain variants, cannot serve
        // for the sources.
        return waitFor([&] {
            DBusSourceList latest;
            for (const QVariantMap& change : recorder.changes)
                if (change.contains(QStringLiteral("Sources")))
                    latest = qdbus_cast<DBusSourceList>(change.value(QStringLiteral("Sources")));
            return latest == expected;
        });
    }

    // Runs the command line as its own process against the private bus.
    struct Run {
        int exitCode = -1;
        QString out;
        QString err;
    };
    Run runCommand(const QStringList& arguments, const QString& busAddress = QString()) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The child finds the running instance through this address. Given another one, such as
        // that of an empty bus, it finds none.
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                           busAddress.isEmpty() ? bus.address : busAddress);
        // Must stay the folder above Velmora/Velmora.json in settingsPath(); otherwise the child
        // would not read the settings, including the language, that the test's application writes.
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                           dir.filePath(QStringLiteral("config")));
        // The child gets Qt's offscreen platform, so it needs no display.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(VELMORA_BINARY), arguments);
        // QProcess::waitForFinished() would block this thread while the child waits for the
        // service to answer from it. Polling the state lets both go on.
        EXPECT_TRUE(waitFor([&] { return process.state() == QProcess::NotRunning; }))
            << arguments.join(' ').toStdString();
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    // Reads the engine directly rather than over the bus, so a test checks the effect of a request
    // and not what the service says about it.
    float gain(const AudioSource& source) { return app->engine().gainBinding(source).value(); }

    // Members are destroyed in reverse order: the folder and the bus are declared first so that
    // they outlive the application and the connections using them.
    QTemporaryDir dir;
    PrivateBus bus;
    std::unique_ptr<VelmoraApp> app;
    // QDBusConnection has no default constructor, so the member starts on a placeholder name and
    // is replaced in the fixture's constructor.
    QDBusConnection serviceBus{QString()};
    std::unique_ptr<SingleInstance> instance;
    std::unique_ptr<VelmoraService> service;
    QDBusConnection caller{QString()};
    ChangeRecorder recorder;
    AudioSource music = AudioSource::device(0, QString());
};

TEST_F(ControlInterfaceTest, IntrospectionIsTheInterfaceFileOfTheRepository) {
    QFile file(QStringLiteral(VELMORA_INTERFACE_XML));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString repository = QString::fromUtf8(file.readAll());
    const QDBusMessage reply = call(QStringLiteral("Introspect"), {},
                                    QStringLiteral("org.freedesktop.DBus.Introspectable"));
    const QString answered = reply.arguments().value(0).toString();
    // Every member with its signature, as each side declares it.
    const auto members = [](QString xml) {
        // Comments go first, since a tag written inside one would otherwise count as a member.
        xml.remove(QRegularExpression(QStringLiteral("<!--.*?-->"),
                                      QRegularExpression::DotMatchesEverythingOption));
        // Only this interface is compared. The answer of a Qt object also describes the standard
        // D-Bus interfaces, which the search for the closing tag leaves out.
        const qsizetype begin =
            xml.indexOf(QStringLiteral("<interface name=\"app.velmora.Velmora1\">"));
        const qsizetype end = xml.indexOf(QStringLiteral("</interface>"), begin);
        std::set<std::string> found;
        QString member;
        const QRegularExpression tag(
            QStringLiteral("<(method|property|arg|signal)\\s+([^>]*?)/?>"));
        for (const auto& match : tag.globalMatch(xml.mid(begin, end - begin))) {
            QStringList parts = match.captured(2).simplified().split(' ');
            // Attributes are sorted so that their order in the tag does not matter: type="s"
            // name="x" and name="x" type="s" both become the second form.
            parts.sort();
            const QString attributes = parts.join(' ');
            // An argument is recorded behind the member it belongs to, so the same argument moved
            // to another method shows up as a difference. A set then makes the order of the
            // members irrelevant.
            if (match.captured(1) != QLatin1String("arg")) member = attributes;
            found.insert((match.captured(1) == QLatin1String("arg") ? member + " / " + attributes
                                                                    : attributes)
                             .toStdString());
        }
        return found;
    };
    // Guards against an empty comparison: if the interface were not found on either side, two
    // empty sets would be equal.
    ASSERT_GE(members(repository).size(), 20u);
    EXPECT_EQ(members(answered), members(repository)) << answered.toStdString();
}

TEST_F(ControlInterfaceTest, StartStopAndToggleRunTheMixAndAnnounceRunning) {
    app->engine().setPrimary(music);
    EXPECT_EQ(call(QStringLiteral("Start")).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(app->engine().isRunning());
    EXPECT_TRUE(announcedAs(QStringLiteral("Running"), true));
    EXPECT_EQ(property(QStringLiteral("Running")), QVariant(true));
    // Starting a running mix and stopping a stopped one, as below, are answered as successes, not
    // errors.
    EXPECT_EQ(call(QStringLiteral("Start")).type(), QDBusMessage::ReplyMessage)
        << "already running";
    EXPECT_TRUE(app->engine().isRunning());

    EXPECT_EQ(call(QStringLiteral("Stop")).type(), QDBusMessage::ReplyMessage);
    EXPECT_FALSE(app->engine().isRunning());
    EXPECT_EQ(call(QStringLiteral("Stop")).type(), QDBusMessage::ReplyMessage) << "already stopped";

    // Toggle works from the current state: the mix is stopped here, so the first call starts it
    // and the second stops it.
    call(QStringLiteral("Toggle"));
    EXPECT_TRUE(app->engine().isRunning());
    call(QStringLiteral("Toggle"));
    EXPECT_FALSE(app->engine().isRunning());
}

TEST_F(ControlInterfaceTest, AStartThatFailsAnswersThePanelsErrorText) {
    // No source was chosen in this test, which makes the start fail. The same text has to come
    // back in the error reply and as the LastError property.
    const QDBusMessage reply = call(QStringLiteral("Start"));
    EXPECT_EQ(reply.errorName(), QStringLiteral("app.velmora.Velmora1.Error.Failed"));
    EXPECT_EQ(reply.errorMessage(), QStringLiteral("Choisir d'abord une source"));
    EXPECT_TRUE(
        announcedAs(QStringLiteral("LastError"), QStringLiteral("Choisir d'abord une source")));
    call(QStringLiteral("Toggle"));
    EXPECT_FALSE(app->engine().isRunning());
}

TEST_F(ControlInterfaceTest, ApplyPresetRecallsItAsTheMenuDoesAndStoresItAsActive) {
    app->engine().setPrimary(music);
    app->presetStore().save(app->presets().snapshotPreset(QStringLiteral("Jeu")));
    const QString jeu = app->presetStore().presets().first().id.toString(QUuid::WithoutBraces);
    // Empties the mix and clears the active preset after the snapshot, so what is found below can
    // only come from recalling the preset.
    app->engine().setSources({});
    app->presetStore().setActiveID(std::nullopt);
    app->presetStore().persist();
    // Drops the announcements received during the set-up, where the preset may already have been
    // named as active.
    recorder.changes.clear();

    EXPECT_EQ(call(QStringLiteral("ApplyPreset"), {QStringLiteral("Jeu")}).type(),
              QDBusMessage::ReplyMessage);
    ASSERT_EQ(app->engine().sources().size(), 1);
    EXPECT_EQ(app->engine().sources().first().id(), music.id());
    // Both sides are parsed into QUuid, so it does not matter whether the stored text has braces.
    EXPECT_EQ(QUuid::fromString(stored().value(QStringLiteral("activePresetID")).toString()),
              QUuid::fromString(jeu));
    EXPECT_TRUE(announcedAs(QStringLiteral("ActivePreset"), QStringLiteral("Jeu")));
    EXPECT_EQ(property(QStringLiteral("Presets")), QVariant(QStringList{QStringLiteral("Jeu")}));

    const QDBusMessage unknown = call(QStringLiteral("ApplyPreset"), {QStringLiteral("Nope")});
    EXPECT_EQ(unknown.errorName(), QStringLiteral("app.velmora.Velmora1.Error.NotFound"));
    EXPECT_EQ(unknown.errorMessage(), QStringLiteral("Preset introuvable : Nope"));
    // The language changes while the service is running, and the next error has to follow it at
    // once.
    app->settings().setLanguage(QStringLiteral("en"));
    EXPECT_EQ(call(QStringLiteral("ApplyPreset"), {QStringLiteral("Nope")}).errorMessage(),
              QStringLiteral("Preset not found: Nope"));
}

TEST_F(ControlInterfaceTest, MutingRemembersTheGainAsTheStripsButtonDoes) {
    app->engine().setPrimary(music);
    app->engine().setGain(0.5f, music);
    const QString key = music.id();
    const QString premute = QStringLiteral("sourceGain.premute.") + key;
    const auto storedGain = [&] {
        // The default of -1 tells a missing entry from a stored gain of 0.
        return stored().value(QStringLiteral("sourceGains")).toObject().value(key).toDouble(-1);
    };

    call(QStringLiteral("SetMuted"), {key, true});
    EXPECT_EQ(gain(music), 0.0f);
    EXPECT_DOUBLE_EQ(storedGain(), 0.0);
    EXPECT_DOUBLE_EQ(stored().value(premute).toDouble(), 0.5);
    // The gain is already 0 here. Storing it again as the remembered gain would replace 0.5 with
    // 0, and unmuting could no longer bring the source back.
    call(QStringLiteral("SetMuted"), {key, true});
    EXPECT_DOUBLE_EQ(stored().value(premute).toDouble(), 0.5) << "muting twice keeps the gain";
    call(QStringLiteral("SetMuted"), {key, false});
    EXPECT_EQ(gain(music), 0.5f);
    call(QStringLiteral("SetMuted"), {key, false});
    EXPECT_EQ(gain(music), 0.5f) << "unmuting a playing source changes nothing";

    call(QStringLiteral("ToggleMuted"), {key});
    EXPECT_EQ(gain(music), 0.0f);
    call(QStringLiteral("ToggleMuted"), {key});
    EXPECT_EQ(gain(music), 0.5f);
    EXPECT_DOUBLE_EQ(storedGain(), 0.5);
}

TEST_F(ControlInterfaceTest, SetGainTakesDecibelsUpToTheFadersTop) {
    app->engine().setPrimary(music);
    const QString key = music.id();
    // Decibels become a linear factor by 10^(dB/20): -6 gives 0.501187 and +6 gives 1.995262.
    // Minus infinity gives exactly 0, which is silence.
    call(QStringLiteral("SetGain"), {key, -6.0});
    EXPECT_NEAR(gain(music), 0.501187f, 1e-5f);
    EXPECT_NEAR(stored().value(QStringLiteral("sourceGains")).toObject().value(key).toDouble(),
                0.501187, 1e-5);
    call(QStringLiteral("SetGain"), {key, 6.0});
    EXPECT_NEAR(gain(music), 1.995262f, 1e-5f);
    call(QStringLiteral("SetGain"), {key, -std::numeric_limits<double>::infinity()});
    EXPECT_EQ(gain(music), 0.0f);

    // 6.5 lies just above the limit. NaN needs its own case because every ordered comparison with
    // it is false, so a plain test for "greater than 6" would let it pass.
    for (double wrong : {6.5, double(NAN)}) {
        const QDBusMessage reply = call(QStringLiteral("SetGain"), {key, wrong});
        EXPECT_EQ(reply.errorName(), QStringLiteral("app.velmora.Velmora1.Error.InvalidValue"));
        EXPECT_EQ(reply.errorMessage(), QStringLiteral("Gain hors limites : au plus +6 dB"));
    }
    // The refused values must leave the gain at the 0 set before the loop.
    EXPECT_EQ(gain(music), 0.0f);
}

TEST_F(ControlInterfaceTest, AnUnknownSourceKeyIsNotFound) {
    app->engine().setPrimary(music);
    const QString other = app->sources().runningApps().last().id();
    // The demo world must offer two applications: the second is running but not selected, so its
    // key is as unknown to the mix as one that matches no source.
    ASSERT_NE(other, music.id());
    const QList<std::pair<QString, QVariantList>> calls = {
        {QStringLiteral("SetMuted"), {QStringLiteral("dev-999"), true}},
        {QStringLiteral("ToggleMuted"), {other}},
        {QStringLiteral("SetGain"), {QStringLiteral("dev-999"), 0.0}},
    };
    for (const auto& [method, arguments] : calls) {
        const QDBusMessage reply = call(method, arguments);
        EXPECT_EQ(reply.errorName(), QStringLiteral("app.velmora.Velmora1.Error.NotFound"))
            << method.toStdString();
        EXPECT_EQ(reply.errorMessage(),
                  QStringLiteral("Source introuvable : ") + arguments.first().toString());
    }
    // None of the refused calls may touch the selected source, which still has its initial gain.
    EXPECT_EQ(gain(music), 1.0f);
}

TEST_F(ControlInterfaceTest, SourcesListKeysAndNamesInPanelOrderAndAnnounceChanges) {
    app->engine().setPrimary(music);
    const AudioSource call2 = app->sources().runningApps().last();
    app->engine().add(call2);
    // The primary source comes first and the added one after it, and both the signal and the
    // property must give this order.
    const DBusSourceList expected{{music.id(), music.name()}, {call2.id(), call2.name()}};
    EXPECT_TRUE(announcedSources(expected));
    EXPECT_TRUE(qdbus_cast<DBusSourceList>(property(QStringLiteral("Sources"))) == expected);
    app->engine().remove(music);
    EXPECT_TRUE(announcedSources({{call2.id(), call2.name()}}));
}

TEST_F(ControlInterfaceTest, ShowPanelAndShowSettingsOpenTheirWindows) {
    call(QStringLiteral("ShowPanel"));
    // ASSERT ends the test here if there is no window, before the next line would use a null
    // pointer.
    ASSERT_NE(app->mainWindow(), nullptr);
    EXPECT_TRUE(app->mainWindow()->isVisible());
    call(QStringLiteral("ShowSettings"));
    ASSERT_NE(app->settingsWindow(), nullptr);
    EXPECT_TRUE(app->settingsWindow()->isVisible());
}

TEST_F(ControlInterfaceTest, OneInstanceHoldsTheNameOrWithoutABusTheLock) {
    // A bus name belongs to a connection, so the rival needs one of its own beside the fixture's,
    // which already holds the name.
    QDBusConnection other = bus.connect(QStringLiteral("velmora-other"));
    EXPECT_FALSE(SingleInstance(other, dir.path()).acquire()) << "the name is taken";
    QDBusConnection::disconnectFromBus(QStringLiteral("velmora-other"));

    QTemporaryDir runtime;
    // No connection was opened under this name, so it is not connected and the instance has to
    // rely on a lock in the given folder.
    const QDBusConnection none(QStringLiteral("no bus"));
    ASSERT_FALSE(none.isConnected());
    auto first = std::make_unique<SingleInstance>(none, runtime.path());
    EXPECT_TRUE(first->acquire());
    EXPECT_FALSE(SingleInstance(none, runtime.path()).acquire());
    first.reset();
    EXPECT_TRUE(SingleInstance(none, runtime.path()).acquire()) << "the lock goes with its holder";
}

TEST_F(ControlInterfaceTest, TheCommandLineDrivesTheRunningInstance) {
    app->engine().setPrimary(music);
    app->engine().setGain(0.5f, music);
    app->presetStore().save(app->presets().snapshotPreset(QStringLiteral("Jeu")));
    const QString key = music.id();

    Run list = runCommand({QStringLiteral("--list")});
    EXPECT_EQ(list.exitCode, 0) << list.err.toStdString();
    // One line for each source, with key and name separated by a tab, then one for each preset,
    // where the active one carries a mark. Saving the preset has made it active.
    EXPECT_EQ(list.out.toStdString(),
              (key + '\t' + music.name() + QStringLiteral("\nJeu\tpreset actif\n")).toStdString());

    Run muted = runCommand({QStringLiteral("--toggle-mute"), key});
    EXPECT_EQ(muted.exitCode, 0) << muted.err.toStdString();
    EXPECT_EQ(gain(music), 0.0f);
    EXPECT_DOUBLE_EQ(stored().value(QStringLiteral("sourceGain.premute.") + key).toDouble(), 0.5);
    EXPECT_EQ(runCommand({QStringLiteral("--unmute"), key}).exitCode, 0);
    EXPECT_EQ(gain(music), 0.5f);
    EXPECT_EQ(runCommand({QStringLiteral("--mute"), key}).exitCode, 0);
    EXPECT_EQ(gain(music), 0.0f);

    EXPECT_EQ(runCommand({QStringLiteral("--start")}).exitCode, 0);
    EXPECT_TRUE(app->engine().isRunning());
    EXPECT_EQ(runCommand({QStringLiteral("--toggle")}).exitCode, 0);
    EXPECT_FALSE(app->engine().isRunning());
    // Starts the mix again, so that the stop that follows has something to stop.
    EXPECT_EQ(runCommand({QStringLiteral("--toggle")}).exitCode, 0);
    EXPECT_EQ(runCommand({QStringLiteral("--stop")}).exitCode, 0);
    EXPECT_FALSE(app->engine().isRunning());
    // Emptied first, so the source counted below must have been brought back by the preset.
    app->engine().setSources({});
    EXPECT_EQ(runCommand({QStringLiteral("--preset"), QStringLiteral("Jeu")}).exitCode, 0);
    EXPECT_EQ(app->engine().sources().size(), 1);

    // A second launch shows the running instance's main window and exits.
    Run second = runCommand({});
    EXPECT_EQ(second.exitCode, 0) << second.err.toStdString();
    ASSERT_NE(app->mainWindow(), nullptr);
    EXPECT_TRUE(app->mainWindow()->isVisible());
    EXPECT_EQ(runCommand({QStringLiteral("--settings")}).exitCode, 0);
    ASSERT_NE(app->settingsWindow(), nullptr);
    EXPECT_TRUE(app->settingsWindow()->isVisible());
}

TEST_F(ControlInterfaceTest, TheCommandLinesErrorsAndExitStatusesInTheUsersLanguage) {
    struct Case {
        QStringList arguments;
        int exitCode;
        QString french;
        QString english;
    };
    // Status 1 stands for a request the running instance refuses, 2 for a command line that cannot
    // be carried out as written. The start fails because no source is chosen, and its text is
    // expected to be the same in both languages.
    const QList<Case> cases = {
        {{"--mute", "dev-999"}, 1, "Source introuvable : dev-999", "Source not found: dev-999"},
        {{"--preset", "Nope"}, 1, "Preset introuvable : Nope", "Preset not found: Nope"},
        {{"--start"}, 1, "Choisir d'abord une source", "Choisir d'abord une source"},
        {{"--bogus"}, 2, "Option inconnue « bogus ».", "Unknown option 'bogus'."},
        {{"--mute"}, 2, "Valeur manquante après « --mute ».", "Missing value after '--mute'."},
        {{"--stop", "--list"}, 2, "Une seule action à la fois.", "One action at a time."},
        {{"extra"}, 2, "Argument inattendu : extra", "Unexpected argument: extra"},
    };
    for (const QString& language : {QStringLiteral("fr"), QStringLiteral("en")}) {
        app->settings().setLanguage(language);
        for (const Case& c : cases) {
            const Run run = runCommand(c.arguments);
            const std::string what = (language + ' ' + c.arguments.join(' ')).toStdString();
            EXPECT_EQ(run.exitCode, c.exitCode) << what;
            // Errors are looked for on the error stream, and other text around the message is
            // allowed. The help below belongs on standard output with status 0.
            EXPECT_TRUE(run.err.contains(language == "fr" ? c.french : c.english))
                << what << ": " << run.err.toStdString();
        }
        const Run help = runCommand({QStringLiteral("--help")});
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_TRUE(
            help.out.contains(language == "fr" ? "Coupe la source CLÉ." : "Mutes the source KEY."))
            << help.out.toStdString();
    }
    const Run version = runCommand({QStringLiteral("--version")});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.out.startsWith(QStringLiteral("velmora 0."))) << version.out.toStdString();

    // No instance on this other bus: nothing to drive.
    PrivateBus empty;
    // The loop above ended in English, while the text expected below is French.
    app->settings().setLanguage(QStringLiteral("fr"));
    for (const QString& option : {QStringLiteral("--stop"), QStringLiteral("--list")}) {
        const Run none = runCommand({option}, empty.address);
        // Status 3 means that no instance was reached, which sets it apart from a refusal (1) and
        // a wrong command line (2).
        EXPECT_EQ(none.exitCode, 3) << option.toStdString();
        EXPECT_TRUE(none.err.contains(QStringLiteral("Velmora ne tourne pas.")))
            << none.err.toStdString();
    }
}

TEST(DesktopEntry, EachActionIsACommandLineThatReachesTheInstance) {
    QFile file(QStringLiteral(VELMORA_DESKTOP_ENTRY));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    QMap<QString, QString> execs; // group -> Exec
    QStringList declared;
    QString group;
    // Exec lines are kept under their group, so the entry's main command does not mix with those
    // of the actions. "[Desktop Action stop]" loses its brackets and becomes the key "Desktop
    // Action stop". Empty parts are skipped because the Actions list may end with a semicolon.
    for (const QString& line : QString::fromUtf8(file.readAll()).split('\n')) {
        if (line.startsWith('['))
            group = line.mid(1, line.size() - 2);
        else if (line.startsWith(QLatin1String("Actions=")))
            declared = line.mid(8).split(';', Qt::SkipEmptyParts);
        else if (line.startsWith(QLatin1String("Exec=")))
            execs.insert(group, line.mid(5));
    }
    EXPECT_EQ(declared, (QStringList{"start", "stop", "settings"}));
    const QMap<QString, CommandLine::Action> expected{{"start", CommandLine::Action::start},
                                                      {"stop", CommandLine::Action::stop},
                                                      {"settings", CommandLine::Action::settings}};
    for (const QString& action : declared) {
        const QString exec = execs.value(QStringLiteral("Desktop Action ") + action);
        // A new parser for each action, so nothing from the previous command line carries over.
        // The whole Exec line is passed, with the program as its first word.
        CommandLine command(QStringLiteral("fr"));
        ASSERT_TRUE(command.parse(exec.split(' '))) << exec.toStdString();
        EXPECT_EQ(command.action(), expected.value(action)) << exec.toStdString();
    }
}

} // namespace
} // namespace velmora

#include "ControlInterfaceTest.moc"
