#pragma once

#include <atomic>

namespace velmora {

// The peak of one source since the meter timer last looked. The capture
// callback raises it once per block; the main thread takes it and resets it in
// one step, so no peak raised in between is lost. Lock-free.
class LevelMeter {
public:
    LevelMeter() = default;
    LevelMeter(const LevelMeter&) = delete;
    LevelMeter& operator=(const LevelMeter&) = delete;

    // Producer: keeps the larger of the stored peak and blockPeak.
    void raise(float blockPeak) {
        float current = peak_.load(std::memory_order_relaxed);
        while (current < blockPeak &&
               !peak_.compare_exchange_weak(current, blockPeak, std::memory_order_relaxed)) {
        }
    }

    // Reader: the peak since the last take; the meter starts again from 0.0.
    float takePeak() { return peak_.exchange(0.0f, std::memory_order_relaxed); }

private:
    static_assert(std::atomic<float>::is_always_lock_free);
    std::atomic<float> peak_{0.0f};
};

} // namespace velmora
