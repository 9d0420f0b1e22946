#pragma once

#include "effects/Biquad.h"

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

private:
    static constexpr std::size_t kChunkFrames = 64;
    // How many frames the high shelf runs behind the low one: two steps are
    // longer than the path from one shelf's output into the other's.
    static constexpr std::size_t kSkew = 2;

    // process() compiled for each vector unit: the same operations, so the
    // same bits, in shorter instruction forms where the unit has them.
    [[gnu::always_inline]] inline void processBlock(float* buffer, std::size_t frames);
    void processBaseline(float* buffer, std::size_t frames);
    [[gnu::target("avx2")]] void processAvx2(float* buffer, std::size_t frames);

    Biquad lowL_, lowR_;
    Biquad highL_, highR_;
};

} // namespace velmora
