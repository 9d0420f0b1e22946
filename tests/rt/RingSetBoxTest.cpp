#include "rt/RingSetBox.h"

#include "AllocationGuard.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

namespace velmora {
namespace {

using Rings = RingSetBox::Rings;

std::shared_ptr<RingBuffer> ringHolding(float value) {
    auto ring = std::make_shared<RingBuffer>(64);
    const float samples[2] = {value, value};
    ring->write(samples, 2);
    return ring;
}

TEST(RingSetBox, StartsEmptyAndShowsTheLatestList) {
    RingSetBox box;
    EXPECT_TRUE(box.snapshot().empty());

    auto a = ringHolding(1), b = ringHolding(2);
    box.setRings({a, b});
    {
        auto snapshot = box.snapshot();
        ASSERT_EQ(snapshot.size(), 2u);
        EXPECT_EQ(&snapshot[0], a.get());
        EXPECT_EQ(&snapshot[1], b.get());
        std::vector<RingBuffer*> seen;
        for (const auto& ring : snapshot)
            seen.push_back(ring.get());
        EXPECT_EQ(seen, (std::vector<RingBuffer*>{a.get(), b.get()}));
    }
    box.setRings({});
    EXPECT_TRUE(box.snapshot().empty());
}

// The main thread drops its own references to the rings it replaces; the
// reader must neither see them vanish under a held snapshot nor be the one
// that frees them when it lets go.
TEST(RingSetBox, ReplacedListIsFreedByTheWriterAfterTheReaderLetsGo) {
    RingSetBox box;
    std::weak_ptr<RingBuffer> old;
    {
        auto ring = ringHolding(0.5f);
        old = ring;
        box.setRings({ring});
    }

    std::atomic<bool> holding{false}, release{false}, replaced{false};
    std::atomic<std::int64_t> readerEvents{-1};
    std::atomic<float> readerSaw{0.0f};
    std::thread reader([&] {
        testing::AllocationGuard guard;
        {
            auto snapshot = box.snapshot();
            holding = true;
            while (!release)
                std::this_thread::yield();
            float out[2];
            snapshot[0].read(out, 2);
            readerSaw = out[0];
        }
        readerEvents = guard.count();
    });

    while (!holding)
        std::this_thread::yield();
    std::thread writer([&] {
        box.setRings({ringHolding(2)});
        replaced = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(replaced) << "setRings returned while a snapshot still held the old list";
    EXPECT_FALSE(old.expired());
    release = true;
    reader.join();
    writer.join();

    EXPECT_EQ(readerSaw.load(), 0.5f);
    EXPECT_EQ(readerEvents.load(), 0);
    EXPECT_TRUE(old.expired());
    auto snapshot = box.snapshot();
    ASSERT_EQ(snapshot.size(), 1u);
    float out[2];
    snapshot[0].read(out, 2);
    EXPECT_EQ(out[0], 2.0f);
}

// A render thread snapshots and reads every ring while the main thread keeps
// replacing the list. Every list the reader sees is whole, and the reader never
// touches the heap. Meant for ThreadSanitizer as much as for the assertions.
TEST(RingSetBox, ReaderKeepsReadingWhileTheListIsReplaced) {
    RingSetBox box;
    std::atomic<bool> running{true};
    std::atomic<std::int64_t> blocks{0};
    std::atomic<bool> wholeLists{true};
    std::int64_t readerEvents = -1;

    std::thread reader([&] {
        float out[256];
        testing::AllocationGuard guard;
        while (running) {
            auto snapshot = box.snapshot();
            // Every list holds rings numbered 1..n.
            float expected = 1.0f;
            for (const auto& ring : snapshot) {
                ring->read(out, 2);
                if (out[0] != expected && out[0] != 0.0f) wholeLists = false;
                expected += 1.0f;
            }
            ++blocks;
        }
        readerEvents = guard.count();
    });

    while (blocks == 0)
        std::this_thread::yield();
    for (int round = 0; round < 2000; ++round) {
        Rings rings;
        for (int i = 1; i <= 1 + round % 4; ++i)
            rings.push_back(ringHolding(float(i)));
        box.setRings(std::move(rings));
    }
    running = false;
    reader.join();

    EXPECT_TRUE(wholeLists);
    EXPECT_EQ(readerEvents, 0);
}

} // namespace
} // namespace velmora
