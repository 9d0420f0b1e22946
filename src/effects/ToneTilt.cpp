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

// Both shelves in one set of lanes, the high shelf kSkew frames behind the
// low one: its input then comes from a step that is already done, and the two
// recursions advance in the same instructions. Per chunk, first without the
// filters' finite checks (see BiquadLanes::processUnchecked), again with them
// only when needed.
void ToneTilt::processBlock(float* buffer, std::size_t frames) {
    using Vec = BiquadLanes::Vec;
    BiquadLanes shelves; // lanes: low shelf left and right, high shelf left and right
    shelves.load(0, lowL_);
    shelves.load(1, lowR_);
    shelves.load(2, highL_);
    shelves.load(3, highR_);
    for (std::size_t start = 0; start < frames; start += kChunkFrames) {
        const std::size_t n = std::min(kChunkFrames, frames - start);
        float* frame = buffer + 2 * start;
        // Step t takes frame t into the low shelf and the low shelf's output
        // of frame t − kSkew into the high one; out[t] holds what it gave.
        std::array<Vec, kChunkFrames + kSkew> out;
        const auto run = [&](auto section) __attribute__((always_inline)) {
            const auto input = [&](std::size_t t) __attribute__((always_inline)) {
                const Vec low = t < n ? Vec{frame[2 * t], frame[2 * t + 1]} : Vec{};
                return t < kSkew ? low : __builtin_shufflevector(low, out[t - kSkew], 0, 1, 4, 5);
            };
            // The first and last kSkew steps have a lane pair without a frame
            // of its own: that pair's state is put back as it was.
            const auto edge = [&](std::size_t t) __attribute__((always_inline)) {
                const BiquadLanes before = shelves;
                out[t] = section(input(t));
                const std::int32_t low = t < n ? -1 : 0, high = t >= kSkew ? -1 : 0;
                shelves.keepLanes(MaskLanes{low, low, high, high}, before);
            };
            std::size_t t = 0;
            for (; t < std::min(kSkew, n); ++t)
                edge(t);
            if (t < n) {
                // The last two steps' outputs stay in registers: through memory
                // they would lengthen the path from one shelf to the other.
                static_assert(kSkew == 2);
                Vec previous = out[t - 1], beforePrevious = out[t - 2];
                for (; t < n; ++t) {
                    const Vec y = section(__builtin_shufflevector(
                        Vec{frame[2 * t], frame[2 * t + 1]}, beforePrevious, 0, 1, 4, 5));
                    out[t] = y;
                    beforePrevious = previous;
                    previous = y;
                }
            }
            for (; t < n + kSkew; ++t)
                edge(t);
        };
        const BiquadLanes before = shelves;
        Vec bad{};
        run([&](Vec x) __attribute__((always_inline)) { return shelves.processUnchecked(x, bad); });
        if (BiquadLanes::anyLane(bad)) {
            shelves = before;
            run([&](Vec x) __attribute__((always_inline)) { return shelves.process(x); });
        }
        for (std::size_t i = 0; i < n; ++i) {
            frame[2 * i] = out[i + kSkew][2];
            frame[2 * i + 1] = out[i + kSkew][3];
        }
    }
    shelves.storeState(0, lowL_);
    shelves.storeState(1, lowR_);
    shelves.storeState(2, highL_);
    shelves.storeState(3, highR_);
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
