#pragma once

#include "effects/BiquadLanes.h"
#include "effects/LowCut.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace velmora {

// Ducks the band below about 120 Hz by 12 dB while its peaks stand out from
// the broadband level, as a plosive blown into a microphone does. One detector
// drives both channels, so the stereo image does not move.
class PlosiveGuard {
public:
    // Filter and time constants for the rate; the detector state is kept.
    void prepare(double sampleRate);

    void reset() {
        lowPass_.clearState();
        lowEnvelope_ = 0.0f;
        broadbandEnvelope_ = 0.0f;
        gain_ = 1.0f;
    }

    // Interleaved stereo frames, in place.
    void process(float* buffer, std::size_t frames);
    // process() on what `lowCut` makes of the frames, its filter and the
    // guard's advancing together: the bits of lowCut.process() and then
    // process(), in about the time of the guard alone.
    void process(float* buffer, std::size_t frames, LowCut& lowCut);

    // One frame, as process() does it.
    void process(float& L, float& R) {
        const BiquadLanes::Vec lf = lowPass_.process(BiquadLanes::Vec{L, R});
        follow(L, R, lf, detect(L, R, lf));
    }

    // The detector, as the last frame left it.
    float lowEnvelope() const { return lowEnvelope_; }
    float broadbandEnvelope() const { return broadbandEnvelope_; }
    float gain() const { return gain_; }

private:
    // Frames whose low band is split off before the detector runs on them.
    static constexpr std::size_t kChunkFrames = 128;

    // The detector on one frame whose low band is lf: the gain it aims at.
    float detect(float L, float R, BiquadLanes::Vec lf) {
        float lfPeak = std::max(std::fabs(lf[0]), std::fabs(lf[1]));
        float bbPeak = std::max(std::fabs(L), std::fabs(R));
        lowEnvelope_ += (lfPeak - lowEnvelope_) * (lfPeak > lowEnvelope_ ? attack_ : release_);
        broadbandEnvelope_ += (bbPeak - broadbandEnvelope_) * kBroadbandSmoothing;
        // Both comparisons, without a branch between them: the detector
        // hovers at its threshold on some signals.
        const bool stands =
            (lowEnvelope_ > kTriggerRatio * broadbandEnvelope_) & (lowEnvelope_ > kTriggerLevel);
        return stands ? kDuckedGain : 1.0f;
    }

    // The gain on the low band of one frame.
    void follow(float& L, float& R, BiquadLanes::Vec lf, float target) {
        // Falls fast, recovers slowly.
        gain_ += (target - gain_) * (target < gain_ ? attack_ : release_);
        L = (L - lf[0]) + lf[0] * gain_;
        R = (R - lf[1]) + lf[1] * gain_;
    }

    using Chunk = std::array<BiquadLanes::Vec, kChunkFrames>;

    // The chunk's low band into `low`, and the detector and the gain over it.
    [[gnu::always_inline]] inline void splitLowBand(const float* frame, std::size_t n, Chunk& low);
    [[gnu::always_inline]] inline void duck(float* frame, std::size_t n, const Chunk& low);

    // Both process() compiled for each vector unit: the same operations, so
    // the same bits, in shorter instruction forms where the unit has them.
    [[gnu::always_inline]] inline void processBlock(float* buffer, std::size_t frames);
    [[gnu::always_inline]] inline void processBlock(float* buffer, std::size_t frames,
                                                    LowCut& lowCut);
    void processBaseline(float* buffer, std::size_t frames);
    [[gnu::target("avx2")]] void processAvx2(float* buffer, std::size_t frames);
    void processBaseline(float* buffer, std::size_t frames, LowCut& lowCut);
    [[gnu::target("avx2")]] void processAvx2(float* buffer, std::size_t frames, LowCut& lowCut);

    // A fixed per-sample smoother, whatever the rate: close to the broadband
    // average level.
    static constexpr float kBroadbandSmoothing = 0.0015f;
    // The guard ducks while the low band's peaks are above this many times the
    // broadband level, and above this level.
    static constexpr float kTriggerRatio = 1.1f;
    static constexpr float kTriggerLevel = 0.03f;
    static constexpr float kDuckedGain = 0.25f; // −12 dB

    BiquadLanes lowPass_;            // lanes: left, right
    float lowEnvelope_ = 0.0f;       // peak follower of the low band
    float broadbandEnvelope_ = 0.0f; // smoothed peak of the whole signal
    float gain_ = 1.0f;              // on the low band
    float attack_ = 0.0f;
    float release_ = 0.0f;
};

} // namespace velmora
