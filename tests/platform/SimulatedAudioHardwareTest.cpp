/*
 * Checks a simulated audio system against the behaviour its callers count on: device and process
 * queries, injected failures, process taps read through aggregate devices, and graphs that play to
 * or record from a device. Most tests set up processes, taps or graphs on a small ready-made
 * machine, move a manual clock forward by a number of frames, and compare what the callbacks
 * received or the devices recorded. Nothing is rendered between those clock steps, so results can
 * be compared exactly. Callbacks write into locals of the test, which have to outlive the steps
 * that run them.
 */
#include "platform/sim/SimulatedAudioHardware.h"

#include "AllocationGuard.h"
#include "SimulatedMachine.h"

#include <QCoreApplication>
#include <cmath>
#include <gtest/gtest.h>

namespace velmora {
namespace {

using Hardware = SimulatedAudioHardware;
using Op = Hardware::Operation;

// hasAudioObject keeps its default here. The tests count on that being true, so a process made
// this way is visible and can be tapped at once.
SimulatedProcess player(std::int32_t pid, const QString& name, StereoSignal signal,
                        bool playing = true) {
    SimulatedProcess p;
    p.pid = pid;
    p.name = name;
    p.bundleIdentifier = "org.example." + name;
    p.playing = playing;
    p.signal = signal;
    return p;
}

// The private aggregate a process capture makes around its tap.
AggregateDescription tapAggregateDescription(const QString& uid, const QString& tapUID) {
    // The description holds no sub-devices, only the tap, which it names by UID. That UID has to
    // equal the one given to createProcessTap.
    AggregateDescription d;
    d.name = "Velmora Tap";
    d.uid = uid;
    d.isPrivate = true;
    d.tapAutoStart = true;
    d.tapUIDs = {tapUID};
    return d;
}

// The last `frames` samples of a recording.
std::vector<float> tail(const std::vector<float>& samples, std::size_t frames) {
    // A recording that is too short comes back whole, so a comparison with filled() fails on the
    // size instead of the iterator running off the front.
    if (samples.size() < frames) return samples;
    return {samples.end() - std::ptrdiff_t(frames), samples.end()};
}

// The levels compared with this are sums of powers of two such as 0.25 + 0.125 = 0.375, which a
// float holds exactly, so plain equality works.
std::vector<float> filled(std::size_t frames, float value) {
    return std::vector<float>(frames, value);
}

// GoogleTest builds a new fixture for each test, so devices, processes and the clock start afresh
// every time.
class SimulatedAudioHardwareTest : public ::testing::Test {
protected:
    testing::SimulatedMachine machine;
    // A reference into machine, which therefore has to be declared first.
    Hardware& hw = machine.hardware;
};

// -- Queries -------------------------------------------------------------------------

TEST_F(SimulatedAudioHardwareTest, DevicesAnswerWhatTheyWereMadeOf) {
    const auto devices = hw.devices();
    ASSERT_TRUE(devices.ok());
    // The comparison covers the order too: devices are listed in this sequence, and a later test
    // expects a new public aggregate at the end.
    EXPECT_EQ(devices.value,
              (std::vector<AudioObjectID>{machine.speakers, machine.microphone, machine.headset,
                                          machine.virtualMic, machine.interface}));
    EXPECT_EQ(hw.defaultOutputDevice().value, machine.speakers);

    struct Case {
        AudioObjectID id;
        const char* name;
        const char* uid;
        std::uint32_t transport;
        // One entry per stream, holding its channel count. {2, 2} is two stereo streams, which an
        // input graph later sees as 4 channels; {8} is a single stream of 8.
        std::vector<std::uint32_t> in, out;
        double rate;
    };
    const Case cases[] = {
        {machine.speakers, "Built-in Output", "builtin-out", kTransportBuiltIn, {}, {2}, 48000},
        {machine.microphone,
         "Built-in Microphone",
         "builtin-mic",
         kTransportBuiltIn,
         {1},
         {},
         48000},
        {machine.virtualMic,
         "Velmora Virtual Microphone",
         "velmora-vmic",
         kTransportVirtual,
         {2},
         {2},
         48000},
        {machine.interface, "Studio Interface", "studio-8", kTransportUSB, {2, 2}, {8}, 44100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hw.deviceName(c.id).value, c.name);
        EXPECT_EQ(hw.deviceUID(c.id).value, c.uid);
        EXPECT_EQ(hw.transportType(c.id).value, c.transport);
        EXPECT_EQ(hw.streamConfiguration(c.id, Scope::input).value, c.in);
        EXPECT_EQ(hw.streamConfiguration(c.id, Scope::output).value, c.out);
        // The stream count has to agree with the length of the configuration: 2 for the
        // interface's inputs, 0 for the speakers' inputs.
        EXPECT_EQ(hw.streamCount(c.id, Scope::input).value, c.in.size());
        EXPECT_EQ(hw.streamCount(c.id, Scope::output).value, c.out.size());
        EXPECT_EQ(hw.nominalSampleRate(c.id).value, c.rate);
    }
}

TEST_F(SimulatedAudioHardwareTest, UnknownObjectsAndTheGlobalStreamScopeAreRefused) {
    // An id that no device, process or tap of the machine has.
    const AudioObjectID unknown = 4242;
    EXPECT_EQ(hw.deviceName(unknown).status, Hardware::kBadObject);
    EXPECT_EQ(hw.deviceUID(unknown).status, Hardware::kBadObject);
    EXPECT_EQ(hw.streamConfiguration(unknown, Scope::input).status, Hardware::kBadObject);
    EXPECT_EQ(hw.streamCount(unknown, Scope::output).status, Hardware::kBadObject);
    EXPECT_EQ(hw.transportType(unknown).status, Hardware::kBadObject);
    EXPECT_EQ(hw.nominalSampleRate(unknown).status, Hardware::kBadObject);
    EXPECT_EQ(hw.setBufferFrameSize(unknown, 128), Hardware::kBadObject);
    EXPECT_EQ(hw.processPID(unknown).status, Hardware::kBadObject);
    EXPECT_EQ(hw.processIsRunningOutput(unknown).status, Hardware::kBadObject);
    EXPECT_EQ(hw.destroyProcessTap(unknown), Hardware::kBadObject);
    // The speakers exist but are no aggregate, and that is answered like an unknown id. The same
    // holds below for an existing device with a procedure id it does not have.
    EXPECT_EQ(hw.destroyAggregateDevice(machine.speakers), Hardware::kBadObject);
    EXPECT_EQ(hw.createIOProcID(unknown, [](AudioBufferList&) {}).status, Hardware::kBadObject);
    EXPECT_EQ(hw.startDevice(machine.speakers, 77), Hardware::kBadObject);
    // Here the device is right and the scope is wrong, so the status differs from that of a bad
    // object.
    EXPECT_EQ(hw.streamConfiguration(machine.speakers, Scope::global).status,
              Hardware::kIllegalOperation);
}

TEST_F(SimulatedAudioHardwareTest, ProcessObjectsExistOnceAProcessHasOpenedAudio) {
    SimulatedProcess silent = player(700, "Editor", {}, false);
    silent.hasAudioObject = false;
    // The id is handed out already now, although the process stays unlisted until it has an audio
    // object. The same id shows up once it does.
    const AudioObjectID editor = hw.addProcess(silent);
    const AudioObjectID music = hw.addProcess(player(701, "Music", StereoSignal::sine(440, 0.5)));

    EXPECT_EQ(hw.processObjects().value, std::vector<AudioObjectID>{music});
    // A PID without an audio object is a successful query whose value is kAudioObjectUnknown, so
    // callers have to look at the value as well as the status.
    EXPECT_EQ(hw.translatePIDToProcessObject(700).value, kAudioObjectUnknown);
    EXPECT_TRUE(hw.translatePIDToProcessObject(700).ok());
    EXPECT_EQ(hw.translatePIDToProcessObject(701).value, music);
    EXPECT_EQ(hw.processPID(music).value, 701);
    EXPECT_EQ(hw.processIsRunningOutput(music).value, true);

    hw.setProcessHasAudioObject(700, true);
    // The editor comes first although it opened audio later: the list follows the order in which
    // processes were added.
    EXPECT_EQ(hw.processObjects().value, (std::vector<AudioObjectID>{editor, music}));
    EXPECT_EQ(hw.translatePIDToProcessObject(700).value, editor);
    // Having an audio object and playing are separate states; the editor gets the first here and
    // the second only with setProcessPlaying.
    EXPECT_EQ(hw.processIsRunningOutput(editor).value, false);
    hw.setProcessPlaying(700, true);
    EXPECT_EQ(hw.processIsRunningOutput(editor).value, true);

    hw.removeProcess(701);
    EXPECT_EQ(hw.processObjects().value, std::vector<AudioObjectID>{editor});
    // After removal the two directions differ: the PID translates to the unknown object with no
    // error asked for here, while the old object id is refused.
    EXPECT_EQ(hw.translatePIDToProcessObject(701).value, kAudioObjectUnknown);
    EXPECT_EQ(hw.processPID(music).status, Hardware::kBadObject);
}

// -- Failure injection ------------------------------------------------------------------

TEST_F(SimulatedAudioHardwareTest, EveryQueryFailsWithTheChosenStatus) {
    const AudioObjectID music = hw.addProcess(player(701, "Music", {}));
    const AudioObjectID id = machine.headset;
    struct Case {
        Op op;
        // What the failure is aimed at. For the PID translation this is the PID itself, 701, and
        // it is 0 for operations that take no existing object.
        AudioObjectID object;
        // Reduces calls with different result types to their status, so that one loop can run them
        // all.
        std::function<OSStatus()> call;
    };
    const std::vector<Case> cases = {
        {Op::devices, 0, [&] { return hw.devices().status; }},
        {Op::defaultOutputDevice, 0, [&] { return hw.defaultOutputDevice().status; }},
        {Op::processObjects, 0, [&] { return hw.processObjects().status; }},
        {Op::translatePIDToProcessObject, 701,
         [&] { return hw.translatePIDToProcessObject(701).status; }},
        {Op::processPID, music, [&] { return hw.processPID(music).status; }},
        {Op::processIsRunningOutput, music,
         [&] { return hw.processIsRunningOutput(music).status; }},
        {Op::processBundleID, music, [&] { return hw.processBundleID(music).status; }},
        {Op::deviceName, id, [&] { return hw.deviceName(id).status; }},
        {Op::deviceUID, id, [&] { return hw.deviceUID(id).status; }},
        {Op::streamConfiguration, id,
         [&] { return hw.streamConfiguration(id, Scope::output).status; }},
        {Op::streamCount, id, [&] { return hw.streamCount(id, Scope::input).status; }},
        {Op::transportType, id, [&] { return hw.transportType(id).status; }},
        {Op::nominalSampleRate, id, [&] { return hw.nominalSampleRate(id).status; }},
        {Op::setBufferFrameSize, id, [&] { return hw.setBufferFrameSize(id, 128); }},
        {Op::createIOProcID, id,
         [&] { return hw.createIOProcID(id, [](AudioBufferList&) {}).status; }},
        {Op::createProcessTap, 0,
         [&] {
             // The second call of this case really creates tap "t", which the aggregate of the
             // next case then names. The order of the two cases matters.
             return hw.createProcessTap({{music}, "t"}).status;
         }},
        {Op::createAggregateDevice, 0,
         [&] { return hw.createAggregateDevice(tapAggregateDescription("agg", "t")).status; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.op));
        hw.failOperation(c.op, -50, c.object);
        EXPECT_EQ(c.call(), -50);
        // The same call has to succeed once the injection is cleared, which shows that the status
        // came from the injection and not from a bad argument.
        hw.clearFailures();
        EXPECT_EQ(c.call(), kStatusOK);
    }
}

TEST_F(SimulatedAudioHardwareTest, AFailureAimedAtOneObjectSparesTheOthers) {
    // The third argument narrows the failure to the microphone, so the headset still answers with
    // its name.
    hw.failOperation(Op::deviceName, -1, machine.microphone);
    EXPECT_EQ(hw.deviceName(machine.microphone).status, -1);
    EXPECT_EQ(hw.deviceName(machine.headset).value, "USB Headset");

    // The latest injection wins.
    hw.failOperation(Op::deviceName, -2);
    EXPECT_EQ(hw.deviceName(machine.headset).status, -2);
    // The microphone had a -1 of its own, and the later injection without an object replaces even
    // that.
    EXPECT_EQ(hw.deviceName(machine.microphone).status, -2);
}

TEST_F(SimulatedAudioHardwareTest, TearDownOperationsFailWithoutEffect) {
    const AudioObjectID music = hw.addProcess(player(701, "Music", {}));
    // Built up in order of dependence: process, tap, aggregate around the tap, procedure on the
    // aggregate, start. The successful tear-down at the end goes the other way.
    const auto tap = hw.createProcessTap({{music}, "tap-1"});
    const auto aggregate = hw.createAggregateDevice(tapAggregateDescription("a-1", "tap-1"));
    const auto proc = hw.createIOProcID(aggregate.value, [](AudioBufferList&) {});
    ASSERT_EQ(hw.startDevice(aggregate.value, proc.value), kStatusOK);

    // Each operation gets a status of its own, so a failure delivered to the wrong call would show
    // up as the wrong number.
    hw.failOperation(Op::stopDevice, 1);
    hw.failOperation(Op::destroyIOProcID, 2);
    hw.failOperation(Op::destroyAggregateDevice, 3);
    hw.failOperation(Op::destroyProcessTap, 4);
    hw.failOperation(Op::startDevice, 5);
    EXPECT_EQ(hw.stopDevice(aggregate.value, proc.value), 1);
    EXPECT_EQ(hw.destroyIOProcID(aggregate.value, proc.value), 2);
    EXPECT_EQ(hw.destroyAggregateDevice(aggregate.value), 3);
    EXPECT_EQ(hw.destroyProcessTap(tap.value), 4);
    // The procedure is still running at this point, since the stop failed; the injected status is
    // returned and the count of running clients stays at 1.
    EXPECT_EQ(hw.startDevice(aggregate.value, proc.value), 5);
    // One of each is left, so a call that reported failure has not removed anything halfway.
    EXPECT_EQ(hw.runningClientCount(), 1u);
    EXPECT_EQ(hw.ioProcCount(), 1u);
    EXPECT_EQ(hw.aggregateDevices().size(), 1u);
    EXPECT_EQ(hw.processTaps().size(), 1u);

    hw.clearFailures();
    // The same ids are used again: after failed attempts they still have to be valid for a second
    // try.
    EXPECT_EQ(hw.stopDevice(aggregate.value, proc.value), kStatusOK);
    EXPECT_EQ(hw.destroyIOProcID(aggregate.value, proc.value), kStatusOK);
    EXPECT_EQ(hw.destroyAggregateDevice(aggregate.value), kStatusOK);
    EXPECT_EQ(hw.destroyProcessTap(tap.value), kStatusOK);
    EXPECT_EQ(hw.runningClientCount(), 0u);
    EXPECT_EQ(hw.ioProcCount(), 0u);
    EXPECT_TRUE(hw.aggregateDevices().empty());
    EXPECT_TRUE(hw.processTaps().empty());
}

// -- Taps and aggregates ------------------------------------------------------------------

struct TapCapture {
    // Appended cycle after cycle as delivered. A tap's samples are interleaved left and right, so
    // 512 frames add 1024 values.
    std::vector<float> samples;
    // Buffer and channel counts are overwritten on each call and describe the latest cycle only;
    // samples and cycles add up.
    std::uint32_t buffers = 0;
    std::uint32_t channels = 0;
    int cycles = 0;
};

// Installs and starts an I/O procedure that keeps everything delivered to it.
IOProcID record(Hardware& hw, AudioObjectID device, TapCapture& capture) {
    // Room for 65536 values, or 32768 stereo frames, so that appending in the callback does not
    // reallocate up to that length. The callback holds a reference, so capture has to live as long
    // as the procedure may be run.
    capture.samples.reserve(1 << 16);
    const auto proc = hw.createIOProcID(device, [&capture](AudioBufferList& input) {
        ++capture.cycles;
        capture.buffers = input.count;
        for (const AudioBuffer& buffer : input) {
            capture.channels = buffer.numberChannels;
            // dataByteSize counts bytes: 512 stereo frames are 4096 bytes, which makes 1024 floats
            // to copy.
            capture.samples.insert(capture.samples.end(), buffer.data,
                                   buffer.data + buffer.dataByteSize / sizeof(float));
        }
    });
    // The procedure is returned already running; a caller that wants silence has to stop it.
    EXPECT_EQ(hw.startDevice(device, proc.value), kStatusOK);
    return proc.value;
}

// Makes a tap and the aggregate that reads it, but starts nothing. Only the aggregate's id is
// returned, so a test that destroys the tap finds it through processTaps(). The name goes into
// both UIDs, which calls for another name if one machine gets a second pair.
AudioObjectID tapAggregate(Hardware& hw, std::vector<AudioObjectID> processes, TapMuteBehavior mute,
                           const QString& name = "t") {
    const auto tap = hw.createProcessTap({processes, name, true, mute});
    EXPECT_TRUE(tap.ok());
    const auto aggregate =
        hw.createAggregateDevice(tapAggregateDescription("aggregate-" + name, name));
    EXPECT_TRUE(aggregate.ok());
    return aggregate.value;
}

TEST_F(SimulatedAudioHardwareTest, ATapAggregateDeliversItsProcessesAsOneInterleavedStereoBuffer) {
    // Left is 0.25 + 0.125 = 0.375 and right is -0.5 + 0.125 = -0.375. Every level here is a power
    // of two, so the sums are exact.
    const AudioObjectID a = hw.addProcess(player(701, "A", StereoSignal::constant(0.25f, -0.5f)));
    const AudioObjectID b = hw.addProcess(player(702, "B", StereoSignal::constant(0.125f, 0.125f)));
    // Plays but is not in the tap. If it leaked in, the left channel would read 0.875.
    hw.addProcess(player(703, "NotTapped", StereoSignal::constant(0.5f, 0.5f)));
    // Tapped but not playing, so it has to add nothing although it has a signal.
    hw.addProcess(player(704, "Silent", StereoSignal::constant(0.5f, 0.5f), false));
    const AudioObjectID silent = hw.translatePIDToProcessObject(704).value;

    const AudioObjectID aggregate = tapAggregate(hw, {a, b, silent}, TapMuteBehavior::unmuted);
    EXPECT_EQ(hw.streamConfiguration(aggregate, Scope::input).value, std::vector<std::uint32_t>{2});
    EXPECT_EQ(hw.nominalSampleRate(aggregate).value, 48000.0);
    EXPECT_EQ(hw.transportType(aggregate).value, kTransportAggregate);
    EXPECT_EQ(hw.deviceName(aggregate).value, "Velmora Tap");

    TapCapture capture;
    record(hw, aggregate, capture);
    // The aggregate runs in blocks of 512 frames, so 1024 frames give two cycles and 2048
    // interleaved samples.
    hw.advance(1024);
    EXPECT_EQ(capture.cycles, 2);
    EXPECT_EQ(capture.buffers, 1u);
    EXPECT_EQ(capture.channels, 2u);
    ASSERT_EQ(capture.samples.size(), 2048u);
    for (std::size_t i = 0; i < capture.samples.size(); i += 2) {
        ASSERT_EQ(capture.samples[i], 0.375f);
        ASSERT_EQ(capture.samples[i + 1], -0.375f);
    }
}

// A loop a few frames long, so that every block boundary falls inside it; its
// odd last sample is not a frame.
TEST_F(SimulatedAudioHardwareTest, ALoopedSignalPlaysOverAndOverToTapsAndTheDefaultOutput) {
    // Seven values make three stereo frames; the final 1.0 must not turn up anywhere. 512 is no
    // multiple of 3, so the second block starts two frames into the loop.
    const std::vector<float> loop = {0.5f, -0.5f, 0.25f, -0.25f, 0.125f, -0.125f, 1.0f};
    const AudioObjectID a = hw.addProcess(player(701, "A", StereoSignal::looped(loop)));
    const AudioObjectID aggregate = tapAggregate(hw, {a}, TapMuteBehavior::unmuted);
    TapCapture capture;
    record(hw, aggregate, capture);
    hw.advance(1024);
    ASSERT_EQ(capture.samples.size(), 2048u);
    // The tap does not mute, so the speakers have to play the same frames that the tap delivers,
    // here one channel at a time.
    const std::vector<float> left = tail(hw.deviceOutput(machine.speakers, 0), 1024);
    const std::vector<float> right = tail(hw.deviceOutput(machine.speakers, 1), 1024);
    ASSERT_EQ(left.size(), 1024u);
    for (std::size_t frame = 0; frame < 1024; ++frame) {
        // Index of the frame's left sample. Frame 4 gives 4 % 3 = 1, so index 2: left 0.25 and
        // right -0.25.
        const std::size_t at = 2 * (frame % 3);
        ASSERT_EQ(capture.samples[2 * frame], loop[at]) << frame;
        ASSERT_EQ(capture.samples[2 * frame + 1], loop[at + 1]) << frame;
        ASSERT_EQ(left[frame], loop[at]) << frame;
        ASSERT_EQ(right[frame], loop[at + 1]) << frame;
    }
}

TEST_F(SimulatedAudioHardwareTest, ATapMutesItsProcessOnTheDefaultOutputAsItsBehaviourSays) {
    struct Case {
        TapMuteBehavior behavior;
        // The first flag is for a tap that exists while no procedure reads it, the second for one
        // that is being read.
        bool mutedWhileTapExists, mutedWhileRead;
    };
    const Case cases[] = {
        {TapMuteBehavior::unmuted, false, false},
        {TapMuteBehavior::mutedWhenTapped, false, true},
        {TapMuteBehavior::muted, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.behavior));
        // A machine for each case, so that no tap or recording of the case before is left over.
        testing::SimulatedMachine m;
        Hardware& h = m.hardware;
        const AudioObjectID a = h.addProcess(player(701, "A", StereoSignal::constant(0.25f, 0.5f)));
        h.addProcess(player(702, "B", StereoSignal::constant(0.125f, 0.0625f)));
        // The last 512 frames, which are just what the latest advance(512) added. Each check below
        // therefore sees only the state set up right before it.
        auto speakers = [&](int channel) { return tail(h.deviceOutput(m.speakers, channel), 512); };
        const auto both = filled(512, 0.375f);
        const auto onlyB = filled(512, 0.125f);

        h.advance(512);
        EXPECT_EQ(speakers(0), both);
        // Right is 0.5 + 0.0625 = 0.5625. With A muted only B's 0.0625 remains, as checked further
        // down.
        EXPECT_EQ(speakers(1), filled(512, 0.5625f));

        // The aggregate exists but has no running procedure yet. Plain muted silences A already
        // now, mutedWhenTapped does not.
        const AudioObjectID aggregate = tapAggregate(h, {a}, c.behavior);
        h.advance(512);
        EXPECT_EQ(speakers(0), c.mutedWhileTapExists ? onlyB : both);

        TapCapture capture;
        const IOProcID proc = record(h, aggregate, capture);
        h.advance(512);
        EXPECT_EQ(speakers(0), c.mutedWhileRead ? onlyB : both);
        EXPECT_EQ(speakers(1), c.mutedWhileRead ? filled(512, 0.0625f) : filled(512, 0.5625f));
        // Muting concerns only the speakers: the tap still gets A at its full 0.25.
        EXPECT_EQ(capture.samples[0], 0.25f);

        // Stopping the reader is enough to bring A back under mutedWhenTapped, while muted lasts
        // until the tap itself is destroyed.
        h.stopDevice(aggregate, proc);
        h.advance(512);
        EXPECT_EQ(speakers(0), c.mutedWhileTapExists ? onlyB : both);

        h.destroyIOProcID(aggregate, proc);
        h.destroyAggregateDevice(aggregate);
        // tapAggregate does not return the tap's id; this machine has just the one tap, so the
        // front is it.
        h.destroyProcessTap(h.processTaps().front());
        h.advance(512);
        EXPECT_EQ(speakers(0), both);
    }
}

TEST_F(SimulatedAudioHardwareTest, APrivateAggregateIsUnlistedAndAPublicOneIsListed) {
    // An empty process list makes a valid tap too. Despite its name, the variable holds the id of
    // the aggregate around it.
    const auto tap = tapAggregate(hw, {}, TapMuteBehavior::unmuted);
    EXPECT_EQ(std::ranges::count(hw.devices().value, tap), 0);
    // Not being listed does not hide the aggregate from whoever knows its id.
    EXPECT_EQ(hw.deviceUID(tap).value, "aggregate-t");

    AggregateDescription daw;
    daw.name = "Velmora DAW";
    daw.uid = "app.velmora.daw.aggregate";
    daw.stacked = true;
    daw.mainSubDeviceUID = "studio-8";
    daw.subDevices = {{"studio-8", false}, {"velmora-vmic", true}};
    const auto created = hw.createAggregateDevice(daw);
    ASSERT_TRUE(created.ok());
    // A public aggregate is added after the devices that were there before.
    EXPECT_EQ(hw.devices().value.back(), created.value);
    EXPECT_EQ(hw.deviceName(created.value).value, "Velmora DAW");
    EXPECT_EQ(hw.deviceUID(created.value).value, "app.velmora.daw.aggregate");
    EXPECT_EQ(hw.transportType(created.value).value, kTransportAggregate);
    // Stacked: the main sub-device's clock and output streams.
    EXPECT_EQ(hw.nominalSampleRate(created.value).value, 44100.0);
    // The 2 output channels of the virtual microphone do not appear in the result, though it is a
    // sub-device as well.
    EXPECT_EQ(hw.streamConfiguration(created.value, Scope::output).value,
              std::vector<std::uint32_t>{8});
    // The description has to come back unchanged, with the order of its sub-devices.
    EXPECT_EQ(hw.aggregateDescription(created.value), daw);

    // The same description a second time is refused as long as the first aggregate exists.
    EXPECT_EQ(hw.createAggregateDevice(daw).status, Hardware::kIllegalOperation);
    EXPECT_EQ(hw.destroyAggregateDevice(created.value), kStatusOK);
    EXPECT_EQ(std::ranges::count(hw.devices().value, created.value), 0);
    EXPECT_EQ(hw.deviceName(created.value).status, Hardware::kBadObject);
}

TEST_F(SimulatedAudioHardwareTest, ATapOfAnUnknownProcessIsRefused) {
    EXPECT_EQ(hw.createProcessTap({{4242}, "t"}).status, Hardware::kBadObject);
    // The refusal must not leave a half-made tap behind.
    EXPECT_TRUE(hw.processTaps().empty());
}

TEST_F(SimulatedAudioHardwareTest, AStoppedProcedureIsNotCalledAgain) {
    const AudioObjectID a = hw.addProcess(player(701, "A", StereoSignal::constant(0.5f, 0.5f)));
    const AudioObjectID aggregate = tapAggregate(hw, {a}, TapMuteBehavior::unmuted);
    TapCapture capture;
    const IOProcID proc = record(hw, aggregate, capture);
    hw.advance(512);
    EXPECT_EQ(hw.stopDevice(aggregate, proc), kStatusOK);
    // Stopping a stopped procedure is no error, so tear-down code may do it twice.
    EXPECT_EQ(hw.stopDevice(aggregate, proc), kStatusOK);
    // Time for four blocks of 512; the count of cycles stays at 1 because the procedure is
    // stopped.
    hw.advance(2048);
    EXPECT_EQ(capture.cycles, 1);
    EXPECT_EQ(hw.startDevice(aggregate, proc), kStatusOK);
    hw.advance(512);
    EXPECT_EQ(capture.cycles, 2);
    // Destroyed while it runs, without a stop before it. It is not called again, and its id is
    // refused from then on.
    EXPECT_EQ(hw.destroyIOProcID(aggregate, proc), kStatusOK);
    hw.advance(512);
    EXPECT_EQ(capture.cycles, 2);
    EXPECT_EQ(hw.startDevice(aggregate, proc), Hardware::kBadObject);
}

TEST_F(SimulatedAudioHardwareTest, RemovingADeviceDestroysItsProceduresAndMovesTheDefault) {
    int calls = 0;
    hw.addDefaultOutputDeviceListener([&] { ++calls; });
    // Takes up whatever notices are already waiting, so that the count starts from 0 for the
    // changes made below.
    QCoreApplication::processEvents();
    calls = 0;

    const auto proc = hw.createIOProcID(machine.microphone, [](AudioBufferList&) {});
    hw.startDevice(machine.microphone, proc.value);
    // The procedure is still running when its device goes, and both counts have to drop to 0
    // without a stop or destroy by the test.
    hw.removeDevice(machine.microphone);
    EXPECT_EQ(hw.ioProcCount(), 0u);
    EXPECT_EQ(hw.runningClientCount(), 0u);
    EXPECT_EQ(hw.deviceName(machine.microphone).status, Hardware::kBadObject);

    hw.removeDevice(machine.speakers);
    EXPECT_EQ(calls, 0) << "listeners run from the event loop";
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
    // With the microphone and the speakers gone, the headset is the first device left in the list.
    EXPECT_EQ(hw.defaultOutputDevice().value, machine.headset);

    hw.setDefaultOutputDevice(machine.virtualMic);
    hw.setDefaultOutputDevice(machine.interface);
    QCoreApplication::processEvents();
    // Two changes before the event loop runs give two calls, so the count goes from 1 to 3:
    // changes are not merged into one notice.
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(hw.defaultOutputDevice().value, machine.interface);
}

// -- Graphs ---------------------------------------------------------------------------------

// A source node that plays constant values on its two channels.
void playConstant(AudioGraph& graph, float left, float right, int* renders = nullptr) {
    // The format takes its rate from the graph's present device, so the output unit has to be
    // bound to its device before this is called.
    graph.attachSourceNode(*StreamFormat::standard(graph.outputFormat().sampleRate, 2),
                           [=](std::uint32_t frames, AudioBufferList& output) {
                               if (renders) ++*renders;
                               // The standard format keeps each channel in a buffer of its own, so
                               // a buffer holds `frames` values and not twice as many.
                               std::fill_n(output.buffers[0].data, frames, left);
                               std::fill_n(output.buffers[1].data, frames, right);
                               return kStatusOK;
                           });
}

TEST_F(SimulatedAudioHardwareTest, AnOutputGraphReachesItsDeviceThroughTheChannelMap) {
    auto graph = hw.makeGraph();
    ASSERT_EQ(graph->outputUnit()->setCurrentDevice(machine.interface), kStatusOK);
    // The rate follows the bound device, while the graph's format stays at two channels although
    // the device has eight.
    EXPECT_EQ(graph->outputFormat().sampleRate, 44100.0);
    EXPECT_EQ(graph->outputFormat().channels, 2u);
    // One entry per device channel, naming the source channel that feeds it, or -1 for silence.
    // Here device channel 2 gets source 0 and channel 3 gets source 1.
    ASSERT_EQ(graph->outputUnit()->setChannelMap({-1, -1, 0, 1, -1, -1, -1, -1}), kStatusOK);
    playConstant(*graph, 0.25f, -0.75f);
    // start() returns no value on success and otherwise the text of the error.
    ASSERT_EQ(graph->start(), std::nullopt);
    hw.advance(1024);

    for (std::uint32_t channel = 0; channel < 8; ++channel) {
        SCOPED_TRACE(channel);
        const float expected = channel == 2 ? 0.25f : channel == 3 ? -0.75f : 0.0f;
        const auto samples = hw.deviceOutput(machine.interface, channel);
        // 1024 frames at 48 kHz are 940.8 frames at 44.1 kHz: one whole block.
        ASSERT_EQ(samples.size(), 512u);
        EXPECT_EQ(samples, filled(512, expected));
    }

    graph->stop();
    hw.advance(1024);
    // The device goes on recording silence after the stop. By now 1881.6 of its frames have
    // passed, so three blocks are complete, and the last of them holds zeros.
    EXPECT_EQ(tail(hw.deviceOutput(machine.interface, 2), 512), filled(512, 0.0f));
}

TEST_F(SimulatedAudioHardwareTest, WithoutAMapTheSourceChannelsGoToTheFirstDeviceChannels) {
    auto graph = hw.makeGraph();
    ASSERT_EQ(graph->outputUnit()->setCurrentDevice(machine.virtualMic), kStatusOK);
    playConstant(*graph, 0.5f, 0.25f);
    ASSERT_EQ(graph->start(), std::nullopt);
    hw.advance(512);
    // Source 0 goes to device channel 0 and source 1 to channel 1; the two levels differ so that a
    // swap would be noticed.
    EXPECT_EQ(hw.deviceOutput(machine.virtualMic, 0), filled(512, 0.5f));
    EXPECT_EQ(hw.deviceOutput(machine.virtualMic, 1), filled(512, 0.25f));

    // An unbound output unit plays to the default output device.
    auto unbound = hw.makeGraph();
    EXPECT_EQ(unbound->outputFormat().sampleRate, 48000.0);
    playConstant(*unbound, 0.125f, 0.125f);
    ASSERT_EQ(unbound->start(), std::nullopt);
    hw.advance(512);
    // No process plays on this machine, so all that the speakers record comes from the unbound
    // graph.
    EXPECT_EQ(tail(hw.deviceOutput(machine.speakers, 1), 512), filled(512, 0.125f));
}

TEST_F(SimulatedAudioHardwareTest, UnitsRefuseDevicesAndMapsThatDoNotFit) {
    auto graph = hw.makeGraph();
    AudioUnit& output = *graph->outputUnit();
    AudioUnit& input = *graph->inputUnit();
    // A unit takes only devices that have channels in its direction: the microphone has no outputs
    // and the speakers have no inputs. An unknown id gets a different status.
    EXPECT_EQ(output.setCurrentDevice(machine.microphone), Hardware::kInvalidPropertyValue);
    EXPECT_EQ(input.setCurrentDevice(machine.speakers), Hardware::kInvalidPropertyValue);
    EXPECT_EQ(output.setCurrentDevice(4242), Hardware::kBadObject);
    ASSERT_EQ(output.setCurrentDevice(machine.interface), kStatusOK);
    // Two entries for a device of eight channels: the map has to cover each device channel.
    EXPECT_EQ(output.setChannelMap({0, 1}), Hardware::kInvalidPropertyValue);
    // The length is right this time, but source channel 2 does not exist in a stereo source, which
    // has only 0 and 1.
    EXPECT_EQ(output.setChannelMap({0, 1, 2, -1, -1, -1, -1, -1}), Hardware::kInvalidPropertyValue);
    EXPECT_EQ(input.setChannelMap({0}), Hardware::kIllegalOperation);

    hw.failOperation(Op::setCurrentDevice, -10, machine.headset);
    hw.failOperation(Op::setChannelMap, -11);
    EXPECT_EQ(output.setCurrentDevice(machine.headset), -10);
    EXPECT_EQ(output.setChannelMap({0, 1, -1, -1, -1, -1, -1, -1}), -11);
    // The injection is still in force but aimed at the headset, so another device can be bound.
    EXPECT_EQ(output.setCurrentDevice(machine.speakers), kStatusOK);
}

TEST_F(SimulatedAudioHardwareTest, GraphStartsFailAsInjected) {
    hw.failGraphStarts(QString("The engine could not start."));
    auto graph = hw.makeGraph();
    playConstant(*graph, 0.5f, 0.5f);
    EXPECT_EQ(graph->start(), QString("The engine could not start."));
    // A failed start must not leave the graph counted as a running client.
    EXPECT_EQ(hw.runningClientCount(), 0u);

    hw.setAudioUnitsAvailable(false);
    // Without audio units makeGraph still returns a graph, but its units are null, so callers have
    // to check them before use.
    EXPECT_EQ(hw.makeGraph()->outputUnit(), nullptr);
    EXPECT_EQ(hw.makeGraph()->inputUnit(), nullptr);
    // Lifts both the start failure and the missing units. The graph made before can then start
    // without being built again.
    hw.clearFailures();
    EXPECT_NE(hw.makeGraph()->outputUnit(), nullptr);
    EXPECT_EQ(graph->start(), std::nullopt);
}

TEST_F(SimulatedAudioHardwareTest, AFailedRenderLeavesItsDeviceSilent) {
    auto graph = hw.makeGraph();
    graph->outputUnit()->setCurrentDevice(machine.virtualMic);
    // The callback fills the left channel with 1.0 and then reports an error. What it wrote has to
    // be dropped, so the device records 512 zeros and not a loud block.
    graph->attachSourceNode(*StreamFormat::standard(48000, 2),
                            [](std::uint32_t frames, AudioBufferList& output) {
                                std::fill_n(output.buffers[0].data, frames, 1.0f);
                                return OSStatus(-1);
                            });
    ASSERT_EQ(graph->start(), std::nullopt);
    hw.advance(512);
    EXPECT_EQ(hw.deviceOutput(machine.virtualMic, 0), filled(512, 0.0f));
}

struct InputCapture {
    // One vector per channel, each growing with every block, while frames notes the size of each
    // block in the order received.
    std::vector<std::vector<float>> channels;
    std::vector<std::uint32_t> frames;
};

void captureInput(AudioGraph& graph, InputCapture& capture) {
    // The format is read from the graph here, so the input unit has to be bound to its device
    // first.
    graph.attachSinkNode(
        graph.inputFormat(), [&capture](std::uint32_t frames, const AudioBufferList& input) {
            capture.frames.push_back(frames);
            // From the second block on the size is already right, and the samples collected so far
            // stay in place.
            capture.channels.resize(input.count);
            for (std::uint32_t c = 0; c < input.count; ++c) {
                // Graph input comes one channel per buffer, unlike a tap's interleaved one. A
                // block of 4 frames therefore has 16 bytes per buffer.
                EXPECT_EQ(input.buffers[c].numberChannels, 1u);
                EXPECT_EQ(input.buffers[c].dataByteSize, frames * 4);
                capture.channels[c].insert(capture.channels[c].end(), input.buffers[c].data,
                                           input.buffers[c].data + frames);
            }
        });
}

TEST_F(SimulatedAudioHardwareTest, AnInputGraphReceivesWhatIsFedThenTheDeviceSignal) {
    auto graph = hw.makeGraph();
    ASSERT_EQ(graph->inputUnit()->setCurrentDevice(machine.interface), kStatusOK);
    // The interface's two stereo input streams appear to the graph as four channels in a row.
    EXPECT_EQ(graph->inputFormat().channels, 4u);
    EXPECT_EQ(graph->inputFormat().sampleRate, 44100.0);
    ASSERT_EQ(hw.setBufferFrameSize(machine.interface, 4), kStatusOK);

    std::vector<float> fed;
    // Six frames, interleaved by channel, with frame and channel readable from the value: 23 is
    // channel 3 of frame 2.
    for (int frame = 0; frame < 6; ++frame)
        for (int channel = 0; channel < 4; ++channel)
            fed.push_back(float(frame * 10 + channel));
    hw.feedInput(machine.interface, fed);
    // At 0 Hz this tone gives a steady 0.5, as the end of channel 2 shows below.
    hw.setInputSignal(machine.interface, 2, Tone{0.0, 0.5f});

    InputCapture capture;
    captureInput(*graph, capture);
    ASSERT_EQ(graph->start(), std::nullopt);
    hw.advance(9); // 8.27 frames at 44.1 kHz: two blocks of 4
    EXPECT_EQ(capture.frames, (std::vector<std::uint32_t>{4, 4}));
    ASSERT_EQ(capture.channels.size(), 4u);
    // Two blocks take 8 frames but only 6 were fed. The last two come from the device's own
    // signal, which is silence here and 0.5 on channel 2.
    EXPECT_EQ(capture.channels[0], (std::vector<float>{0, 10, 20, 30, 40, 50, 0, 0}));
    EXPECT_EQ(capture.channels[2], (std::vector<float>{2, 12, 22, 32, 42, 52, 0.5f, 0.5f}));
    EXPECT_EQ(capture.channels[3], (std::vector<float>{3, 13, 23, 33, 43, 53, 0, 0}));
}

TEST_F(SimulatedAudioHardwareTest, BufferFrameSizeSetsTheBlocksWithinItsRange) {
    EXPECT_EQ(hw.bufferFrameSize(machine.microphone), 512u);
    EXPECT_EQ(hw.setBufferFrameSize(machine.microphone, 0), Hardware::kIllegalOperation);
    // One above the maximum is refused just as 0 is. A refused size does not take effect, and the
    // accepted one below is set afterwards.
    EXPECT_EQ(hw.setBufferFrameSize(machine.microphone, Hardware::kMaxBufferFrameSize + 1),
              Hardware::kIllegalOperation);
    EXPECT_EQ(hw.setBufferFrameSize(machine.microphone, 6000), kStatusOK);
    auto graph = hw.makeGraph();
    graph->inputUnit()->setCurrentDevice(machine.microphone);
    InputCapture capture;
    captureInput(*graph, capture);
    ASSERT_EQ(graph->start(), std::nullopt);
    hw.advance(12000);
    // 12000 frames come as two whole blocks of 6000: a large block is not split into smaller ones.
    EXPECT_EQ(capture.frames, (std::vector<std::uint32_t>{6000, 6000}));
}

// -- The manual clock ------------------------------------------------------------------------

// At each block end, the input side of every device runs before any output side.
TEST_F(SimulatedAudioHardwareTest, InputsAndTapsRunBeforeOutputsInBlocksOfEachDevice) {
    std::vector<std::string> order;
    order.reserve(64);
    const AudioObjectID a = hw.addProcess(player(701, "A", {}));
    const AudioObjectID aggregate = tapAggregate(hw, {a}, TapMuteBehavior::unmuted);
    // Runs every 512 frames, against 128 for the output and 256 for the headset, so the three meet
    // only at multiples of 512.
    const auto proc =
        hw.createIOProcID(aggregate, [&](AudioBufferList&) { order.push_back("tap"); });
    hw.startDevice(aggregate, proc.value);

    auto output = hw.makeGraph();
    output->outputUnit()->setCurrentDevice(machine.virtualMic);
    output->attachSourceNode(*StreamFormat::standard(48000, 2),
                             [&](std::uint32_t frames, AudioBufferList&) {
                                 order.push_back("out" + std::to_string(frames));
                                 return kStatusOK;
                             });
    // Set before the start, so that the output runs in blocks of 128 from the first one.
    hw.setBufferFrameSize(machine.virtualMic, 128);
    ASSERT_EQ(output->start(), std::nullopt);

    auto input = hw.makeGraph();
    input->inputUnit()->setCurrentDevice(machine.headset);
    input->attachSinkNode(input->inputFormat(), [&](std::uint32_t frames, const AudioBufferList&) {
        order.push_back("mic" + std::to_string(frames));
    });
    ASSERT_EQ(input->start(), std::nullopt);

    hw.advance(500);
    // The output is due at 128, 256 and 384 and the headset at 256, where it goes before the
    // output. At 500 the tap is not due yet.
    EXPECT_EQ(order, (std::vector<std::string>{"out128", "mic256", "out128", "out128"}));
    order.clear();
    // At 512 the headset and the tap (in order of device) run before the output.
    hw.advance(12);
    EXPECT_EQ(order, (std::vector<std::string>{"mic256", "tap", "out128"}));
    order.clear();
    // The clock still stands on a block end, and a step of zero must not run that block again.
    hw.advance(0);
    EXPECT_TRUE(order.empty());
}

TEST_F(SimulatedAudioHardwareTest, RecordingsKeepTheLastSecondsOnly) {
    // The second argument is how many seconds of output are kept: 0.01 s at 48 kHz gives the 480
    // frames.
    Hardware short_(Hardware::Clock::manual, 0.01); // 480 frames at 48 kHz
    const AudioObjectID out =
        short_.addDevice({"Out", "out", kTransportBuiltIn, {}, {1}, 48000, 100});
    short_.setDefaultOutputDevice(out);
    short_.addProcess(player(1, "Counter", StereoSignal::sine(4800, 1.0f)));
    // More than twice the length kept, so the start of the recording has to be dropped: 1000 - 480
    // leaves frames 520 to 999.
    short_.advance(1000);
    const auto samples = short_.deviceOutput(out, 0);
    ASSERT_EQ(samples.size(), 480u);
    // Frames 520..999 of the sine: 10 frames per cycle.
    for (std::size_t i = 0; i < samples.size(); ++i)
        ASSERT_FLOAT_EQ(samples[i], (Tone{4800, 1.0f}.sample(520 + i, 48000))) << i;
    short_.clearDeviceOutputs();
    EXPECT_TRUE(short_.deviceOutput(out, 0).empty());
    // The device has a single output channel; asking for a second gives an empty recording and no
    // error.
    EXPECT_TRUE(short_.deviceOutput(out, 1).empty());
}

// A loopback through an input graph and an output graph, with sines everywhere.
std::vector<std::vector<float>> runScenario() {
    // A machine of its own in each call, so that two runs share no state.
    testing::SimulatedMachine m;
    Hardware& h = m.hardware;
    h.addProcess(player(701, "A", StereoSignal::sine(440, 0.5f)));
    // Left and right get different tones, so mixed-up channels would change the recordings.
    h.addProcess(player(702, "B", {{330, 0.25f}, {550, 0.125f}}));
    h.setInputSignal(m.headset, 0, {1000, 0.5f});
    const AudioObjectID a = h.translatePIDToProcessObject(701).value;
    // Process A leaves the speakers while the tap is read, so their recording then holds B alone.
    const AudioObjectID aggregate = tapAggregate(h, {a}, TapMuteBehavior::mutedWhenTapped);

    std::vector<float> tapped;
    // The 20 steps below make 15540 frames, or 30 whole tap cycles of 1024 values. That is 30720,
    // well within the reserve.
    tapped.reserve(1 << 16);
    const auto proc = h.createIOProcID(aggregate, [&](AudioBufferList& input) {
        tapped.insert(tapped.end(), input.buffers[0].data,
                      input.buffers[0].data + input.buffers[0].dataByteSize / 4);
    });
    h.startDevice(aggregate, proc.value);

    // A ring between the two graphs. Both counters only grow and are reduced modulo the size at
    // each access, so read can be compared with written directly. The 15540 frames of a run do not
    // fill it once.
    std::vector<float> loop(1 << 16);
    std::size_t written = 0, read = 0;
    auto in = h.makeGraph();
    in->inputUnit()->setCurrentDevice(m.headset);
    in->attachSinkNode(in->inputFormat(), [&](std::uint32_t frames, const AudioBufferList& input) {
        for (std::uint32_t i = 0; i < frames; ++i)
            loop[written++ % loop.size()] = input.buffers[0].data[i];
    });
    auto out = h.makeGraph();
    out->outputUnit()->setCurrentDevice(m.virtualMic);
    out->attachSourceNode(*StreamFormat::standard(48000, 2),
                          [&](std::uint32_t frames, AudioBufferList& output) {
                              for (std::uint32_t i = 0; i < frames; ++i) {
                                  // With nothing waiting the output plays 0. That happens at frame
                                  // 128, as the headset delivers its first 256 frames only at 256.
                                  const float s = read < written ? loop[read++ % loop.size()] : 0;
                                  output.buffers[0].data[i] = s;
                                  // The right channel is inverted so that its recording differs
                                  // from the left one.
                                  output.buffers[1].data[i] = -s;
                              }
                              return kStatusOK;
                          });
    h.setBufferFrameSize(m.virtualMic, 128);
    in->start();
    out->start();
    // 777 is no multiple of 128, 256 or 512, so steps end inside blocks and the simulation has to
    // carry the remainder on to the next.
    for (int i = 0; i < 20; ++i)
        h.advance(777);
    return {tapped, h.deviceOutput(m.virtualMic, 0), h.deviceOutput(m.virtualMic, 1),
            h.deviceOutput(m.speakers, 0), h.deviceOutput(m.speakers, 1)};
}

TEST(SimulatedAudioHardwareClock, TheManualClockIsDeterministic) {
    const auto first = runScenario();
    const auto second = runScenario();
    ASSERT_EQ(first.size(), second.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        SCOPED_TRACE(i);
        // Two empty recordings would be equal as well, so each has to have a real length.
        EXPECT_GT(first[i].size(), 10000u);
        // Sample for sample with no tolerance: any rounding that depended on the run would fail
        // here.
        EXPECT_EQ(first[i], second[i]);
        // Two silent recordings would also match, so a peak above 0.1 is asked for in each of the
        // five.
        EXPECT_GT(*std::ranges::max_element(first[i]), 0.1f);
    }
}

TEST_F(SimulatedAudioHardwareTest, ACycleAllocatesNothingOfItsOwn) {
    const AudioObjectID a = hw.addProcess(player(701, "A", StereoSignal::sine(440, 0.5f)));
    const AudioObjectID aggregate = tapAggregate(hw, {a}, TapMuteBehavior::mutedWhenTapped);
    // Takes a sample from each callback's input, and the check at the end uses it to tell that the
    // callbacks ran.
    float sink = 0;
    const auto proc = hw.createIOProcID(
        aggregate, [&](AudioBufferList& input) { sink += input.buffers[0].data[0]; });
    hw.startDevice(aggregate, proc.value);
    auto in = hw.makeGraph();
    in->inputUnit()->setCurrentDevice(machine.interface);
    in->attachSinkNode(in->inputFormat(), [&](std::uint32_t, const AudioBufferList& input) {
        // The last of the interface's four input channels.
        sink += input.buffers[3].data[0];
    });
    auto out = hw.makeGraph();
    out->outputUnit()->setCurrentDevice(machine.interface);
    // Plays on device channels 4 and 5, so the run includes a channel map. Binding comes first,
    // since the map has to fit the device's eight channels.
    out->outputUnit()->setChannelMap({-1, -1, -1, -1, 0, 1, -1, -1});
    playConstant(*out, 0.5f, 0.25f);
    // 4000 values are 1000 frames of four channels. They run out during the counted second, which
    // therefore includes the change back to the device's own signal.
    hw.feedInput(machine.interface, std::vector<float>(4000, 0.5f));
    ASSERT_EQ(in->start(), std::nullopt);
    ASSERT_EQ(out->start(), std::nullopt);
    hw.advance(512);

    // Created after the set-up and a first step of 512 frames, so what those allocate is not
    // counted.
    testing::AllocationGuard guard;
    hw.advance(48000);
    // The callbacks here only add and fill floats, so an allocation in this second would come from
    // the simulation itself.
    EXPECT_EQ(guard.count(), 0);
    EXPECT_NE(sink, 0.0f);
}

} // namespace
} // namespace velmora
