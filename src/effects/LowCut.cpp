#include "effects/LowCut.h"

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
    Biquad l = left_, r = right_; // locals: no aliasing with the buffer
    for (std::size_t i = 0; i < frames; ++i) {
        buffer[2 * i] = l.process(buffer[2 * i]);
        buffer[2 * i + 1] = r.process(buffer[2 * i + 1]);
    }
    left_ = l;
    right_ = r;
}

} // namespace velmora
