/*
 * Splits off the low band of each channel, lets one detector compare its peaks with the broadband
 * level, and scales that band alone by a gain that glides to the detector's target. The plain
 * process() filters a chunk first and then runs detect() and follow() over it; the form with a
 * LowCut runs both filters in one cascade and feeds its output to the same two methods. Both work
 * on a local copy of the guard that is written back once, at the end.
 */
#include "effects/PlosiveGuard.h"

#include "effects/BiquadCascade.h"
#include "effects/TimeConstant.h"
#include "effects/VectorUnit.h"

#include <array>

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

// The low band in a loop of its own without the filter's finite check (see
// BiquadLanes::processUnchecked), again with it only when needed.
void PlosiveGuard::splitLowBand(const float* frame, std::size_t n, Chunk& low) {
    // processUnchecked() advances lowPass_ itself, so a second pass must start from this copy. The
    // input needs none, as the results go to low.
    const BiquadLanes before = lowPass_;
    BiquadLanes::Vec bad{};
    for (std::size_t i = 0; i < n; ++i)
        low[i] = lowPass_.processUnchecked(BiquadLanes::Vec{frame[2 * i], frame[2 * i + 1]}, bad);
    if (BiquadLanes::anyLane(bad)) {
        lowPass_ = before;
        for (std::size_t i = 0; i < n; ++i)
            low[i] = lowPass_.process(BiquadLanes::Vec{frame[2 * i], frame[2 * i + 1]});
    }
}

// detect() runs first, as an argument of follow(), so it sees L and R before the gain overwrites
// them. With a low band of 0.4 in a sample of 0.5, a gain settled at 0.25 gives 0.1 + 0.1 = 0.2.
void PlosiveGuard::duck(float* frame, std::size_t n, const Chunk& low) {
    for (std::size_t i = 0; i < n; ++i) {
        float& L = frame[2 * i];
        float& R = frame[2 * i + 1];
        follow(L, R, low[i], detect(L, R, low[i]));
    }
}

// Per chunk, the low band first, then the detector.
void PlosiveGuard::processBlock(float* buffer, std::size_t frames) {
    PlosiveGuard stage = *this; // a local copy stays in registers, clear of the buffer
    for (std::size_t start = 0; start < frames; start += kChunkFrames) {
        const std::size_t n = std::min(kChunkFrames, frames - start);
        float* frame = buffer + 2 * start;
        Chunk low;
        stage.splitLowBand(frame, n, low);
        stage.duck(frame, n, low);
    }
    *this = stage;
}

// The low cut and the low band in one cascade, the low band behind.
void PlosiveGuard::processBlock(float* buffer, std::size_t frames, LowCut& lowCut) {
    PlosiveGuard stage = *this;
    BiquadCascade filters; // lanes: low cut left and right, low band left and right
    lowCut.loadLanes(filters.lanes);
    // stage has not run yet, so the member and its copy still hold the same filter.
    loadUpperPair(filters.lanes, lowPass_);
    for (std::size_t start = 0; start < frames; start += kChunkFrames) {
        const std::size_t n = std::min(kChunkFrames, frames - start);
        float* frame = buffer + 2 * start;
        BiquadCascade::Steps<kChunkFrames> out;
        filters.run<kChunkFrames>(frame, n, out);
        for (std::size_t i = 0; i < n; ++i) {
            float L = out[i][0], R = out[i][1];
            // The low band runs behind the low cut: its result for frame i comes kSkew entries
            // later, in lanes 2 and 3. The shuffle brings it to lanes 0 and 1, where detect() and
            // follow() read it.
            const BiquadLanes::Vec lf = __builtin_shufflevector(
                out[i + BiquadCascade::kSkew], out[i + BiquadCascade::kSkew], 2, 3, 2, 3);
            stage.follow(L, R, lf, stage.detect(L, R, lf));
            frame[2 * i] = L;
            frame[2 * i + 1] = R;
        }
    }
    lowCut.storeLanes(filters.lanes);
    // Goes into stage, before the copy back: stored in the member instead, it would be overwritten
    // by the state stage.lowPass_ had at the start.
    storeUpperPairState(filters.lanes, stage.lowPass_);
    *this = stage;
}

void PlosiveGuard::processBaseline(float* buffer, std::size_t frames) {
    processBlock(buffer, frames);
}

void PlosiveGuard::processAvx2(float* buffer, std::size_t frames) {
    processBlock(buffer, frames);
}

void PlosiveGuard::processBaseline(float* buffer, std::size_t frames, LowCut& lowCut) {
    processBlock(buffer, frames, lowCut);
}

void PlosiveGuard::processAvx2(float* buffer, std::size_t frames, LowCut& lowCut) {
    processBlock(buffer, frames, lowCut);
}

void PlosiveGuard::process(float* buffer, std::size_t frames) {
    if (vectorUnit() == VectorUnit::avx2)
        processAvx2(buffer, frames);
    else
        processBaseline(buffer, frames);
}

void PlosiveGuard::process(float* buffer, std::size_t frames, LowCut& lowCut) {
    if (vectorUnit() == VectorUnit::avx2)
        processAvx2(buffer, frames, lowCut);
    else
        processBaseline(buffer, frames, lowCut);
}

} // namespace velmora
