#include "effects/PlosiveGuard.h"

#include "effects/TimeConstant.h"
#include "effects/VectorUnit.h"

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

void PlosiveGuard::processBlock(float* buffer, std::size_t frames) {
    PlosiveGuard stage = *this; // a local copy stays in registers, clear of the buffer
    for (std::size_t i = 0; i < frames; ++i)
        stage.process(buffer[2 * i], buffer[2 * i + 1]);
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
