#pragma once

#include <atomic>

namespace velmora {

// One gain or volume, set on the main thread and read by an audio callback at
// its next block. Lock-free: the value is all that crosses, so relaxed order is
// enough.
class ParamBox {
public:
    explicit ParamBox(float v) : v_(v) {}
    ParamBox(const ParamBox&) = delete;
    ParamBox& operator=(const ParamBox&) = delete;

    float get() const { return v_.load(std::memory_order_relaxed); }
    void set(float v) { v_.store(v, std::memory_order_relaxed); }

private:
    static_assert(std::atomic<float>::is_always_lock_free);
    std::atomic<float> v_;
};

} // namespace velmora
