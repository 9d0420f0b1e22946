#include "effects/PlosiveGuard.h"

#include "effects/TimeConstant.h"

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

} // namespace velmora
