#include "effects/PlosiveGuard.h"

#include "effects/TimeConstant.h"
#include "effects/VectorUnit.h"

#include <array>

namespace velmora {

namespace {

constexpr double kLowBandHz = 120.0;
constexpr double kAttackSeconds = 0.002;
constexpr double kReleaseSeconds = 0.12;

} // namespace

void PlosiveGuard::prepare(double sampleRate) {
    Biquad lowPass = Biquad::lowPass(kLowBandHz, sampleRate);
    lowPass_.setCoefficients(0, lowPass);
    lowPass_.setCoefficients(1, lowPass);
    attack_ = timeConstant(sampleRate, kAttackSeconds);
    release_ = timeConstant(sampleRate, kReleaseSeconds);
}

// Per chunk, the low band first, in a loop of its own without the filter's
// finite check (see BiquadLanes::processUnchecked), again with it only when
// needed; then the detector.
void PlosiveGuard::processBlock(float* buffer, std::size_t frames) {
    PlosiveGuard stage = *this; // a local copy stays in registers, clear of the buffer
    for (std::size_t start = 0; start < frames; start += kChunkFrames) {
        const std::size_t n = std::min(kChunkFrames, frames - start);
        float* frame = buffer + 2 * start;
        std::array<BiquadLanes::Vec, kChunkFrames> low;
        const BiquadLanes before = stage.lowPass_;
        BiquadLanes::Vec bad{};
        for (std::size_t i = 0; i < n; ++i)
            low[i] = stage.lowPass_.processUnchecked(
                BiquadLanes::Vec{frame[2 * i], frame[2 * i + 1]}, bad);
        if (BiquadLanes::anyLane(bad)) {
            stage.lowPass_ = before;
            for (std::size_t i = 0; i < n; ++i)
                low[i] = stage.lowPass_.process(BiquadLanes::Vec{frame[2 * i], frame[2 * i + 1]});
        }
        for (std::size_t i = 0; i < n; ++i) {
            float& L = frame[2 * i];
            float& R = frame[2 * i + 1];
            stage.follow(L, R, low[i], stage.detect(L, R, low[i]));
        }
    }
    *this = stage;
}

void PlosiveGuard::processBaseline(float* buffer, std::size_t frames) {
    processBlock(buffer, frames);
}

void PlosiveGuard::processAvx2(float* buffer, std::size_t frames) {
    processBlock(buffer, frames);
}

void PlosiveGuard::process(float* buffer, std::size_t frames) {
    if (vectorUnit() == VectorUnit::avx2)
        processAvx2(buffer, frames);
    else
        processBaseline(buffer, frames);
}

} // namespace velmora
