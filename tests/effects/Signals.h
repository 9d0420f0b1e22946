#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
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

// Four seconds that reach every stage: voiced syllables, pauses of low noise
// (noise reduction closes), a 40 Hz burst (plosive guard), a loud passage
// (compressor), clicks (reverb) and two non-finite samples.
inline std::vector<float> speechWithEverything(double rate) {
    const std::size_t frames = static_cast<std::size_t>(4 * rate);
    std::vector<float> out(2 * frames);
    std::uint32_t seed = 99;
    auto hiss = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return 0.003f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
    };
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        const bool pause = std::fmod(t, 1.5) > 1.1;
        const double loud = t > 2.0 && t < 2.6 ? 3.0 : 1.0;
        double voiced = 0.0;
        for (int h = 1; h <= 8; ++h)
            voiced += sine(150.0 * h, 0.2 / h, i, rate);
        double left = pause ? 0.0 : loud * voiced * (0.3 + 0.7 * std::fabs(std::sin(13.0 * t)));
        if (t > 0.5 && t < 0.53) left += sine(40.0, 0.6, i, rate);
        if (i % static_cast<std::size_t>(0.7 * rate) == 50) left += 0.9;
        out[2 * i] = static_cast<float>(left) + hiss();
        out[2 * i + 1] = static_cast<float>(0.8 * left) + hiss();
    }
    out[2 * static_cast<std::size_t>(1.2 * rate)] = std::numeric_limits<float>::quiet_NaN();
    out[2 * static_cast<std::size_t>(3.3 * rate) + 1] = std::numeric_limits<float>::infinity();
    return out;
}

} // namespace velmora::testsignals
