/*
 * Tests one side of a reverb, built from four comb lines and two all-pass lines whose lengths
 * depend on the sample rate and an offset. A channel is configured first; process() then returns
 * only the wet sample, while addPair() runs a left and a right channel together and adds their
 * scaled output to interleaved frames. Both ways must agree to the bit, whatever the block size.
 * Other tests cover clearing, recovery from values that are not finite, and configuring without
 * memory allocation.
 */
#include "effects/ReverbChannel.h"

#include "effects/VectorUnit.h"

#include "AllocationGuard.h"
#include "Signals.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <gtest/gtest.h>
#include <map>

namespace velmora {
namespace {

// Gathers the four comb lengths, then the two all-pass lengths, in the order used by the table of
// expected values.
std::array<std::size_t, 6> lengths(const ReverbChannel& r) {
    return {r.combLength(0), r.combLength(1),    r.combLength(2),
            r.combLength(3), r.allPassLength(0), r.allPassLength(1)};
}

TEST(ReverbChannel, UnconfiguredChannelIsSilent) {
    ReverbChannel r;
    for (float x : {1.0f, -0.5f, 0.0f, 1e30f})
        EXPECT_EQ(r.process(x, 0.92f, 0.5f), 0.0f);
}

TEST(ReverbChannel, LineLengthsFollowTheSampleRateAndTheOffset) {
    struct Case {
        double rate;
        int offset;
        std::array<std::size_t, 6> lengths;
    };
    // The offset is added at 44100 and scaled with the line, and fractions are cut off: (1116 +
    // 23) * 48000 / 44100 = 1239.7 gives 1239. No line is shorter than 8 samples: at 100 Hz the
    // first would have 2.
    const Case cases[] = {
        {44100, 0, {1116, 1188, 1277, 1356, 556, 441}},
        {44100, 23, {1139, 1211, 1300, 1379, 579, 464}},
        {48000, 0, {1214, 1293, 1389, 1475, 605, 480}},
        {48000, 23, {1239, 1318, 1414, 1500, 630, 505}},
        {96000, 0, {2429, 2586, 2779, 2951, 1210, 960}},
        {96000, 23, {2479, 2636, 2829, 3001, 1260, 1010}},
        {100, 0, {8, 8, 8, 8, 8, 8}},
        {400, 23, {10, 10, 11, 12, 8, 8}},
    };
    for (const Case& c : cases) {
        ReverbChannel r;
        r.configure(c.rate, c.offset);
        EXPECT_EQ(lengths(r), c.lengths) << c.rate << " " << c.offset;
    }
}

TEST(ReverbChannel, ImpulseAt44100GivesEachCombsFirstEchoThenTheAllPassEcho) {
    ReverbChannel r;
    r.configure(44100, 0);
    // Each comb returns a quarter of the impulse after its own length. The fifth echo is the first
    // comb's, delayed again by the 441-sample all-pass: 1116 + 441 = 1557. The next would come at
    // 1188 + 441 = 1629, after the loop has ended.
    const std::map<int, float> expected = {
        {1116, 0.25f}, {1188, 0.25f}, {1277, 0.25f}, {1356, 0.25f}, {1557, -0.25f}};
    for (int n = 0; n < 1600; ++n) {
        float y = r.process(n == 0 ? 1.0f : 0.0f, 0.75f, 0.45f);
        auto it = expected.find(n);
        // Samples between the echoes must be exactly zero, not just small.
        EXPECT_EQ(y, it == expected.end() ? 0.0f : it->second) << "sample " << n;
    }
}

TEST(ReverbChannel, ClearSilencesAtOnceAndKeepsThePositions) {
    ReverbChannel r;
    r.configure(48000, 23);
    // An impulse every 97 samples fills the lines, and 3000 samples go round the longest one,
    // 1500, twice.
    for (int n = 0; n < 3000; ++n)
        r.process(n % 97 == 0 ? 0.8f : 0.0f, 0.92f, 0.5f);
    auto combIdx = r.combPositions();
    auto apIdx = r.allPassPositions();
    r.clear();
    EXPECT_EQ(r.combPositions(), combIdx);
    EXPECT_EQ(r.allPassPositions(), apIdx);
    // 5000 samples read each line from end to end more than three times, so leftovers in any cell
    // would be heard.
    for (int n = 0; n < 5000; ++n)
        ASSERT_EQ(r.process(0.0f, 0.92f, 0.5f), 0.0f) << n;
}

TEST(ReverbChannel, ReconfiguringDropsTheTail) {
    ReverbChannel r;
    r.configure(48000, 0);
    for (int n = 0; n < 2000; ++n)
        r.process(n == 0 ? 1.0f : 0.0f, 0.92f, 0.5f);
    // The rate and offset are unchanged on purpose: even then the lines are emptied and, unlike
    // with clear(), the positions return to 0.
    r.configure(48000, 0);
    EXPECT_EQ(r.combPositions(), (std::array<std::size_t, 4>{}));
    for (int n = 0; n < 5000; ++n)
        ASSERT_EQ(r.process(0.0f, 0.92f, 0.5f), 0.0f) << n;
}

TEST(ReverbChannel, BothSidesTogetherGiveTheBitsOfEachSideAlone) {
    // Rates whose lines are long, and short enough (8 samples) that every
    // block is cut at wraps a few frames apart; blocks of odd sizes.
    for (double rate : {48000.0, 100.0, 400.0}) {
        for (std::size_t block : {1u, 3u, 4u, 7u, 128u, 1000u}) {
            ReverbChannel left, right, leftAlone, rightAlone;
            left.configure(rate, 0), leftAlone.configure(rate, 0);
            right.configure(rate, 23), rightAlone.configure(rate, 23);
            std::vector<float> frames = testsignals::noise(6000, 0.5f, 5);
            // Index 2 * 100 is the left sample of frame 100; the right channel stays ordinary.
            frames[2 * 100] = 1e30f; // the comb state overflows, then recovers
            std::vector<float> alone = frames;
            // The reference adds the wet signal, scaled by 0.3, to the dry input one sample at a
            // time, as addPair() must do in blocks.
            for (std::size_t i = 0; i < alone.size(); i += 2) {
                alone[i] += leftAlone.process(alone[i], 0.92f, 0.5f) * 0.3f;
                alone[i + 1] += rightAlone.process(alone[i + 1], 0.92f, 0.5f) * 0.3f;
            }
            for (std::size_t i = 0; i < frames.size() / 2; i += block)
                ReverbChannel::addPair(left, right, frames.data() + 2 * i,
                                       std::min(block, frames.size() / 2 - i), 0.92f, 0.5f, 0.3f);
            // memcmp also tells -0.0 from 0.0 and accepts NaNs with equal bits, which a comparison
            // by value would not.
            EXPECT_EQ(std::memcmp(frames.data(), alone.data(), frames.size() * sizeof(float)), 0)
                << rate << " Hz, blocks of " << block;
            // Equal positions mean that the next block would continue from the same place as well.
            EXPECT_EQ(left.combPositions(), leftAlone.combPositions());
            EXPECT_EQ(right.allPassPositions(), rightAlone.allPassPositions());
        }
    }
}

TEST(ReverbChannel, ANonFiniteOrOverflowingInputLeavesNoLastingTrace) {
    // A bad frame reaches the reverb when a stage before it overflows; the
    // tail must be finite again within a second, the time a run at full
    // scale takes to die away in the combs.
    constexpr std::size_t kFrames = 96000, kSettled = 48000;
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* name;
        std::vector<float> bad; // frames from 100 on, both sides
    } cases[] = {
        {"+inf", {inf}},
        {"-inf", {-inf}},
        {"NaN", {nan}},
        {"a run at 3.3e38", std::vector<float>(300, 3.3e38f)},
    };
    // The choice of vector unit outlives the channels, so the initial one is kept and put back at
    // the end for later tests.
    const VectorUnit initial = vectorUnit();
    for (const auto& c : cases) {
        std::vector<float> input = testsignals::noise(kFrames, 0.5f, 9);
        // Each list repeats a single value, so two copies end to end fill both channels of as many
        // frames as the list has entries.
        std::copy(c.bad.begin(), c.bad.end(), input.begin() + 2 * 100);
        std::copy(c.bad.begin(), c.bad.end(), input.begin() + 2 * 100 + c.bad.size());
        for (VectorUnit unit : {VectorUnit::baseline, VectorUnit::avx2}) {
            // A unit that cannot be chosen is skipped, not counted as a failure.
            if (!chooseVectorUnit(unit)) continue;
            ReverbChannel left, right, alone;
            left.configure(48000, 0), right.configure(48000, 23), alone.configure(48000, 0);
            std::vector<float> frames = input;
            ReverbChannel::addPair(left, right, frames.data(), kFrames, 0.92f, 0.5f, 0.3f);
            std::size_t bad = 0, badAlone = 0;
            // Index 2 * kSettled is the first float of the second half. Bad samples are counted
            // rather than asserted one by one, so a case reports one total.
            for (std::size_t i = 2 * kSettled; i < frames.size(); ++i)
                bad += !std::isfinite(frames[i]);
            for (std::size_t i = 0; i < input.size(); i += 2) {
                // The same input also goes through the single-sample path, whose wet output is
                // checked without the dry signal.
                const float wet = alone.process(input[i], 0.92f, 0.5f);
                if (i >= 2 * kSettled) badAlone += !std::isfinite(wet);
            }
            EXPECT_EQ(bad, 0u) << c.name << ", both sides, vector unit " << int(unit);
            EXPECT_EQ(badAlone, 0u) << c.name << ", one side alone";
        }
    }
    chooseVectorUnit(initial);
}

TEST(ReverbChannel, ReservedLinesConfigureWithoutAllocating) {
    ReverbChannel r;
    // Room is set aside for the highest rate used in the loop, with the same offset; lower rates
    // need shorter lines.
    r.reserve(192000, 23);
    {
        // The inner scope ends this guard before the next one starts counting.
        testing::AllocationGuard guard;
        for (double rate : {44100.0, 192000.0, 8000.0, 96000.0})
            r.configure(rate, 23);
        EXPECT_EQ(guard.count(), 0);
    }
    testing::AllocationGuard guard;
    // Twice the reserved rate needs longer lines, so it must allocate; this also shows that the
    // guard really counts.
    r.configure(384000, 23);
    EXPECT_GT(guard.count(), 0);
}

} // namespace
} // namespace velmora
