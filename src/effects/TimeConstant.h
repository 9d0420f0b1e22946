#pragma once

#include <cmath>

namespace velmora {

// One-pole coefficient 1 − e^(−1 / (fs × t)) for a time t in seconds: the
// product in double, converted to float, the rest in float. A value smoothed
// with it moves as x ← x + (target − x) × c.
inline float timeConstant(double sampleRate, double seconds) {
    float samples = static_cast<float>(sampleRate * seconds);
    return 1.0f - std::exp(-1.0f / samples);
}

} // namespace velmora
