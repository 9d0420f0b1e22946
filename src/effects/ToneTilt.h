#pragma once

#include "effects/Biquad.h"
#include "effects/BiquadLanes.h"

#include <cstddef>

namespace velmora {

// The tone tilt: a low shelf and a high shelf moved in opposite directions,
// darker for a negative tilt, brighter for a positive one.
class ToneTilt {
public:
    // Designs both shelves for a tilt (−1 … +1) at the rate; the signal carries on.
    void setTilt(float tilt, double sampleRate);
    void reset();
    // Interleaved stereo frames, in place: both shelves in one pass.
    void process(float* buffer, std::size_t frames);

    // Its sections as lanes 0 to 3 (low shelf left and right, high shelf
    // left and right), for a stage that runs them beside its own; and their
    // state back from there.
    void loadLanes(BiquadLanes& lanes) const;
    void storeLanes(const BiquadLanes& lanes);

private:
    static constexpr std::size_t kChunkFrames = 64;

    // process() compiled for each vector unit: the same operations, so the
    // same bits, in shorter instruction forms where the unit has them.
    [[gnu::always_inline]] inline void processBlock(float* buffer, std::size_t frames);
    void processBaseline(float* buffer, std::size_t frames);
    [[gnu::target("avx2")]] void processAvx2(float* buffer, std::size_t frames);

    Biquad lowL_, lowR_;
    Biquad highL_, highR_;
};

} // namespace velmora
