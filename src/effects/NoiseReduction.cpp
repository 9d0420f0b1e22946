#include "effects/NoiseReduction.h"

#include "effects/TimeConstant.h"

namespace velmora {

namespace {

constexpr double kLowBandHz = 400.0;
constexpr double kHighBandHz = 3000.0;
constexpr double kAttackSeconds = 0.004;
constexpr double kReleaseSeconds = 0.12;
constexpr double kFloorRiseSeconds = 4.0;

} // namespace

void NoiseReduction::prepare(double sampleRate) {
    Biquad lowPass = Biquad::lowPass(kLowBandHz, sampleRate);
    Biquad highPass = Biquad::highPass(kHighBandHz, sampleRate);
    bands_.setCoefficients(0, lowPass);
    bands_.setCoefficients(1, lowPass);
    bands_.setCoefficients(2, highPass);
    bands_.setCoefficients(3, highPass);
    attack_ = timeConstant(sampleRate, kAttackSeconds);
    release_ = timeConstant(sampleRate, kReleaseSeconds);
    floorRise_ = timeConstant(sampleRate, kFloorRiseSeconds);
}

} // namespace velmora
