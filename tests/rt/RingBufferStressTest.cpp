#include "rt/RingBuffer.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <thread>
#include <vector>

namespace velmora {
namespace {

// Sample number k carries 1 + k mod kPeriod: exact in a float, never 0.0.
constexpr std::int64_t kPeriod = std::int64_t{1} << 23;

float valueOf(std::int64_t k) {
    return static_cast<float>(k % kPeriod + 1);
}

// One producer and one consumer thread for a second, both with varying even
// block sizes. The producer alternates between staying close to the consumer
// (so reads run short) and running far ahead (so reads trim), but never a
// whole capacity ahead, where overwriting unread samples is expected. The
// consumer checks that it sees the samples in the order written: contiguous
// within a read, starting on a left sample, and after a gap only of an even
// number of dropped samples. Run it under ThreadSanitizer with
// VELMORA_PRESET=tsan scripts/test -L rt.
TEST(RingBufferStress, ConsumerSeesSamplesInWrittenOrder) {
    RingBuffer ring(65536); // room for the producer's lead plus a block
    std::atomic<bool> producing{true};
    constexpr auto kDuration = std::chrono::seconds(1);

    std::thread producer([&] {
        std::mt19937 random(1);
        std::uniform_int_distribution<std::int64_t> frames(1, 1024);
        std::vector<float> block(2048);
        std::int64_t next = 0;
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < kDuration) {
            const bool farAhead = (next / 100000) % 2 == 1;
            const std::int64_t lead = farAhead ? 16384 : 1024;
            if (ring.availableToRead() > lead) {
                std::this_thread::yield();
                continue;
            }
            const std::int64_t count = 2 * frames(random);
            for (std::int64_t i = 0; i < count; ++i)
                block[i] = valueOf(next + i);
            ring.write(block.data(), count);
            next += count;
        }
        producing = false;
    });

    std::mt19937 random(2);
    std::uniform_int_distribution<std::int64_t> frames(1, 1024);
    std::vector<float> block(2048);
    std::int64_t expected = 0; // stream position of the next sample not yet seen
    std::int64_t samplesSeen = 0, trims = 0, underruns = 0;
    bool ordered = true;
    for (;;) {
        const bool producerDone = !producing.load();
        const std::int64_t count = 2 * frames(random);
        ring.read(block.data(), count);
        std::int64_t delivered = 0;
        for (; ordered && delivered < count && block[delivered] != 0.0f; ++delivered) {
            const std::int64_t value = static_cast<std::int64_t>(block[delivered]) - 1;
            const std::int64_t gap = ((value - expected % kPeriod) % kPeriod + kPeriod) % kPeriod;
            if (delivered == 0 && gap > 0) {
                // The oldest samples were dropped: an even number, and no more
                // than the producer can have been ahead.
                ordered = gap % 2 == 0 && gap <= 16384 + 2048;
                expected += gap;
                ++trims;
            } else {
                ordered = gap == 0;
            }
            ++expected;
        }
        for (std::int64_t i = delivered; ordered && i < count; ++i)
            ordered = block[i] == 0.0f;
        if (!ordered) {
            ADD_FAILURE() << "out of order near stream position " << expected;
            break;
        }
        samplesSeen += delivered;
        if (delivered < count) ++underruns;
        if (producerDone && ring.availableToRead() == 0) break;
        // An output callback has a period: let the producer get ahead.
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
    producer.join();

    EXPECT_TRUE(ordered);
    EXPECT_GT(samplesSeen, 100000);
    EXPECT_GT(trims, 0);
    EXPECT_GT(underruns, 0);
    RecordProperty("samplesSeen", std::to_string(samplesSeen));
    RecordProperty("trims", std::to_string(trims));
    RecordProperty("underruns", std::to_string(underruns));
}

} // namespace
} // namespace velmora
