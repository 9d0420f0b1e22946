#pragma once

#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

namespace velmora::testsignals {

inline constexpr double twoPi = 6.283185307179586;

inline float sine(double freq, double amplitude, std::size_t n, double sampleRate = 48000.0) {
    return static_cast<float>(amplitude *
                              std::sin(twoPi * freq * static_cast<double>(n) / sampleRate));
}

// Interleaved stereo, both channels alike: f(frame) for every frame.
template <typename F> std::vector<float> stereo(std::size_t frames, F f) {
    std::vector<float> out(2 * frames);
    for (std::size_t i = 0; i < frames; ++i)
        out[2 * i] = out[2 * i + 1] = f(i);
    return out;
}

// Independent uniform noise in [-amplitude, amplitude] on each channel.
inline std::vector<float> noise(std::size_t frames, float amplitude, unsigned seed = 1) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> dist(-amplitude, amplitude);
    std::vector<float> out(2 * frames);
    for (float& x : out)
        x = dist(random);
    return out;
}

} // namespace velmora::testsignals
