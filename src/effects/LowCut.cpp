#include "effects/LowCut.h"

#include "effects/BiquadLanes.h"

namespace velmora {

void LowCut::setCorner(double corner, double sampleRate) {
    Biquad design = Biquad::highPass(corner, sampleRate);
    left_.setCoefficients(design);
    right_.setCoefficients(design);
}

void LowCut::reset() {
    left_.clearState();
    right_.clearState();
}

void LowCut::process(float* buffer, std::size_t frames) {
    BiquadLanes f; // left and right side by side
    f.load(0, left_);
    f.load(1, right_);
    for (std::size_t i = 0; i < frames; ++i) {
        const BiquadLanes::Vec y = f.process(BiquadLanes::Vec{buffer[2 * i], buffer[2 * i + 1]});
        buffer[2 * i] = y[0];
        buffer[2 * i + 1] = y[1];
    }
    f.storeState(0, left_);
    f.storeState(1, right_);
}

} // namespace velmora
