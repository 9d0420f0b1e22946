#pragma once

#include <cstdint>
#include <memory>
#include <vector>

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

// What a simulated process plays: one tone per side, or a loop of recorded
// interleaved stereo frames played over and over from frame 0 (then the tones
// are not used). A loop costs a copy per sample instead of a sine, which keeps
// the simulation's own work small beside what a benchmark measures.
struct StereoSignal {
    Tone left;
    Tone right;
    std::shared_ptr<const std::vector<float>> loop = nullptr;

    static StereoSignal sine(double frequency, float level) {
        return {{frequency, level}, {frequency, level}, nullptr};
    }
    static StereoSignal constant(float left, float right) {
        return {{0.0, left}, {0.0, right}, nullptr};
    }
    // frames: interleaved stereo; an odd last sample is ignored, and an empty
    // loop plays silence.
    static StereoSignal looped(std::vector<float> frames);

    // Adds `frames` frames from frame `first` on to left and, unless it is
    // null, to right.
    void addTo(float* left, float* right, std::uint64_t first, std::uint32_t frames,
               double sampleRate) const;
};

} // namespace velmora
