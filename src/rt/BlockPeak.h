#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace velmora {

// The largest magnitude among count samples, 0 for none. Kept in independent
// lanes so that it vectorises; max is exact, so the order does not matter.
inline float blockPeak(const float* samples, std::int64_t count) {
    constexpr int kLanes = 8;
    float lanes[kLanes] = {};
    std::int64_t i = 0;
    for (; i + kLanes <= count; i += kLanes)
        for (int k = 0; k < kLanes; ++k)
            lanes[k] = std::max(lanes[k], std::fabs(samples[i + k]));
    float peak = 0.0f;
    for (; i < count; ++i)
        peak = std::max(peak, std::fabs(samples[i]));
    for (float lane : lanes)
        peak = std::max(peak, lane);
    return peak;
}

} // namespace velmora
