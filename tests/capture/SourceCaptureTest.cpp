/*
 * Runs SourceCapture on simulated hardware for its two kinds of source: an application, heard
 * through a tap, and an input device, heard through an input engine. In both cases the sound
 * passes the gain, then the effects chain, and ends in the stream ring, with the monitor ring and
 * the meter checked beside it. The tests feed known signals, start the capture, advance the
 * hardware by some frames and drain the rings. Gain, chain, meter and rings belong to the machine
 * and are shared with the capture, so a test can set them before the start and read them
 * afterwards.
 */
#include "CaptureMachine.h"
#include "capture/VelmoraError.h"

#include <cmath>
#include <complex>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>
#include <string>

namespace velmora {
namespace {

using testing::CaptureMachine;
using testing::drain;
using Op = SimulatedAudioHardware::Operation;

// Channel c (0-based) of the interface plays the constant 0.1 x (c + 1).
void labelChannels(CaptureMachine& m) {
    // A frequency of 0 makes the tone a constant, so a captured sample tells its channel: 0.3
    // comes from the third.
    for (std::uint32_t c = 0; c < 4; ++c)
        m.hardware.setInputSignal(m.interface, c, Tone{0.0, 0.1f * float(c + 1)});
}

// The arguments of deviceChannels are the first channel, counted from 1, and the number of
// channels. Two channels at most are used, and a single one goes to both sides. A range that runs
// past the device is cut, not refused: channel 4 with a count of 2 leaves only channel 4, heard
// left and right.
TEST(SourceCapture, picksTheDeviceChannelsForEachSourceKind) {
    struct Case {
        const char* name;
        std::function<AudioSource(const CaptureMachine&)> source;
        float left, right; // expected constants
    };
    const std::vector<Case> cases = {
        {"mono microphone, both sides",
         [](auto& m) { return AudioSource::device(m.microphone, "Mic"); }, 0.5f, 0.5f},
        {"whole interface: channels 1 and 2",
         [](auto& m) { return AudioSource::device(m.interface, "Studio"); }, 0.1f, 0.2f},
        {"range of one channel, both sides",
         [](auto& m) { return AudioSource::deviceChannels(m.interface, 2, 1, "In 2"); }, 0.2f,
         0.2f},
        {"channels 3 and 4",
         [](auto& m) { return AudioSource::deviceChannels(m.interface, 3, 2, "In 3-4"); }, 0.3f,
         0.4f},
        {"channel 4 is the last one left",
         [](auto& m) { return AudioSource::deviceChannels(m.interface, 4, 2, "In 4-5"); }, 0.4f,
         0.4f},
        {"a wider range uses its first two",
         [](auto& m) { return AudioSource::deviceChannels(m.interface, 2, 3, "In 2-4"); }, 0.2f,
         0.3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureMachine m;
        labelChannels(m);
        m.hardware.setInputSignal(m.microphone, 0, Tone{0.0, 0.5f});
        auto capture = m.capture(c.source(m));
        capture->start();
        // A device source is served by the input engine and never creates a tap. The check is
        // fatal because nothing after it makes sense without an engine.
        ASSERT_TRUE(capture->inputEngine());
        EXPECT_FALSE(capture->tap());
        m.hardware.advance(128); // the capture asked for 128-frame blocks

        const std::vector<float> samples = drain(*m.streamRing);
        // 128 frames of two interleaved samples.
        ASSERT_EQ(samples.size(), 256u);
        // The channel levels are products such as 0.1f * 3, so the comparison leaves room for
        // rounding.
        EXPECT_FLOAT_EQ(samples[0], c.left);
        EXPECT_FLOAT_EQ(samples[1], c.right);
        EXPECT_EQ(samples, drain(*m.monitorRing));
    }
}

// Only the first channel is checked against the device: 0 and 5 are refused on a four-channel
// interface, while a range that merely ends too far is accepted by the test above. Whatever step
// fails, the capture must be back in its stopped state.
TEST(SourceCapture, inputFailuresHaveTheirTextsAndLeaveNothingRunning) {
    struct Case {
        const char* name;
        std::function<void(CaptureMachine&)> inject;
        std::function<AudioSource(const CaptureMachine&)> source;
        QString text;
    };
    const auto interface = [](auto& m) { return AudioSource::device(m.interface, "Studio"); };
    const std::vector<Case> cases = {
        {"no audio unit", [](auto& m) { m.hardware.setAudioUnitsAvailable(false); }, interface,
         QString::fromUtf8("Unité audio indisponible")},
        {"device not bound",
         [](auto& m) { m.hardware.failOperation(Op::setCurrentDevice, -10851); }, interface,
         QString::fromUtf8("Impossible d'assigner l'entrée (err -10851)")},
        {"first channel beyond the device", [](auto&) {},
         [](auto& m) { return AudioSource::deviceChannels(m.interface, 5, 2, "In 5"); },
         QString::fromUtf8("Canal 5 indisponible (4 canaux)")},
        {"first channel below 1", [](auto&) {},
         [](auto& m) { return AudioSource::deviceChannels(m.interface, 0, 2, "In 0"); },
         QString::fromUtf8("Canal 0 indisponible (4 canaux)")},
        {"graph does not start",
         [](auto& m) { m.hardware.failGraphStarts(QStringLiteral("The device is busy.")); },
         interface, QStringLiteral("The device is busy.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureMachine m;
        c.inject(m);
        auto capture = m.capture(c.source(m));
        try {
            capture->start();
            ADD_FAILURE() << "start succeeded";
        } catch (const std::exception& error) {
            EXPECT_EQ(QString::fromUtf8(error.what()), c.text);
        }
        // The engine is dropped as soon as the start fails, not kept until the capture is
        // destroyed.
        EXPECT_FALSE(capture->inputEngine());
        EXPECT_FALSE(capture->isRunning());
        EXPECT_EQ(m.hardware.runningClientCount(), 0u);
    }
}

// The previous test compares texts through std::exception; this one pins the type and the case,
// which tell a device failure from a tap failure.
TEST(SourceCapture, deviceErrorsAreEngineErrors) {
    CaptureMachine m;
    auto capture = m.capture(AudioSource::deviceChannels(m.interface, 5, 2, "In 5"));
    try {
        capture->start();
        FAIL();
    } catch (const VelmoraError& error) {
        EXPECT_EQ(error.errorCase(), VelmoraError::Case::engine);
    }
}

TEST(SourceCapture, capturesAtMost4096FramesOfOneBlock) {
    CaptureMachine m;
    const AudioObjectID big =
        m.hardware.addDevice({"Big Blocks", "big", kTransportUSB, {2}, {}, 48000.0, 6000});
    // The 128-frame request is refused and ignored: blocks stay at 6000 frames.
    m.hardware.failOperation(Op::setBufferFrameSize, -1, big);
    std::vector<float> frames(2 * 6000);
    // Both channels of frame i hold i / 8192, so a sample names its frame. Dividing by a power of
    // two keeps the values exact, and the largest, 5999 / 8192, stays below 1.
    for (std::size_t i = 0; i < 6000; ++i)
        frames[2 * i] = frames[2 * i + 1] = float(i) / 8192.0f;
    m.hardware.feedInput(big, frames);

    auto capture = m.capture(AudioSource::device(big, "Big"));
    capture->start();
    m.hardware.advance(6000);

    // 4096 frames of two samples; the other 1904 frames of the block are dropped.
    EXPECT_EQ(m.streamRing->availableToRead(), 2 * 4096);
    const std::vector<float> newest = drain(*m.streamRing);
    // The last sample is that of frame 4095, so the start of the block is kept and its end is
    // lost.
    EXPECT_EQ(newest.back(), 4095.0f / 8192.0f);
}

TEST(SourceCapture, nonFiniteInputSamplesReachTheRingsAsZero) {
    CaptureMachine m;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Four channels by 512 frames, zero at first. Only channels 1 and 2, the pair used for a whole
    // interface, get bad values; the infinities alternate in sign so that both are covered.
    std::vector<float> frames(4 * 512);
    for (std::size_t i = 0; i < 512; ++i) {
        frames[4 * i] = nan;
        frames[4 * i + 1] = i % 2 ? inf : -inf;
    }
    m.hardware.feedInput(m.interface, frames);
    m.gain->set(2.0f);
    auto capture = m.capture(AudioSource::device(m.interface, "Interface"));
    capture->start();
    m.hardware.advance(512);

    for (auto* ring : {m.streamRing.get(), m.monitorRing.get()}) {
        const std::vector<float> samples = drain(*ring);
        // An empty ring would let the loop below pass without checking a sample.
        ASSERT_FALSE(samples.empty());
        for (float x : samples)
            ASSERT_EQ(x, 0.0f);
    }
    EXPECT_EQ(m.meter->takePeak(), 0.0f);
}

// The input of 0.4 times the gain of 0.5 gives 0.2. The 6 dB of manual gain is a factor of about
// 1.995, so the level heads for 0.399 and must lie between 0.2 and 0.4 after 128 frames.
TEST(SourceCapture, appliesGainThenEffectsThenMeters) {
    CaptureMachine m;
    m.hardware.setInputSignal(m.microphone, 0, Tone{0.0, 0.4f});
    m.gain->set(0.5f);
    FXParams boost;
    // With automatic gain off, the level follows manualDB.
    boost.autoGain = false;
    boost.manualDB = 6.0f;
    m.chain->setParams(boost);
    auto capture = m.capture(AudioSource::device(m.microphone, "Mic"));
    capture->start();
    m.hardware.advance(128);

    const std::vector<float> samples = drain(*m.streamRing);
    // The manual gain glides up from unity: after the source gain, above 0.2.
    EXPECT_GT(samples.back(), 0.2f);
    EXPECT_LT(samples.back(), 0.4f);
    // The level rises throughout the block, so its last sample is also its peak. Equality shows
    // that the meter reads the sound after the effects, not before them.
    EXPECT_EQ(m.meter->takePeak(), samples.back());
}

TEST(SourceCapture, restartGivesClearedRingsAndANewProducerButKeepsItsState) {
    for (bool isApp : {true, false}) {
        SCOPED_TRACE(isApp);
        CaptureMachine m;
        m.hardware.setInputSignal(m.microphone, 0, Tone{0.0, 0.5f});
        // The flag also serves as the direct mute setting, so the application case runs with it
        // on.
        auto capture = m.capture(isApp ? m.app : AudioSource::device(m.microphone, "Mic"), isApp);
        capture->start();
        // The ID is copied now because the restart replaces the tap object; an input source has
        // none and leaves 0.
        const AudioObjectID firstTap = capture->tap() ? capture->tap()->tapID() : 0;
        m.hardware.advance(512);
        // The rings must hold something first, or finding them empty after stop() would prove
        // nothing.
        ASSERT_GT(m.streamRing->availableToRead(), 0);

        capture->stop();
        EXPECT_FALSE(capture->isRunning());
        EXPECT_EQ(m.streamRing->availableToRead(), 0);
        EXPECT_EQ(m.monitorRing->availableToRead(), 0);
        EXPECT_EQ(m.hardware.runningClientCount(), 0u);
        capture->stop(); // harmless

        capture->start();
        // Nothing has advanced since the restart, so sound found here would be left over from the
        // first run.
        EXPECT_EQ(m.streamRing->availableToRead(), 0);
        EXPECT_EQ(m.hardware.runningClientCount(), 1u);
        if (isApp) {
            ASSERT_TRUE(capture->tap());
            EXPECT_NE(capture->tap()->tapID(), firstTap);
        } else {
            EXPECT_TRUE(capture->inputEngine());
        }
        // Addresses are compared, not values: a restart must keep the very same gain, chain, meter
        // and rings, so that settings survive and readers holding a ring still get the sound.
        EXPECT_EQ(&capture->gainBox(), m.gain.get());
        EXPECT_EQ(&capture->fxChain(), m.chain.get());
        EXPECT_EQ(&capture->meter(), m.meter.get());
        EXPECT_EQ(capture->streamRing(), m.streamRing);
        EXPECT_EQ(capture->monitorRing(), m.monitorRing);
    }
}

TEST(SourceCapture, directMuteReachesTheTapAtTheNextStart) {
    CaptureMachine m;
    auto capture = m.capture(m.app, false);
    capture->start();
    EXPECT_EQ(m.hardware.tapDescription(capture->tap()->tapID())->muteBehavior,
              TapMuteBehavior::unmuted);

    // The mute behaviour is part of the description given when a tap is created, so the test
    // restarts the capture before looking for the new value.
    capture->setMuteDirect(true);
    capture->stop();
    capture->start();
    EXPECT_EQ(m.hardware.tapDescription(capture->tap()->tapID())->muteBehavior,
              TapMuteBehavior::mutedWhenTapped);
    m.hardware.advance(512);
    // The mute silences only the application's direct path to the speakers; the capture still
    // receives its 0.25.
    EXPECT_EQ(m.hardware.deviceOutput(m.speakers, 0).back(), 0.0f);
    EXPECT_EQ(drain(*m.streamRing).front(), 0.25f);
}

TEST(SourceCapture, directMuteOfAnInputChangesNothingAudible) {
    CaptureMachine m;
    m.hardware.setInputSignal(m.microphone, 0, Tone{0.0, 0.5f});
    auto capture = m.capture(AudioSource::device(m.microphone, "Mic"), true);
    capture->start();
    m.hardware.advance(128);
    // The mono microphone fills both sides, so 128 frames give 256 samples of 0.5, as without the
    // mute.
    EXPECT_EQ(drain(*m.streamRing), std::vector<float>(256, 0.5f));
}

// Amplitude of the sine at `frequency` in the left channel of interleaved
// stereo `samples` taken at `rate`, over the last `frames` frames (whole periods).
double leftAmplitudeAt(const std::vector<float>& samples, double frequency, double rate,
                       std::size_t frames) {
    // Correlates the signal with a complex wave at the wanted frequency. Over whole periods a sine
    // of amplitude A sums to a magnitude of A x frames / 2, which the last line undoes: 0.5 over
    // 640 frames gives 160, and 2 x 160 / 640 is 0.5 again.
    std::complex<double> sum;
    // Measuring at the end skips the filter's settling. The samples must hold at least `frames`
    // frames, or this unsigned subtraction wraps; the caller checks that first.
    const std::size_t start = samples.size() / 2 - frames;
    for (std::size_t i = 0; i < frames; ++i)
        sum += double(samples[2 * (start + i)]) *
               std::polar(1.0, -2.0 * std::numbers::pi * frequency * double(i) / rate);
    return 2.0 * std::abs(sum) / double(frames);
}

// A 150 Hz low cut passes a 150 Hz sine at 1/sqrt(2) only when the chain runs
// at the rate of the device it hears: a chain left at 48 kHz would cut at
// 138 Hz on a 44.1 kHz device and at 300 Hz on a 96 kHz one.
TEST(SourceCapture, theEffectsRunAtTheRateOfTheDeviceOrTap) {
    for (double rate : {44100.0, 96000.0}) {
        for (bool app : {false, true}) {
            SCOPED_TRACE(std::to_string(int(rate)) + (app ? " tap" : " input"));
            CaptureMachine m;
            const AudioObjectID device = m.hardware.addDevice(
                {"Device", "device-rate", kTransportUSB, {1}, {2}, rate, 512});
            // Both possible sources play the same 150 Hz sine, so one expected value serves the
            // input and the tap.
            m.hardware.setInputSignal(device, 0, Tone{150.0, 0.5f});
            m.hardware.setDefaultOutputDevice(device); // the tap runs at its rate
            m.hardware.setProcessSignal(CaptureMachine::kAppPID, StereoSignal::sine(150.0, 0.5f));
            FXParams lowCut;
            lowCut.autoGain = false;
            lowCut.lowcut = 2; // 150 Hz
            m.chain->setParams(lowCut);
            auto capture = m.capture(app ? m.app : AudioSource::device(device, "Device"));
            capture->start();
            m.hardware.advance(24000);
            const std::vector<float> samples = drain(*m.streamRing);
            // Whole periods only: 44100 / 150 is 294 frames, times 3 is 882, and 96000 / 150 is
            // 640.
            const std::size_t frames = std::size_t(rate) / 150 * (rate < 48000.0 ? 3 : 1);
            ASSERT_GE(samples.size(), 2 * frames);
            // The target is about 0.354. With the chain left at 48 kHz, a second-order cut would
            // give about 0.382 at 44.1 kHz and 0.121 at 96 kHz, both well outside the tolerance.
            EXPECT_NEAR(leftAmplitudeAt(samples, 150.0, rate, frames), 0.5 / std::sqrt(2.0), 0.01);
        }
    }
}

TEST(SourceCapture, failedAppStartLeavesNothingBehind) {
    CaptureMachine m;
    // Starting the device is the last step, so the tap, the aggregate and the I/O procedure all
    // exist by then. A bare ProcessTap would keep them until dropped; the capture drops its tap at
    // once.
    m.hardware.failOperation(Op::startDevice, -1);
    auto capture = m.capture(m.app);
    EXPECT_THROW(capture->start(), VelmoraError);
    EXPECT_FALSE(capture->tap());
    EXPECT_TRUE(m.hardware.processTaps().empty());
    EXPECT_TRUE(m.hardware.aggregateDevices().empty());
    EXPECT_EQ(m.hardware.ioProcCount(), 0u);
}

} // namespace
} // namespace velmora
