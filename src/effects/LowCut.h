#pragma once

#include "effects/Biquad.h"
#include "effects/BiquadLanes.h"

#include <cstddef>

namespace velmora {

// The low cut: one second-order high-pass per channel.
class LowCut {
public:
    // Designs the filter for a corner in Hz at the rate; the signal carries on.
    void setCorner(double corner, double sampleRate);
    void reset();
    // Interleaved stereo frames, in place.
    void process(float* buffer, std::size_t frames);

    // Its sections as lanes 0 (left) and 1 (right), for a stage that runs
    // them beside its own; and their state back from there.
    void loadLanes(BiquadLanes& lanes) const;
    void storeLanes(const BiquadLanes& lanes);

private:
    static constexpr std::size_t kChunkFrames = 64;

    // process() compiled for each vector unit: the same operations, so the
    // same bits, in shorter instruction forms where the unit has them.
    [[gnu::always_inline]] inline void processBlock(float* buffer, std::size_t frames);
    void processBaseline(float* buffer, std::size_t frames);
    [[gnu::target("avx2")]] void processAvx2(float* buffer, std::size_t frames);

    Biquad left_, right_;
};

} // namespace velmora
