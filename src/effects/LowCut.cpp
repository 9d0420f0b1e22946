/*
 * Filters interleaved stereo in place through one high-pass design held once per channel.
 * process() picks the build for the processor, and both builds inline processBlock(), which loads
 * the two sections into lanes, works through the buffer in chunks and puts the filter state back
 * at the end, so the next call carries on where this one stopped.
 */
#include "effects/LowCut.h"

#include "effects/VectorUnit.h"

#include <algorithm>
#include <array>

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

void LowCut::loadLanes(BiquadLanes& lanes) const {
    lanes.load(0, left_);
    lanes.load(1, right_);
}

void LowCut::storeLanes(const BiquadLanes& lanes) {
    lanes.storeState(0, left_);
    lanes.storeState(1, right_);
}

// Per chunk, first without the filters' finite checks (see
// BiquadLanes::processUnchecked), again with them only when needed.
void LowCut::processBlock(float* buffer, std::size_t frames) {
    BiquadLanes f;
    loadLanes(f);
    for (std::size_t start = 0; start < frames; start += kChunkFrames) {
        // The last chunk may be short: 150 frames run as 64, 64 and 22.
        const std::size_t n = std::min(kChunkFrames, frames - start);
        float* frame = buffer + 2 * start;
        // Results wait here, so the chunk's input is still intact if it has to be filtered a
        // second time.
        std::array<BiquadLanes::Vec, kChunkFrames> out;
        // The state at the chunk's start, to rewind to: the unchecked pass has already advanced f.
        const BiquadLanes before = f;
        BiquadLanes::Vec bad{};
        for (std::size_t i = 0; i < n; ++i)
            out[i] = f.processUnchecked(BiquadLanes::Vec{frame[2 * i], frame[2 * i + 1]}, bad);
        if (BiquadLanes::anyLane(bad)) {
            f = before;
            for (std::size_t i = 0; i < n; ++i)
                out[i] = f.process(BiquadLanes::Vec{frame[2 * i], frame[2 * i + 1]});
        }
        for (std::size_t i = 0; i < n; ++i) {
            frame[2 * i] = out[i][0];
            frame[2 * i + 1] = out[i][1];
        }
    }
    storeLanes(f);
}

void LowCut::processBaseline(float* buffer, std::size_t frames) {
    processBlock(buffer, frames);
}

void LowCut::processAvx2(float* buffer, std::size_t frames) {
    processBlock(buffer, frames);
}

void LowCut::process(float* buffer, std::size_t frames) {
    if (vectorUnit() == VectorUnit::avx2)
        processAvx2(buffer, frames);
    else
        processBaseline(buffer, frames);
}

} // namespace velmora
