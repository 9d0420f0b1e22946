#pragma once

#include "effects/Biquad.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace velmora {

// A three-band downward expander: each band learns its noise floor and is
// pulled down while its level stays close to it. Bands: 0 below 400 Hz,
// 1 between, 2 above 3 kHz; one detector per band drives both channels.
struct NoiseReduction {
    Biquad dnLoL, dnLoR;
    Biquad dnHiL, dnHiR;
    std::array<float, 3> dnEnv{0.0f, 0.0f, 0.0f};
    std::array<float, 3> dnFloor{initialFloor, initialFloor, initialFloor};
    std::array<float, 3> dnGain{1.0f, 1.0f, 1.0f};
    float dnAtt = 0.0f;
    float dnRel = 0.0f;
    float dnFloorRise = 0.0f;

    // Filters and time constants for the rate; the detector state is kept.
    void configure(double sampleRate);

    void reset() {
        dnLoL.clearState();
        dnLoR.clearState();
        dnHiL.clearState();
        dnHiR.clearState();
        dnEnv.fill(0.0f);
        dnFloor.fill(initialFloor);
        dnGain.fill(1.0f);
    }

    // Interleaved stereo frames, in place.
    void processBlock(float* buffer, std::size_t frames) {
        NoiseReduction stage = *this; // a local copy stays in registers, clear of the buffer
        for (std::size_t i = 0; i < frames; ++i)
            stage.process(buffer[2 * i], buffer[2 * i + 1]);
        *this = stage;
    }

    void process(float& L, float& R) {
        float loL = dnLoL.process(L);
        float loR = dnLoR.process(R);
        float hiL = dnHiL.process(L);
        float hiR = dnHiR.process(R);
        float midL = (L - loL) - hiL;
        float midR = (R - loR) - hiR;
        follow(0, std::max(std::fabs(loL), std::fabs(loR)));
        follow(1, std::max(std::fabs(midL), std::fabs(midR)));
        follow(2, std::max(std::fabs(hiL), std::fabs(hiR)));
        L = loL * dnGain[0] + midL * dnGain[1] + hiL * dnGain[2];
        R = loR * dnGain[0] + midR * dnGain[1] + hiR * dnGain[2];
    }

private:
    static constexpr float initialFloor = 0.001f;

    void follow(std::size_t k, float peak) {
        float& env = dnEnv[k];
        float& floor = dnFloor[k];
        float& gain = dnGain[k];
        env += (peak - env) * (env < peak ? dnAtt : dnRel);
        // A minimum tracker: drops at once to a quieter level, creeps up slowly.
        if (env >= floor)
            floor += (env - floor) * dnFloorRise;
        else
            floor = std::max(env, 0.00001f);
        float r = env / std::max(floor * 2.5f, 0.0001f);
        float target = r >= 1.0f ? 1.0f : std::max(r * r, 0.12f);
        // Opens fast, closes slowly.
        gain += (target - gain) * (gain < target ? dnAtt : dnRel);
    }
};

} // namespace velmora
