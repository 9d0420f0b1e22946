#include "PipeWireTest.h"
#include "capture/SourceCapture.h"
#include "capture/VelmoraError.h"
#include "engine/AudioEngine.h"
#include "platform/UserDefaults.h"
#include "platform/linux/LinuxWorkspace.h"
#include "rt/RingSetBox.h"
#include "sources/SourceManager.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimer>
#include <QUuid>
#include <algorithm>
#include <array>
#include <cmath>
#include <csignal>
#include <numbers>

namespace velmora {
namespace {

using testing::kToneRms;
using testing::Recorder;
using testing::waitFor;

// The engine as the application builds it, on a real PipeWire: sources found
// by SourceManager on the Linux desktop, settings in a temporary file.
class EngineOnPipeWire : public testing::PipeWireTest {
protected:
    void SetUp() override {
        PipeWireTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        defaults_ = std::make_unique<UserDefaults>(session_->path("settings.json"));
        hardware_->setApplicationProcesses(workspace_.applicationProcesses());
        makeEngine();
    }
    void TearDown() override {
        engine_.reset();
        sources_.reset();
        defaults_.reset();
        if (dataHome_) qputenv("XDG_DATA_HOME", *dataHome_);
        PipeWireTest::TearDown();
    }

    // "Test Tone", a desktop application whose program plays a sound file:
    // every process of it is the same application.
    void installToneApp() {
        dataHome_ = qgetenv("XDG_DATA_HOME");
        const QString data = session_->path("data");
        ASSERT_TRUE(QDir().mkpath(data + "/applications"));
        QFile entry(data + "/applications/velmora-test-tone.desktop");
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=Test Tone\nExec=tone-player %f\n");
        entry.close();
        qputenv("XDG_DATA_HOME", data.toLocal8Bit());
        ASSERT_TRUE(QFile::link(QStandardPaths::findExecutable("pw-cat"),
                                session_->path("tone-player")));
    }
    // "Test Family": a program (a shell under its own name) that plays only
    // through the children it starts; returns the program. Its folder is
    // open to everyone, so that another user can run the same program.
    QString installFamilyApp() {
        familyBin_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/velmora-family-XXXXXX");
        const QString family = familyBin_->filePath("tone-family");
        if (!QFile::setPermissions(familyBin_->path(), QFile::ReadOwner | QFile::WriteOwner |
                                                           QFile::ExeOwner | QFile::ReadOther |
                                                           QFile::ExeOther) ||
            !QFile::link("/bin/sh", family) ||
            !writeEntry("velmora-test-family",
                        "[Desktop Entry]\nType=Application\nName=Test Family\nExec=tone-family\n"))
            return {};
        return family;
    }
    // An entry in this test's own applications folder.
    bool writeEntry(const QString& id, const QByteArray& text) {
        if (!dataHome_) dataHome_ = qgetenv("XDG_DATA_HOME");
        const QString data = session_->path("data");
        QDir().mkpath(data + "/applications");
        QFile entry(data + "/applications/" + id + ".desktop");
        if (!entry.open(QIODevice::WriteOnly) || entry.write(text) != text.size()) return false;
        qputenv("XDG_DATA_HOME", data.toLocal8Bit());
        return true;
    }
    // Every entry of the source menu with that name.
    QList<AudioSource> listedAs(const QString& name) {
        sources_->refresh();
        QList<AudioSource> found;
        for (const AudioSource& app : sources_->runningApps()) {
            if (app.name() == name) found << app;
        }
        return found;
    }

    testing::Client playToneApp(const QString& file = "tone.wav") {
        return session_->start(
            session_->path("tone-player"),
            {"-p", "-P", "{ application.name = Tone node.name = tone_player }", session_->path(file)});
    }
    struct Tone {
        double hz, amplitude;
    };
    // Each tone's level on the virtual microphone over the last half second
    // of a recording, where it runs without a break; absent when the cycles
    // that a loaded machine misses leave too little of it unbroken, or when
    // it holds other tones. `hz` names every tone of the mix.
    testing::ToneMeasure<std::vector<double>> recordTones(const std::vector<double>& hz) {
        return testing::steadyToneAmplitudes(record().tail(0, 0.5), hz);
    }
    // The first recording steady enough to measure (or holding other
    // tones), within 20 s.
    testing::ToneMeasure<std::vector<double>> steadyTones(const std::vector<double>& hz) {
        const QDeadlineTimer deadline(20000);
        testing::ToneMeasure<std::vector<double>> levels;
        while ((levels = recordTones(hz)).broken() && !deadline.hasExpired()) {
        }
        return levels;
    }
    // Records until every tone has its amplitude or 20 s have passed: a
    // rebuilt graph can take a while to sound on a loaded machine. Tones
    // beside them fail at once: waiting does not mend a wrong mix.
    void expectTones(std::initializer_list<Tone> tones, const char* what) {
        std::vector<double> hz;
        for (const Tone& tone : tones)
            hz.push_back(tone.hz);
        const QDeadlineTimer deadline(20000);
        std::optional<std::vector<double>> last;
        for (;;) {
            auto heard = recordTones(hz);
            ASSERT_TRUE(heard || heard.broken()) << what << ": " << heard.failure << "\n"
                                                 << engineState();
            if (heard) last = std::move(heard.value);
            const bool all =
                last && std::ranges::equal(tones, *last, [](const Tone& t, double a) {
                    return std::fabs(a - t.amplitude) <= 0.02;
                });
            if (all || deadline.hasExpired()) {
                ASSERT_TRUE(last) << what << ": no recording steady enough to measure\n"
                                  << engineState();
                for (std::size_t i = 0; i < tones.size(); ++i) {
                    const Tone& tone = tones.begin()[i];
                    EXPECT_NEAR((*last)[i], tone.amplitude, 0.02)
                        << what << ", " << tone.hz << " Hz\n"
                        << (i == 0 ? engineState() : "");
                }
                return;
            }
        }
    }
    void expectTones(double at440, double at660, const char* what) {
        expectTones({{440, at440}, {660, at660}}, what);
    }
    // What the engine captures, whether the stream output sums it, and the
    // state of the nodes and links on the server, for a failure that happens
    // once in many runs.
    std::string engineState() {
        QStringList lines;
        lines << QStringLiteral("running %1, absent [%2], error %3")
                     .arg(engine_->isRunning())
                     .arg(engine_->absentSources().join(", "), engine_->lastError().value_or("-"));
        for (const auto& capture : engine_->captures()) {
            const AudioSource& bound = capture->boundSource();
            bool mixed = false;
            {
                const RingSetBox::Snapshot rings = engine_->streamRings()->snapshot();
                mixed = std::any_of(rings.begin(), rings.end(), [&](const auto& ring) {
                    return ring == capture->streamRing();
                });
            }
            lines << QStringLiteral("capture %1 bound to pid %2, device %3, level %4, scale %5, %6")
                         .arg(capture->source().id())
                         .arg(bound.pid())
                         .arg(bound.deviceID())
                         .arg(engine_->sourceLevels().value(capture->source().id(), -1.0f))
                         .arg(capture->tap() ? capture->tap()->scale() : 0.0f)
                         .arg(mixed ? "in the mix" : "NOT in the mix");
        }
        for (const auto& value : QJsonDocument::fromJson(session_->dump().toUtf8()).array()) {
            const QJsonObject info = value.toObject()["info"].toObject();
            const QString name = info["props"].toObject()["node.name"].toString();
            if (!name.isEmpty())
                lines << QStringLiteral("node %1 %2").arg(name, info["state"].toString());
        }
        lines << session_->run("pw-link", {"-l"});
        return lines.join(u'\n').toStdString();
    }

    void makeEngine() {
        sources_ = std::make_unique<SourceManager>(*hardware_, workspace_);
        engine_ = std::make_unique<AudioEngine>(*hardware_, workspace_, *defaults_);
        engine_->setStreamVolume(1.0f);
        engine_->setHeadphoneVolume(0.5f);
        QObject::connect(engine_.get(), &AudioEngine::isRunningChanged,
                         [this] { ++runningChanges_; });
    }
    // This run ends (as if it had quit) and a new one starts on the same
    // settings.
    void quitEngine() {
        engine_.reset();
        sources_.reset();
        hardware_.reset();
    }
    void startAgain() {
        QString error;
        hardware_ = PipeWireAudioHardware::connect(error);
        ASSERT_TRUE(hardware_) << error.toStdString();
        hardware_->setApplicationProcesses(workspace_.applicationProcesses());
        makeEngine();
    }

    // The player as the source menu lists it.
    std::optional<AudioSource> findApp(const QProcess& player) {
        std::optional<AudioSource> found;
        waitFor(
            [&] {
                sources_->refresh();
                for (const AudioSource& app : sources_->runningApps()) {
                    if (app.pid() == player.processId()) found = app;
                }
                return found.has_value();
            },
            20000);
        return found;
    }

    std::optional<AudioSource> findInput(const QString& name) {
        sources_->refresh();
        for (const AudioSource& input : sources_->inputDevices()) {
            if (input.name() == name) return input;
        }
        return std::nullopt;
    }

    void startEngine() {
        engine_->start();
        ASSERT_TRUE(engine_->isRunning()) << engine_->lastError().value_or("").toStdString();
        EXPECT_FALSE(engine_->lastError()) << engine_->lastError()->toStdString();
    }

    // The first recording whose tone levels can be measured (or that holds
    // other tones), within 20 s.
    testing::Signal steadyRecord(const QString& target = "velmora_virtual_mic", bool sink = false) {
        const QDeadlineTimer deadline(20000);
        testing::Signal s = record(target, sink);
        while (testing::toneLevels(s).broken() && !deadline.hasExpired())
            s = record(target, sink);
        return s;
    }

    LinuxWorkspace workspace_;
    std::unique_ptr<UserDefaults> defaults_;
    std::unique_ptr<SourceManager> sources_;
    std::unique_ptr<AudioEngine> engine_;
    int runningChanges_ = 0;
    std::optional<QByteArray> dataHome_;
    std::unique_ptr<QTemporaryDir> familyBin_;
};

// The "default" metadata entries of streams ("subject key=value").
QStringList routingEntries(const testing::PipeWireSession& session) {
    QStringList entries;
    const auto objects = QJsonDocument::fromJson(session.dump().toUtf8()).array();
    for (const auto& value : objects) {
        const QJsonObject object = value.toObject();
        for (const auto& item : object["metadata"].toArray()) {
            const QJsonObject entry = item.toObject();
            if (entry["subject"].toInt() == 0) continue;
            entries << QStringLiteral("%1 %2=%3")
                           .arg(entry["subject"].toInt())
                           .arg(entry["key"].toString(), entry["value"].toVariant().toString());
        }
    }
    return entries;
}

// What WirePlumber remembers of streams (its state file).
QString wirePlumberState(const testing::PipeWireSession& session) {
    QFile file(session.path("state/wireplumber/restore-stream"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void expectLevel(const testing::Signal& s, double rms, const char* what) {
    const auto levels = testing::toneLevels(s);
    ASSERT_TRUE(levels) << what << ": " << levels.failure;
    for (int channel : {0, 1}) {
        EXPECT_NEAR((*levels)[std::size_t(channel)], rms, 0.015) << what << ", channel " << channel;
        EXPECT_NEAR(testing::frequency(s.tail(channel, 0.5), 48000), 440.0, 3.0) << what;
    }
}

TEST_F(EngineOnPipeWire, FindsThePlayingApplicationAndMixesItAtItsGain) {
    auto player = play();
    const auto app = findApp(*player);
    ASSERT_TRUE(app) << "the player is not among the running applications";
    EXPECT_TRUE(sources_->playingPIDs().contains(app->pid()));
    EXPECT_EQ(app->bundleID(), QStringLiteral("pid.%1").arg(app->pid()));

    engine_->add(*app);
    engine_->setGain(0.5f, *app);
    startEngine();
    EXPECT_TRUE(engine_->monitorEngine()) << "the headphones are the monitor output";
    expectLevel(steadyRecord(), 0.5 * kToneRms, "virtual microphone");
    EXPECT_TRUE(waitFor([&] { return engine_->level() > 0.0f; }, 20000)) << "the meter moves";
}

// A forced quantum of 2048 frames: every output block is longer than the
// rings' backlog limit and still carries all of its samples.
TEST_F(EngineOnPipeWire, ALongQuantumCarriesTheWholeMix) {
    session_->run("pw-metadata", {"-n", "settings", "0", "clock.force-quantum", "2048"});
    auto player = play();
    const auto app = findApp(*player);
    ASSERT_TRUE(app);
    engine_->add(*app);
    engine_->setGain(0.5f, *app);
    startEngine();
    expectLevel(steadyRecord(), 0.5 * kToneRms, "virtual microphone at quantum 2048");
}

TEST_F(EngineOnPipeWire, DirectMuteLeavesTheHeadphonesOnlyTheMixAtTheHeadphoneVolume) {
    auto player = play();
    const auto app = findApp(*player);
    ASSERT_TRUE(app);
    engine_->add(*app);
    engine_->setGain(0.5f, *app);
    engine_->setDirectMuted(true, *app);
    startEngine();
    expectLevel(steadyRecord("test_headphones", true), 0.5 * 0.5 * kToneRms,
                "headphones while muted");
    expectLevel(steadyRecord(), 0.5 * kToneRms, "virtual microphone");

    engine_->stop();
    expectLevel(steadyRecord("test_headphones", true), kToneRms, "headphones after stop");
}

TEST_F(EngineOnPipeWire, InputDeviceSourceMixesWithTheApplication) {
    ASSERT_TRUE(testing::writeTone(session_->path("tone660.wav"), 660, 0.5f, 30));
    auto feeder = feedLineIn("tone660.wav");
    ASSERT_TRUE(feeder);
    auto player = play();
    const auto app = findApp(*player);
    const auto lineIn = findInput("Test Line In");
    ASSERT_TRUE(app);
    ASSERT_TRUE(lineIn) << "the virtual source is an input device";
    for (const AudioSource& source : {*app, *lineIn}) {
        engine_->add(source);
        engine_->setGain(0.5f, source);
    }
    startEngine();
    const auto tones = steadyTones({440, 660});
    ASSERT_TRUE(tones) << tones.failure;
    EXPECT_NEAR((*tones)[0], 0.25, 0.02) << "the application";
    EXPECT_NEAR((*tones)[1], 0.25, 0.02) << "the input device";
}

TEST_F(EngineOnPipeWire, StoppingLeavesNoNodeLinkOrRoutingOfOurs) {
    auto player = play();
    const auto app = findApp(*player);
    ASSERT_TRUE(app);
    engine_->add(*app);
    engine_->setDirectMuted(true, *app);
    startEngine();
    pause(300);
    engine_->stop();
    // What the engine played through goes a few seconds after the stop.
    QJsonArray objects;
    waitFor(
        [&] {
            objects = QJsonDocument::fromJson(session_->dump().toUtf8()).array();
            return std::none_of(objects.begin(), objects.end(), [](const QJsonValue& value) {
                const QString name =
                    value.toObject()["info"].toObject()["props"].toObject()["node.name"].toString();
                return name.startsWith("velmora_") && name != "velmora_virtual_mic";
            });
        },
        20000);
    ASSERT_FALSE(objects.isEmpty());
    QSet<int> nodes;
    for (const auto& value : objects) {
        const QJsonObject object = value.toObject();
        if (object["type"].toString().endsWith("Node")) nodes.insert(object["id"].toInt());
    }
    for (const auto& value : objects) {
        const QJsonObject object = value.toObject();
        const QJsonObject info = object["info"].toObject();
        const QString name = info["props"].toObject()["node.name"].toString();
        EXPECT_FALSE(name.startsWith("velmora_") && name != "velmora_virtual_mic")
            << name.toStdString();
        if (object["type"].toString().endsWith("Link")) {
            EXPECT_TRUE(nodes.contains(info["output-node-id"].toInt()));
            EXPECT_TRUE(nodes.contains(info["input-node-id"].toInt()));
        }
        for (const auto& entry : object["metadata"].toArray())
            EXPECT_FALSE(entry.toObject()["key"].toString().startsWith("target."));
    }
    expectLevel(steadyRecord("test_headphones", true), kToneRms, "the player is back on its sink");
}

// The longest run of silence, in frames, between the first and the last
// sound of one channel.
std::size_t longestSilence(const std::vector<float>& samples) {
    auto loud = [](float v) { return std::fabs(v) >= 1e-3f; };
    const auto first = std::find_if(samples.begin(), samples.end(), loud);
    const auto last = std::find_if(samples.rbegin(), samples.rend(), loud).base();
    std::size_t longest = 0, run = 0;
    for (auto it = first; it < last; ++it) {
        run = loud(*it) ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    return longest;
}

// What feeds a sink's first input port, from `pw-link -l`.
bool monitorPlaysOn(const testing::PipeWireSession& session, const QString& sink) {
    const QString links = session.run("pw-link", {"-l"});
    static const QRegularExpression fed(
        QStringLiteral(R"(velmora_audio:output\d+_FL\n(\s+\|-> .*\n)*?\s+\|-> %1:playback_FL)"));
    return QRegularExpression(fed.pattern().arg(QRegularExpression::escape(sink)))
        .match(links)
        .hasMatch();
}

TEST_F(EngineOnPipeWire, DefaultSinkChangesMoveTheMonitorWhileTheMicrophonePlaysOn) {
    auto player = play();
    const auto app = findApp(*player);
    ASSERT_TRUE(app);
    engine_->add(*app);
    startEngine();

    // About one quantum (128 frames) goes while the tapped application moves
    // to its new sink. A restart of the engine silences the microphone for
    // thousands of frames on every change; a loaded machine's missed cycles
    // do so too, but now and then. So the changes are made again, up to four
    // times, until one recording across them holds no longer silence. Each
    // try has speakers of their own: WirePlumber makes a sink that was once
    // chosen the default again as soon as it reappears.
    std::vector<std::size_t> silences;
    for (int attempt = 0; attempt < 4; ++attempt) {
        const QString speakers = QStringLiteral("test_speakers_%1").arg(attempt);
        Recorder recorder(*session_, "velmora_virtual_mic");
        createNullNode(speakers, "Test Speakers", "Audio/Sink");
        pause(700);
        EXPECT_EQ(runningChanges_, 1) << "a new device alone restarts nothing";
        EXPECT_TRUE(monitorPlaysOn(*session_, "test_headphones"));
        // The user chooses the speakers; later they vanish and the default
        // falls back to the headphones.
        session_->run("pw-metadata",
                      {"0", "default.configured.audio.sink",
                       QStringLiteral("{ \"name\": \"%1\" }").arg(speakers), "Spa:String:JSON"});
        EXPECT_TRUE(waitFor([&] { return monitorPlaysOn(*session_, speakers); }, 20000))
            << "the monitor follows the default output";
        pause(500);
        session_->run("pw-cli", {"destroy", QString::number(device(speakers))});
        EXPECT_TRUE(waitFor([&] { return monitorPlaysOn(*session_, "test_headphones"); }, 20000))
            << "and comes back to the headphones";
        pause(500);
        const testing::Signal mic = recorder.stop();
        ASSERT_GT(mic.frames(), 48000u);
        silences.push_back(longestSilence(mic.channel(0, 0.0, 60.0)));
        if (silences.back() <= 8 * 128u) break;
    }

    EXPECT_EQ(runningChanges_, 1) << "the engine was not restarted";
    EXPECT_TRUE(engine_->isRunning());
    EXPECT_LE(*std::ranges::min_element(silences), 8 * 128u)
        << "silence on the virtual microphone in every try, frames: "
        << ::testing::PrintToString(silences);
    expectLevel(steadyRecord(), kToneRms, "virtual microphone after the changes");
}

TEST_F(EngineOnPipeWire, AServerThatStopsAnsweringFailsTheStartLaterWhileTheMainThreadRuns) {
    auto player = play();
    const auto app = findApp(*player);
    ASSERT_TRUE(app);
    engine_->add(*app);
    int ticks = 0, ticksAtError = -1;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    QObject::connect(engine_.get(), &AudioEngine::lastErrorChanged, [&] {
        if (engine_->lastError()) ticksAtError = ticks;
    });
    timer.start();

    session_->pauseServer(true);
    engine_->start();
    EXPECT_FALSE(engine_->lastError()) << "start() waited for the server";
    ASSERT_TRUE(waitFor([&] { return engine_->lastError().has_value(); }, 10000));
    EXPECT_EQ(engine_->lastError(), "The PipeWire server does not answer");
    EXPECT_FALSE(engine_->isRunning());
    EXPECT_GT(ticksAtError, 0) << "the main thread's timers ran meanwhile";
    session_->pauseServer(false);

    // Once the server answers again, a start plays.
    startEngine();
    expectLevel(steadyRecord(), kToneRms, "virtual microphone after the server answered again");
}

TEST_F(EngineOnPipeWire, ApplicationQuittingLeavesTheOthersInTheMix) {
    ASSERT_TRUE(testing::writeTone(session_->path("tone660.wav"), 660, 0.5f, 30));
    auto quitting = play();
    auto staying = play("tone660.wav");
    const auto first = findApp(*quitting), second = findApp(*staying);
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    for (const AudioSource& source : {*first, *second}) {
        engine_->add(source);
        engine_->setGain(0.5f, source);
    }
    startEngine();
    pause(300);
    quitting->kill();
    quitting->waitForFinished(3000);
    pause(300);
    EXPECT_TRUE(engine_->isRunning());
    const auto tones = steadyTones({440, 660});
    ASSERT_TRUE(tones) << tones.failure;
    EXPECT_NEAR((*tones)[1], 0.25, 0.02) << "the application that stays";
    EXPECT_LT((*tones)[0], 0.01) << "the one that quit";
}

TEST_F(EngineOnPipeWire, ServerGoingAwayStopsTheSoundAndALaterStartReportsTheMissingMicrophone) {
    auto player = play();
    const auto app = findApp(*player);
    ASSERT_TRUE(app);
    engine_->add(*app);
    startEngine();
    session_->killServer();
    ASSERT_TRUE(waitFor([&] { return !hardware_->devices().ok(); }, 20000));
    pause(300); // meters and timers keep ticking without a server

    engine_->start();
    EXPECT_FALSE(engine_->isRunning());
    EXPECT_EQ(engine_->lastError(), VelmoraError::noVirtualMic().description());
    engine_->stop();
}

TEST_F(EngineOnPipeWire, ServerComingBackResumesTheRunningEngine) {
    // An application that plays again once the server is back, under the
    // same process, as PulseAudio clients do.
    auto player = session_->start(
        "sh", {"-c",
               "while :; do pw-play -P \"{ application.name = Tone node.name = tone_player "
               "application.process.id = $$ }\" \"$1\"; sleep 0.2; done",
               "sh", session_->path("tone.wav")});
    const auto app = findApp(*player);
    ASSERT_TRUE(app);
    engine_->add(*app);
    startEngine();

    session_->killServer();
    ASSERT_TRUE(waitFor([&] { return !hardware_->devices().ok(); }, 20000));
    ASSERT_TRUE(session_->restartServer());
    ASSERT_TRUE(waitFor([&] { return runningChanges_ > 1; }, 20000)) << "no restart";
    EXPECT_TRUE(engine_->isRunning());
    EXPECT_FALSE(engine_->lastError()) << engine_->lastError()->toStdString();
    expectLevel(steadyRecord(), kToneRms, "virtual microphone after the server came back");
}

// Run as a child process by the test below, on the session its parent
// started: taps every playing application with direct mute, as Velmora does,
// until it is killed.
TEST(KilledWhileTapping, DISABLED_TapsEveryPlayerWithDirectMute) {
    QString error;
    auto hardware = PipeWireAudioHardware::connect(error);
    ASSERT_TRUE(hardware) << error.toStdString();
    ASSERT_TRUE(waitFor([&] { return hardware->processObjects().value.size() == 2; }, 20000));
    for (AudioObjectID process : hardware->processObjects().value) {
        const TapDescription description{{process},
                                         QUuid::createUuid().toString(QUuid::WithoutBraces),
                                         true,
                                         TapMuteBehavior::mutedWhenTapped};
        const auto tap = hardware->createProcessTap(description);
        AggregateDescription aggregate;
        aggregate.uid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        aggregate.isPrivate = true;
        aggregate.tapUIDs = {description.uuid};
        const auto device = hardware->createAggregateDevice(aggregate);
        const auto proc = hardware->createIOProcID(device.value, [](AudioBufferList&) {});
        ASSERT_TRUE(tap.ok() && device.ok() && proc.ok());
        ASSERT_EQ(hardware->startDevice(device.value, proc.value), kStatusOK);
    }
    waitFor([] { return false; }, 60000);
}

TEST_F(EngineOnPipeWire, RunKilledWhileTappingWithDirectMuteLeavesNothingAfterTheNextRun) {
    ASSERT_TRUE(testing::writeTone(session_->path("tone660.wav"), 660, 0.5f, 30));
    auto music = play(); // media.role Music
    auto game = session_->start("pw-play", {"--media-role", "Game", "-P",
                                            "{ application.name = Game node.name = game }",
                                            session_->path("tone660.wav")});
    ASSERT_NE(processOf(*music), kAudioObjectUnknown);
    ASSERT_NE(processOf(*game), kAudioObjectUnknown);
    quitEngine();

    auto crashing =
        session_->start(QCoreApplication::applicationFilePath(),
                        {"--gtest_also_run_disabled_tests", "--gtest_filter=KilledWhileTapping.*"});
    // Tapping: both streams moved onto its taps, and WirePlumber remembers
    // the taps as the targets of both roles.
    ASSERT_TRUE(waitFor([&] { return wirePlumberState(*session_).count(":target=velmora_tap_") == 2; },
                        20000))
        << wirePlumberState(*session_).toStdString();
    ::kill(pid_t(crashing->processId()), SIGKILL);
    crashing->waitForFinished(3000);
    ASSERT_TRUE(waitFor([&] { return !session_->dump().contains("velmora_tap_"); }, 20000));

    const auto alone = record("test_headphones", true).tail(0, 0.5);
    EXPECT_NEAR(testing::toneAmplitude(alone, 440), 0.5, 0.05) << "back on its sink";
    EXPECT_NEAR(testing::toneAmplitude(alone, 660), 0.5, 0.05) << "back on its sink";
    game.reset(); // this one is not running when the next run starts
    ASSERT_EQ(routingEntries(*session_).size(), 1) << "the crash left the music's target";

    startAgain();
    const auto app = findApp(*music);
    ASSERT_TRUE(app);
    engine_->add(*app);
    engine_->setDirectMuted(true, *app);
    startEngine();
    expectLevel(steadyRecord(), kToneRms, "virtual microphone");
    engine_->stop();
    game = session_->start("pw-play", {"--media-role", "Game", "-P",
                                       "{ application.name = Game node.name = game }",
                                       session_->path("tone660.wav")});
    ASSERT_NE(processOf(*game), kAudioObjectUnknown);

    const auto after = record("test_headphones", true).tail(0, 0.5);
    EXPECT_NEAR(testing::toneAmplitude(after, 440), 0.5, 0.05) << "on its sink after the stop";
    EXPECT_NEAR(testing::toneAmplitude(after, 660), 0.5, 0.05) << "started again on its sink";
    EXPECT_TRUE(routingEntries(*session_).isEmpty())
        << routingEntries(*session_).join("; ").toStdString();
    // WirePlumber writes its state a second after a change.
    EXPECT_TRUE(waitFor([&] { return !wirePlumberState(*session_).contains("velmora_tap_"); }, 20000))
        << wirePlumberState(*session_).toStdString();
}

TEST_F(EngineOnPipeWire, ServerRestartUnderARunningEngineBringsBothSourcesBack) {
    installToneApp();
    ASSERT_TRUE(testing::writeTone(session_->path("tone660.wav"), 660, 0.5f, 30));
    // The clients that come back play longer than every wait after them.
    ASSERT_TRUE(testing::writeTone(session_->path("tone-long.wav"), 440, 0.5f, 60));
    ASSERT_TRUE(testing::writeTone(session_->path("tone660-long.wav"), 660, 0.5f, 60));
    auto feeder = feedLineIn("tone660.wav");
    auto player = playToneApp();
    ASSERT_TRUE(feeder);
    const auto app = findApp(*player);
    const auto lineIn = findInput("Test Line In");
    ASSERT_TRUE(app);
    ASSERT_EQ(app->bundleID(), "velmora-test-tone");
    ASSERT_TRUE(lineIn);
    for (const AudioSource& source : {*app, *lineIn}) {
        engine_->add(source);
        engine_->setGain(0.5f, source);
    }
    startEngine();
    expectTones(0.25, 0.25, "before");

    session_->killServer();
    ASSERT_TRUE(waitFor([&] { return !hardware_->devices().ok(); }, 20000));
    player.reset();
    feeder.reset();
    ASSERT_TRUE(session_->restartServer());
    ASSERT_TRUE(waitFor([&] { return hardware_->devices().ok(); }, 20000)) << "not reconnected";
    // The desktop's clients come back as new processes, the device as a new node.
    player = playToneApp("tone-long.wav");
    feeder = feedLineIn("tone660-long.wav");
    ASSERT_TRUE(feeder);
    // Back once the application is captured under its new process: before
    // that, the captures of the old server can still look present.
    ASSERT_TRUE(waitFor(
        [&] {
            const auto& captures = engine_->captures();
            return engine_->isRunning() && engine_->absentSources().isEmpty() &&
                   captures.size() == 2 &&
                   captures[0]->boundSource().pid() == player->processId();
        },
        20000))
        << engineState();
    expectTones(0.25, 0.25, "after the server came back");
    EXPECT_FALSE(engine_->lastError()) << engine_->lastError()->toStdString();
}

TEST_F(EngineOnPipeWire, ApplicationStartedAgainRejoinsTheMixWhileTheOtherPlaysOn) {
    installToneApp();
    ASSERT_TRUE(testing::writeTone(session_->path("tone660.wav"), 660, 0.5f, 30));
    auto player = playToneApp();
    auto other = play("tone660.wav");
    const auto app = findApp(*player), second = findApp(*other);
    ASSERT_TRUE(app);
    ASSERT_TRUE(second);
    for (const AudioSource& source : {*app, *second}) {
        engine_->add(source);
        engine_->setGain(0.5f, source);
    }
    startEngine();

    player.reset();
    ASSERT_TRUE(
        waitFor([&] { return engine_->absentSources() == QStringList{app->id()}; }, 20000));
    EXPECT_TRUE(engine_->isRunning());
    expectTones(0.0, 0.25, "while it is gone");

    player = playToneApp();
    ASSERT_TRUE(waitFor([&] { return engine_->absentSources().isEmpty(); }, 20000));
    expectTones(0.25, 0.25, "started again");
}

TEST_F(EngineOnPipeWire, ApplicationPlayingFromAChildIsTheOneChosenAndItsFamilyIsFollowed) {
    // "Test Family": a program (a shell under its own name) that plays only
    // through the children it starts. The folder is open to everyone, so
    // that another user can run the same program.
    QTemporaryDir bin(QDir::tempPath() + "/velmora-family-XXXXXX");
    ASSERT_TRUE(QFile::setPermissions(bin.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                      QFile::ExeOwner | QFile::ReadOther |
                                                      QFile::ExeOther));
    const QString family = bin.filePath("tone-family");
    ASSERT_TRUE(QFile::link("/bin/sh", family));
    dataHome_ = qgetenv("XDG_DATA_HOME");
    const QString data = session_->path("data");
    ASSERT_TRUE(QDir().mkpath(data + "/applications"));
    QFile entry(data + "/applications/velmora-test-family.desktop");
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Test Family\nExec=tone-family\n");
    entry.close();
    qputenv("XDG_DATA_HOME", data.toLocal8Bit());
    ASSERT_TRUE(testing::writeTone(session_->path("tone660.wav"), 660, 0.5f, 30));

    // Older namesakes: one without any sound, one of another user.
    auto silent = session_->start(family, {"-c", "sleep 60"});
    auto stranger = session_->start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups",
                                                family, "-c", "sleep 60"});
    pause(50);
    // The second child starts once the test has heard the first alone.
    const QString second = session_->path("second");
    auto parent = session_->start(
        family, {"-c", QStringLiteral("pw-play -P '{ node.name = first_child }' %1 & "
                                      "while [ ! -e %3 ]; do sleep 0.05; done; "
                                      "pw-play -P '{ node.name = second_child }' %2 & wait")
                           .arg(session_->path("tone.wav"), session_->path("tone660.wav"), second)});
    ASSERT_TRUE(waitFor([&] { return session_->dump().contains("first_child"); }, 20000));

    const auto chosen =
        SourceManager::findApplication(*hardware_, workspace_, "velmora-test-family");
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->pid, parent->processId()) << "the one that plays here";
    const AudioSource app = AudioSource::app(chosen->pid, "Test Family", "velmora-test-family");
    engine_->add(app);
    engine_->setGain(0.5f, app);
    startEngine();
    expectTones(0.25, 0.0, "the child's tone");
    ASSERT_TRUE(QFile(second).open(QIODevice::WriteOnly));
    ASSERT_TRUE(waitFor([&] { return session_->dump().contains("second_child"); }, 20000));
    pause(300);
    expectTones(0.25, 0.25, "and the stream of a child started later");
}

TEST_F(EngineOnPipeWire, ChildrenAreListedAsTheirApplicationUnlessTheyHaveAnEntryOfTheirOwn) {
    installToneApp();
    const QString family = installFamilyApp();
    ASSERT_FALSE(family.isEmpty());
    ASSERT_TRUE(testing::writeTone(session_->path("tone660.wav"), 660, 0.5f, 30));
    ASSERT_TRUE(testing::writeTone(session_->path("tone540.wav"), 540, 0.5f, 60));
    // "Test Tone", which has an entry of its own, plays first; then two
    // children without an entry, until the test stops them.
    const QString go = session_->path("go"), stop = session_->path("stop");
    auto parent = session_->start(
        family, {"-c", QStringLiteral("%1 -p -P '{ node.name = own_app_child }' %2 & "
                                      "while [ ! -e %3 ]; do sleep 0.05; done; "
                                      "pw-play -P '{ node.name = first_child }' %4 & a=$!; "
                                      "pw-play -P '{ node.name = second_child }' %5 & b=$!; "
                                      "while [ ! -e %6 ]; do sleep 0.05; done; kill $a $b; wait")
                           .arg(session_->path("tone-player"), session_->path("tone540.wav"), go,
                                session_->path("tone.wav"), session_->path("tone660.wav"), stop)});
    const std::int32_t parentPID = std::int32_t(parent->processId());
    QList<AudioSource> own;
    ASSERT_TRUE(waitFor(
        [&] {
            own = listedAs("Test Tone");
            return own.size() == 1 && sources_->playingPIDs().contains(own[0].pid());
        },
        20000))
        << own.size() << " entries";
    EXPECT_NE(own[0].pid(), parentPID);
    EXPECT_FALSE(SourceManager::hasAudio(*hardware_, parentPID, "velmora-test-family"))
        << "its only sound is another application's";

    ASSERT_TRUE(QFile(go).open(QIODevice::WriteOnly));
    ASSERT_TRUE(waitFor(
        [&] {
            const QString dump = session_->dump();
            return dump.contains("first_child") && dump.contains("second_child");
        },
        20000));
    QList<AudioSource> entries;
    ASSERT_TRUE(waitFor(
        [&] {
            entries = listedAs("Test Family");
            return entries.size() == 1 && sources_->playingPIDs().contains(parentPID);
        },
        20000))
        << entries.size() << " entries";
    EXPECT_EQ(entries[0].pid(), parentPID);
    EXPECT_EQ(entries[0].bundleID(), "velmora-test-family");
    EXPECT_EQ(listedAs("pw-play").size(), 0);
    EXPECT_EQ(listedAs("Test Tone").size(), 1);

    engine_->add(entries[0]);
    engine_->setGain(0.5f, entries[0]);
    startEngine();
    expectTones({{440, 0.25}, {660, 0.25}, {540, 0.0}},
                "both children without an entry, not the one with its own");
    // Captured as well, at another gain: the 540 Hz tone is that capture's alone.
    engine_->add(own[0]);
    engine_->setGain(0.25f, own[0]);
    expectTones({{440, 0.25}, {660, 0.25}, {540, 0.125}}, "the child with its own entry");

    // Only the child with its own entry plays now: the parent does not.
    ASSERT_TRUE(QFile(stop).open(QIODevice::WriteOnly));
    ASSERT_TRUE(waitFor([&] { return !session_->dump().contains("first_child"); }, 20000));
    ASSERT_TRUE(waitFor(
        [&] {
            sources_->refresh();
            return !sources_->playingPIDs().contains(parentPID) &&
                   sources_->playingPIDs().contains(own[0].pid());
        },
        20000))
        << "the parent still counts as playing";
    const AudioObjectID process = hardware_->translatePIDToProcessObject(parentPID).value;
    ASSERT_NE(process, kAudioObjectUnknown) << "the parent keeps its object while it lives";
    EXPECT_FALSE(hardware_->processIsRunningOutput(process).value);
    expectTones({{440, 0.0}, {660, 0.0}, {540, 0.125}}, "after the children without an entry");
}

TEST_F(EngineOnPipeWire, StreamsNamingAnApplicationByItsDesktopIdAreCapturedForIt) {
    // "Named Player": a silent program; its sound comes from clients that
    // are none of its children but give its desktop id.
    ASSERT_TRUE(
        writeEntry("velmora-test-named",
                   "[Desktop Entry]\nType=Application\nName=Named Player\nExec=named-app\n"));
    ASSERT_TRUE(QFile::link(QStandardPaths::findExecutable("sleep"), session_->path("named-app")));
    ASSERT_TRUE(testing::writeTone(session_->path("tone660.wav"), 660, 0.5f, 30));
    auto app = session_->start(session_->path("named-app"), {"60"});
    auto named = play("tone.wav", {"-P", "{ application.id = velmora-test-named }"});
    auto other = play("tone660.wav", {"-P", "{ application.id = velmora-test-named-other }"});

    QList<AudioSource> entries;
    ASSERT_TRUE(waitFor(
        [&] {
            entries = listedAs("Named Player");
            return entries.size() == 1 &&
                   sources_->playingPIDs().contains(std::int32_t(app->processId()));
        },
        20000))
        << entries.size() << " entries";
    EXPECT_EQ(entries[0].pid(), app->processId());
    for (const AudioSource& source : sources_->runningApps())
        EXPECT_NE(source.pid(), named->processId()) << "listed under its own process";

    engine_->add(entries[0]);
    engine_->setGain(0.5f, entries[0]);
    startEngine();
    expectTones(0.25, 0.0, "only the stream with its id");

    // One started while the engine runs is followed too.
    auto later = play("tone660.wav", {"-P", "{ application.id = velmora-test-named.desktop }"});
    expectTones(0.25, 0.25, "and one started later");
}

} // namespace
} // namespace velmora
