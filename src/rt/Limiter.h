#pragma once

#include <cstdint>

namespace velmora {

// The peak limiter state of one output: instant attack, exponential release,
// no look-ahead. Plain fields, no lock: gain belongs to the output's render
// callback while it runs; the main thread sets gain and releaseCoeff only while
// the output is stopped.
class Limiter {
public:
    // -1 dBFS: 10^(-1/20) as a 32-bit float.
    static constexpr float ceiling = 0.8912509f;

    // Per-frame release factor, exp(-1 / (rate x 0.08)): an 80 ms release.
    // This is the 48 kHz value; the output sets it for its device's rate.
    float releaseCoeff = 0.99973965f;
    // The gain being applied; carried from one block to the next.
    float gain = 1.0f;

    // Limits count interleaved finite stereo samples in place (count is
    // even); no output is above the ceiling.
    void process(float* samples, std::int64_t count);
};

} // namespace velmora
