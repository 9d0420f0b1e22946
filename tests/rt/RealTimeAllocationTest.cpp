#include "AllocationGuard.h"
#include "rt/LevelMeter.h"
#include "rt/Limiter.h"
#include "rt/ParamBox.h"
#include "rt/RingBuffer.h"
#include "rt/RingSetBox.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace velmora {
namespace {

void* volatile escaped = nullptr;

// The hook must see a heap allocation, or the test below proves nothing.
TEST(RealTimeAllocation, TheHookSeesTheHeap) {
    testing::AllocationGuard guard;
    auto* block = new std::vector<float>(64);
    escaped = block;
    delete block;
    EXPECT_GE(guard.count(), 4); // two allocations, two frees
}

// What a capture callback and an output render do on every block, with the
// allocation hook watching: none of it may touch the heap.
TEST(RealTimeAllocation, CaptureAndRenderPathsAllocateNothing) {
    auto streamRing = std::make_shared<RingBuffer>();
    auto monitorRing = std::make_shared<RingBuffer>();
    RingSetBox ringSet;
    ringSet.setRings({streamRing, monitorRing});
    ParamBox gain(0.5f), volume(1.0f);
    LevelMeter meter;
    Limiter limiter;
    std::vector<float> block(512, 0.9f), mix(512), scratch(512);

    testing::AllocationGuard guard;
    for (int cycle = 0; cycle < 1000; ++cycle) {
        // Capture side, including a backlog that the reads will trim.
        const float g = gain.get();
        for (float& s : block)
            s = 0.9f * g;
        streamRing->write(block.data(), 512);
        monitorRing->write(block.data(), 512);
        meter.raise(0.45f);

        // Render side.
        std::fill(mix.begin(), mix.end(), 0.0f);
        for (const auto& ring : ringSet.snapshot()) {
            ring->read(scratch.data(), 256);
            for (std::size_t i = 0; i < 256; ++i)
                mix[i] += scratch[i];
        }
        const float v = volume.get();
        for (float& s : mix)
            s *= v;
        limiter.process(mix.data(), 256);
        // The main thread's side of the boxes is as cheap.
        volume.set(1.0f);
        meter.takePeak();
        streamRing->availableToRead();
    }
    streamRing->clear();
    EXPECT_EQ(guard.count(), 0);
    EXPECT_LT(mix[0], Limiter::ceiling + 1e-6f);
}

} // namespace
} // namespace velmora
