/*
 * Feeds synthetic interleaved stereo signals through the whole chain and checks what comes out:
 * untouched blocks, gain levels, echo positions, resets and the handling of non-finite values.
 * Most tests build a chain, pass a signal through run and compare the result bit by bit or as a
 * ratio to the input. The chain keeps its state between calls of run, so several tests warm it up
 * first and then change a setting. Where no rate is set, the expected numbers assume 48 kHz.
 */
#include "effects/EffectsChain.h"

#include "Signals.h"
#include "effects/EveryEffect.h"

#include <bit>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>

namespace velmora {
namespace {

using namespace testsignals;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// Processes the signal in consecutive blocks and returns the result.
std::vector<float> run(EffectsChain& chain, std::vector<float> samples, std::size_t block = 256) {
    // The block size counts floats, not frames, so 256 means 128 frames. The samples arrive by
    // value, which leaves the caller's input intact for comparison.
    for (std::size_t i = 0; i < samples.size(); i += block)
        chain.process(samples.data() + i, std::min(block, samples.size() - i));
    return samples;
}

// Comparing bytes lets a NaN equal itself when its payload is the same, and tells -0 from +0;
// comparing floats with == would do neither.
bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

FXParams unityGain() { // a non-neutral record whose gain stage stays at exactly 1
    FXParams p;
    p.autoGain = false;
    return p;
}

// The factor the chain applied, when only the gain stage is active.
float gainOf(const std::vector<float>& in, const std::vector<float>& out, std::size_t frame) {
    // Reads the left channel, so the input must not be zero at that frame.
    return out[2 * frame] / in[2 * frame];
}

TEST(EffectsChain, NeutralOrBypassedBlocksComeBackBitIdentical) {
    std::vector<float> in = noise(4096, 0.9f);
    in[10] = nan;
    in[11] = -inf;
    in[12] = std::bit_cast<float>(0x7fc01234u); // a NaN with a payload

    EffectsChain neutral{FXParams{}};
    EXPECT_TRUE(sameBits(run(neutral, in), in));

    for (const FXParams& p :
         {everyEffect(), unityGain(), FXParams{1, 0.0f, 0, true, 0.0f, 0, 0.0f, false, false}}) {
        EffectsChain bypassed(p);
        bypassed.setBypass(true);
        EXPECT_TRUE(sameBits(run(bypassed, in), in));
    }
}

TEST(EffectsChain, TheBlockSizeDoesNotChangeTheOutput) {
    // The stages run block by block; frame by frame must give the same bits.
    std::vector<float> in = noise(20000, 0.7f, 8);
    FXParams manual = everyEffect();
    manual.autoGain = false;
    manual.manualDB = 6.0f;
    for (const FXParams& p : {everyEffect(), manual}) {
        EffectsChain frameByFrame(p);
        std::vector<float> reference = run(frameByFrame, in, 2);
        // These are 3, 128, 1000 and 20000 frames. Sizes have to be even, because an odd one would
        // cut a frame in two and leave its first float unprocessed.
        for (std::size_t block : {6u, 256u, 2000u, 40000u}) {
            EffectsChain chain(p);
            EXPECT_TRUE(sameBits(run(chain, in, block), reference)) << block;
        }
    }
}

TEST(EffectsChain, ANonNeutralRecordWithNothingAudibleStillLevelsTheSignal) {
    FXParams p;
    p.reverbChar = 1; // mix still 0
    EffectsChain chain(p);
    std::vector<float> in = stereo(5 * 48000, [](std::size_t n) { return n % 2 ? 0.01f : -0.01f; });
    in.resize(in.size() + 2 * 48000, 0.0f); // then silence: no reverb tail may follow
    std::vector<float> out = run(chain, in);
    EXPECT_GT(gainOf(in, out, 5 * 48000 - 1), 3.0f);
    for (std::size_t i = 5 * 48000; i < in.size() / 2; ++i)
        ASSERT_EQ(out[2 * i], 0.0f);
}

TEST(EffectsChain, TrailingOddFloatAndShortBlocks) {
    EffectsChain chain(unityGain());
    chain.setParams([] {
        FXParams p = unityGain();
        p.comp = 1;
        return p;
    }());
    float buffer[5] = {1.0f, -1.0f, 1.0f, -1.0f, 0.75f};
    // A single float is not a whole frame, so it passes unchanged. In the call with 5 floats, two
    // frames are processed and the fifth float is left as it is.
    chain.process(buffer, 1);
    EXPECT_EQ(buffer[0], 1.0f);
    chain.process(buffer, 0);
    chain.process(buffer, 5);
    EXPECT_NE(buffer[0], 1.0f); // makeup gain applied
    EXPECT_NE(buffer[3], -1.0f);
    EXPECT_EQ(buffer[4], 0.75f);
}

TEST(EffectsChain, AutomaticGainSettlesOnSteadyLevels) {
    FXParams p;
    p.reverbChar = 1; // only the gain stage runs
    struct Case {
        float amplitude; // a square wave: its RMS
        float low, high; // where the gain ends after 30 s
    };
    // The targets follow from an RMS goal of about 0.1259: divided by 0.01 it gives 12.59, by 0.5
    // it gives 0.2518, and by 0.5036 just under 0.25. A gain stalls short of its target once the
    // step is less than half the spacing of floats at that size, which near 7.98 is about 4.8e-7.
    const Case cases[] = {
        {0.01f, 7.982f, 7.9835f},  // target 12.59 limited to 8; float steps stall near 7.9828
        {0.5f, 0.2529f, 0.2530f},  // target 0.2518; stalls near 0.25295
        {0.5036f, 0.25f, 0.2515f}, // target limited to 0.25 from here up
        {0.9f, 0.25f, 0.2515f},    {0.003f, 1.0f, 1.0f}, // frozen below about −49 dBFS
    };
    for (const Case& c : cases) {
        EffectsChain chain(p);
        std::vector<float> in =
            stereo(30 * 48000, [&](std::size_t n) { return n % 2 ? c.amplitude : -c.amplitude; });
        std::vector<float> out = run(chain, in);
        float g = gainOf(in, out, 30 * 48000 - 1);
        EXPECT_GE(g, c.low) << c.amplitude;
        EXPECT_LE(g, c.high) << c.amplitude;
    }
}

TEST(EffectsChain, AutomaticGainFreezesInSilence) {
    FXParams p;
    p.reverbChar = 1;
    EffectsChain chain(p);
    std::vector<float> loud =
        stereo(5 * 48000, [](std::size_t n) { return n % 2 ? 0.01f : -0.01f; });
    // The output is dropped; this pass is there to raise the gain well above 1, so that a held
    // gain can be told from the starting one.
    run(chain, loud);
    std::vector<float> quiet =
        stereo(10 * 48000, [](std::size_t n) { return n % 2 ? 0.003f : -0.003f; });
    std::vector<float> out = run(chain, quiet);
    // Read 5 s into the quiet part, when the level measurement has had time to fall. The same gain
    // must still be there 5 s later, to the last bit; the two frames differ in sign, which does
    // not affect the ratio.
    float held = gainOf(quiet, out, 5 * 48000);
    EXPECT_GT(held, 3.0f);
    EXPECT_EQ(gainOf(quiet, out, 10 * 48000 - 1), held);
}

TEST(EffectsChain, ManualGainGlidesBy0Point05PercentPerSample) {
    FXParams p;
    p.autoGain = false;
    p.manualDB = 6.0f;
    EffectsChain chain(p);
    std::vector<float> in = stereo(4000, [](std::size_t) { return 0.1f; });
    std::vector<float> out = run(chain, in);
    const float target = std::pow(10.0f, 6.0f / 20.0f);
    float g = 1.0f;
    for (std::size_t n = 0; n < 3; ++n) {
        // The expected glide, computed in the same float operations so that the outputs can be
        // compared exactly. With a target of 1.99526 the first step takes g from 1 to about
        // 1.0005. There is one step per frame, shared by both channels.
        g += (target - g) * 0.0005f;
        EXPECT_EQ(out[2 * n], 0.1f * g);
        EXPECT_EQ(out[2 * n + 1], 0.1f * g);
    }
    // 63 % of the way after about 2000 samples, whatever the sample rate.
    EXPECT_NEAR(gainOf(in, out, 1999), 1.0f + (target - 1.0f) * 0.632f, 2e-3f);
}

TEST(EffectsChain, CompressorOnAFullScaleSquareWave) {
    FXParams p = unityGain();
    p.comp = 1;
    EffectsChain chain(p);
    std::vector<float> in = stereo(48000, [](std::size_t n) { return n % 2 ? 1.0f : -1.0f; });
    std::vector<float> out = run(chain, in);
    // 18 dB over the threshold reduced to 9 dB, plus 3 dB makeup: about −6 dB.
    EXPECT_NEAR(std::fabs(out[2 * 47999]), 0.501187f, 1e-4f);
}

TEST(EffectsChain, CompressorMakeupAppliesBelowTheThresholdAndIndicesAbove3ActAs3) {
    FXParams p = unityGain();
    p.comp = 3;
    EffectsChain chain(p);
    std::vector<float> quiet = stereo(4800, [](std::size_t n) { return sine(500, 0.01, n); });
    std::vector<float> out = run(chain, quiet);
    // Reads the right channel. At 48 kHz a 500 Hz sine repeats every 96 frames, so frame 4000 is
    // 64 frames into a cycle and well away from zero, where the ratio would mean nothing. The 9 dB
    // are a factor of about 2.818.
    EXPECT_NEAR(out[2 * 4000 + 1] / quiet[2 * 4000 + 1], std::pow(10.0f, 9.0f / 20.0f), 1e-5f);

    std::vector<float> loud = noise(48000, 0.8f);
    EffectsChain three(p);
    p.comp = 7;
    EffectsChain seven(p);
    EXPECT_TRUE(sameBits(run(three, loud), run(seven, loud)));
}

// First frame (after an impulse at frame 0) where the wet signal shows.
std::size_t firstEcho(const std::vector<float>& out, std::size_t channel, std::size_t from = 1) {
    for (std::size_t i = from; i < out.size() / 2; ++i)
        if (out[2 * i + channel] != 0.0f) return i;
    // Means that nothing was found. The default start at frame 1 skips the dry impulse, so there a
    // 0 cannot be an echo's position.
    return 0;
}

FXParams reverbOnly() {
    FXParams p = unityGain();
    p.reverbMix = 1.0f;
    return p;
}

std::vector<float> impulse(std::size_t frames) {
    std::vector<float> in(2 * frames, 0.0f);
    in[0] = in[1] = 1.0f;
    return in;
}

TEST(EffectsChain, ReverbLinesFollowTheSampleRate) {
    struct Case {
        double rate;
        std::size_t left, right; // first comb line of each channel
    };
    // The lengths scale from those at 44.1 kHz and are rounded down: 1116 * 48000 / 44100 is
    // 1214.7, giving 1214, and at 96 kHz 2429.4 gives 2429. The right channel's 1139 becomes 1239
    // and 2479 in the same way.
    for (const Case& c :
         {Case{48000, 1214, 1239}, Case{44100, 1116, 1139}, Case{96000, 2429, 2479}}) {
        EffectsChain chain(reverbOnly());
        chain.setSampleRate(c.rate);
        std::vector<float> out = run(chain, impulse(3000));
        EXPECT_EQ(out[0], 1.0f); // the dry signal at full level
        EXPECT_EQ(firstEcho(out, 0), c.left) << c.rate;
        EXPECT_EQ(firstEcho(out, 1), c.right) << c.rate;
        // The input is zero at this frame, so the value is the wet signal alone: 0.15 for an
        // impulse of 1 at full mix.
        EXPECT_EQ(out[2 * c.left], 0.25f * 0.6f);
    }
}

TEST(EffectsChain, ARateChangeReallocatesTheReverbAndClearsItsTail) {
    EffectsChain chain(reverbOnly());
    // At 48 kHz the first echo comes after 1214 frames, so after 1000 the impulse is still waiting
    // in the lines when the rate changes.
    run(chain, impulse(1000));
    chain.setSampleRate(96000);
    std::vector<float> out = run(chain, std::vector<float>(2 * 6000, 0.0f));
    EXPECT_EQ(firstEcho(out, 0, 0), 0u); // silent: the old tail is gone
    out = run(chain, impulse(3000));
    EXPECT_EQ(firstEcho(out, 0), 2429u);
}

TEST(EffectsChain, ARateChangeWhileTheReverbIsOffSizesItsLinesWhenItComesBack) {
    EffectsChain chain(reverbOnly());
    run(chain, impulse(1000)); // lines made at 48 kHz
    chain.setParams(unityGain());
    chain.setSampleRate(96000);
    // This run makes the chain take over the new rate while the reverb is off. Lines still at
    // their 48 kHz length would later echo at frame 1214 instead of 2429.
    run(chain, std::vector<float>(2 * 1000, 0.0f));
    chain.setParams(reverbOnly());
    std::vector<float> out = run(chain, impulse(3000));
    EXPECT_EQ(firstEcho(out, 0), 2429u);
    EXPECT_EQ(firstEcho(out, 1), 2479u);
}

TEST(EffectsChain, ReverbSwitchedOffFreezesItsTailAndResumesIt) {
    EffectsChain chain(reverbOnly());
    run(chain, impulse(600));
    chain.setParams(unityGain()); // reverb off, chain still running
    std::vector<float> off = run(chain, std::vector<float>(2 * 2000, 0.0f));
    EXPECT_EQ(firstEcho(off, 0, 0), 0u);
    chain.setParams(reverbOnly());
    std::vector<float> on = run(chain, std::vector<float>(2 * 2000, 0.0f));
    // The impulse had travelled 600 of its 1214 frames before the switch, so 614 remain. The 2000
    // frames in between must not count; cleared lines would give no echo at all.
    EXPECT_EQ(firstEcho(on, 0, 0), 1214u - 600u);
}

TEST(EffectsChain, ResetDecision) {
    // After a reset the chain must sound exactly like a fresh one; without a
    // reset its envelopes, filters and reverb carry on.
    std::vector<float> warmUp = noise(48000, 0.3f, 2);
    std::vector<float> probe = noise(9600, 0.3f, 3);
    FXParams other = everyEffect();
    other.tilt = -0.5f;
    other.reverbChar = 1;

    struct Case {
        const char* name;
        // Applied to the warmed-up chain. The record and rate below describe a fresh chain with
        // the settings that the change ends on, so state is the one thing that can differ.
        void (*change)(EffectsChain&, const FXParams& other, std::vector<float>& warmUp);
        FXParams freshParams;
        double freshRate;
        bool reset;
    };
    // In the last two cases the call repeats a value already in force: the rate is 48 kHz and
    // bypass is off. Neither may clear the state.
    const Case cases[] = {
        {"rate change",
         [](EffectsChain& c, const FXParams&, std::vector<float>&) { c.setSampleRate(44100); },
         everyEffect(), 44100, true},
        {"bypass switched off",
         [](EffectsChain& c, const FXParams&, std::vector<float>& w) {
             c.setBypass(true);
             // Blocks have to pass while bypass is on; this is the stretch after which the chain
             // must start afresh. The neutral case below does the same with a neutral record.
             run(c, w);
             c.setBypass(false);
         },
         everyEffect(), 48000, true},
        {"neutral then not neutral",
         [](EffectsChain& c, const FXParams& o, std::vector<float>& w) {
             c.setParams(FXParams{});
             run(c, w);
             c.setParams(o);
         },
         other, 48000, true},
        {"one record to another",
         [](EffectsChain& c, const FXParams& o, std::vector<float>&) { c.setParams(o); }, other,
         48000, false},
        {"same rate again",
         [](EffectsChain& c, const FXParams&, std::vector<float>&) { c.setSampleRate(48000); },
         everyEffect(), 48000, false},
        {"bypass on again",
         [](EffectsChain& c, const FXParams&, std::vector<float>&) { c.setBypass(false); },
         everyEffect(), 48000, false},
    };
    for (const Case& c : cases) {
        EffectsChain chain(everyEffect());
        run(chain, warmUp);
        c.change(chain, other, warmUp);
        EffectsChain fresh(c.freshParams);
        fresh.setSampleRate(c.freshRate);
        // Works in both directions: a reset must give identical bits, and its absence must give
        // different ones. The second half also proves that the warm-up leaves state that can be
        // heard in the probe.
        EXPECT_EQ(sameBits(run(chain, probe), run(fresh, probe)), c.reset) << c.name;
    }
}

TEST(EffectsChain, AStageSwitchedOffKeepsItsDetectorState) {
    FXParams on = unityGain();
    on.denoise = true;
    EffectsChain chain(on);
    run(chain, std::vector<float>(2 * 3 * 48000, 0.0f)); // silence closes every band
    chain.setParams(unityGain());
    std::vector<float> tone = stereo(4800, [](std::size_t n) { return sine(1000, 0.5, n); });
    EXPECT_TRUE(sameBits(run(chain, tone), tone)); // off: untouched at unity gain
    chain.setParams(on);
    // The sine starts at zero, so the early gain is read at frame 3, the first check after the
    // stage returns. The tone played while the stage was off must not have opened the band.
    std::vector<float> out = run(chain, tone);
    // The mid band starts from its closed gain of 0.12 and opens within ms.
    EXPECT_LT(out[2 * 3] / tone[2 * 3], 0.2f);
    EXPECT_NEAR(out[2 * 4799] / tone[2 * 4799], 1.0f, 0.05f);
}

TEST(EffectsChain, NonFiniteInputIsTakenAsSilence) {
    // Without this a single NaN would latch the noise reduction's envelopes and
    // silence the source until the next reset.
    std::vector<float> clean = noise(24000, 0.4f, 4);
    std::vector<float> bad = clean;
    // These index floats, not frames: 100 and 101 are both channels of frame 50, while 5000 hits a
    // left sample alone and 9001 a right one. The infinities fall on the left of frame 3500 and
    // the right of frame 3501.
    for (std::size_t i : {100u, 101u, 5000u, 9001u})
        bad[i] = nan;
    bad[7000] = inf;
    bad[7003] = -inf;
    std::vector<float> zeroed = bad;
    for (float& x : zeroed)
        if (!std::isfinite(x)) x = 0.0f;

    for (FXParams p : {everyEffect(), unityGain(), [] {
                           FXParams d = unityGain();
                           d.denoise = true;
                           return d;
                       }()}) {
        // Two chains with equal settings, one fed the bad values and one fed zeros in their place.
        // Equal bits over the whole output show that nothing of a bad value stays behind in the
        // state.
        EffectsChain a(p), b(p);
        std::vector<float> out = run(a, bad);
        EXPECT_TRUE(sameBits(out, run(b, zeroed)));
        for (float x : out)
            ASSERT_TRUE(std::isfinite(x));
    }
}

TEST(EffectsChain, OutputThatOverflowsBecomesZero) {
    FXParams p;
    p.autoGain = false;
    p.manualDB = 12.0f;
    EffectsChain chain(p);
    std::vector<float> in =
        stereo(64, [](std::size_t) { return std::numeric_limits<float>::max(); });
    // The target gain is about 3.98, and even the first glide step gives about 1.0015. That
    // already takes the largest float to infinity, so the zero is expected from the very first
    // frame.
    for (float x : run(chain, in))
        EXPECT_EQ(x, 0.0f);
}

} // namespace
} // namespace velmora
