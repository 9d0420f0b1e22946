#pragma once

#include "effects/Biquad.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace velmora {

// Ducks the band below about 120 Hz by 12 dB while its peaks stand out from
// the broadband level, as a plosive blown into a microphone does. One detector
// drives both channels, so the stereo image does not move.
struct PlosiveGuard {
    Biquad plpL, plpR;
    float plosEnvLF = 0.0f;
    float plosEnvBB = 0.0f;
    float plosGain = 1.0f;
    float plosAtt = 0.0f;
    float plosRel = 0.0f;

    // Filters and time constants for the rate; the detector state is kept.
    void configure(double sampleRate);

    void reset() {
        plpL.clearState();
        plpR.clearState();
        plosEnvLF = 0.0f;
        plosEnvBB = 0.0f;
        plosGain = 1.0f;
    }

    // Interleaved stereo frames, in place.
    void processBlock(float* buffer, std::size_t frames) {
        PlosiveGuard stage = *this; // a local copy stays in registers, clear of the buffer
        for (std::size_t i = 0; i < frames; ++i)
            stage.process(buffer[2 * i], buffer[2 * i + 1]);
        *this = stage;
    }

    void process(float& L, float& R) {
        float lfL = plpL.process(L);
        float lfR = plpR.process(R);
        float lfPeak = std::max(std::fabs(lfL), std::fabs(lfR));
        float bbPeak = std::max(std::fabs(L), std::fabs(R));
        plosEnvLF += (lfPeak - plosEnvLF) * (lfPeak > plosEnvLF ? plosAtt : plosRel);
        // A fixed per-sample smoother: close to the broadband average level.
        plosEnvBB += (bbPeak - plosEnvBB) * 0.0015f;
        float target = plosEnvLF > 1.1f * plosEnvBB && plosEnvLF > 0.03f ? 0.25f : 1.0f;
        // Falls fast, recovers slowly.
        plosGain += (target - plosGain) * (target < plosGain ? plosAtt : plosRel);
        L = (L - lfL) + lfL * plosGain;
        R = (R - lfR) + lfR * plosGain;
    }
};

} // namespace velmora
