#pragma once

#include <cstdint>

namespace velmora {

// One channel of a simulated signal: a sine of `frequency` Hz with peak
// `level`, or the constant `level` when the frequency is 0 (exact values make
// routing and gain easy to check).
struct Tone {
    double frequency = 0.0;
    float level = 0.0f;

    // Sample `frame` of the tone played at `sampleRate`, starting at phase 0.
    float sample(std::uint64_t frame, double sampleRate) const;
};

// What a simulated process plays: one tone per side.
struct StereoSignal {
    Tone left;
    Tone right;

    static StereoSignal sine(double frequency, float level) {
        return {{frequency, level}, {frequency, level}};
    }
    static StereoSignal constant(float left, float right) { return {{0.0, left}, {0.0, right}}; }
};

} // namespace velmora
