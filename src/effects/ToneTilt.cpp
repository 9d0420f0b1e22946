#include "effects/ToneTilt.h"

#include "effects/BiquadLanes.h"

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
    BiquadLanes low, high; // left and right side by side
    low.load(0, lowL_);
    low.load(1, lowR_);
    high.load(0, highL_);
    high.load(1, highR_);
    for (std::size_t i = 0; i < frames; ++i) {
        const BiquadLanes::Vec y =
            high.process(low.process(BiquadLanes::Vec{buffer[2 * i], buffer[2 * i + 1]}));
        buffer[2 * i] = y[0];
        buffer[2 * i + 1] = y[1];
    }
    low.storeState(0, lowL_);
    low.storeState(1, lowR_);
    high.storeState(0, highL_);
    high.storeState(1, highR_);
}

} // namespace velmora
