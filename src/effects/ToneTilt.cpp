/*
 * Filters stereo audio in place through two shelves whose gains mirror each other. setTilt() sets
 * the coefficients; process() loads the four sections into one cascade, runs it and stores their
 * state back, so that consecutive blocks join without a break.
 */
#include "effects/ToneTilt.h"

#include "effects/BiquadCascade.h"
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
    // A tilt of 0.5 gives g = 2.25: the low shelf gets −2.25 dB and the high shelf +2.25 dB.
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

void ToneTilt::loadLanes(BiquadLanes& lanes) const {
    lanes.load(0, lowL_);
    lanes.load(1, lowR_);
    lanes.load(2, highL_);
    lanes.load(3, highR_);
}

// Lane order has to match loadLanes(), or one filter would resume with another's memory.
void ToneTilt::storeLanes(const BiquadLanes& lanes) {
    lanes.storeState(0, lowL_);
    lanes.storeState(1, lowR_);
    lanes.storeState(2, highL_);
    lanes.storeState(3, highR_);
}

// Both shelves in one cascade, the high shelf behind the low one.
void ToneTilt::processBlock(float* buffer, std::size_t frames) {
    BiquadCascade shelves;
    loadLanes(shelves.lanes);
    // 150 frames go through as 64, 64 and 22; the lanes carry the state from one chunk to the
    // next.
    for (std::size_t start = 0; start < frames; start += kChunkFrames) {
        const std::size_t n = std::min(kChunkFrames, frames - start);
        float* frame = buffer + 2 * start;
        BiquadCascade::Steps<kChunkFrames> out;
        shelves.run<kChunkFrames>(frame, n, out);
        for (std::size_t i = 0; i < n; ++i) {
            // The result for frame i comes kSkew steps later, in the high shelf's lanes 2 and 3.
            frame[2 * i] = out[i + BiquadCascade::kSkew][2];
            frame[2 * i + 1] = out[i + BiquadCascade::kSkew][3];
        }
    }
    storeLanes(shelves.lanes);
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
