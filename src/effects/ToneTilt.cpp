#include "effects/ToneTilt.h"

namespace velmora {

namespace {

// Each shelf's gain at a tilt of ±1, in dB.
constexpr double kShelfDB = 4.5;
constexpr double kLowShelfHz = 250.0;
constexpr double kHighShelfHz = 3500.0;

} // namespace

void ToneTilt::setTilt(float tilt, double sampleRate) {
    double g = static_cast<double>(tilt) * kShelfDB;
    Biquad low = Biquad::lowShelf(kLowShelfHz, -g, sampleRate);
    Biquad high = Biquad::highShelf(kHighShelfHz, g, sampleRate);
    lowL_.setCoefficients(low);
    lowR_.setCoefficients(low);
    highL_.setCoefficients(high);
    highR_.setCoefficients(high);
}

void ToneTilt::reset() {
    lowL_.clearState();
    lowR_.clearState();
    highL_.clearState();
    highR_.clearState();
}

void ToneTilt::process(float* buffer, std::size_t frames) {
    Biquad l1 = lowL_, r1 = lowR_, l2 = highL_, r2 = highR_; // locals: no aliasing with the buffer
    for (std::size_t i = 0; i < frames; ++i) {
        buffer[2 * i] = l2.process(l1.process(buffer[2 * i]));
        buffer[2 * i + 1] = r2.process(r1.process(buffer[2 * i + 1]));
    }
    lowL_ = l1;
    lowR_ = r1;
    highL_ = l2;
    highR_ = r2;
}

} // namespace velmora
