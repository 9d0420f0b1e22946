#include "rt/RingBuffer.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace velmora {
namespace {

// Sample number k (counted from the ring's creation) carries the value k + 1,
// so 0.0 is only ever silence.
std::vector<float> numbered(std::int64_t from, std::int64_t count) {
    std::vector<float> samples(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i)
        samples[i] = static_cast<float>(from + i + 1);
    return samples;
}

struct ReadCase {
    std::string name;
    std::int64_t alreadyPassed; // samples written and consumed after a first read of two, to place the indices
    std::int64_t written;       // then written in one go
    std::int64_t readCount;
    std::int64_t firstSample; // of those written, the first one the read returns
    std::int64_t delivered;   // samples before the silence
    std::int64_t leftAfter;   // availableToRead after the read

    friend void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }
};

class RingBufferRead : public ::testing::TestWithParam<ReadCase> {};

// read() fills the block; mixInto() adds the same samples to what the block
// held, and nothing past what was available.
TEST_P(RingBufferRead, DeliversTheNewestSamplesThenSilence) {
    const ReadCase& c = GetParam();
    for (const bool mixing : {false, true}) {
        SCOPED_TRACE(mixing ? "mixInto" : "read");
        RingBuffer ring;
        std::int64_t total = 0;
        std::vector<float> sink(RingBuffer::maxBacklog);
        // The consumer has already found samples once: only the backlog limit applies.
        const auto primer = numbered(total, 2);
        ring.write(primer.data(), 2);
        ring.read(sink.data(), 2);
        total += 2;
        for (std::int64_t left = c.alreadyPassed; left > 0; left -= 1000) {
            const auto block = numbered(total, std::min<std::int64_t>(left, 1000));
            ring.write(block.data(), static_cast<std::int64_t>(block.size()));
            total += static_cast<std::int64_t>(block.size());
            ring.read(sink.data(), static_cast<std::int64_t>(block.size()));
        }
        ASSERT_EQ(ring.availableToRead(), 0);

        const auto data = numbered(total, c.written);
        ring.write(data.data(), c.written);
        EXPECT_EQ(ring.availableToRead(), c.written);

        const float before = mixing ? 0.5f : -1.0f;
        std::vector<float> out(static_cast<std::size_t>(c.readCount), before);
        if (mixing)
            ring.mixInto(out.data(), c.readCount);
        else
            ring.read(out.data(), c.readCount);
        for (std::int64_t i = 0; i < c.readCount; ++i) {
            const float sample = i < c.delivered ? data[c.firstSample + i] : 0.0f;
            ASSERT_EQ(out[i], mixing ? before + sample : sample) << "sample " << i;
        }
        EXPECT_EQ(ring.availableToRead(), c.leftAfter);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RingBufferRead,
    ::testing::Values(ReadCase{"UnderrunPadsWithSilence", 0, 300, 512, 0, 300, 0},
                      ReadCase{"ExactlyAvailable", 0, 512, 512, 0, 512, 0},
                      ReadCase{"BacklogAtLimitIsKept", 0, 2048, 512, 0, 512, 1536},
                      ReadCase{"OddBacklogJustAboveLimitIsKept", 0, 2049, 512, 0, 512, 1537},
                      ReadCase{"BacklogTrimmedToNewest2048", 0, 5000, 512, 2952, 512, 1536},
                      ReadCase{"OddBacklogTrimmedEvenly", 0, 5001, 512, 2952, 512, 1537},
                      // An output block longer than the limit: trimmed to its own length.
                      ReadCase{"LongReadKeepsWhatItReturns", 0, 5000, 3000, 2000, 3000, 0},
                      ReadCase{"LongReadUnderrun", 0, 2500, 3000, 0, 2500, 0},
                      ReadCase{"WritesAndReadsAcrossTheEnd", 15000, 2000, 2000, 0, 2000, 0},
                      ReadCase{"TrimAcrossTheEnd", 15000, 5000, 512, 2952, 512, 1536},
                      // Spans that start and end half-way through a word.
                      ReadCase{"OddPlaceAcrossTheEnd", 15001, 2001, 1999, 0, 1999, 2},
                      ReadCase{"OddPlaceTrimmed", 15001, 5001, 511, 2952, 511, 1538}),
    [](const auto& info) { return info.param.name; });

TEST(RingBuffer, ProducerLappingTheConsumerLeavesTheNewestSamples) {
    RingBuffer ring;
    const auto data = numbered(0, 200000);
    for (std::int64_t at = 0; at < 200000; at += 4000)
        ring.write(data.data() + at, 4000);
    EXPECT_EQ(ring.writeIndex().load(), 200000 % RingBuffer::kDefaultCapacity);

    std::vector<float> out(2048);
    ring.read(out.data(), 2048);
    for (std::int64_t i = 0; i < 2048; ++i)
        ASSERT_EQ(out[i], data[200000 - 2048 + i]);
    EXPECT_EQ(ring.availableToRead(), 0);
}

// However far the producer ran before the consumer's first read, that read
// returns the newest samples and keeps nothing unread; the next write is then
// read one read later, and the backlog limit applies again from there on.
TEST(RingBuffer, FirstReadDropsTheStartUpBacklog) {
    struct Case {
        std::int64_t written, readCount, delivered;
    };
    for (const Case c : {Case{256, 256, 256}, Case{2560, 256, 256}, Case{5001, 256, 256},
                         Case{100, 256, 100}, Case{3000, 3000, 3000}, Case{5000, 3000, 3000}}) {
        SCOPED_TRACE(c.written);
        RingBuffer ring;
        std::vector<float> out(static_cast<std::size_t>(c.readCount));
        ring.read(out.data(), c.readCount); // nothing yet: nothing to trim
        const auto data = numbered(0, c.written);
        ring.write(data.data(), c.written);
        ring.read(out.data(), c.readCount);
        const std::int64_t first = std::max<std::int64_t>(
            0, c.written - c.written % 2 - c.readCount);
        for (std::int64_t i = 0; i < c.delivered; ++i)
            ASSERT_EQ(out[i], data[first + i]) << "sample " << i;
        EXPECT_EQ(ring.availableToRead(), c.written % 2);

        // Started: a backlog up to the limit is kept again.
        const auto more = numbered(c.written, 2048);
        ring.write(more.data(), 2048);
        EXPECT_EQ(ring.availableToRead(), 2048 + c.written % 2);
        ring.read(out.data(), 2);
        EXPECT_EQ(ring.availableToRead(), 2046 + c.written % 2);

        // clear() makes the next reader start afresh.
        ring.clear();
        ring.write(more.data(), 2048);
        ring.read(out.data(), 2);
        EXPECT_EQ(ring.availableToRead(), 0);
    }
}

// A capture and an output on one clock: every cycle the output reads one
// block and the capture writes what its schedule says, before or after that
// read. A backlog that no read needs goes within two settle windows; one that
// some read needs stays, so a capture that is often late or that writes in
// long blocks never runs dry.
TEST(RingBuffer, SustainedBacklogGoesAndNeededBacklogStays) {
    constexpr std::int64_t kBlock = 256;
    constexpr std::int64_t kCycles = 2000;
    constexpr std::int64_t kWindowCycles = RingBuffer::settleWindow / kBlock;
    struct Writes {
        std::int64_t before, after;
    };
    struct Case {
        const char* name;
        std::function<Writes(std::int64_t cycle)> schedule;
        std::int64_t settledFrom;      // cycle from which the backlog bound holds
        std::int64_t settledBacklog;   // most left unread after a read from then on
        std::int64_t underruns;        // reads that ran dry after the first eight
    };
    const std::vector<Case> cases{
        {"OnTime", [](std::int64_t) { return Writes{kBlock, 0}; }, 8, 0, 0},
        {"LateOnce",
         [](std::int64_t c) { return c == 100 ? Writes{0, 0} : Writes{c == 101 ? 2 * kBlock : kBlock, 0}; },
         102 + 2 * kWindowCycles, 0, 1},
        {"LateEveryFortyCycles",
         [](std::int64_t c) { return c % 40 == 20 ? Writes{0, kBlock} : Writes{kBlock, 0}; }, 8,
         kBlock, 1},
        {"BeforeAndAfterTheReadInTurn",
         [](std::int64_t c) { return c % 2 == 0 ? Writes{kBlock, 0} : Writes{0, kBlock}; }, 8,
         kBlock, 0},
        {"FourBlocksAtOnce", [](std::int64_t c) { return Writes{c % 4 == 0 ? 4 * kBlock : 0, 0}; },
         8, 3 * kBlock, 0},
        // Two samples more every four blocks: a clock far faster than any
        // real one.
        {"FasterClock",
         [](std::int64_t c) { return Writes{kBlock + (c % 4 == 3 ? 2 : 0), 0}; },
         2 * kWindowCycles, kBlock, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RingBuffer ring;
        std::int64_t written = 0, underruns = 0, settledBacklog = 0;
        std::vector<float> out(kBlock);
        auto write = [&](std::int64_t count) {
            const auto data = numbered(written, count);
            ring.write(data.data(), count);
            written += count;
        };
        for (std::int64_t cycle = 0; cycle < kCycles; ++cycle) {
            const Writes w = c.schedule(cycle);
            write(w.before);
            ring.read(out.data(), kBlock);
            if (out.back() == 0.0f && cycle >= 8) ++underruns;
            // A drop comes before a read, never inside it.
            for (std::int64_t i = 1; i < kBlock && out[i] != 0.0f; ++i)
                ASSERT_EQ(out[i], out[i - 1] + 1.0f) << "cycle " << cycle << ", sample " << i;
            if (cycle >= c.settledFrom)
                settledBacklog = std::max(settledBacklog, ring.availableToRead());
            write(w.after);
        }
        EXPECT_EQ(underruns, c.underruns);
        EXPECT_LE(settledBacklog, c.settledBacklog);
    }
}

TEST(RingBuffer, OneWriteLongerThanTheCapacityKeepsItsEnd) {
    RingBuffer ring(1000);
    const auto data = numbered(0, 2500);
    ring.write(data.data(), 2500);
    EXPECT_EQ(ring.writeIndex().load(), 500);
    std::vector<float> out(500);
    ring.read(out.data(), 500);
    for (std::int64_t i = 0; i < 500; ++i)
        ASSERT_EQ(out[i], data[2000 + i]);
}

TEST(RingBuffer, ClearDiscardsUnreadSamples) {
    RingBuffer ring;
    const auto data = numbered(0, 1000);
    ring.write(data.data(), 1000);
    ring.clear();
    EXPECT_EQ(ring.availableToRead(), 0);

    std::vector<float> out(256, -1.0f);
    ring.read(out.data(), 256);
    EXPECT_EQ(out, std::vector<float>(256, 0.0f));

    ring.write(data.data(), 2);
    ring.read(out.data(), 2);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[1], 2.0f);
}

TEST(RingBuffer, FreshRingReadsSilence) {
    RingBuffer ring;
    EXPECT_EQ(ring.capacity(), 16384);
    std::vector<float> out(512, -1.0f);
    ring.read(out.data(), 512);
    EXPECT_EQ(out, std::vector<float>(512, 0.0f));
}

TEST(RingBuffer, ZeroCapacityIsHarmless) {
    RingBuffer ring(0);
    const float in[4] = {1, 2, 3, 4};
    ring.write(in, 4);
    EXPECT_EQ(ring.availableToRead(), 0);
    std::vector<float> out(4, -1.0f);
    ring.read(out.data(), 4);
    EXPECT_EQ(out, std::vector<float>(4, 0.0f));
    ring.mixInto(out.data(), 4);
    EXPECT_EQ(out, std::vector<float>(4, 0.0f));
}

TEST(RingBuffer, EmptyAndNegativeCountsChangeNothing) {
    RingBuffer ring;
    const auto data = numbered(0, 100);
    ring.write(data.data(), 100);
    ring.write(data.data(), 0);
    ring.write(data.data(), -4);
    float untouched = -1.0f;
    ring.read(&untouched, 0);
    ring.read(&untouched, -4);
    ring.mixInto(&untouched, 0);
    ring.mixInto(&untouched, -4);
    EXPECT_EQ(untouched, -1.0f);
    EXPECT_EQ(ring.availableToRead(), 100);
}

} // namespace
} // namespace velmora
