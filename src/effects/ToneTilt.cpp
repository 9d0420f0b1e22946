#include "effects/ToneTilt.h"

#include "effects/BiquadLanes.h"
#include "effects/VectorUnit.h"

#include <algorithm>
#include <array>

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

// Per chunk, first without the filters' finite checks (see
// BiquadLanes::processUnchecked), again with them only when needed.
void ToneTilt::processBlock(float* buffer, std::size_t frames) {
    BiquadLanes low, high; // left and right side by side
    low.load(0, lowL_);
    low.load(1, lowR_);
    high.load(0, highL_);
    high.load(1, highR_);
    for (std::size_t start = 0; start < frames; start += kChunkFrames) {
        const std::size_t n = std::min(kChunkFrames, frames - start);
        float* frame = buffer + 2 * start;
        std::array<BiquadLanes::Vec, kChunkFrames> out;
        const BiquadLanes lowBefore = low, highBefore = high;
        BiquadLanes::Vec bad{};
        for (std::size_t i = 0; i < n; ++i)
            out[i] = high.processUnchecked(
                low.processUnchecked(BiquadLanes::Vec{frame[2 * i], frame[2 * i + 1]}, bad), bad);
        if (BiquadLanes::anyLane(bad)) {
            low = lowBefore;
            high = highBefore;
            for (std::size_t i = 0; i < n; ++i)
                out[i] =
                    high.process(low.process(BiquadLanes::Vec{frame[2 * i], frame[2 * i + 1]}));
        }
        for (std::size_t i = 0; i < n; ++i) {
            frame[2 * i] = out[i][0];
            frame[2 * i + 1] = out[i][1];
        }
    }
    low.storeState(0, lowL_);
    low.storeState(1, lowR_);
    high.storeState(0, highL_);
    high.storeState(1, highR_);
}

void ToneTilt::processBaseline(float* buffer, std::size_t frames) {
    processBlock(buffer, frames);
}

void ToneTilt::processAvx2(float* buffer, std::size_t frames) {
    processBlock(buffer, frames);
}

void ToneTilt::process(float* buffer, std::size_t frames) {
    if (vectorUnit() == VectorUnit::avx2)
        processAvx2(buffer, frames);
    else
        processBaseline(buffer, frames);
}

} // namespace velmora
