#pragma once

#include "effects/BiquadLanes.h"
#include "effects/FloatLanes.h"
#include "effects/ToneTilt.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace velmora {

// A three-band downward expander: each band learns its noise floor and is
// pulled down while its level stays close to it. Bands: 0 below 400 Hz,
// 1 between, 2 above 3 kHz; one detector per band drives both channels.
class NoiseReduction {
public:
    using Bands = std::array<float, 3>;

    // Filters and time constants for the rate; the detector state is kept.
    void prepare(double sampleRate);

    void reset() {
        bands_.clearState();
        envelope_ = FloatLanes{};
        floor_ = broadcast(kInitialFloor);
        gain_ = broadcast(1.0f);
    }

    // Interleaved stereo frames, in place.
    void process(float* buffer, std::size_t frames);
    // process() on what `tilt` makes of the frames, its shelves and the band
    // split advancing together in eight lanes: the bits of tilt.process() and
    // then process(), in less time than the two apart.
    void process(float* buffer, std::size_t frames, ToneTilt& tilt);

    // One frame, as process() does it.
    void process(float& L, float& R) {
        float frame[2] = {L, R};
        process(frame, 1);
        L = frame[0];
        R = frame[1];
    }

    // The detectors, as the last frame left them.
    Bands envelopes() const { return bands(envelope_); }
    Bands floors() const { return bands(floor_); }
    Bands gains() const { return bands(gain_); }

    // For tests of the band split: every band keeps the gain it has.
    void holdGainsForTesting() { attack_ = release_ = 0.0f; }

private:
    static constexpr float kInitialFloor = 0.001f;
    static constexpr float kLowestFloor = 0.00001f;
    // A band opens fully at this many times its floor; below, the gain falls
    // with the square of the level (1 : 2 expansion).
    static constexpr float kKneeOverFloor = 2.5f;
    static constexpr float kLowestKnee = 0.0001f;
    static constexpr float kLowestGain = 0.12f; // about −18.4 dB

    // Frames whose bands are split before their detectors run: each recursion
    // then runs in a loop of its own, short enough for the processor to
    // overlap one frame's work with the next.
    static constexpr std::size_t kChunkFrames = 128;

    // Lanes: low band left and right, high band left and right.
    using Split = std::array<FloatLanes, kChunkFrames>;

    // The band split of a chunk, and the detectors and gains over it.
    [[gnu::always_inline]] inline void splitBands(const float* frames, std::size_t count,
                                                  Split& split);
    [[gnu::always_inline]] inline void expand(float* frames, std::size_t count, const Split& split);

    // Both process() compiled for each vector unit: the same operations, so
    // the same bits, in shorter instruction forms where the unit has them.
    [[gnu::always_inline]] inline void processBlock(float* buffer, std::size_t frames);
    [[gnu::always_inline]] inline void processBlock(float* buffer, std::size_t frames,
                                                    ToneTilt& tilt);
    void processBaseline(float* buffer, std::size_t frames);
    [[gnu::target("avx2")]] void processAvx2(float* buffer, std::size_t frames);
    void processBaseline(float* buffer, std::size_t frames, ToneTilt& tilt);
    [[gnu::target("avx2")]] void processAvx2(float* buffer, std::size_t frames, ToneTilt& tilt);

    static Bands bands(FloatLanes v) { return {v[0], v[1], v[2]}; }

    // Lanes: low-pass left and right (the low band), high-pass left and right
    // (the high band).
    BiquadLanes bands_;
    FloatLanes envelope_{};                       // peak follower per band
    FloatLanes floor_ = broadcast(kInitialFloor); // per band
    FloatLanes gain_ = broadcast(1.0f);           // per band
    float attack_ = 0.0f;
    float release_ = 0.0f;
    float floorRise_ = 0.0f;
};

} // namespace velmora
