#include "rt/Limiter.h"

#include <cfloat>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace velmora {
namespace {

std::vector<float> constantBlock(std::int64_t frames, float value) {
    return std::vector<float>(static_cast<std::size_t>(2 * frames), value);
}

TEST(Limiter, StartsAtUnityWithTheReleaseOf80msAt48kHz) {
    Limiter limiter;
    EXPECT_EQ(limiter.gain, 1.0f);
    EXPECT_EQ(Limiter::ceiling, static_cast<float>(std::pow(10.0, -1.0 / 20.0)));
    EXPECT_EQ(limiter.releaseCoeff, static_cast<float>(std::exp(-1.0 / (48000.0 * 0.08))));
}

TEST(Limiter, HoldsFullScaleUnderTheCeiling) {
    Limiter limiter;
    auto block = constantBlock(4800, 1.0f);
    limiter.process(block.data(), static_cast<std::int64_t>(block.size()));

    for (std::size_t i = 0; i < block.size(); ++i)
        ASSERT_EQ(block[i], 0.8912509f) << "sample " << i;
    // The gain alternates between the ceiling and one release step above it;
    // the step above is held at the ceiling.
    EXPECT_TRUE(limiter.gain == 0.8912509f || std::fabs(limiter.gain - 0.8912792f) < 1e-6f);
}

// One release step of a loud peak is far above full scale: a constant 1e6
// would pass at 260 every other frame.
TEST(Limiter, NoInputPassesTheCeiling) {
    for (float level : {4.0f, 1e6f, 3e38f, FLT_MAX}) {
        SCOPED_TRACE(level);
        Limiter limiter;
        std::vector<float> block = constantBlock(4800, level);
        for (std::size_t i = 1; i < block.size(); i += 4)
            block[i] = -level;
        limiter.process(block.data(), static_cast<std::int64_t>(block.size()));
        for (std::size_t i = 0; i < block.size(); ++i)
            ASSERT_LE(std::fabs(block[i]), Limiter::ceiling) << "sample " << i;
        EXPECT_GT(std::fabs(block.back()), 0.89f) << "held at the ceiling, not silenced";
    }
}

TEST(Limiter, ReleasesTowardsUnityWithAn80msTimeConstant) {
    Limiter limiter;
    auto loud = constantBlock(480, 1.0f);
    limiter.process(loud.data(), static_cast<std::int64_t>(loud.size()));
    const float start = limiter.gain;

    // 80 ms at 48 kHz, in blocks of 128 frames.
    float previous = start;
    bool rising = true, aboveUnity = false;
    for (int frames = 0; frames < 3840; frames += 128) {
        auto quiet = constantBlock(128, 0.5f);
        limiter.process(quiet.data(), static_cast<std::int64_t>(quiet.size()));
        rising = rising && limiter.gain >= previous;
        aboveUnity = aboveUnity || limiter.gain > 1.0f || quiet.back() > 0.5f;
        previous = limiter.gain;
    }
    EXPECT_TRUE(rising);
    EXPECT_FALSE(aboveUnity);
    const double expected = 1.0 - (1.0 - start) * std::exp(-1.0);
    EXPECT_NEAR(limiter.gain, expected, 1e-4);
}

// Otherwise the gain stays just under unity for good, and every later block
// pays for the per-frame loop.
TEST(Limiter, ReleaseArrivesAtExactlyUnityAndThenPassesBlocksUnchanged) {
    for (const double rate : {44100.0, 48000.0, 96000.0, 192000.0}) {
        SCOPED_TRACE(rate);
        Limiter limiter;
        limiter.releaseCoeff = static_cast<float>(std::exp(-1.0 / (rate * 0.08)));
        auto loud = constantBlock(128, 4.0f);
        limiter.process(loud.data(), static_cast<std::int64_t>(loud.size()));
        ASSERT_LT(limiter.gain, 0.25f);
        // Four seconds of quiet: fifty release time constants.
        for (int frames = 0; frames < 4 * rate && limiter.gain != 1.0f; frames += 128) {
            auto quiet = constantBlock(128, 0.25f);
            limiter.process(quiet.data(), static_cast<std::int64_t>(quiet.size()));
        }
        EXPECT_EQ(limiter.gain, 1.0f);
        auto quiet = constantBlock(128, 0.25f);
        limiter.process(quiet.data(), static_cast<std::int64_t>(quiet.size()));
        EXPECT_EQ(quiet, constantBlock(128, 0.25f));
    }
}

TEST(Limiter, SilenceMovesTheGainTowardsUnity) {
    Limiter limiter;
    limiter.gain = 0.5f;
    float block[2] = {0.0f, 0.0f};
    limiter.process(block, 2);
    EXPECT_FLOAT_EQ(limiter.gain, 1.0f + limiter.releaseCoeff * (0.5f - 1.0f));
    EXPECT_EQ(block[0], 0.0f);
}

TEST(Limiter, PeakOfEitherChannelLimitsBoth) {
    Limiter limiter;
    float block[2] = {0.25f, -2.0f};
    limiter.process(block, 2);
    EXPECT_FLOAT_EQ(block[1], -0.8912509f);
    EXPECT_FLOAT_EQ(block[0], 0.25f * 0.8912509f / 2.0f);
}

// The gain carries over: one long block and the same samples cut into uneven
// blocks give identical output.
TEST(Limiter, GainCarriesAcrossBlocks) {
    std::vector<float> signal(2 * 3000);
    for (std::size_t i = 0; i < signal.size(); ++i)
        signal[i] = 1.5f * std::sin(0.01f * float(i)) * (i % 1000 < 500 ? 1.0f : 0.2f);

    Limiter whole;
    auto once = signal;
    whole.process(once.data(), static_cast<std::int64_t>(once.size()));

    Limiter split;
    auto pieces = signal;
    std::int64_t at = 0;
    for (std::int64_t size : {2, 254, 1000, 6, 1738, 3000}) {
        split.process(pieces.data() + at, size);
        at += size;
    }
    ASSERT_EQ(at, static_cast<std::int64_t>(signal.size()));
    EXPECT_EQ(once, pieces);
    EXPECT_EQ(whole.gain, split.gain);
}

TEST(Limiter, EmptyBlockLeavesTheGain) {
    Limiter limiter;
    limiter.gain = 0.7f;
    limiter.process(nullptr, 0);
    EXPECT_EQ(limiter.gain, 0.7f);
}

} // namespace
} // namespace velmora
