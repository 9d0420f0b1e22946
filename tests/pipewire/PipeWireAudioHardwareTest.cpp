/*
 * Drives the PipeWire backend against a PipeWire session and checks by measured sound that
 * devices, taps, aggregates and graphs do what they report. A capture test starts a player, finds
 * its process object, builds a tap and an aggregate around it, and lets the I/O block fill a
 * CaptureBuffer whose last half second is then measured for level and frequency. Graph tests
 * render a ToneSource into a device and record that device, or record a source that another client
 * feeds. The fixture's hardware_ and session_ are shared by the helpers; some tests drop and
 * reconnect them midway, after which object ids have to be looked up again.
 */
#include "platform/pipewire/PipeWireAudioHardware.h"

#include "AllocationGuard.h"
#include "Capture.h"
#include "PipeWireTest.h"
#include "platform/pipewire/Registry.h"
#include "platform/pipewire/Status.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QUuid>
#include <csignal>
#include <gtest/gtest.h>

namespace velmora {
namespace {

using testing::CaptureBuffer;
using testing::kToneRms;
using testing::PipeWireSession;
using testing::Recorder;
using testing::Signal;
using testing::ToneSource;
using testing::waitFor;

// Helpers that build and take down whole audio paths on the fixture's hardware_. Buffers and tone
// sources are handed to callbacks by reference, so a test has to keep them alive until the tap or
// graph using them has stopped.
class PipeWireBackend : public testing::PipeWireTest {
protected:
    // Ids of one running capture, kept together so stopTap can undo the steps of startTap. Zero
    // stays in a field whose creation yielded no id.
    struct Tap {
        AudioObjectID tap = 0, aggregate = 0;
        IOProcID proc = 0;
    };
    // An output graph on the virtual microphone (or `target`) playing `tone`,
    // started; null (with the reason as a test failure) when it cannot be built.
    std::unique_ptr<AudioGraph> playIntoMicrophone(ToneSource& tone,
                                                   const QString& target = "velmora_virtual_mic") {
        auto graph = hardware_->makeGraph();
        // The device is bound before a source is attached and the graph started, so a bad target
        // shows up here with its status rather than later as a start error.
        const OSStatus bound = graph->outputUnit()->setCurrentDevice(device(target));
        if (bound != kStatusOK) {
            // ADD_FAILURE rather than ASSERT, because gtest's fatal macros return void and this
            // function returns a pointer. The caller has to check for null itself.
            ADD_FAILURE() << "binding " << target.toStdString() << " failed: " << bound;
            return nullptr;
        }
        // The closure holds a reference to tone, so the ToneSource must outlive the returned
        // graph. Tests declare the tone before the graph, and C++ destroys locals in reverse
        // order, so the graph goes first.
        graph->attachSourceNode(*StreamFormat::standard(48000, 2),
                                [&tone](std::uint32_t frames, AudioBufferList& out) {
                                    return tone.render(frames, out);
                                });
        if (const auto error = graph->start()) {
            ADD_FAILURE() << error->toStdString();
            return nullptr;
        }
        return graph;
    }
    // Tap, private aggregate, I/O procedure, started, as a capture builds them.
    Tap startTap(AudioObjectID process, CaptureBuffer& capture,
                 TapMuteBehavior mute = TapMuteBehavior::unmuted) {
        // Failures here are EXPECTs since the function returns a value. After a failed step the
        // later ones still run on whatever id came back, so the first failure reported is the one
        // to read.
        Tap t;
        TapDescription description{
            {process}, QUuid::createUuid().toString(QUuid::WithoutBraces), true, mute};
        // The tap comes before the aggregate, which refers to it by UUID below. An aggregate
        // naming a tap UID that does not exist is refused, as
        // UnusableBindingsAndMissingDevicesFail checks.
        auto tap = hardware_->createProcessTap(description);
        EXPECT_TRUE(tap.ok()) << tap.status;
        t.tap = tap.value;
        AggregateDescription aggregate;
        aggregate.name = "Velmora Tap";
        aggregate.uid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        aggregate.isPrivate = true;
        aggregate.tapAutoStart = true;
        // The link between the two objects is this string, not the tap's object id. A fresh UUID
        // for each call lets several taps, even of the same process, exist side by side.
        aggregate.tapUIDs = {description.uuid};
        auto device = hardware_->createAggregateDevice(aggregate);
        EXPECT_TRUE(device.ok()) << device.status;
        t.aggregate = device.value;
        auto proc = hardware_->createIOProcID(t.aggregate, [&capture](AudioBufferList& input) {
            // Called from inside the block so that it is the delivering thread that gets
            // registered. Tests then read watchedThreadAllocations before and after a pause to
            // show that the steady state does not allocate.
            testing::watchThisThread();
            capture.writeInterleaved(input);
        });
        EXPECT_TRUE(proc.ok()) << proc.status;
        t.proc = proc.value;
        EXPECT_EQ(hardware_->startDevice(t.aggregate, t.proc), kStatusOK);
        return t;
    }
    // A running capture once its last half second holds `hz` on both
    // channels steadily enough to measure, within 20 s: the cycles a loaded
    // machine misses break it up, and a tap that joins a node already running
    // is handed silence until its links carry sound. The last capture when
    // none does, the first that holds other tones.
    Signal steadyCapture(const CaptureBuffer& capture, double hz = 440) {
        // True while it is worth looking again: under half a second captured (24000 frames at
        // 48000 Hz), a tone broken by gaps, or both channels below 1e-6, which is silence. A
        // measurement that fails for another reason ends the wait, so a wrong tone is reported at
        // once instead of after 20 s.
        const auto waiting = [hz](const Signal& s) {
            if (s.frames() < std::size_t(s.rate / 2)) return true;
            const auto levels = testing::toneLevels(s, hz);
            return levels.broken() || (levels && (*levels)[0] < 1e-6 && (*levels)[1] < 1e-6);
        };
        // The deadline bounds the loop but is not itself a failure. On expiry the last signal goes
        // back as it is, and the caller's expectTone reports what is wrong with it.
        const QDeadlineTimer deadline(20000);
        Signal s = capture.signal();
        while (waiting(s) && !deadline.hasExpired()) {
            pause(250); // a fresh tail, without busying a loaded machine
            s = capture.signal();
        }
        return s;
    }
    // A second's recording of `target`, recorded again within 20 s until the
    // players' tone on `channel` runs steadily enough to measure (or holds
    // other tones).
    Signal steadyRecording(const QString& target, bool sink = false, int channel = 0) {
        // Each attempt is a whole recording and the deadline is looked at between attempts, so the
        // call can run past 20 s by the length of one recording.
        const QDeadlineTimer deadline(20000);
        Signal s = record(target, sink);
        while (testing::toneLevel(s, channel).broken() && !deadline.hasExpired())
            s = record(target, sink);
        return s;
    }
    // Undoes startTap in reverse: the procedure is stopped and destroyed before its aggregate, and
    // the aggregate before the tap it refers to. All four calls must return kStatusOK, also when
    // the tapped player has died or the server has been restarted, since tests call this in both
    // situations.
    void stopTap(const Tap& t) {
        EXPECT_EQ(hardware_->stopDevice(t.aggregate, t.proc), kStatusOK);
        EXPECT_EQ(hardware_->destroyIOProcID(t.aggregate, t.proc), kStatusOK);
        EXPECT_EQ(hardware_->destroyAggregateDevice(t.aggregate), kStatusOK);
        EXPECT_EQ(hardware_->destroyProcessTap(t.tap), kStatusOK);
    }
};

// The tone on `channel` over the last half second of a recording.
void expectTone(const Signal& s, int channel, double expectedRms, double hz = 440,
                const char* what = "") {
    const auto level = testing::toneLevel(s, channel, hz);
    // ASSERT leaves this function but not the test that called it, so the caller carries on to its
    // stopTap calls. It also guards the dereference of level in the next check.
    ASSERT_TRUE(level) << what << ": " << level.failure;
    EXPECT_NEAR(*level, expectedRms, 0.02) << what;
    // Level alone would accept a tone played at the wrong rate. A 440 Hz tone resampled wrongly
    // from 44100 to 48000 would come out near 479 Hz, far outside the 3 Hz allowed.
    EXPECT_NEAR(testing::frequency(s.tail(channel, 0.5), 48000), hz, 3.0) << what;
}

// What a stream's node and client properties say its application's desktop id is.
TEST(StreamDesktopID, IsTheApplicationIdElseWhatTheSandboxSays) {
    using pipewire::Properties;
    // One row: the node's and the client's properties, and the id expected from the two together.
    // The text in what names the failing row.
    struct Case {
        const char* what;
        Properties node, client;
        std::string id;
    };
    // Passed as the client's properties to stand for a sandboxed program. The same binary name,
    // firefox, gives an empty id without it and "firefox" with it.
    const Properties flatpak = {{"pipewire.access", "flatpak"}};
    // The rows fix the order of precedence: the node's application.id wins over the client's, and
    // a trailing .desktop is cut, so "player.desktop" gives "player". The program's name counts
    // when pipewire.access marks a sandbox, and application.name on its own gives nothing even
    // then.
    const std::vector<Case> cases = {
        {"nothing said", {}, {}, ""},
        {"the node's id", {{"application.id", "org.example.Player"}}, {}, "org.example.Player"},
        {"without .desktop", {{"application.id", "player.desktop"}}, {}, "player"},
        {"the node's before the client's",
         {{"application.id", "node.app"}},
         {{"application.id", "client.app"}},
         "node.app"},
        {"the client's", {}, {{"application.id", "client.app"}}, "client.app"},
        {"the portal's",
         {},
         {{"pipewire.access.portal.app_id", "org.mozilla.firefox"}},
         "org.mozilla.firefox"},
        {"a program outside a sandbox names nothing",
         {{"application.process.binary", "firefox"}},
         {},
         ""},
        {"a program inside one does",
         {{"application.process.binary", "firefox"}},
         flatpak,
         "firefox"},
        {"the client's program inside one",
         {},
         {{"pipewire.access", "portal"}, {"application.process.binary", "spotify"}},
         "spotify"},
        {"no name is not matched loosely", {{"application.name", "Firefox"}}, flatpak, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pipewire::desktopID(c.node, c.client), c.id) << c.what;
}

TEST_F(PipeWireBackend, DevicesAreTheSinksAndSourcesWithNamesUIDsAndDirections) {
    const AudioObjectID headphones = device("test_headphones");
    const AudioObjectID mic = device("velmora_virtual_mic");
    // Fatal, because the rows below would otherwise query the unknown object and bury the real
    // cause, a missing device, under a list of mismatches.
    ASSERT_NE(headphones, kAudioObjectUnknown);
    ASSERT_NE(mic, kAudioObjectUnknown);
    EXPECT_EQ(hardware_->deviceName(headphones).value, "Test Headphones");
    EXPECT_EQ(hardware_->deviceName(mic).value, "Velmora Virtual Microphone");

    // A sink plays, its monitor is no input; the virtual microphone records
    // what is played into it, so it has both.
    struct Case {
        AudioObjectID device;
        Scope scope;
        // Channels per stream, one entry for each stream: {2} is a single stereo stream and {}
        // means no stream in that direction. The stream count must therefore equal the vector's
        // size, 1 or 0 here.
        std::vector<std::uint32_t> configuration;
    } cases[] = {
        {headphones, Scope::output, {2}},
        {headphones, Scope::input, {}},
        {mic, Scope::input, {2}},
        {mic, Scope::output, {2}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hardware_->streamConfiguration(c.device, c.scope).value, c.configuration);
        EXPECT_EQ(hardware_->streamCount(c.device, c.scope).value, c.configuration.size());
    }
    EXPECT_EQ(hardware_->transportType(mic).value, kTransportVirtual);
    EXPECT_EQ(hardware_->nominalSampleRate(headphones).value, 48000.0);
    EXPECT_EQ(hardware_->defaultOutputDevice().value, headphones);
    EXPECT_EQ(hardware_->setBufferFrameSize(headphones, 128), kStatusOK);

    // Unknown objects fail instead of answering.
    EXPECT_FALSE(hardware_->deviceName(987654).ok());
    // 987654 serves throughout as an id that no object has. The calls must come back as failures,
    // so that a caller can tell a vanished object from one with a zero or empty value.
    EXPECT_FALSE(hardware_->streamCount(987654, Scope::output).ok());
    EXPECT_FALSE(hardware_->processPID(987654).ok());
}

TEST_F(PipeWireBackend, ChangeOfDefaultSinkIsReportedOnTheMainThread) {
    createNullNode("test_speakers", "Test Speakers", "Audio/Sink");
    // Plain variables suffice as long as the listener runs on this thread, which is what
    // onMainThread checks. The flag is and-ed with its old value, so one call from another thread
    // leaves it false for good.
    int calls = 0;
    bool onMainThread = true;
    hardware_->addDefaultOutputDeviceListener([&] {
        ++calls;
        onMainThread =
            onMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
    });
    // The user's choice, as a settings panel writes it; WirePlumber makes it
    // the default. Asked again every 2 s: on a heavily loaded machine a
    // choice made right after the node appeared once went unanswered.
    QElapsedTimer sinceChoice;
    const auto choose = [&] {
        session_->run("pw-metadata", {"0", "default.configured.audio.sink",
                                      "{ \"name\": \"test_speakers\" }", "Spa:String:JSON"});
        // Restarting the timer here spaces the repeats 2 s apart from the latest choice. It also
        // means the timer has been started before elapsed() is first read, as choose() runs once
        // ahead of the wait.
        sinceChoice.start();
    };
    choose();
    EXPECT_TRUE(waitFor(
        [&] {
            if (hardware_->defaultOutputDevice().value == device("test_speakers")) return true;
            if (sinceChoice.elapsed() > 2000) choose();
            return false;
        },
        20000));
    EXPECT_TRUE(waitFor([&] { return calls > 0; }, 20000));
    // Leaves time for a surplus report to arrive. However often the choice was written, one change
    // of the default must give exactly one call.
    pause(200);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(onMainThread);
}

TEST_F(PipeWireBackend, PlayingApplicationIsAProcessObjectWithItsPid) {
    auto player = play();
    const AudioObjectID process = processOf(*player);
    ASSERT_NE(process, kAudioObjectUnknown);
    const auto all = hardware_->processObjects().value;
    EXPECT_NE(std::find(all.begin(), all.end(), process), all.end());
    EXPECT_EQ(hardware_->processPID(process).value, std::int32_t(player->processId()));
    // Waited for rather than checked once, since a process object can be listed before its stream
    // is running.
    EXPECT_TRUE(waitFor([&] { return hardware_->processIsRunningOutput(process).value; }, 20000));
    // Stable while the process lives.
    EXPECT_EQ(hardware_->translatePIDToProcessObject(std::int32_t(player->processId())).value,
              process);
    // This test process is a client of the server too, yet plays nothing here, so it must not be
    // given a process object.
    EXPECT_EQ(hardware_->translatePIDToProcessObject(QCoreApplication::applicationPid()).value,
              kAudioObjectUnknown);
}

TEST_F(PipeWireBackend, TapCapturesTheApplicationAsInterleavedStereoWithoutAllocating) {
    auto player = play();
    const AudioObjectID process = processOf(*player);
    ASSERT_NE(process, kAudioObjectUnknown);
    CaptureBuffer capture(30);
    const Tap tap = startTap(process, capture);
    EXPECT_EQ(hardware_->deviceName(tap.aggregate).value, "Velmora Tap");
    EXPECT_EQ(hardware_->streamConfiguration(tap.aggregate, Scope::input).value,
              std::vector<std::uint32_t>{2});
    EXPECT_EQ(hardware_->nominalSampleRate(tap.aggregate).value, 48000.0);
    // Once the block has run, its thread is registered and the first delivery is over. Reading the
    // allocation count earlier would blame set-up work on the steady state measured over the next
    // 1200 ms.
    ASSERT_TRUE(waitFor([&] { return capture.calls() > 0; }, 20000));
    const auto allocations = testing::watchedThreadAllocations();
    pause(1200);
    EXPECT_EQ(testing::watchedThreadAllocations(), allocations);
    const Signal s = steadyCapture(capture);
    stopTap(tap);
    // Read after stopTap and compared 100 ms later. A block still running then would be writing
    // through a reference to a buffer that its owner believes it may free.
    const int calls = capture.calls();
    pause(100);
    EXPECT_EQ(capture.calls(), calls) << "the block ran after stopDevice";

    expectTone(s, 0, kToneRms, 440, "left");
    expectTone(s, 1, kToneRms, 440, "right");
    // Capturing does not take the application off its speakers.
    expectTone(steadyRecording("test_headphones", true), 0, kToneRms);
}

TEST_F(PipeWireBackend, MutedWhenTappedKeepsTheApplicationOffItsSinkUntilStopped) {
    auto player = play();
    const AudioObjectID process = processOf(*player);
    ASSERT_NE(process, kAudioObjectUnknown);
    CaptureBuffer capture(30);
    // Unlike the unmuted tap of the test before, this one has to keep the player away from its
    // sink for as long as it runs, and still deliver the full tone to the capture.
    const Tap tap = startTap(process, capture, TapMuteBehavior::mutedWhenTapped);
    {
        // The recorder has its own scope so that it ends before the tap is stopped. Otherwise it
        // would also pick up the tone coming back and the silence could not be judged.
        Recorder headphones(*session_, "test_headphones", true);
        pause(1000);
        EXPECT_LT(testing::rms(headphones.stop().tail(0, 0.5)), 0.001) << "heard while tapped";
    }
    const Signal captured = steadyCapture(capture);
    stopTap(tap);
    expectTone(captured, 0, kToneRms, 440, "captured while muted");
    expectTone(steadyRecording("test_headphones", true), 0, kToneRms, 440,
               "back on the headphones");
}

TEST_F(PipeWireBackend, OutputGraphPlaysIntoTheVirtualMicrophoneThroughItsChannelMap) {
    const AudioObjectID mic = device("velmora_virtual_mic");
    ASSERT_NE(mic, kAudioObjectUnknown);
    struct Case {
        // Entry i names the source channel that feeds device channel i, and -1 leaves that channel
        // silent. The source has its tone on the left, channel 0, so {1, 0} and {-1, 0} both put
        // it on the right; without a map it stays on the left.
        std::optional<std::vector<std::int32_t>> map;
        bool leftHasTone, rightHasTone;
    } cases[] = {
        {std::nullopt, true, false},
        {std::vector<std::int32_t>{1, 0}, false, true},
        {std::vector<std::int32_t>{-1, 0}, false, true},
    };
    for (const Case& c : cases) {
        // Tells the rows apart in a failure message: no map gives 0, {1, 0} gives 2 * 10 + 2 = 22
        // and {-1, 0} gives 2 * 10 + 0 = 20.
        SCOPED_TRACE(c.map ? c.map->size() * 10 + std::size_t(c.map->at(0) + 1) : 0);
        auto graph = hardware_->makeGraph();
        ASSERT_EQ(graph->outputUnit()->setCurrentDevice(mic), kStatusOK);
        if (c.map) {
            ASSERT_EQ(graph->outputUnit()->setChannelMap(*c.map), kStatusOK);
        }
        const StreamFormat format = graph->outputFormat();
        EXPECT_EQ(format.sampleRate, 48000.0);
        EXPECT_EQ(format.channels, 2u);
        ToneSource tone;
        tone.right = false;
        graph->attachSourceNode(*StreamFormat::standard(format.sampleRate, 2),
                                [&tone](std::uint32_t frames, AudioBufferList& out) {
                                    return tone.render(frames, out);
                                });
        const auto error = graph->start();
        // The dereference of an empty error does no harm on success, because gtest evaluates the
        // streamed text when the assertion fails and not otherwise.
        ASSERT_FALSE(error) << error->toStdString();
        ASSERT_TRUE(waitFor([&] { return tone.calls.load() > 0; }, 20000));
        const auto allocations = testing::watchedThreadAllocations();
        // Waits on the channel that should carry the tone. The other one is meant to be silent and
        // cannot tell whether the recording ran without gaps.
        const Signal s = steadyRecording("velmora_virtual_mic", false, c.leftHasTone ? 0 : 1);
        EXPECT_EQ(testing::watchedThreadAllocations(), allocations) << "the render thread";
        graph->stop();
        const int calls = tone.calls.load();
        pause(100);
        EXPECT_EQ(tone.calls.load(), calls) << "rendered after stop";
        // The RMS of a sine is its peak divided by the square root of 2, so a peak of 0.4 gives
        // about 0.283, and 0.263 to 0.303 passes.
        const double tone04 = 0.4 / 1.4142135623730951;
        for (int channel : {0, 1}) {
            if (channel == 0 ? c.leftHasTone : c.rightHasTone) {
                const auto level = testing::toneLevel(s, channel);
                ASSERT_TRUE(level) << level.failure;
                EXPECT_NEAR(*level, tone04, 0.02);
            } else {
                EXPECT_LT(testing::rms(s.tail(channel, 0.5)), 0.001);
            }
        }
    }
}

TEST_F(PipeWireBackend, InputGraphRecordsAVirtualSourceFedByAnotherClient) {
    auto feeder = feedLineIn("tone.wav");
    ASSERT_TRUE(feeder);

    // A graph records a second; again, within 20 s, while the cycles a
    // loaded machine misses leave too little of it unbroken to measure.
    const QDeadlineTimer deadline(20000);
    Signal s;
    testing::ToneMeasure<std::array<double, 2>> levels;
    do {
        // Every attempt gets a new graph and a new buffer, so a broken recording leaves nothing
        // behind in the next. The graph is declared first but stopped before the body ends, so no
        // delivery reaches the buffer once it is destroyed.
        auto graph = hardware_->makeGraph();
        ASSERT_EQ(graph->inputUnit()->setCurrentDevice(device("test_line_in")), kStatusOK);
        const StreamFormat format = graph->inputFormat();
        ASSERT_EQ(format.channels, 2u);
        CaptureBuffer capture;
        graph->attachSinkNode(format,
                              [&capture](std::uint32_t frames, const AudioBufferList& input) {
                                  capture.writePlanar(frames, input);
                              });
        const auto error = graph->start();
        ASSERT_FALSE(error) << error->toStdString();
        pause(1000);
        graph->stop();
        // Read after stop, so the tail measured is the end of a finished recording. Both s and
        // levels live outside the loop because the condition and the checks below need them.
        s = capture.signal();
    } while ((levels = testing::toneLevels(s)).broken() && !deadline.hasExpired());
    ASSERT_TRUE(levels) << levels.failure;
    for (int channel : {0, 1}) {
        EXPECT_NEAR((*levels)[std::size_t(channel)], kToneRms, 0.02) << "channel " << channel;
        EXPECT_NEAR(testing::frequency(s.tail(channel, 0.5), 48000), 440.0, 3.0)
            << "channel " << channel;
    }
}

TEST_F(PipeWireBackend, LongQuantaReachAnInputReceiverInSlices) {
    // Makes the server run cycles of 8192 frames, whatever its clients ask for. The receiver must
    // then see blocks of at most kMaxReceiverFrames, with the tone intact across the seams between
    // them.
    session_->run("pw-metadata", {"-n", "settings", "0", "clock.force-quantum", "8192"});
    auto feeder = feedLineIn("tone.wav");
    ASSERT_TRUE(feeder);

    auto graph = hardware_->makeGraph();
    ASSERT_EQ(graph->inputUnit()->setCurrentDevice(device("test_line_in")), kStatusOK);
    const StreamFormat format = graph->inputFormat();
    CaptureBuffer capture(30);
    // Atomic because the receiver's thread writes it while this thread may read it. It keeps the
    // largest block of the whole run, so a single oversized delivery is enough to fail the test.
    std::atomic<std::uint32_t> largest{0};
    graph->attachSinkNode(format, [&](std::uint32_t frames, const AudioBufferList& input) {
        largest.store(std::max(largest.load(), frames));
        capture.writePlanar(frames, input);
    });
    const auto error = graph->start();
    ASSERT_FALSE(error) << error->toStdString();
    ASSERT_TRUE(waitFor([&] { return capture.calls() > 0; }, 20000));
    const auto allocations = testing::watchedThreadAllocations();
    pause(1500);
    EXPECT_EQ(testing::watchedThreadAllocations(), allocations) << "the receiver's thread";
    const Signal s = steadyCapture(capture);
    graph->stop();
    // Without this, the upper bound below would also hold if no frame had ever been delivered.
    EXPECT_GT(largest.load(), 0u);
    EXPECT_LE(largest.load(), kMaxReceiverFrames);
    expectTone(s, 0, kToneRms);
}

TEST_F(PipeWireBackend, UnusableBindingsAndMissingDevicesFail) {
    auto graph = hardware_->makeGraph();
    const AudioObjectID headphones = device("test_headphones");
    EXPECT_NE(graph->inputUnit()->setCurrentDevice(headphones), kStatusOK)
        << "a sink records nothing";
    EXPECT_NE(graph->outputUnit()->setCurrentDevice(987654), kStatusOK);
    // start() reports failure through an optional text, so a value here means it refused. A graph
    // without a source or receiver must not start quietly and do nothing.
    EXPECT_TRUE(graph->start().has_value()) << "nothing attached";
    EXPECT_FALSE(hardware_->createIOProcID(headphones, [](AudioBufferList&) {}).ok());
    EXPECT_FALSE(hardware_->createProcessTap({{987654}, "x", true, TapMuteBehavior::unmuted}).ok());
    AggregateDescription unknownTap;
    unknownTap.tapUIDs = {"no-such-tap"};
    EXPECT_FALSE(hardware_->createAggregateDevice(unknownTap).ok());
    // The headphones are a device of the session and not an aggregate made through hardware_, so
    // destroying them has to be refused.
    EXPECT_NE(hardware_->destroyAggregateDevice(headphones), kStatusOK) << "not ours to destroy";
}

TEST_F(PipeWireBackend, ClientQuittingWhileTappedLeavesTheOtherTapRunning) {
    // The second player gets 660 Hz so that its capture cannot be mistaken for the first one's 440
    // Hz. Sound leaking from one tap into the other would change the measured tone.
    ASSERT_TRUE(testing::writeTone(session_->path("tone660.wav"), 660, 0.5f, 30));
    auto first = play();
    auto second = play("tone660.wav");
    const AudioObjectID firstProcess = processOf(*first), secondProcess = processOf(*second);
    ASSERT_NE(firstProcess, kAudioObjectUnknown);
    ASSERT_NE(secondProcess, kAudioObjectUnknown);
    CaptureBuffer firstCapture, secondCapture(30);
    const Tap firstTap = startTap(firstProcess, firstCapture);
    const Tap secondTap = startTap(secondProcess, secondCapture, TapMuteBehavior::mutedWhenTapped);
    pause(300);
    // Killed with its tap still running, so the node disappears underneath the tap. The other tap,
    // which also mutes its player, must go on unharmed, and the dead player's tap must still come
    // down with kStatusOK.
    first->kill();
    first->waitForFinished(3000);
    pause(1000);
    expectTone(steadyCapture(secondCapture, 660), 0, kToneRms, 660, "the other application");
    stopTap(firstTap);
    stopTap(secondTap);
    const auto processes = hardware_->processObjects().value;
    // The process object must go with the process; otherwise its id would still be offered for
    // tapping.
    EXPECT_EQ(std::find(processes.begin(), processes.end(), firstProcess), processes.end());
}

// Each stop drops our links to the player's port and the next start links
// it again at once. The server once gave such a link the slot of the one it
// was still tearing down: the tap stayed silent for good, or the player
// crashed.
TEST_F(PipeWireBackend, ATapStartedAgainRightAfterItsStopHearsThePlayerEveryTime) {
    // The rounds share one player, so its file is made far longer than the others to last through
    // all of them.
    ASSERT_TRUE(testing::writeTone(session_->path("tone-long.wav"), 440, 0.5f, 120));
    auto player = play("tone-long.wav");
    const AudioObjectID process = processOf(*player);
    ASSERT_NE(process, kAudioObjectUnknown);
    for (int round = 0; round < 40; ++round) {
        CaptureBuffer capture(2.0);
        const Tap tap = startTap(process, capture);
        const bool heard = waitFor(
            [&] {
                const auto samples = capture.signal().samples;
                // Any sample above 0.1 counts as heard, well under the 0.5 peak of the file. Level
                // and frequency are not measured, as the question is whether sound arrives at all.
                return std::any_of(samples.begin(), samples.end(),
                                   [](float v) { return std::fabs(v) > 0.1f; });
            },
            20000);
        // Stopped before the assertions, since a failed ASSERT leaves the test at once and the
        // block still refers to this round's capture. It also keeps the gap before the next start
        // short, which is the case under test.
        stopTap(tap);
        ASSERT_TRUE(heard) << "round " << round << ": the tap heard nothing";
        ASSERT_EQ(player->state(), QProcess::Running) << "the player went at round " << round;
    }
}

// Four taps and two output graphs wake one node of ours, not six; a tap
// leaving it leaves the others capturing and playing.
TEST_F(PipeWireBackend, TapsAndOutputsShareOneNodeThatATapLeavesWithoutStoppingTheOthers) {
    ASSERT_TRUE(testing::writeTone(session_->path("tone660.wav"), 660, 0.5f, 30));
    auto first = play();
    auto second = play("tone660.wav");
    const AudioObjectID firstProcess = processOf(*first), secondProcess = processOf(*second);
    ASSERT_NE(firstProcess, kAudioObjectUnknown);
    ASSERT_NE(secondProcess, kAudioObjectUnknown);
    // Held through unique_ptr so that the address of capture stays put while the vector grows. The
    // I/O block keeps a reference to it, and moving the elements would leave that reference
    // dangling.
    struct Running {
        double hz = 0;
        CaptureBuffer capture;
        Tap tap;
    };
    std::vector<std::unique_ptr<Running>> taps;
    // Two taps on each player: the same application can be tapped twice, and each tap must hear
    // its own player's frequency.
    for (auto [process, hz] : {std::pair{firstProcess, 440.0}, {firstProcess, 440.0},
                               {secondProcess, 660.0}, {secondProcess, 660.0}}) {
        taps.push_back(std::make_unique<Running>());
        taps.back()->hz = hz;
        taps.back()->tap = startTap(process, taps.back()->capture);
    }
    ToneSource micTone, headphoneTone;
    auto mic = playIntoMicrophone(micTone);
    auto headphones = playIntoMicrophone(headphoneTone, "test_headphones");
    ASSERT_TRUE(mic && headphones);
    for (const auto& t : taps)
        expectTone(steadyCapture(t->capture, t->hz), 0, kToneRms, t->hz, "a tap");

    // Our nodes, and the ports on each.
    std::map<int, int> ours;
    const auto objects = QJsonDocument::fromJson(session_->dump().toUtf8()).array();
    for (const auto& value : objects) {
        const QJsonObject object = value.toObject();
        const QJsonObject props = object["info"].toObject()["props"].toObject();
        const QString name = props["node.name"].toString();
        // Nodes whose name starts with velmora_ are counted, save the virtual microphone, which
        // belongs to the session. Indexing the map enters the node with 0 ports, so a node without
        // ports still shows up in the size checked below.
        if (object["type"].toString().endsWith("Node") && name.startsWith("velmora_") &&
            name != "velmora_virtual_mic")
            ours[object["id"].toInt()];
    }
    for (const auto& value : objects) {
        const QJsonObject object = value.toObject();
        const int node = object["info"].toObject()["props"].toObject()["node.id"].toInt();
        // A port names its node in node.id. The count() test comes first because ++ours[node]
        // alone would enter strangers' nodes and spoil the size of the map.
        if (object["type"].toString().endsWith("Port") && ours.count(node)) ++ours[node];
    }
    ASSERT_EQ(ours.size(), 1u);
    // Stereo throughout: 4 taps with 2 ports and 2 outputs with 2 ports make 12. Separate nodes
    // would already have failed the size check above.
    EXPECT_EQ(ours.begin()->second, 4 * 2 + 2 * 2) << "two ports for each tap and output";

    // The tap is stopped before its Running is erased, as erasing frees the capture that the block
    // writes to.
    stopTap(taps.front()->tap);
    taps.erase(taps.begin());
    for (const auto& t : taps)
        expectTone(steadyCapture(t->capture, t->hz), 0, kToneRms, t->hz, "a tap still running");
    // The expected level comes from the source itself: its amplitude divided by the square root of
    // 2. It shows that the output on the shared node kept playing after a tap left.
    expectTone(steadyRecording("velmora_virtual_mic"), 0, micTone.amplitude / std::sqrt(2.0), 440,
               "virtual microphone");
    for (const auto& t : taps)
        stopTap(t->tap);
}

// The shared node asks for the shortest block any of its members wants, as
// members join and leave: a device set to short blocks is not held to the
// longer ones of another.
TEST_F(PipeWireBackend, TheSharedNodeAsksForTheShortestBlockOfItsMembers) {
    // Reads the property from the server's own dump, so it shows what the server was told and not
    // what the backend believes. Empty while no node named velmora_audio exists.
    const auto latency = [&] {
        for (const auto& value : QJsonDocument::fromJson(session_->dump().toUtf8()).array()) {
            const QJsonObject props = value.toObject()["info"].toObject()["props"].toObject();
            if (props["node.name"].toString() == "velmora_audio")
                return props["node.latency"].toString();
        }
        return QString();
    };
    // Set before the graphs are built. The microphone alone then gives 1024/48000, the headphones
    // joining lower it to 256/48000, and their leaving must raise it again; a minimum that only
    // ever fell would fail the last step.
    ASSERT_EQ(hardware_->setBufferFrameSize(device("velmora_virtual_mic"), 1024), kStatusOK);
    ASSERT_EQ(hardware_->setBufferFrameSize(device("test_headphones"), 256), kStatusOK);
    ToneSource micTone, headphoneTone;
    auto mic = playIntoMicrophone(micTone);
    ASSERT_TRUE(mic);
    EXPECT_TRUE(waitFor([&] { return latency() == "1024/48000"; }, 20000)) << latency().toStdString();
    auto headphones = playIntoMicrophone(headphoneTone, "test_headphones");
    ASSERT_TRUE(headphones);
    EXPECT_TRUE(waitFor([&] { return latency() == "256/48000"; }, 20000)) << latency().toStdString();
    // Destroying the graph is what takes it off the shared node. The microphone's graph keeps
    // running and becomes the one that decides the block length.
    headphones.reset();
    EXPECT_TRUE(waitFor([&] { return latency() == "1024/48000"; }, 20000)) << latency().toStdString();
}

TEST_F(PipeWireBackend, DawDeviceFeedsTheInterfaceAndTheVirtualMicrophoneAndOutlivesUs) {
    AggregateDescription daw;
    daw.name = "Velmora DAW";
    daw.uid = "app.velmora.daw.aggregate";
    daw.stacked = true;
    daw.mainSubDeviceUID = "test_headphones";
    // Both sub-devices are to receive whatever is played into the aggregate. The recordings below
    // check each of them for the full tone.
    daw.subDevices = {{"test_headphones", false}, {"velmora_virtual_mic", true}};
    auto created = hardware_->createAggregateDevice(daw);
    ASSERT_TRUE(created.ok()) << created.status;
    // The aggregate's UID doubles as the name it is found under, which also lets the player
    // address it with --target.
    EXPECT_EQ(device("app.velmora.daw.aggregate"), created.value);
    EXPECT_EQ(hardware_->deviceName(created.value).value, "Velmora DAW");
    EXPECT_EQ(hardware_->transportType(created.value).value, kTransportAggregate);
    // One stream although there are two sub-devices: a player sees a single stereo output that is
    // copied to both. The device must not become the default output by being created either.
    EXPECT_EQ(hardware_->streamCount(created.value, Scope::output).value, 1u);
    EXPECT_NE(hardware_->defaultOutputDevice().value, created.value);

    auto player = play("tone.wav", {"--target", "app.velmora.daw.aggregate"});
    expectTone(steadyRecording("velmora_virtual_mic"), 0, kToneRms, 440, "virtual microphone");
    expectTone(steadyRecording("test_headphones", true), 0, kToneRms, 440, "interface");
    player.reset();

    // Public: it stays when we go, and a later run removes it by its UID.
    hardware_.reset();
    QString error;
    hardware_ = PipeWireAudioHardware::connect(error);
    ASSERT_TRUE(hardware_);
    const AudioObjectID again = device("app.velmora.daw.aggregate");
    ASSERT_NE(again, kAudioObjectUnknown);
    EXPECT_EQ(hardware_->destroyAggregateDevice(again), kStatusOK);
    EXPECT_EQ(device("app.velmora.daw.aggregate"), kAudioObjectUnknown);
    // Asks the server as well, since the line above shows no more than the backend's own list.
    EXPECT_FALSE(session_->dump().contains("app.velmora.daw.aggregate"));
}

// A server without the link factory makes the DAW device's node but none of
// its links: the device would play nowhere, so it is refused and removed.
TEST_F(PipeWireBackend, ADawDeviceWhoseLinksAreNotMadeIsRefusedAndRemoved) {
    // Dropped before the server is killed, so that the test deals with one clean connection to the
    // changed server rather than a reconnecting old one.
    hardware_.reset();
    session_->killServer();
    QFile system("/usr/share/pipewire/pipewire.conf");
    ASSERT_TRUE(system.open(QIODevice::ReadOnly));
    QByteArray conf = system.readAll();
    const QByteArray linkFactory = "{ name = libpipewire-module-link-factory }";
    // If the module were spelled differently in the installed file, replace() would change
    // nothing, the links would be made and the test would fail for a misleading reason.
    ASSERT_TRUE(conf.contains(linkFactory));
    conf.replace(linkFactory, "");
    QFile own(session_->path("config/pipewire/pipewire.conf"));
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.write(conf);
    // Closing flushes the file, which has to be complete on disk before the restarted server reads
    // it.
    own.close();
    ASSERT_TRUE(session_->restartServer());
    QString error;
    hardware_ = PipeWireAudioHardware::connect(error);
    ASSERT_TRUE(hardware_) << error.toStdString();
    // The restarted server lists its devices after a while. Without the wait, creation could fail
    // for lack of sub-devices and not for the missing links this test is about.
    ASSERT_TRUE(waitFor([&] { return device("test_headphones") != kAudioObjectUnknown; }, 10000));

    AggregateDescription daw;
    daw.name = "Velmora DAW";
    daw.uid = "app.velmora.daw.aggregate";
    daw.stacked = true;
    daw.mainSubDeviceUID = "test_headphones";
    daw.subDevices = {{"test_headphones", false}, {"velmora_virtual_mic", true}};
    const auto created = hardware_->createAggregateDevice(daw);
    EXPECT_FALSE(created.ok());
    EXPECT_EQ(created.status, pipewire::kUnspecified);
    EXPECT_EQ(device("app.velmora.daw.aggregate"), kAudioObjectUnknown);
    // Checks on the server that the node made before the links failed has been taken back; a
    // failed result alone would not show that.
    EXPECT_FALSE(session_->dump().contains("app.velmora.daw.aggregate"));
}

TEST_F(PipeWireBackend, NothingOfOursIsLeftAfterTeardown) {
    auto player = play();
    const AudioObjectID process = processOf(*player);
    ASSERT_NE(process, kAudioObjectUnknown);
    CaptureBuffer capture;
    const Tap tap = startTap(process, capture, TapMuteBehavior::mutedWhenTapped);
    ToneSource tone;
    auto graph = playIntoMicrophone(tone);
    ASSERT_TRUE(graph);
    pause(300);
    // The graph goes first, then the tap, then the connection, with everything started up to then.
    // What remains in the dump afterwards was left behind by the teardown.
    graph.reset(); // dropping a started graph stops it
    stopTap(tap);
    hardware_.reset();
    pause(300);

    const auto objects = QJsonDocument::fromJson(session_->dump().toUtf8()).array();
    // An empty or unreadable dump would let the loop below pass without checking anything.
    ASSERT_FALSE(objects.isEmpty());
    for (const auto& value : objects) {
        const QJsonObject object = value.toObject();
        const QJsonObject props = object["info"].toObject()["props"].toObject();
        const QString name = props["node.name"].toString();
        EXPECT_FALSE(name.startsWith("velmora_") && name != "velmora_virtual_mic")
            << name.toStdString();
        if (object["type"].toString().endsWith("Metadata")) {
            // Session managers route streams by metadata entries such as target.object. One left
            // over from the muting tap would keep the player away from its sink after we have
            // gone.
            for (const auto& entry : object["metadata"].toArray())
                EXPECT_FALSE(entry.toObject()["key"].toString().startsWith("target."))
                    << QJsonDocument(entry.toObject()).toJson().toStdString();
        }
    }
}

TEST_F(PipeWireBackend, ServerGoingAwayStopsDeliveryWithoutCrashing) {
    auto player = play();
    const AudioObjectID process = processOf(*player);
    ASSERT_NE(process, kAudioObjectUnknown);
    CaptureBuffer capture;
    const Tap tap = startTap(process, capture);
    ToneSource tone;
    auto graph = playIntoMicrophone(tone);
    ASSERT_TRUE(graph);
    // Both directions must be running before the server dies; counters still at zero would satisfy
    // the comparison below without proving anything.
    ASSERT_TRUE(waitFor([&] { return tone.calls.load() > 0 && capture.calls() > 0; }, 20000));

    session_->killServer();
    ASSERT_TRUE(waitFor([&] { return !hardware_->devices().ok(); }, 20000));
    // A callback may still be under way when the loss is noticed. The pause lets it finish before
    // the counters are read, and they must then stand still for 300 ms.
    pause(200);
    const int renders = tone.calls.load(), captures = capture.calls();
    pause(300);
    EXPECT_EQ(tone.calls.load(), renders);
    EXPECT_EQ(capture.calls(), captures);

    EXPECT_FALSE(hardware_->defaultOutputDevice().ok());
    EXPECT_FALSE(hardware_->processObjects().ok());
    graph->stop();
    // Stopping must succeed on a dead connection so that owners can clean up as usual, while
    // starting again, further down, must fail.
    EXPECT_EQ(hardware_->stopDevice(tap.aggregate, tap.proc), kStatusOK);
    auto another = hardware_->makeGraph();
    EXPECT_NE(another->outputUnit()->setCurrentDevice(device("velmora_virtual_mic")), kStatusOK);
    // A graph with nothing attached is refused anyway. With a source in place, that reason for the
    // failed start is ruled out.
    another->attachSourceNode(*StreamFormat::standard(48000, 2),
                              [](std::uint32_t, AudioBufferList&) { return kStatusOK; });
    EXPECT_TRUE(another->start().has_value());
    EXPECT_NE(hardware_->startDevice(tap.aggregate, tap.proc), kStatusOK);
}

TEST_F(PipeWireBackend, ServerComingBackIsFoundAgainAndReportedAsANewDefaultOutput) {
    auto player = play();
    const AudioObjectID process = processOf(*player);
    ASSERT_NE(process, kAudioObjectUnknown);
    CaptureBuffer capture;
    const Tap tap = startTap(process, capture);
    ToneSource oldTone;
    auto old = playIntoMicrophone(oldTone);
    ASSERT_TRUE(old);
    int calls = 0;
    bool onMainThread = true;
    hardware_->addDefaultOutputDeviceListener([&] {
        ++calls;
        onMainThread =
            onMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
    });

    session_->killServer();
    ASSERT_TRUE(waitFor([&] { return !hardware_->devices().ok(); }, 20000));
    // Taken while the server is down and compared after it has returned: the old graph and tap
    // must not come back to life on the new connection.
    const int renders = oldTone.calls.load(), captures = capture.calls();
    ASSERT_TRUE(session_->restartServer());
    ASSERT_TRUE(waitFor(
        [&] {
            // The same hardware_ object has to find the devices again on its own, as nothing here
            // calls connect() a second time.
            return device("velmora_virtual_mic") != kAudioObjectUnknown &&
                   device("test_headphones") != kAudioObjectUnknown;
        },
        5000))
        << "the devices are listed again";
    EXPECT_TRUE(waitFor([&] { return calls > 0; }, 20000));
    EXPECT_TRUE(onMainThread);
    EXPECT_EQ(hardware_->defaultOutputDevice().value, device("test_headphones"));

    // What ran on the old connection stays silent and goes cleanly.
    EXPECT_EQ(oldTone.calls.load(), renders);
    EXPECT_EQ(capture.calls(), captures);
    old->stop();
    EXPECT_TRUE(old->start().has_value()) << "a graph of the old connection cannot start";
    // Ids made on the old connection must still be accepted for teardown, so callers need no
    // special path after a restart.
    stopTap(tap);

    ToneSource tone;
    // A new graph from the same hardware_ must play, which shows that the renewed connection
    // carries sound and does not merely list devices.
    auto graph = playIntoMicrophone(tone);
    ASSERT_TRUE(graph);
    EXPECT_TRUE(waitFor([&] { return tone.calls.load() > 0; }, 20000)) << "the new graph plays";
    graph->stop();
}

} // namespace
} // namespace velmora
