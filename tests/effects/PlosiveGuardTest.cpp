/*
 * Drives the plosive guard with tones, bursts and noise and checks when it turns the low band
 * down. The guard is prepared with a sample rate, then fed stereo samples in place, either frame
 * by frame or in blocks that must give the same result. Its low and broadband envelopes and its
 * gain are read between calls to show why it acted. Loud low sound brings the gain down to a
 * quarter, while other material must leave it at exactly 1.
 */
#include "effects/PlosiveGuard.h"

#include "Signals.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace velmora {
namespace {

using namespace testsignals;

PlosiveGuard configuredGuard() {
    PlosiveGuard guard;
    guard.prepare(48000.0);
    return guard;
}

TEST(PlosiveGuard, SteadySineAt50HzIsHeldAtQuarterGain) {
    PlosiveGuard guard = configuredGuard();
    // 960 frames are one full cycle of 50 Hz at 48000, so the averages below do not depend on
    // where in the wave they start.
    const std::size_t frames = 2 * 48000, lastCycle = 960;
    float lfMin = 1, lfMax = 0, bbMin = 1, bbMax = 0;
    double lfSum = 0, bbSum = 0;
    for (std::size_t n = 0; n < frames; ++n) {
        float L = sine(50, 0.5, n), R = L;
        guard.process(L, R);
        // Everything before the last cycle is settling time and stays out of the statistics.
        if (n < frames - lastCycle) continue;
        lfMin = std::min(lfMin, guard.lowEnvelope()), lfMax = std::max(lfMax, guard.lowEnvelope());
        bbMin = std::min(bbMin, guard.broadbandEnvelope()),
        bbMax = std::max(bbMax, guard.broadbandEnvelope());
        lfSum += guard.lowEnvelope(), bbSum += guard.broadbandEnvelope();
        ASSERT_NEAR(guard.gain(), 0.25f, 1e-5f); // float steps stall just above it
    }
    EXPECT_NEAR(lfSum / lastCycle, 0.471, 0.002);
    EXPECT_NEAR(lfMin, 0.464, 0.002);
    EXPECT_NEAR(lfMax, 0.477, 0.002);
    // 0.318 is the mean of a rectified sine of 0.5, that is 0.5 * 2 / pi. The low envelope stays
    // near the peak instead, so it lies above the broadband one.
    EXPECT_NEAR(bbSum / lastCycle, 0.318, 0.002);
    EXPECT_NEAR(bbMin, 0.294, 0.002);
    EXPECT_NEAR(bbMax, 0.342, 0.002);
}

TEST(PlosiveGuard, DucksALowBurstWithinMilliseconds) {
    PlosiveGuard guard = configuredGuard();
    for (std::size_t n = 0; n < 24000; ++n) {
        float L = sine(1000, 0.1, n), R = L;
        guard.process(L, R);
    }
    EXPECT_EQ(guard.gain(), 1.0f);
    // The 1 kHz tone continues without a jump, as 24000 frames hold 500 whole cycles, and the
    // burst starts at a zero crossing. 480 frames are only 0.4 of a 40 Hz cycle, so the guard has
    // to react within the first swing.
    for (std::size_t n = 0; n < 480; ++n) { // 10 ms of a 40 Hz burst
        float L = sine(1000, 0.1, n) + sine(40, 0.6, n), R = L;
        guard.process(L, R);
    }
    EXPECT_LT(guard.gain(), 0.3f);
}

TEST(PlosiveGuard, LeavesSignalsWithContentAbove120HzAlone) {
    struct Case {
        const char* name;
        std::vector<float> signal;
    };
    // The third case is low in frequency but too quiet to count, so it tests the level condition
    // rather than the spectrum.
    const Case cases[] = {
        {"1 kHz sine of 0.5", stereo(96000, [](std::size_t n) { return sine(1000, 0.5, n); })},
        {"white noise of 0.2", noise(96000, 0.2f)},
        {"50 Hz sine below 0.03", stereo(96000, [](std::size_t n) { return sine(50, 0.02, n); })},
    };
    for (const Case& c : cases) {
        PlosiveGuard guard = configuredGuard();
        for (std::size_t i = 0; i + 1 < c.signal.size(); i += 2) {
            float L = c.signal[i], R = c.signal[i + 1];
            guard.process(L, R);
            ASSERT_EQ(guard.gain(), 1.0f) << c.name << " frame " << i / 2;
            // The gain must be exactly 1, but the samples get a small tolerance for float
            // rounding.
            ASSERT_NEAR(L, c.signal[i], 1e-6f) << c.name;
        }
    }
}

TEST(PlosiveGuard, ResetRestoresTheStartingState) {
    PlosiveGuard guard = configuredGuard();
    for (std::size_t n = 0; n < 4800; ++n) {
        float L = sine(50, 0.5, n), R = L;
        guard.process(L, R);
    }
    guard.reset();
    PlosiveGuard fresh = configuredGuard();
    for (std::size_t n = 0; n < 4800; ++n) {
        // Opposite signs on the two channels make a mix-up of their states visible.
        float L = sine(60, 0.4, n), R = -L, L2 = L, R2 = R;
        guard.process(L, R);
        fresh.process(L2, R2);
        ASSERT_EQ(L, L2);
        ASSERT_EQ(R, R2);
    }
}

// Blocks split the low band off a chunk at a time, first without the filter's
// finite check: they must give what the guard gives frame by frame, also where
// the low band overflows (a long run near full float range).
TEST(PlosiveGuard, BlocksGiveTheFrameByFrameBitsAlsoWhereTheLowBandOverflows) {
    std::vector<float> in = noise(3000, 0.5f, 5);
    // Frames 1000 to 1399 sit just under the float limit of about 3.4e38. With blocks of 64 and
    // 128 the run starts inside a block; with 1000 it starts on a boundary.
    std::fill(in.begin() + 2 * 1000, in.begin() + 2 * 1400, 3.3e38f);
    std::vector<float> byFrame = in;
    PlosiveGuard reference = configuredGuard();
    for (std::size_t i = 0; i < byFrame.size(); i += 2)
        reference.process(byFrame[i], byFrame[i + 1]);
    for (std::size_t frames : {1, 64, 128, 1000}) {
        PlosiveGuard guard = configuredGuard();
        std::vector<float> out = in;
        // The block form counts frames, hence the halving of the floats that remain.
        for (std::size_t i = 0; i < out.size(); i += 2 * frames)
            guard.process(out.data() + i, std::min(frames, (out.size() - i) / 2));
        // Vector equality compares floats by value and NaN equals nothing, so this also fails if a
        // NaN reaches the output.
        EXPECT_EQ(out, byFrame) << "blocks of " << frames;
        EXPECT_EQ(guard.lowEnvelope(), reference.lowEnvelope()) << "blocks of " << frames;
    }
}

} // namespace
} // namespace velmora
