#pragma once

#include "effects/BiquadLanes.h"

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
        envelope_.fill(0.0f);
        floor_.fill(kInitialFloor);
        gain_.fill(1.0f);
    }

    // Interleaved stereo frames, in place.
    void process(float* buffer, std::size_t frames) {
        NoiseReduction stage = *this; // a local copy stays in registers, clear of the buffer
        for (std::size_t i = 0; i < frames; ++i)
            stage.process(buffer[2 * i], buffer[2 * i + 1]);
        *this = stage;
    }

    void process(float& L, float& R) {
        const BiquadLanes::Vec split = bands_.process(BiquadLanes::Vec{L, R, L, R});
        float loL = split[0];
        float loR = split[1];
        float hiL = split[2];
        float hiR = split[3];
        float midL = (L - loL) - hiL;
        float midR = (R - loR) - hiR;
        follow(0, std::max(std::fabs(loL), std::fabs(loR)));
        follow(1, std::max(std::fabs(midL), std::fabs(midR)));
        follow(2, std::max(std::fabs(hiL), std::fabs(hiR)));
        L = loL * gain_[0] + midL * gain_[1] + hiL * gain_[2];
        R = loR * gain_[0] + midR * gain_[1] + hiR * gain_[2];
    }

    // The detectors, as the last frame left them.
    const Bands& envelopes() const { return envelope_; }
    const Bands& floors() const { return floor_; }
    const Bands& gains() const { return gain_; }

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

    void follow(std::size_t k, float peak) {
        float& env = envelope_[k];
        float& floor = floor_[k];
        float& gain = gain_[k];
        env += (peak - env) * (env < peak ? attack_ : release_);
        // A minimum tracker: drops at once to a quieter level, creeps up slowly.
        if (env >= floor)
            floor += (env - floor) * floorRise_;
        else
            floor = std::max(env, kLowestFloor);
        float r = env / std::max(floor * kKneeOverFloor, kLowestKnee);
        float target = r >= 1.0f ? 1.0f : std::max(r * r, kLowestGain);
        // Opens fast, closes slowly.
        gain += (target - gain) * (gain < target ? attack_ : release_);
    }

    // Lanes: low-pass left and right (the low band), high-pass left and right
    // (the high band).
    BiquadLanes bands_;
    Bands envelope_{0.0f, 0.0f, 0.0f}; // peak follower per band
    Bands floor_{kInitialFloor, kInitialFloor, kInitialFloor};
    Bands gain_{1.0f, 1.0f, 1.0f};
    float attack_ = 0.0f;
    float release_ = 0.0f;
    float floorRise_ = 0.0f;
};

} // namespace velmora
