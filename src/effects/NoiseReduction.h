#pragma once

#include "effects/BiquadLanes.h"
#include "effects/FloatLanes.h"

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
        // Lanes: low, mid and high band; the last one is unused.
        follow(maxLanes(absLanes(FloatLanes{loL, midL, hiL, 0.0f}),
                        absLanes(FloatLanes{loR, midR, hiR, 0.0f})));
        L = loL * gain_[0] + midL * gain_[1] + hiL * gain_[2];
        R = loR * gain_[0] + midR * gain_[1] + hiR * gain_[2];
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

    // The three bands' detectors side by side, each lane as a band's alone.
    void follow(FloatLanes peak) {
        const FloatLanes attack = broadcast(attack_), release = broadcast(release_);
        FloatLanes env = envelope_;
        env += (peak - env) * select(env < peak, attack, release);
        // A minimum tracker: drops at once to a quieter level, creeps up slowly.
        const FloatLanes floor =
            select(env >= floor_, floor_ + (env - floor_) * broadcast(floorRise_),
                   maxLanes(env, broadcast(kLowestFloor)));
        const FloatLanes r =
            env / maxLanes(floor * broadcast(kKneeOverFloor), broadcast(kLowestKnee));
        const FloatLanes target =
            select(r >= broadcast(1.0f), broadcast(1.0f), maxLanes(r * r, broadcast(kLowestGain)));
        // Opens fast, closes slowly.
        gain_ += (target - gain_) * select(gain_ < target, attack, release);
        envelope_ = env;
        floor_ = floor;
    }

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
