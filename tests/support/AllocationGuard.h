#pragma once

#include <cstdint>

namespace velmora::testing {

// Counts heap allocations and frees made by the current thread while alive.
// Real-time paths are wrapped in one to prove they never touch the heap:
//
//     AllocationGuard guard;
//     ring.write(block, 256);
//     EXPECT_EQ(guard.count(), 0);
class AllocationGuard {
public:
    AllocationGuard();
    ~AllocationGuard();
    AllocationGuard(const AllocationGuard&) = delete;
    AllocationGuard& operator=(const AllocationGuard&) = delete;

    // Allocations plus frees seen on this thread since construction.
    std::int64_t count() const;

private:
    std::int64_t start_;
};

// Marks the calling thread (for example an audio thread of the paced clock) so
// that every allocation or free it makes from now on is counted globally.
void watchThisThread();
void unwatchThisThread();
std::int64_t watchedThreadAllocations();

} // namespace velmora::testing
