/*
 * Runs the output side of the engine on simulated hardware, from building a graph to the samples a
 * device receives. Sound goes from a ring through the ring set into OutputRenderer, which sums the
 * rings and applies volume and limiter; the channel map then places the pair on the device. Ring
 * set, limiter and volume are shared pointers, so a test can change or read them between blocks.
 * The clock is manual: samples move only on advance, and delay is measured from a
 * clearDeviceOutputs just before the signal changes. RenderTest leaves the graph out and calls the
 * renderer directly.
 */
#include "EngineMachine.h"
#include "capture/VelmoraError.h"
#include "effects/EffectsChain.h"
#include "rt/Limiter.h"
#include "rt/OutputRenderer.h"
#include "rt/ParamBox.h"
#include "rt/RingSetBox.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace velmora {
namespace {

using testing::EngineMachine;
using testing::peakOf;
using Op = SimulatedAudioHardware::Operation;

// The three objects makeOutputEngine takes. The test keeps its own references, so it can still
// feed rings, move the volume or read the limiter once a graph uses them. A new Output has no ring
// and a volume of 1.
struct Output {
    std::shared_ptr<RingSetBox> rings = std::make_shared<RingSetBox>();
    std::shared_ptr<Limiter> limiter = std::make_shared<Limiter>();
    std::shared_ptr<ParamBox> volume = std::make_shared<ParamBox>(1.0f);
};

// Gives the text of the exception, or a null QString when the build succeeds. The returned graph
// is a temporary that dies at the end of its statement, so a successful build leaves nothing
// running for the next check.
QString buildError(EngineMachine& m, AudioObjectID device, int firstChannel) {
    Output out;
    try {
        makeOutputEngine(m.hardware, device, firstChannel, out.rings, out.limiter, out.volume);
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

TEST(EngineOutput, routesToTheChosenChannelPairOrFailsWithItsText) {
    EngineMachine m;
    const AudioObjectID four =
        m.hardware.addDevice({"Four", "four", kTransportUSB, {}, {4}, 48000.0, 512});
    const AudioObjectID three =
        m.hardware.addDevice({"Three", "three", kTransportUSB, {}, {3}, 48000.0, 512});
    Output out;
    auto ring = std::make_shared<RingBuffer>();
    out.rings->setRings({ring});
    // Channels count from 1 here and from 0 in the map. The map has one entry for each device
    // channel, holding the graph channel to play there or -1 for none. First channel 3 on four
    // outputs thus gives -1, -1, 0, 1, and the samples arrive at device indices 2 and 3.
    auto graph = makeOutputEngine(m.hardware, four, 3, out.rings, out.limiter, out.volume);
    EXPECT_EQ(dynamic_cast<SimulatedAudioGraph&>(*graph).output().channelMap(),
              (std::vector<std::int32_t>{-1, -1, 0, 1}));
    EXPECT_EQ(m.hardware.bufferFrameSize(four), 128u);
    // Rings hold interleaved stereo, so 256 samples are 128 frames: exactly the one block that the
    // build's buffer size of 128 makes the device ask for.
    const std::vector<float> block(256, 0.5f);
    ring->write(block.data(), 256);
    m.hardware.advance(128);
    EXPECT_EQ(m.tail(four, 2, 128), std::vector<float>(128, 0.5f));
    EXPECT_EQ(m.tail(four, 0, 128), std::vector<float>(128, 0.0f));

    // The pair 3-4 needs a fourth channel, and this device has three. Injected failures stay on
    // until clearFailures, so each one is cleared before the next is planted; otherwise an earlier
    // step could fail first and give its own text.
    EXPECT_EQ(buildError(m, three, 3), "Sorties 3-4 indisponibles (3 canaux)");
    m.hardware.failOperation(Op::setChannelMap, -5);
    EXPECT_EQ(buildError(m, four, 3),
              QString::fromUtf8("Routage vers les sorties 3-4 refusé (err -5)"));
    m.hardware.clearFailures();
    m.hardware.failOperation(Op::setCurrentDevice, -1, four);
    EXPECT_EQ(buildError(m, four, 1), "Impossible d'assigner la sortie (err -1)");
    // A refused buffer size is no failure.
    m.hardware.clearFailures();
    m.hardware.failOperation(Op::setBufferFrameSize, -1);
    EXPECT_EQ(buildError(m, four, 1), QString());
}

TEST(EngineOutput, firstChannelBelowTwoSetsNoMap) {
    EngineMachine m;
    Output out;
    // First channel 1 is the device's normal pair, and zero or a negative number is treated the
    // same way. The map stays empty instead of becoming an identity map.
    for (int first : {1, 0, -3}) {
        auto graph =
            makeOutputEngine(m.hardware, m.interface, first, out.rings, out.limiter, out.volume);
        EXPECT_TRUE(dynamic_cast<SimulatedAudioGraph&>(*graph).output().channelMap().empty());
    }
}

TEST(EngineOutput, limiterReleaseFollowsTheDeviceRateAndARateWithoutFormatFails) {
    EngineMachine m;
    const AudioObjectID slow =
        m.hardware.addDevice({"Slow", "slow", kTransportUSB, {}, {2}, 44100.0, 512});
    const AudioObjectID dead =
        m.hardware.addDevice({"Dead", "dead", kTransportUSB, {}, {2}, 0.0, 512});
    Output out;
    makeOutputEngine(m.hardware, slow, 1, out.rings, out.limiter, out.volume);
    // The release time constant is 0.08 s: 44100 * 0.08 = 3528 samples, so the factor for one
    // sample is exp(-1/3528), about 0.99972. The comparison is exact, so the product has to use
    // the device's rate, in double, and be narrowed to float last.
    EXPECT_EQ(out.limiter->releaseCoeff, float(std::exp(-1.0 / (44100.0 * 0.08))));
    try {
        makeOutputEngine(m.hardware, dead, 1, out.rings, out.limiter, out.volume);
        FAIL();
    } catch (const VelmoraError& error) {
        EXPECT_EQ(error.errorCase(), VelmoraError::Case::engine);
    }
}

// Calls render without a graph or device. Every buffer is filled with 7.0 beforehand, a value no
// test renders, so a sample that render left alone can be told from one it set to silence.
struct RenderTest : ::testing::Test {
    Output out;
    OutputRenderer renderer{out.rings, out.limiter, out.volume};
    std::vector<float> left, right, extra;
    std::vector<AudioBuffer> buffers;

    // Each buffer is mono with 4 bytes a frame, the size of a float. The returned list points into
    // the fixture's vectors: the next call refills them and makes an earlier list stale, while a
    // change to `buffers` after the call, such as a null data pointer, is seen by render.
    AudioBufferList list(std::uint32_t frames, int count = 2) {
        left.assign(frames, 7.0f);
        right.assign(frames, 7.0f);
        extra.assign(frames, 7.0f);
        buffers = {{1, frames * 4, left.data()}, {1, frames * 4, right.data()}};
        if (count == 3) buffers.push_back({1, frames * 4, extra.data()});
        return {buffers.data(), std::uint32_t(buffers.size())};
    }

    // Samples are interleaved left, right, and the write counts samples, not frames: four values
    // make two frames.
    std::shared_ptr<RingBuffer> ringWith(std::vector<float> samples) {
        auto ring = std::make_shared<RingBuffer>();
        ring->write(samples.data(), std::int64_t(samples.size()));
        return ring;
    }
};

TEST_F(RenderTest, sumsEveryRingAndFillsShortRingsWithSilence) {
    // Two frames in the first ring and one in the second, against a request for three. Frame 0
    // sums both rings, frame 1 has only the first, and frame 2 is silence. A ring that runs out
    // must not shorten the block or hold back the others.
    out.rings->setRings({ringWith({0.1f, 0.2f, 0.1f, 0.2f}), ringWith({0.3f, -0.4f})});
    AudioBufferList output = list(3);
    EXPECT_EQ(renderer.render(3, output), kStatusOK);
    EXPECT_EQ(left, (std::vector<float>{0.1f + 0.3f, 0.1f, 0.0f}));
    EXPECT_EQ(right, (std::vector<float>{0.2f - 0.4f, 0.2f, 0.0f}));
}

TEST_F(RenderTest, withNoRingRendersSilence) {
    AudioBufferList output = list(64);
    renderer.render(64, output);
    EXPECT_EQ(left, std::vector<float>(64, 0.0f));
    EXPECT_EQ(right, std::vector<float>(64, 0.0f));
}

TEST_F(RenderTest, rightChannelGoesToEveryBufferAfterTheFirstAndNullBuffersAreSkipped) {
    out.rings->setRings({ringWith({0.5f, -0.5f})});
    AudioBufferList output = list(1, 3);
    // With three buffers the first gets left and the other two get right. The second has no
    // memory, so its vector keeps 7.0, and the third must still be reached after it.
    buffers[1].data = nullptr;
    renderer.render(1, output);
    EXPECT_EQ(left[0], 0.5f);
    EXPECT_EQ(right[0], 7.0f);
    EXPECT_EQ(extra[0], -0.5f);
}

TEST_F(RenderTest, volumeScalesAndSilenceLetsTheLimiterRecover) {
    out.rings->setRings({ringWith({0.5f, 0.25f})});
    out.volume->set(0.5f);
    AudioBufferList output = list(1);
    renderer.render(1, output);
    EXPECT_EQ(left[0], 0.25f);
    EXPECT_EQ(right[0], 0.125f);

    // Puts the limiter where a loud passage would leave it. A volume of 0 silences the 128 frames
    // of full-scale input, but the limiter still runs over the block, so its gain climbs from 0.5
    // towards 1. Skipping it during silence would hold the gain down until sound returned.
    out.limiter->gain = 0.5f;
    out.volume->set(0.0f);
    out.rings->setRings({ringWith(std::vector<float>(256, 1.0f))});
    output = list(128);
    renderer.render(128, output);
    EXPECT_EQ(peakOf(left), 0.0f);
    EXPECT_GT(out.limiter->gain, 0.5f);
    EXPECT_LE(out.limiter->gain, 1.0f);
}

TEST_F(RenderTest, anEmptyBlockWritesNothingAndLeavesTheLimiterAlone) {
    out.rings->setRings({ringWith({1.0f, 1.0f})});
    out.limiter->gain = 0.7f;
    AudioBufferList output = list(4);
    // A block of zero frames must not consume anything: the buffers keep 7.0, the gain stays as it
    // was and both samples are still in the ring for the next call.
    renderer.render(0, output);
    EXPECT_EQ(left, std::vector<float>(4, 7.0f));
    EXPECT_EQ(out.limiter->gain, 0.7f);
    EXPECT_EQ(out.rings->snapshot()[0].availableToRead(), 2);
}

TEST_F(RenderTest, blocksLongerThanTheScratchAreRenderedWhole) {
    // Longer than kMaxFrames, so one pass over the scratch cannot cover the request. The ring
    // holds 1024 frames, left at 0.25 and right at -0.25. Left must show those 1024 once and zeros
    // for all the rest, and no 7.0 may remain on the right; a repeated or missing part would
    // change the counts.
    constexpr std::uint32_t frames = OutputRenderer::kMaxFrames + 1000;
    std::vector<float> ramp(2 * 1024);
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = float(i % 2 ? -1 : 1) * 0.25f;
    out.rings->setRings({ringWith(ramp)});
    AudioBufferList output = list(frames);
    renderer.render(frames, output);
    EXPECT_EQ(std::count(left.begin(), left.end(), 0.25f), 1024);
    EXPECT_EQ(std::count(left.begin(), left.end(), 0.0f), frames - 1024);
    EXPECT_EQ(std::count(right.begin(), right.end(), 7.0f), 0);
}

// -- Choosing the monitoring device ------------------------------------------------

TEST(EngineMonitor, selectionFormsAndFallbacks) {
    struct Case {
        const char* selection; // nullptr: absent
        bool toInterface;      // else the default output (speakers)
        int firstChannel;
    };
    // The text is an identifier, then optionally # and a first channel. The channel counts only if
    // the whole suffix is a number that fits an int; "5x" and an empty suffix give 1. An unknown
    // identifier falls back to the default output and drops its channel too, so "missing#5" gives
    // 1, not 5. A leading # is passed over. Since a pair needs first + 1, 2147483646 is the
    // highest value accepted.
    const std::vector<Case> cases = {
        {"studio-8#5", true, 5},   {"studio-8", true, 1},    {"studio-8#", true, 1},
        {"studio-8#abc", true, 1}, {"studio-8#5x", true, 1}, {"missing#5", false, 1},
        {nullptr, false, 1},       {"", false, 1},           {"#studio-8", true, 1},
        // The channel pair must fit: the last int has no channel after it.
        {"studio-8#2147483647", true, 1},
        {"studio-8#2147483646", true, 2147483646},
        {"studio-8#99999999999", true, 1},
        {"studio-8#-2147483649", true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selection ? c.selection : "(absent)");
        EngineMachine m;
        // An absent selection is passed as nullopt and not as an empty QString, so the two stay
        // separate cases although both lead to the default output.
        const auto chosen = resolveMonitoringDevice(
            m.hardware, c.selection ? std::optional<QString>(c.selection) : std::nullopt);
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen->device, c.toInterface ? m.interface : m.speakers);
        EXPECT_EQ(chosen->firstChannel, c.firstChannel);
    }
}

TEST(EngineMonitor, theLargestChannelThatFitsFailsWithItsPairNamed) {
    EngineMachine m;
    AudioEngine& engine = m.make();
    engine.setMonitoringSelection(QStringLiteral("studio-8#2147483646"));
    engine.add(m.music);
    engine.start();
    EXPECT_TRUE(engine.isRunning()) << "the monitor is optional";
    EXPECT_FALSE(engine.monitorEngine());
    // The engine gives up the monitor without passing on a reason, so the text comes from a direct
    // build with the same values. Naming the pair adds 1 to the first channel, which still fits an
    // int: 2147483647.
    EXPECT_EQ(buildError(m, m.interface, 2147483646),
              "Sorties 2147483646-2147483647 indisponibles (8 canaux)");
}

// The first sound a device gets after its output was built, or 0.
float firstSound(const EngineMachine& m, AudioObjectID device) {
    // Testing against exact zero skips the silent blocks a device plays before the rings deliver,
    // since silence is written as 0.0.
    for (float x : m.hardware.deviceOutput(device, 0))
        if (x != 0.0f) return x;
    return 0.0f;
}

// A loud passage leaves both limiters far below unity. A new stream output
// (after a stop) and a rebuilt monitor start from unity again: a quiet
// signal then plays at its own level from the first sample.
TEST(EngineLimiter, aNewOutputStartsWithItsLimiterAtUnity) {
    EngineMachine m;
    m.hardware.setProcessSignal(EngineMachine::kMusicPID, StereoSignal::constant(2.0f, 2.0f));
    AudioEngine& engine = m.make();
    engine.setMonitoringSelection(QStringLiteral("headphones"));
    engine.add(m.music);
    engine.start();
    m.hardware.advance(24000);
    // An output below 0.9 from an input of 2.0 means a gain below 0.45. Were it carried over the
    // restart, the signal of 0.5 would begin under 0.225. The clock stands still between stop and
    // start, so the limiter gets no time to recover by itself.
    ASSERT_LT(m.tail(m.virtualMic, 0, 1)[0], 0.9f);

    engine.stop();
    m.hardware.setProcessSignal(EngineMachine::kMusicPID, StereoSignal::constant(0.5f, 0.5f));
    m.hardware.clearDeviceOutputs();
    engine.start();
    m.hardware.advance(4800);
    EXPECT_FLOAT_EQ(firstSound(m, m.virtualMic), 0.5f);
    EXPECT_FLOAT_EQ(firstSound(m, m.headphones), 0.5f);

    // The same check for a monitor rebuilt while the engine runs. Half a second at 2.0 pulls the
    // gain down; 4800 quiet frames then flush the loud samples from the rings. That is 0.1 s
    // against a release constant of 0.08 s, too short for a full recovery, so a reused limiter
    // would still show in the first sample.
    m.hardware.setProcessSignal(EngineMachine::kMusicPID, StereoSignal::constant(2.0f, 2.0f));
    m.hardware.advance(24000);
    m.hardware.setProcessSignal(EngineMachine::kMusicPID, StereoSignal::constant(0.5f, 0.5f));
    m.hardware.advance(4800); // the rings hold only the quiet signal
    m.hardware.clearDeviceOutputs();
    engine.setMonitoringSelection(QStringLiteral("studio-8"));
    m.hardware.advance(4800);
    EXPECT_FLOAT_EQ(firstSound(m, m.interface), 0.5f);
}

TEST(EngineMonitor, neverTheVirtualMicrophoneNorALoopbackDevice) {
    EngineMachine m;
    const AudioObjectID loopback =
        m.hardware.addDevice({"BlackHole 2ch", "bh2", kTransportVirtual, {2}, {2}, 48000.0, 512});
    const AudioObjectID upper = m.hardware.addDevice(
        {"VELMORA DAW", "app.velmora.daw.aggregate", kTransportAggregate, {}, {2}, 48000.0, 512});
    // An excluded default gives no monitor at all. The search does not move on to another device,
    // although speakers and headphones are present.
    for (AudioObjectID device : {m.virtualMic, loopback, upper}) {
        m.hardware.setDefaultOutputDevice(device);
        EXPECT_FALSE(resolveMonitoringDevice(m.hardware, std::nullopt));
    }
    // Naming the virtual microphone in the selection does not get round the exclusion. The default
    // is still the last device of the loop, so the fallback has nothing to offer either.
    EXPECT_FALSE(resolveMonitoringDevice(m.hardware, QStringLiteral("velmora-vmic")));

    m.hardware.setDefaultOutputDevice(kAudioObjectUnknown);
    EXPECT_FALSE(resolveMonitoringDevice(m.hardware, std::nullopt));
    m.hardware.setDefaultOutputDevice(m.speakers);
    // The exclusion needs the device's name. When it cannot be read, even the ordinary speakers
    // are turned down.
    m.hardware.failOperation(Op::deviceName, -1, m.speakers);
    EXPECT_FALSE(resolveMonitoringDevice(m.hardware, std::nullopt));

    // Without a monitor the stream output still runs, and no error shows.
    m.hardware.clearFailures();
    AudioEngine& engine = m.make();
    m.hardware.setDefaultOutputDevice(m.virtualMic);
    engine.add(m.music);
    engine.start();
    EXPECT_TRUE(engine.isRunning());
    EXPECT_FALSE(engine.monitorEngine());
    EXPECT_FALSE(engine.lastError());
}

TEST(EngineMonitor, monitorOnChannels5And6OfTheInterface) {
    EngineMachine m;
    AudioEngine& engine = m.make();
    engine.setMonitoringSelection(QStringLiteral("studio-8#5"));
    engine.add(m.music);
    engine.start();
    // The first 4800 frames cover the start-up; the last 4800 are measured. They last 0.1 s, which
    // is 44 whole periods of 440 Hz, and amplitudeAt is exact only over whole periods. Channels 5
    // and 6 are indices 4 and 5.
    m.hardware.advance(9600);
    EXPECT_NEAR(testing::amplitudeAt(m.tail(m.interface, 4, 4800), 440.0), 0.3, 0.001);
    EXPECT_NEAR(testing::amplitudeAt(m.tail(m.interface, 5, 4800), 440.0), 0.3, 0.001);
    EXPECT_EQ(peakOf(m.tail(m.interface, 0, 4800)), 0.0f);
    EXPECT_EQ(peakOf(m.tail(m.interface, 6, 4800)), 0.0f);
}

TEST(EngineMonitor, changingTheSelectionRebuildsOnlyTheMonitorWhileRunning) {
    EngineMachine m;
    AudioEngine& engine = m.make();
    engine.add(m.music);
    engine.setMonitoringSelection(QStringLiteral("headphones")); // stopped: only stored
    EXPECT_FALSE(engine.monitorEngine());
    engine.start();
    // The tap's ID and the stream graph's address are kept to prove that the switch leaves both in
    // place. Rebuilding either one would interrupt the stream.
    const AudioObjectID tap = engine.captures()[0]->tap()->tapID();
    const AudioGraph* stream = engine.outputEngine();
    ASSERT_TRUE(engine.monitorEngine());

    engine.setMonitoringSelection(QStringLiteral("studio-8#7"));
    EXPECT_EQ(dynamic_cast<const SimulatedAudioGraph&>(*engine.monitorEngine()).output().device(),
              m.interface);
    EXPECT_EQ(engine.outputEngine(), stream);
    EXPECT_EQ(engine.captures()[0]->tap()->tapID(), tap);
    m.hardware.clearDeviceOutputs();
    m.hardware.advance(9600);
    EXPECT_NEAR(testing::amplitudeAt(m.tail(m.interface, 6, 4800), 440.0), 0.3, 0.001);
    // The outputs were cleared after the switch, so sound here would come from a monitor still
    // playing on the old device. peakOf gives 0 for an empty vector as well, so a device that
    // recorded nothing passes.
    EXPECT_EQ(peakOf(m.tail(m.headphones, 0, 4800)), 0.0f);

    // A monitor that cannot be built is dropped silently.
    engine.setMonitoringSelection(QStringLiteral("headphones#2"));
    // First channel 2 needs a channel 3, and the headphones have two outputs. The previous monitor
    // goes as well: the engine does not return to the old device when the new one fails.
    EXPECT_FALSE(engine.monitorEngine());
    EXPECT_FALSE(engine.lastError());
    EXPECT_TRUE(engine.isRunning());
    EXPECT_EQ(engine.monitorLimiter().gain, 1.0f);
}

} // namespace
} // namespace velmora

namespace velmora {
namespace {

// Four applications whose captures started 20, 7, 3 and 0 blocks before the
// virtual microphone's output: once both sides run, a step in any one of them
// reaches the output within one output block, however long its ring filled
// before the first read.
TEST(EngineOutput, everySourceReachesTheOutputWithinOneBlockWhateverItsStart) {
    using testing::EngineMachine;
    constexpr std::uint32_t kBlock = 128;
    EngineMachine m;
    // Both sides must run in blocks of 128 for a limit of one block to mean anything; the
    // simulated devices start at 512.
    m.hardware.setBufferFrameSize(m.virtualMic, kBlock);
    Output out;
    std::vector<std::unique_ptr<SourceCapture>> captures;
    RingSetBox::Rings rings;
    const std::vector<std::uint64_t> blocksBefore{20, 7, 3, 0};
    for (std::size_t k = 0; k < blocksBefore.size(); ++k) {
        const std::int32_t pid = 701 + std::int32_t(k);
        const QString name = QString("Player %1").arg(k);
        m.addApp(pid, name, StereoSignal::constant(0.0f, 0.0f));
        // Advancing by the differences, 13, 4 and 3 blocks, gives the captures their leads of 20,
        // 7, 3 and 0. The subtraction is unsigned, so the list must not increase.
        if (k > 0) m.hardware.advance(kBlock * (blocksBefore[k - 1] - blocksBefore[k]));
        auto capture = std::make_unique<SourceCapture>(
            m.hardware, AudioSource::app(pid, name, "org.example." + name),
            std::make_shared<RingBuffer>(), std::make_shared<RingBuffer>(),
            std::make_shared<ParamBox>(1.0f), std::make_shared<EffectsChain>(),
            std::make_shared<LevelMeter>(), false);
        capture->start();
        // The capture's aggregate device exists only after start, so its block size cannot be set
        // earlier. Setting it again on the devices of earlier captures changes nothing.
        for (AudioObjectID aggregate : m.hardware.aggregateDevices())
            m.hardware.setBufferFrameSize(aggregate, kBlock);
        rings.push_back(capture->streamRing());
        captures.push_back(std::move(capture));
    }
    out.rings->setRings(rings);
    auto graph = makeOutputEngine(m.hardware, m.virtualMic, 1, out.rings, out.limiter, out.volume);
    m.hardware.advance(10 * kBlock);

    for (std::size_t k = 0; k < captures.size(); ++k) {
        SCOPED_TRACE(k);
        const std::int32_t pid = 701 + std::int32_t(k);
        // Recording restarts at the moment of the step, so the index of the first sample above
        // 0.25 is the delay in frames. The other sources are silent, which leaves this one alone
        // to cross the threshold, half the step of 0.5.
        m.hardware.clearDeviceOutputs();
        m.hardware.setProcessSignal(pid, StereoSignal::constant(0.5f, 0.5f));
        m.hardware.advance(10 * kBlock);
        const std::vector<float> heard = m.hardware.deviceOutput(m.virtualMic, 0);
        const auto first = std::find_if(heard.begin(), heard.end(), [](float x) { return x > 0.25f; });
        ASSERT_NE(first, heard.end());
        EXPECT_LE(first - heard.begin(), std::ptrdiff_t(kBlock));
        // Back to silence, with ten blocks to drain it, or the next source would be measured
        // against this one's level.
        m.hardware.setProcessSignal(pid, StereoSignal::constant(0.0f, 0.0f));
        m.hardware.advance(10 * kBlock);
    }
    for (auto& capture : captures)
        capture->stop();
}

} // namespace
} // namespace velmora

namespace velmora {
namespace {

// A capture that finishes a block late hands over two blocks at its next turn:
// that extra block of delay goes within two settle windows. One that is late
// every forty blocks needs the block it keeps and runs dry only the first
// time; once it is on time again, the block goes too. On the manual clock a
// late turn is the tap's device running one block of twice the length, so the
// output's read before it finds nothing.
TEST(EngineOutput, aLateCaptureLosesItsExtraBlockAndAnOftenLateOneKeepsIt) {
    using testing::EngineMachine;
    constexpr std::uint32_t kBlock = 128;
    // settleWindow counts interleaved samples, two for each frame, while the clock advances in
    // frames.
    constexpr std::uint64_t kWindowFrames = RingBuffer::settleWindow / 2;
    constexpr std::int32_t kPid = 711;
    EngineMachine m;
    m.hardware.setBufferFrameSize(m.virtualMic, kBlock);
    m.addApp(kPid, "Player", StereoSignal::constant(0.0f, 0.0f));
    SourceCapture capture(m.hardware, AudioSource::app(kPid, "Player", "org.example.Player"),
                          std::make_shared<RingBuffer>(), std::make_shared<RingBuffer>(),
                          std::make_shared<ParamBox>(1.0f), std::make_shared<EffectsChain>(),
                          std::make_shared<LevelMeter>(), false);
    capture.start();
    ASSERT_EQ(m.hardware.aggregateDevices().size(), 1u);
    const AudioObjectID tapDevice = m.hardware.aggregateDevices()[0];
    m.hardware.setBufferFrameSize(tapDevice, kBlock);
    Output out;
    out.rings->setRings({capture.streamRing()});
    auto graph = makeOutputEngine(m.hardware, m.virtualMic, 1, out.rings, out.limiter, out.volume);
    m.hardware.advance(10 * kBlock);

    // The capture delivers once, 256 frames at the end, while the output reads at 128 and at 256.
    // Both sides finish on the same frame, and normal blocks follow.
    auto lateTurn = [&] {
        m.hardware.setBufferFrameSize(tapDevice, 2 * kBlock);
        m.hardware.advance(2 * kBlock);
        m.hardware.setBufferFrameSize(tapDevice, kBlock);
    };
    // Frames from a change of the application's level until the microphone has it.
    auto delayOfStep = [&](float level) {
        // The level must differ from the current one, because a sample within 0.25 of it counts as
        // arrived: asking for the same level again would give 0. The callers therefore alternate
        // between 0 and 0.5. A level that does not arrive gives the full length, 1280.
        m.hardware.clearDeviceOutputs();
        m.hardware.setProcessSignal(kPid, StereoSignal::constant(level, level));
        m.hardware.advance(10 * kBlock);
        const std::vector<float> heard = m.hardware.deviceOutput(m.virtualMic, 0);
        const auto at = std::find_if(heard.begin(), heard.end(),
                                     [level](float x) { return std::fabs(x - level) < 0.25f; });
        return at - heard.begin();
    };

    const std::ptrdiff_t onTime = delayOfStep(0.5f);
    ASSERT_LE(onTime, std::ptrdiff_t(kBlock));
    lateTurn();
    m.hardware.advance(2 * kWindowFrames);
    EXPECT_EQ(delayOfStep(0.0f), onTime);

    ASSERT_EQ(delayOfStep(0.5f), onTime);
    m.hardware.clearDeviceOutputs();
    // Each round is 2 + 38 = 40 blocks, so ten rounds record 51200 frames of a steady 0.5. Just
    // 128 of them may be low, the block missed at the first late turn. Giving up the spare block
    // between late turns would cost up to ten such gaps, 1280 frames.
    for (int late = 0; late < 10; ++late) {
        lateTurn();
        m.hardware.advance(38 * kBlock);
    }
    const std::vector<float> heard = m.hardware.deviceOutput(m.virtualMic, 0);
    ASSERT_EQ(heard.size(), 10 * 40 * kBlock);
    EXPECT_EQ(std::count_if(heard.begin(), heard.end(), [](float x) { return x < 0.25f; }),
              std::ptrdiff_t(kBlock));

    m.hardware.advance(2 * kWindowFrames);
    EXPECT_EQ(delayOfStep(0.0f), onTime);
    capture.stop();
}

} // namespace
} // namespace velmora
