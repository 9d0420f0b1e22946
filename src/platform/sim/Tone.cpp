/*
 * Computes simulated samples from the frame number alone and adds them onto what the buffers
 * already hold, so blocks join without a seam when each starts where the last one ended.
 */
#include "platform/sim/Tone.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmora {

float Tone::sample(std::uint64_t frame, double sampleRate) const {
    if (frequency == 0.0) return level;
    // The phase is reduced in whole cycles first so that long runs keep their precision.
    const double cycles = std::fmod(double(frame) * frequency / sampleRate, 1.0);
    return level * float(std::sin(2.0 * std::numbers::pi * cycles));
}

StereoSignal StereoSignal::looped(std::vector<float> frames) {
    // Keeps whole frames only: 7 samples shrink to 6, so addTo finds a right sample for each left
    // one.
    frames.resize(frames.size() / 2 * 2);
    return {{}, {}, std::make_shared<const std::vector<float>>(std::move(frames))};
}

void StereoSignal::addTo(float* l, float* r, std::uint64_t first, std::uint32_t frames,
                         double sampleRate) const {
    if (!loop) {
        for (std::uint32_t i = 0; i < frames; ++i) {
            l[i] += left.sample(first + i, sampleRate);
            if (r) r[i] += right.sample(first + i, sampleRate);
        }
        return;
    }
    const std::uint64_t length = loop->size() / 2;
    if (length == 0) return;
    const float* samples = loop->data();
    // With a loop of 4 frames, first 6 and frames 5, copying starts at loop frame 2, takes 2
    // frames up to the end, then wraps to 0 for the other 3.
    std::uint64_t at = first % length;
    for (std::uint32_t i = 0; i < frames;) {
        const std::uint32_t n = std::uint32_t(std::min<std::uint64_t>(frames - i, length - at));
        for (std::uint32_t k = 0; k < n; ++k) {
            l[i + k] += samples[2 * (at + k)];
            if (r) r[i + k] += samples[2 * (at + k) + 1];
        }
        i += n;
        at = 0;
    }
}

} // namespace velmora
