#include "effects/ReverbChannel.h"

#include "AllocationGuard.h"

#include <gtest/gtest.h>
#include <map>

namespace velmora {
namespace {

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
    const std::map<int, float> expected = {
        {1116, 0.25f}, {1188, 0.25f}, {1277, 0.25f}, {1356, 0.25f}, {1557, -0.25f}};
    for (int n = 0; n < 1600; ++n) {
        float y = r.process(n == 0 ? 1.0f : 0.0f, 0.75f, 0.45f);
        auto it = expected.find(n);
        EXPECT_EQ(y, it == expected.end() ? 0.0f : it->second) << "sample " << n;
    }
}

TEST(ReverbChannel, ClearSilencesAtOnceAndKeepsThePositions) {
    ReverbChannel r;
    r.configure(48000, 23);
    for (int n = 0; n < 3000; ++n)
        r.process(n % 97 == 0 ? 0.8f : 0.0f, 0.92f, 0.5f);
    auto combIdx = r.combPositions();
    auto apIdx = r.allPassPositions();
    r.clear();
    EXPECT_EQ(r.combPositions(), combIdx);
    EXPECT_EQ(r.allPassPositions(), apIdx);
    for (int n = 0; n < 5000; ++n)
        ASSERT_EQ(r.process(0.0f, 0.92f, 0.5f), 0.0f) << n;
}

TEST(ReverbChannel, ReconfiguringDropsTheTail) {
    ReverbChannel r;
    r.configure(48000, 0);
    for (int n = 0; n < 2000; ++n)
        r.process(n == 0 ? 1.0f : 0.0f, 0.92f, 0.5f);
    r.configure(48000, 0);
    EXPECT_EQ(r.combPositions(), (std::array<std::size_t, 4>{}));
    for (int n = 0; n < 5000; ++n)
        ASSERT_EQ(r.process(0.0f, 0.92f, 0.5f), 0.0f) << n;
}

TEST(ReverbChannel, ReservedLinesConfigureWithoutAllocating) {
    ReverbChannel r;
    r.reserve(192000, 23);
    {
        testing::AllocationGuard guard;
        for (double rate : {44100.0, 192000.0, 8000.0, 96000.0})
            r.configure(rate, 23);
        EXPECT_EQ(guard.count(), 0);
    }
    testing::AllocationGuard guard;
    r.configure(384000, 23);
    EXPECT_GT(guard.count(), 0);
}

} // namespace
} // namespace velmora
