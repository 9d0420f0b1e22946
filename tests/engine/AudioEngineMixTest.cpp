/*
 * Checks what comes out of a running engine: the level of each source at the virtual microphone
 * and the headphones, the limiter's ceiling, the meters, and the mix as sources are added, removed
 * or fail. Each source plays a tone of its own frequency, so its share of the sum can be measured
 * separately and compared with the product of its gain, effects and output volume. Tests set
 * signals and stored values on the simulated machine, make and start the engine, advance it long
 * enough to settle, and measure the tail of what a device received.
 */
#include "EngineMachine.h"
#include "capture/SourceCapture.h"
#include "rt/Limiter.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <limits>

namespace velmora {
namespace {

using testing::amplitudeAt;
using testing::EngineMachine;
using testing::peakOf;

// At 48 kHz this is a tenth of a second, or 22, 44 and 100 periods. With whole periods a tone does
// not leak into the measurement of another.
constexpr std::size_t kWindow = 4800; // whole periods of 220, 440 and 1000 Hz

// Magnitude of a 150 Hz second-order Butterworth high-pass at 220 Hz.
double lowCutAt220() {
    // r is 1.467 and its square 2.151, so the result is 2.151 / sqrt(1.325 + 4.302), about 0.907.
    const double r = 220.0 / 150.0;
    return r * r / std::sqrt(std::pow(1.0 - r * r, 2.0) + 2.0 * r * r);
}

// Three sources that differ in what is applied to them: music at 440 Hz with a gain and a manual
// level, the call at 1000 Hz left as it is, and the microphone at 220 Hz with a gain and a low
// cut. SetUp prepares the engine without starting it, so a test can still change things first.
struct MixTest : ::testing::Test {
    EngineMachine m;

    void SetUp() override {
        m.hardware.setInputSignal(m.microphone, 0, Tone{220.0, 0.1f});
        AudioEngine& engine = m.make();
        engine.setMonitoringSelection(QStringLiteral("headphones"));
        engine.setHeadphoneVolume(0.5f);
        engine.setGain(0.5f, m.music);
        engine.setGain(2.0f, m.mic);
        FXParams half; // settles at -6.02 dB
        half.autoGain = false;
        // Computed instead of written as -6, so that the factor is one half and the expected
        // levels stay simple products.
        half.manualDB = float(20.0 * std::log10(0.5));
        engine.setFX(half, m.music);
        FXParams lowCut;
        lowCut.autoGain = false;
        // This setting has to select the 150 Hz filter that lowCutAt220 describes, as the expected
        // level of the microphone is built on it.
        lowCut.lowcut = 2;
        engine.setFX(lowCut, m.mic);
        for (const AudioSource& s : {m.music, m.call, m.mic})
            engine.add(s);
    }
};

TEST_F(MixTest, virtualMicrophoneGetsTheProcessedSumAndHeadphonesTheSameAtTheirVolume) {
    AudioEngine& engine = *m.engine;
    engine.start();
    ASSERT_TRUE(engine.isRunning());
    EXPECT_FALSE(engine.lastError());
    EXPECT_EQ(engine.captures().size(), 3u);
    m.hardware.advance(48000); // the manual gain and the filter settle

    for (std::uint32_t channel : {0u, 1u}) {
        SCOPED_TRACE(channel);
        const std::vector<float> stream = m.tail(m.virtualMic, channel, kWindow);
        ASSERT_EQ(stream.size(), kWindow);
        // The tone of 0.3 is halved by the gain and again by the manual level, giving 0.075.
        EXPECT_NEAR(amplitudeAt(stream, 440.0), 0.3 * 0.5 * 0.5, 0.001);
        EXPECT_NEAR(amplitudeAt(stream, 1000.0), 0.2, 0.001);
        // The gain of 2 and the filter's 0.907 turn 0.1 into about 0.181.
        EXPECT_NEAR(amplitudeAt(stream, 220.0), 0.1 * 2.0 * lowCutAt220(), 0.004);
        // No source plays 330 Hz, so this shows that the measurement does not report energy that
        // is not there.
        EXPECT_NEAR(amplitudeAt(stream, 330.0), 0.0, 0.001);

        const std::vector<float> monitor = m.tail(m.headphones, channel, kWindow);
        // The headphones repeat the stream's levels times their volume of 0.5. For the microphone
        // below, that half cancels its gain of 2.
        EXPECT_NEAR(amplitudeAt(monitor, 440.0), 0.3 * 0.5 * 0.5 * 0.5, 0.001);
        EXPECT_NEAR(amplitudeAt(monitor, 1000.0), 0.2 * 0.5, 0.001);
        EXPECT_NEAR(amplitudeAt(monitor, 220.0), 0.1 * lowCutAt220(), 0.002);
    }
    // The mix never plays on the speakers: only the applications themselves do.
    EXPECT_NEAR(amplitudeAt(m.tail(m.speakers, 0, kWindow), 220.0), 0.0, 0.001);
}

TEST_F(MixTest, gainEffectAndVolumeChangesReachTheRunningMixWithoutARebuild) {
    AudioEngine& engine = *m.engine;
    engine.start();
    // The tap id is compared after the changes: the same tap means they reached the running
    // capture without a rebuild.
    const AudioObjectID tap = engine.captures()[0]->tap()->tapID();

    engine.setGain(0.0f, m.call);
    engine.setFX(FXParams{}, m.music); // neutral: the fader gain alone
    engine.setStreamVolume(0.5f);
    m.hardware.advance(48000);
    const std::vector<float> stream = m.tail(m.virtualMic, 0, kWindow);
    EXPECT_NEAR(amplitudeAt(stream, 1000.0), 0.0, 0.0005);
    // The same product as before, but the second half now comes from the stream volume, as the
    // music's manual level is gone.
    EXPECT_NEAR(amplitudeAt(stream, 440.0), 0.3 * 0.5 * 0.5, 0.001);
    EXPECT_EQ(engine.captures()[0]->tap()->tapID(), tap);

    engine.setFxBypassed(true); // the mic's low cut no longer applies
    m.hardware.advance(24000);
    // Without the filter's 0.907 the microphone arrives at 0.1 x 2 x 0.5 = 0.1. With it the level
    // would be about 0.091, well outside the tolerance.
    EXPECT_NEAR(amplitudeAt(m.tail(m.virtualMic, 0, kWindow), 220.0), 0.1 * 2.0 * 0.5, 0.001);
}

TEST_F(MixTest, meterPublishesAndDecays) {
    AudioEngine& engine = *m.engine;
    engine.start();
    EXPECT_TRUE(AudioEngineTestHook::meterTimer(engine).isActive());
    EXPECT_EQ(AudioEngineTestHook::meterTimer(engine).interval(), 33);
    m.hardware.advance(4800);
    QSignalSpy published(&engine, &AudioEngine::sourceLevelsChanged);
    // Called directly instead of through the 33 ms timer, so the number of ticks does not depend
    // on the clock.
    engine.updateMeters();
    EXPECT_EQ(published.count(), 1); // once per tick, not once per source
    EXPECT_EQ(engine.sourceLevels().size(), 3);
    const float call = engine.sourceLevels().value(m.call.id());
    EXPECT_FLOAT_EQ(call, 0.2f);
    EXPECT_GT(engine.sourceLevels().value(m.mic.id()), 0.0f);
    EXPECT_EQ(engine.level(),
              *std::max_element(engine.sourceLevels().begin(), engine.sourceLevels().end()));

    m.hardware.setProcessPlaying(EngineMachine::kCallPID, false);
    m.hardware.advance(512);
    engine.updateMeters();
    // With the call silent its level falls by a fixed factor per tick, from 0.2 to 0.156, instead
    // of dropping to zero at once.
    EXPECT_EQ(engine.sourceLevels().value(m.call.id()), call * 0.78f);

    engine.stop();
    EXPECT_FALSE(engine.isRunning());
    EXPECT_EQ(engine.level(), 0.0f);
    EXPECT_TRUE(engine.sourceLevels().isEmpty());
    EXPECT_FALSE(AudioEngineTestHook::meterTimer(engine).isActive());
}

TEST(EngineMeters, aFullScalePeakPublishesOneThenDecaysToZeroAtThe31stTickThenRests) {
    EngineMachine m;
    // Beyond full scale on both sides, with the right channel negative: the meter takes the
    // magnitude and caps 1.5 at 1.
    m.hardware.setProcessSignal(EngineMachine::kMusicPID, StereoSignal::constant(1.5f, -1.5f));
    AudioEngine& engine = m.make();
    engine.add(m.music);
    engine.start();
    m.hardware.advance(512);
    engine.updateMeters();
    EXPECT_EQ(engine.sourceLevels().value(m.music.id()), 1.0f);
    EXPECT_EQ(engine.level(), 1.0f);

    m.hardware.setProcessPlaying(EngineMachine::kMusicPID, false);
    float expected = 1.0f;
    for (int tick = 1; tick <= 30; ++tick) {
        m.hardware.advance(512);
        engine.updateMeters();
        // Multiplied step by step in float, as the meter does it, because the comparison is exact
        // and a power computed in one go could round differently.
        expected *= 0.78f;
        ASSERT_EQ(engine.sourceLevels().value(m.music.id()), expected) << "tick " << tick;
    }
    // After 30 ticks the level is about 0.00058 and still shown. The next step would be about
    // 0.00045, which is published as zero so that the decay comes to an end.
    engine.updateMeters();
    EXPECT_EQ(engine.sourceLevels().value(m.music.id()), 0.0f);
    EXPECT_EQ(engine.level(), 0.0f);

    // Meters at rest: the ticks go on, nothing is published.
    QSignalSpy sourceLevels(&engine, &AudioEngine::sourceLevelsChanged);
    QSignalSpy level(&engine, &AudioEngine::levelChanged);
    m.hardware.advance(512);
    engine.updateMeters();
    EXPECT_EQ(sourceLevels.count(), 0);
    EXPECT_EQ(level.count(), 0);
    // A new sound after the rest has to bring both signals back.
    m.hardware.setProcessPlaying(EngineMachine::kMusicPID, true);
    m.hardware.advance(512);
    engine.updateMeters();
    EXPECT_EQ(sourceLevels.count(), 1);
    EXPECT_EQ(level.count(), 1);
}

// The limiter attacks at once and releases each frame before it looks at the
// next one, so a rising signal can pass the ceiling by one release step.
TEST(EngineLimiter, sourcesAboveFullScaleLeaveAtMostMinusOneDBFS) {
    EngineMachine m;
    // The constant and the sine add up to 1.5 on the left and to -1.6 on the right, so both
    // channels need limiting in either direction.
    m.hardware.setProcessSignal(EngineMachine::kMusicPID, StereoSignal::constant(0.8f, -0.9f));
    m.hardware.setProcessSignal(EngineMachine::kCallPID, StereoSignal::sine(100.0, 0.7f));
    AudioEngine& engine = m.make();
    engine.setMonitoringSelection(QStringLiteral("headphones"));
    engine.add(m.music);
    engine.add(m.call);
    engine.start();
    m.hardware.advance(24000);
    for (AudioObjectID device : {m.virtualMic, m.headphones})
        for (std::uint32_t channel : {0u, 1u}) {
            const std::vector<float> out = m.tail(device, channel, 24000);
            // The ceiling is a factor of about 0.891, and the 0.002 dB leave room for the one
            // release step described above.
            EXPECT_LE(20.0 * std::log10(peakOf(out)), -1.0 + 0.002);
            // The lower bound keeps a silent or far too quiet output from passing as limited.
            EXPECT_GT(peakOf(out), 0.85f);
        }
}

// Every sample either output received is finite and no louder than the
// limiter's ceiling.
void expectBoundedOutputs(const EngineMachine& m) {
    for (AudioObjectID device : {m.virtualMic, m.headphones})
        for (std::uint32_t channel : {0u, 1u}) {
            // The whole recording is examined, not its tail, so the first frames after the start
            // must keep within the ceiling too.
            const std::vector<float> out = m.hardware.deviceOutput(device, channel);
            // Without this an output that received nothing would pass. Callers have to advance by
            // more than 9000 frames, and they use 9600.
            ASSERT_GT(out.size(), 9000u);
            // NaN fails every comparison, so the negated test below counts it as bad, where a
            // plain check for louder than the ceiling would miss it.
            std::size_t bad = 0;
            for (float x : out)
                bad += !(std::fabs(x) <= Limiter::ceiling);
            EXPECT_EQ(bad, 0u) << "device " << device << " channel " << channel;
        }
}

TEST(EngineLimiter, storedNumbersBeyondFloatFallBackAndTheOutputsStayFinite) {
    EngineMachine m;
    // The largest float is about 3.4e38, so this number is finite as a double and becomes infinite
    // as a float. It is stored before the engine is made, which is when the engine reads it.
    m.defaults->setNumber("streamVolume", 1e39);
    m.defaults->setNumber("headphoneVolume", 1e39);
    m.defaults->setValue("sourceGains", QVariantMap{{m.music.id(), 1e39}});
    AudioEngine& engine = m.make();
    EXPECT_EQ(engine.streamVolume(), 1.0f);
    EXPECT_EQ(engine.headphoneVolume(), 1.0f);
    // A gain that cannot be used is dropped from the table, and the source then plays at 1, as the
    // level of 0.3 below shows.
    EXPECT_TRUE(engine.gains().isEmpty());
    engine.setMonitoringSelection(QStringLiteral("headphones"));
    engine.add(m.music);
    engine.start();
    m.hardware.advance(9600);
    EXPECT_NEAR(amplitudeAt(m.tail(m.virtualMic, 0, kWindow), 440.0), 0.3, 0.001);
    expectBoundedOutputs(m);
}

// Finite samples that overflow when scaled by the gain, when two rings are
// summed or when multiplied by the volume; effects neutral, bypassed or on.
TEST(EngineLimiter, anyInputGivesFiniteOutputsWithinTheCeiling) {
    struct Case {
        const char* name;
        float gain;
        float volume;
        bool bypass;
        bool effects;
    };
    // The inputs are near 3e38, so a gain of 2 or a volume of 1.995 takes them to about 6e38, past
    // the largest float, and two of them overflow when summed at unity. The bypassed case has
    // effects set as well, so that there is something to bypass.
    const Case cases[] = {
        {"neutral chain, gain 2", 2.0f, 1.0f, false, false},
        {"bypassed chain, gain 2", 2.0f, 1.0f, true, true},
        {"active chain, gain 2", 2.0f, 1.0f, false, true},
        {"sum overflows at unity", 1.0f, 1.0f, false, false},
        {"volume overflows", 1.0f, 1.9952623f, false, false},
        {"infinite gain", std::numeric_limits<float>::infinity(), 1.0f, false, false},
        {"infinite volume", 1.0f, std::numeric_limits<float>::infinity(), false, false},
        {"NaN volume", 1.0f, std::numeric_limits<float>::quiet_NaN(), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineMachine m;
        m.hardware.setProcessSignal(EngineMachine::kMusicPID, StereoSignal::constant(3e38f, -3e38f));
        m.hardware.setProcessSignal(EngineMachine::kCallPID, StereoSignal::sine(100.0, 3e38f));
        m.hardware.setInputSignal(m.microphone, 0, Tone{0.0, 3e38f});
        AudioEngine& engine = m.make();
        engine.setMonitoringSelection(QStringLiteral("headphones"));
        FXParams fx;
        // Raises the level by a further factor of about 4 when the effects are on.
        fx.manualDB = 12.0f;
        fx.autoGain = false;
        for (const AudioSource& s : {m.music, m.call, m.mic}) {
            engine.setGain(c.gain, s);
            if (c.effects) engine.setFX(fx, s);
            engine.add(s);
        }
        engine.setFxBypassed(c.bypass);
        engine.setStreamVolume(c.volume);
        engine.setHeadphoneVolume(c.volume);
        engine.start();
        ASSERT_TRUE(engine.isRunning());
        m.hardware.advance(9600);
        expectBoundedOutputs(m);
    }
}

TEST(EngineSources, addingReplacingAndRemovingWhileRunningRebuilds) {
    EngineMachine m;
    AudioEngine& engine = m.make();
    engine.add(m.music);
    engine.start();
    ASSERT_EQ(engine.captures().size(), 1u);
    const AudioObjectID firstTap = engine.captures()[0]->tap()->tapID();

    // Adding a source that is already there must not interrupt the one playing, which the
    // unchanged tap shows.
    engine.add(m.music); // already there: nothing happens
    EXPECT_EQ(engine.captures()[0]->tap()->tapID(), firstTap);

    engine.add(m.call);
    ASSERT_EQ(engine.captures().size(), 2u);
    // A new source rebuilds the whole set, so even the music, which was playing already, gets a
    // new tap.
    EXPECT_NE(engine.captures()[0]->tap()->tapID(), firstTap);
    m.hardware.advance(9600);
    EXPECT_NEAR(amplitudeAt(m.tail(m.virtualMic, 0, kWindow), 1000.0), 0.2, 0.001);

    // The microphone takes the music's place and the call stays. It is a device and not an
    // application, so its capture has an input engine.
    engine.setPrimary(m.mic);
    ASSERT_EQ(engine.sources(), (QList<AudioSource>{m.mic, m.call}));
    ASSERT_EQ(engine.captures().size(), 2u);
    EXPECT_TRUE(engine.captures()[0]->inputEngine());
    m.hardware.advance(9600);
    EXPECT_NEAR(amplitudeAt(m.tail(m.virtualMic, 0, kWindow), 440.0), 0.0, 0.001);

    engine.remove(m.mic);
    ASSERT_EQ(engine.captures().size(), 1u);
    EXPECT_EQ(engine.captures()[0]->source(), m.call);
    EXPECT_TRUE(engine.isRunning());

    // Removing the last source stops the engine and clears its meters, with nothing left running
    // on the hardware.
    engine.remove(m.call);
    EXPECT_FALSE(engine.isRunning());
    EXPECT_TRUE(engine.captures().empty());
    EXPECT_EQ(engine.level(), 0.0f);
    EXPECT_TRUE(engine.sourceLevels().isEmpty());
    EXPECT_EQ(m.hardware.runningClientCount(), 0u);
}

TEST(EngineSources, aFailingSourceLeavesTheOthersPlayingWithOneLineEach) {
    EngineMachine m;
    // The call's process exists but cannot be tapped yet, which fails this one capture and not the
    // start.
    m.hardware.setProcessHasAudioObject(EngineMachine::kCallPID, false);
    AudioEngine& engine = m.make();
    engine.add(m.music);
    engine.add(m.call);
    engine.start();
    EXPECT_TRUE(engine.isRunning());
    ASSERT_EQ(engine.captures().size(), 1u);
    const QString noSound = QString::fromUtf8(
        "Cette app n'a pas encore de son — lance une lecture dedans, puis re-sélectionne-la.");
    EXPECT_EQ(engine.lastError(), "Call : " + noSound);
    m.hardware.advance(9600);
    EXPECT_NEAR(amplitudeAt(m.tail(m.virtualMic, 0, kWindow), 440.0), 0.3, 0.001);

    m.hardware.setProcessHasAudioObject(EngineMachine::kMusicPID, false);
    // A start while running builds everything anew. Now both captures fail, so the engine stops,
    // with one line per source in the order of the list.
    engine.start();
    EXPECT_FALSE(engine.isRunning());
    EXPECT_EQ(engine.lastError(), "Music : " + noSound + "\nCall : " + noSound);
    EXPECT_EQ(m.hardware.runningClientCount(), 0u);
    EXPECT_TRUE(m.hardware.processTaps().empty());
}

} // namespace
} // namespace velmora
