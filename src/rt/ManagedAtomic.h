#pragma once

#include <atomic>
#include <cstdint>

namespace velmora {

// A signed 64-bit value shared between threads by whole loads and stores only.
// A store publishes everything the storing thread wrote before it: the ring's
// producer stores its write index after the samples, so a consumer that loads
// the index also sees the samples. Lock-free, so audio callbacks may use it.
class ManagedAtomic {
public:
    ManagedAtomic() = default;
    ManagedAtomic(const ManagedAtomic&) = delete;
    ManagedAtomic& operator=(const ManagedAtomic&) = delete;

    std::int64_t load() const { return value_.load(std::memory_order_acquire); }
    void store(std::int64_t value) { value_.store(value, std::memory_order_release); }

private:
    static_assert(std::atomic<std::int64_t>::is_always_lock_free);
    std::atomic<std::int64_t> value_{0};
};

} // namespace velmora
