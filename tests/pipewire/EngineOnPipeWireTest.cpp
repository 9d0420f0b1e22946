#include "PipeWireTest.h"
#include "capture/VelmoraError.h"
#include "engine/AudioEngine.h"
#include "platform/UserDefaults.h"
#include "platform/linux/LinuxWorkspace.h"
#include "sources/SourceManager.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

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
        sources_ = std::make_unique<SourceManager>(*hardware_, workspace_);
        engine_ = std::make_unique<AudioEngine>(*hardware_, *defaults_);
        engine_->setStreamVolume(1.0f);
        engine_->setHeadphoneVolume(0.5f);
        QObject::connect(engine_.get(), &AudioEngine::isRunningChanged,
                         [this] { ++runningChanges_; });
    }
    void TearDown() override {
        engine_.reset();
        sources_.reset();
        defaults_.reset();
        PipeWireTest::TearDown();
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
            5000);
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

    // What reaches the virtual microphone (or a sink) over a second.
    testing::Signal record(const QString& target = "velmora_virtual_mic", bool sink = false) {
        Recorder recorder(*session_, target, sink);
        pause(1200);
        return recorder.stop();
    }

    LinuxWorkspace workspace_;
    std::unique_ptr<UserDefaults> defaults_;
    std::unique_ptr<SourceManager> sources_;
    std::unique_ptr<AudioEngine> engine_;
    int runningChanges_ = 0;
};

void expectLevel(const testing::Signal& s, double rms, const char* what) {
    for (int channel : {0, 1}) {
        const auto samples = s.tail(channel, 0.5);
        EXPECT_NEAR(testing::level(samples), rms, 0.015) << what << ", channel " << channel;
        EXPECT_NEAR(testing::frequency(samples, 48000), 440.0, 3.0) << what;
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
    expectLevel(record(), 0.5 * kToneRms, "virtual microphone");
    EXPECT_TRUE(waitFor([&] { return engine_->level() > 0.0f; }, 1000)) << "the meter moves";
}

TEST_F(EngineOnPipeWire, DirectMuteLeavesTheHeadphonesOnlyTheMixAtTheHeadphoneVolume) {
    auto player = play();
    const auto app = findApp(*player);
    ASSERT_TRUE(app);
    engine_->add(*app);
    engine_->setGain(0.5f, *app);
    engine_->setDirectMuted(true, *app);
    startEngine();
    expectLevel(record("test_headphones", true), 0.5 * 0.5 * kToneRms, "headphones while muted");
    expectLevel(record(), 0.5 * kToneRms, "virtual microphone");

    engine_->stop();
    expectLevel(record("test_headphones", true), kToneRms, "headphones after stop");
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
    const auto mix = record().tail(0, 0.5);
    EXPECT_NEAR(testing::toneAmplitude(mix, 440), 0.25, 0.02) << "the application";
    EXPECT_NEAR(testing::toneAmplitude(mix, 660), 0.25, 0.02) << "the input device";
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
    pause(300);

    const auto objects = QJsonDocument::fromJson(session_->dump().toUtf8()).array();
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
    expectLevel(record("test_headphones", true), kToneRms, "the player is back on its sink");
}

TEST_F(EngineOnPipeWire, ChangeOfTheDefaultSinkRestartsOnce) {
    auto player = play();
    const auto app = findApp(*player);
    ASSERT_TRUE(app);
    engine_->add(*app);
    startEngine();
    createNullNode("test_speakers", "Test Speakers", "Audio/Sink");
    pause(700);
    EXPECT_EQ(runningChanges_, 1) << "a new device alone restarts nothing";

    session_->run("pw-metadata", {"0", "default.configured.audio.sink",
                                  "{ \"name\": \"test_speakers\" }", "Spa:String:JSON"});
    ASSERT_TRUE(waitFor([&] { return runningChanges_ > 1; }, 3000));
    pause(1000);
    EXPECT_EQ(runningChanges_, 2);
    EXPECT_TRUE(engine_->isRunning());
    expectLevel(record(), kToneRms, "virtual microphone after the restart");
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
    const auto mix = record().tail(0, 0.5);
    EXPECT_NEAR(testing::toneAmplitude(mix, 660), 0.25, 0.02) << "the application that stays";
    EXPECT_LT(testing::toneAmplitude(mix, 440), 0.01) << "the one that quit";
}

TEST_F(EngineOnPipeWire, ServerGoingAwayStopsTheSoundAndALaterStartReportsTheMissingMicrophone) {
    auto player = play();
    const auto app = findApp(*player);
    ASSERT_TRUE(app);
    engine_->add(*app);
    startEngine();
    session_->killServer();
    ASSERT_TRUE(waitFor([&] { return !hardware_->devices().ok(); }, 5000));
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
    ASSERT_TRUE(waitFor([&] { return !hardware_->devices().ok(); }, 5000));
    ASSERT_TRUE(session_->restartServer());
    ASSERT_TRUE(waitFor([&] { return runningChanges_ > 1; }, 5000)) << "no restart";
    EXPECT_TRUE(engine_->isRunning());
    EXPECT_FALSE(engine_->lastError()) << engine_->lastError()->toStdString();
    expectLevel(record(), kToneRms, "virtual microphone after the server came back");
}

} // namespace
} // namespace velmora
