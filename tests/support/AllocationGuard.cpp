/*
 * Replaces the global operator new and delete so that tests can count heap traffic, frees
 * included. The operators go through allocate, allocateAligned or release, which report to
 * noteEvent. An AllocationGuard measures its own thread while it lives, whereas watchThisThread
 * adds a thread's events to an atomic total that another thread can read.
 */
#include "AllocationGuard.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

thread_local int guardDepth = 0;
thread_local std::int64_t threadEvents = 0;
thread_local bool threadWatched = false;
std::atomic<std::int64_t> watchedEvents{0};

void noteEvent() {
    if (guardDepth > 0) ++threadEvents;
    if (threadWatched) watchedEvents.fetch_add(1, std::memory_order_relaxed);
}

void* allocate(std::size_t size) {
    noteEvent();
    // operator new must return a non-null pointer even for size 0, which malloc does not promise.
    if (size == 0) size = 1;
    if (void* p = std::malloc(size)) return p;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t align) {
    noteEvent();
    auto a = static_cast<std::size_t>(align);
    // Rounds up to a multiple of the alignment, as aligned_alloc expects: size 20 with alignment
    // 16 gives 35 / 16 * 16 = 32.
    std::size_t rounded = (size + a - 1) / a * a;
    if (rounded == 0) rounded = a;
    if (void* p = std::aligned_alloc(a, rounded)) return p;
    throw std::bad_alloc();
}

void release(void* p) {
    // Deleting null frees nothing, so it is not counted.
    if (!p) return;
    noteEvent();
    std::free(p);
}

} // namespace

namespace velmora::testing {

// Keeps the running total as a baseline, so nested guards each count from their own start.
AllocationGuard::AllocationGuard() : start_(threadEvents) {
    ++guardDepth;
}

AllocationGuard::~AllocationGuard() { --guardDepth; }

std::int64_t AllocationGuard::count() const { return threadEvents - start_; }

void watchThisThread() { threadWatched = true; }
void unwatchThisThread() { threadWatched = false; }
std::int64_t watchedThreadAllocations() { return watchedEvents.load(); }

} // namespace velmora::testing

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
// The nothrow form reports failure as null, so the bad_alloc from allocate must not leave this
// function.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t a) { return allocateAligned(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return allocateAligned(size, a); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release(p); }
