#include "effects/NoiseReduction.h"

#include "effects/TimeConstant.h"

namespace velmora {

void NoiseReduction::configure(double sampleRate) {
    Biquad lowPass = Biquad::lowPass(400.0, sampleRate);
    Biquad highPass = Biquad::highPass(3000.0, sampleRate);
    dnLoL.setCoefficients(lowPass);
    dnLoR.setCoefficients(lowPass);
    dnHiL.setCoefficients(highPass);
    dnHiR.setCoefficients(highPass);
    dnAtt = timeConstant(sampleRate, 0.004);
    dnRel = timeConstant(sampleRate, 0.12);
    dnFloorRise = timeConstant(sampleRate, 4.0);
}

} // namespace velmora
