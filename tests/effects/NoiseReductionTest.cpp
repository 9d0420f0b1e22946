/*
 * Feeds tones, silence and noise through the three-band noise reduction and watches its envelopes,
 * noise floors and gains. The reduction must be prepared with a sample rate first, then takes one
 * stereo frame at a time and changes it in place. Steady sound is taken for noise and turned down,
 * while a sudden louder sound opens its band again.
 */
#include "effects/NoiseReduction.h"

#include "Signals.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using namespace testsignals;

// 48000 matches the default rate of sine(), so the test frequencies are true.
NoiseReduction configuredReduction() {
    NoiseReduction nr;
    nr.prepare(48000.0);
    return nr;
}

// The frame index restarts at 0 on each call. The tones used here complete whole cycles in a
// second, so back-to-back runs of whole seconds join without a jump.
void run(NoiseReduction& nr, std::size_t frames, float (*f)(std::size_t)) {
    for (std::size_t n = 0; n < frames; ++n) {
        float L = f(n), R = L;
        nr.process(L, R);
    }
}

float threeBands(std::size_t n) {
    return sine(100, 0.1, n) + sine(1000, 0.1, n) + sine(8000, 0.1, n);
}

TEST(NoiseReduction, DigitalSilenceSettlesEveryBandAtItsLowestGain) {
    NoiseReduction nr = configuredReduction();
    for (std::size_t n = 0; n < 3 * 48000; ++n) {
        float L = 0.0f, R = 0.0f;
        nr.process(L, R);
        ASSERT_EQ(L, 0.0f);
        ASSERT_EQ(R, 0.0f);
    }
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(nr.envelopes()[k], 0.0f);
        // The floor stops above zero, which keeps envelope / (2.5 * floor) from becoming 0 / 0 in
        // silence.
        EXPECT_EQ(nr.floors()[k], 0.00001f);
        EXPECT_NEAR(nr.gains()[k], 0.12f, 1e-4f); // float steps stall just above it
    }
}

TEST(NoiseReduction, ASteadyBandSinksTowardItsFloorGain) {
    NoiseReduction nr = configuredReduction();
    run(nr, 4 * 48000, threeBands);
    for (std::size_t k = 0; k < 3; ++k) {
        // After one rise time the floor has come most of the way up.
        EXPECT_GT(nr.floors()[k], 0.5f * nr.envelopes()[k]) << k;
        EXPECT_LT(nr.floors()[k], nr.envelopes()[k]) << k;
    }
    run(nr, 40 * 48000, threeBands);
    for (std::size_t k = 0; k < 3; ++k) {
        // Once the floor has nearly reached the envelope, the ratio is 1 / 2.5 = 0.4; the settled
        // gain of 0.16 is its square.
        EXPECT_NEAR(nr.envelopes()[k] / (2.5f * nr.floors()[k]), 0.4f, 0.02f) << k;
        EXPECT_NEAR(nr.gains()[k], 0.16f, 0.015f) << k;
    }
}

TEST(NoiseReduction, SpeechAboveTheFloorOpensTheBandFast) {
    NoiseReduction nr = configuredReduction();
    run(nr, 5 * 48000, [](std::size_t n) { return sine(1000, 0.001, n); });
    EXPECT_LT(nr.gains()[1], 0.5f);
    // The tone jumps to 300 times its level, far above the floor learned in the five seconds
    // before.
    run(nr, 960, [](std::size_t n) { return sine(1000, 0.3, n); }); // 20 ms
    EXPECT_GT(nr.gains()[1], 0.99f);
}

TEST(NoiseReduction, OpenBandsAddUpToTheInput) {
    NoiseReduction nr = configuredReduction();
    nr.holdGainsForTesting(); // every gain stays at 1
    std::vector<float> in = noise(48000, 0.5f);
    for (std::size_t i = 0; i < in.size(); i += 2) {
        float L = in[i], R = in[i + 1];
        nr.process(L, R);
        // The output is compared with the same frame of the input, so the band split may add
        // neither delay nor phase shift.
        ASSERT_NEAR(L, in[i], 2e-7f);
        ASSERT_NEAR(R, in[i + 1], 2e-7f);
    }
    EXPECT_EQ(nr.gains(), (std::array<float, 3>{1.0f, 1.0f, 1.0f}));
}

TEST(NoiseReduction, ResetRestoresTheStartingState) {
    NoiseReduction nr = configuredReduction();
    run(nr, 48000, threeBands);
    nr.reset();
    NoiseReduction fresh = configuredReduction();
    for (std::size_t n = 0; n < 48000; ++n) {
        // The channels carry different tones, so state kept per channel is checked as well.
        // Neither object is prepared again: reset keeps the sample rate.
        float L = sine(300, 0.2, n), R = sine(5000, 0.1, n), L2 = L, R2 = R;
        nr.process(L, R);
        fresh.process(L2, R2);
        ASSERT_EQ(L, L2);
        ASSERT_EQ(R, R2);
    }
}

} // namespace
} // namespace velmora
