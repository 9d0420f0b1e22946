#include "effects/PlosiveGuard.h"

#include "effects/TimeConstant.h"

namespace velmora {

void PlosiveGuard::configure(double sampleRate) {
    Biquad lowPass = Biquad::lowPass(120.0, sampleRate);
    plpL.setCoefficients(lowPass);
    plpR.setCoefficients(lowPass);
    plosAtt = timeConstant(sampleRate, 0.002);
    plosRel = timeConstant(sampleRate, 0.12);
}

} // namespace velmora
