#include "effects/GainStage.h"

#include "effects/TimeConstant.h"
#include "effects/VectorUnit.h"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

// The level is measured over kLevelSeconds; the automatic gain follows it with
// a time constant of kAutomaticSeconds.
constexpr double kLevelSeconds = 0.4;
constexpr double kAutomaticSeconds = 1.5;
constexpr float kTargetRms = 0.1259f; // −18 dBFS
constexpr float kLowestGain = 0.25f;  // −12 dB
constexpr float kHighestGain = 8.0f;  // +18 dB
// Below this RMS (about −49 dBFS) the automatic gain holds where it is.
constexpr float kSilenceRms = 0.0035f;
// The manual gain covers this part of the remaining distance per sample,
// whatever the rate.
constexpr float kManualGlide = 0.0005f;

} // namespace

void GainStage::prepare(double sampleRate) {
    levelCoef_ = timeConstant(sampleRate, kLevelSeconds);
    slew_ = timeConstant(sampleRate, kAutomaticSeconds);
}

void GainStage::setManualDB(float dB) {
    manualTarget_ = std::pow(10.0f, dB / 20.0f);
}

void GainStage::reset() {
    meanSquare_ = 0.0f;
    gain_ = 1.0f;
}

void GainStage::processBlock(float* buffer, std::size_t frames) {
    float ms = meanSquare_, gain = gain_;
    const float coef = levelCoef_, slew = slew_, manualTarget = manualTarget_;
    const bool automatic = automatic_;
    for (std::size_t i = 0; i < frames; ++i) {
        float& L = buffer[2 * i];
        float& R = buffer[2 * i + 1];
        ms += coef * ((L * L + R * R) * 0.5f - ms); // the mean of both channels
        if (automatic) {
            float rms = std::sqrt(ms > 0.0f ? ms : 0.0f);
            if (rms > kSilenceRms)
                gain += (std::clamp(kTargetRms / rms, kLowestGain, kHighestGain) - gain) * slew;
        } else {
            gain += (manualTarget - gain) * kManualGlide;
        }
        L *= gain;
        R *= gain;
    }
    meanSquare_ = ms;
    gain_ = gain;
}

void GainStage::processBaseline(float* buffer, std::size_t frames) {
    processBlock(buffer, frames);
}

void GainStage::processAvx2(float* buffer, std::size_t frames) {
    processBlock(buffer, frames);
}

void GainStage::process(float* buffer, std::size_t frames) {
    if (vectorUnit() == VectorUnit::avx2)
        processAvx2(buffer, frames);
    else
        processBaseline(buffer, frames);
}

} // namespace velmora
