#include "effects/GainStage.h"

#include "effects/FloatLanes.h"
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

// The level and the gain are recursions, one frame after another. The
// automatic gain's targets, a square root and a division per frame, are worked
// out four frames at a time in vector lanes, and the gain follows them one
// group of four behind the level: its inputs are then ready, so the processor
// runs both recursions side by side.
void GainStage::processBlock(float* buffer, std::size_t frames) {
    float ms = meanSquare_, gain = gain_;
    const float coef = levelCoef_, slew = slew_, manualTarget = manualTarget_;
    const auto measure = [&](const float* frame) __attribute__((always_inline)) {
        ms += coef * ((frame[0] * frame[0] + frame[1] * frame[1]) * 0.5f - ms); // of both channels
        return ms;
    };
    struct Targets {
        FloatLanes gain;
        MaskLanes audible; // where the automatic gain moves
    };
    const auto measureFour = [&](const float* frame) __attribute__((always_inline)) {
        const float m0 = measure(frame), m1 = measure(frame + 2), m2 = measure(frame + 4),
                    m3 = measure(frame + 6);
        const FloatLanes level{m0, m1, m2, m3};
        const FloatLanes rms = _mm_sqrt_ps(maskLanes(level, level > 0.0f));
        const FloatLanes ratio = kTargetRms / rms;
        // std::clamp, lane by lane.
        return Targets{select(ratio < kLowestGain, broadcast(kLowestGain),
                              select(kHighestGain < ratio, broadcast(kHighestGain), ratio)),
                       rms > kSilenceRms};
    };
    const auto followFour = [&](const Targets& t, float* frame) __attribute__((always_inline)) {
#pragma GCC unroll 4
        for (std::size_t k = 0; k < 4; ++k) {
            if (t.audible[k]) gain += (t.gain[k] - gain) * slew;
            frame[2 * k] *= gain;
            frame[2 * k + 1] *= gain;
        }
    };
    std::size_t i = 0;
    if (automatic_ && frames >= 4) {
        Targets behind = measureFour(buffer);
        for (i = 4; i + 4 <= frames; i += 4) {
            const Targets next = measureFour(buffer + 2 * i);
            followFour(behind, buffer + 2 * (i - 4));
            behind = next;
        }
        followFour(behind, buffer + 2 * (i - 4));
    }
    for (; i < frames; ++i) {
        float* frame = buffer + 2 * i;
        measure(frame);
        if (!automatic_) {
            gain += (manualTarget - gain) * kManualGlide;
        } else {
            const float rms = std::sqrt(ms > 0.0f ? ms : 0.0f);
            if (rms > kSilenceRms)
                gain += (std::clamp(kTargetRms / rms, kLowestGain, kHighestGain) - gain) * slew;
        }
        frame[0] *= gain;
        frame[1] *= gain;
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
