#include "effects/NoiseReduction.h"

#include "effects/BiquadCascade.h"
#include "effects/TimeConstant.h"
#include "effects/VectorUnit.h"

#include <algorithm>

namespace velmora {

namespace {

constexpr double kLowBandHz = 400.0;
constexpr double kHighBandHz = 3000.0;
constexpr double kAttackSeconds = 0.004;
constexpr double kReleaseSeconds = 0.12;
constexpr double kFloorRiseSeconds = 4.0;

// What the low and high bands leave of a frame; lanes: left, right.
inline FloatLanes midBand(const float* frame, FloatLanes split) {
    const FloatLanes in{frame[0], frame[1], 0.0f, 0.0f};
    return (in - split) - __builtin_shufflevector(split, split, 2, 3, 2, 3);
}

// The sign bits off, and the unused lane zero.
constexpr MaskLanes kBandMagnitude{0x7fffffff, 0x7fffffff, 0x7fffffff, 0};

} // namespace

void NoiseReduction::prepare(double sampleRate) {
    Biquad lowPass = Biquad::lowPass(kLowBandHz, sampleRate);
    Biquad highPass = Biquad::highPass(kHighBandHz, sampleRate);
    bands_.setCoefficients(0, lowPass);
    bands_.setCoefficients(1, lowPass);
    bands_.setCoefficients(2, highPass);
    bands_.setCoefficients(3, highPass);
    attack_ = timeConstant(sampleRate, kAttackSeconds);
    release_ = timeConstant(sampleRate, kReleaseSeconds);
    floorRise_ = timeConstant(sampleRate, kFloorRiseSeconds);
}

// Three passes over each chunk, each a short loop that the processor overlaps
// from one frame to the next: the band split here, then in expand() the
// envelope and floor recursions, and the gain recursion with its targets and
// the output. The targets, a division per frame, wait on nothing in the
// gain's loop and fit beside its recursion (in the envelope's loop they slow
// it down). Every lane runs the operations of one frame at a time.
void NoiseReduction::splitBands(const float* frames, std::size_t count, Split& split) {
    // First without the filters' finite checks (see
    // BiquadLanes::processUnchecked), again with them only when needed.
    BiquadLanes bands = bands_;
    FloatLanes bad{};
    for (std::size_t i = 0; i < count; ++i) {
        const float L = frames[2 * i], R = frames[2 * i + 1];
        split[i] = bands.processUnchecked(FloatLanes{L, R, L, R}, bad);
    }
    if (BiquadLanes::anyLane(bad)) {
        bands = bands_;
        for (std::size_t i = 0; i < count; ++i) {
            const float L = frames[2 * i], R = frames[2 * i + 1];
            split[i] = bands.process(FloatLanes{L, R, L, R});
        }
    }
    bands_ = bands;
}

void NoiseReduction::expand(float* frames, std::size_t count, const Split& split) {
    // From here, the three bands' detectors side by side, each lane as a
    // band's alone; the last lane is unused.
    const FloatLanes attack = broadcast(attack_), release = broadcast(release_),
                     floorRise = broadcast(floorRise_);
    std::array<FloatLanes, kChunkFrames> level; // the envelope
    std::array<FloatLanes, kChunkFrames> floors;
    FloatLanes env = envelope_, floor = floor_;
    for (std::size_t i = 0; i < count; ++i) {
        const FloatLanes s = split[i];
        const FloatLanes mid = midBand(frames + 2 * i, s);
        // Per side: low, mid and high band, and 0 in the unused lane.
        const auto magnitudes = [](FloatLanes v) { return maskLanes(v, kBandMagnitude); };
        const FloatLanes peak = maxLanes(magnitudes(__builtin_shufflevector(s, mid, 0, 4, 2, 6)),
                                         magnitudes(__builtin_shufflevector(s, mid, 1, 5, 3, 6)));
        env += (peak - env) * select(env < peak, attack, release);
        // A minimum tracker: drops at once to a quieter level, creeps up slowly.
        floor = select(env >= floor, floor + (env - floor) * floorRise,
                       maxLanes(env, broadcast(kLowestFloor)));
        level[i] = env;
        floors[i] = floor;
    }
    envelope_ = env;
    floor_ = floor;

    FloatLanes gain = gain_;
    for (std::size_t i = 0; i < count; ++i) {
        const FloatLanes r =
            level[i] / maxLanes(floors[i] * broadcast(kKneeOverFloor), broadcast(kLowestKnee));
        const FloatLanes target =
            select(r >= broadcast(1.0f), broadcast(1.0f), maxLanes(r * r, broadcast(kLowestGain)));
        // Opens fast, closes slowly.
        gain += (target - gain) * select(gain < target, attack, release);
        const FloatLanes s = split[i];
        // Lanes: left, right.
        const FloatLanes out = (__builtin_shufflevector(s, s, 0, 1, 0, 1) * gain[0] +
                                midBand(frames + 2 * i, s) * gain[1]) +
                               __builtin_shufflevector(s, s, 2, 3, 2, 3) * gain[2];
        frames[2 * i] = out[0];
        frames[2 * i + 1] = out[1];
    }
    gain_ = gain;
}

void NoiseReduction::processBlock(float* buffer, std::size_t frames) {
    for (std::size_t start = 0; start < frames; start += kChunkFrames) {
        const std::size_t n = std::min(kChunkFrames, frames - start);
        float* frame = buffer + 2 * start;
        Split split;
        splitBands(frame, n, split);
        expand(frame, n, split);
    }
}

// The tilt's shelves and the band split in one cascade, the band split
// behind the high shelf.
void NoiseReduction::processBlock(float* buffer, std::size_t frames, ToneTilt& tilt) {
    BiquadLanes shelves;
    tilt.loadLanes(shelves);
    BiquadCascade8 filters{join(shelves, bands_)};
    for (std::size_t start = 0; start < frames; start += kChunkFrames) {
        const std::size_t n = std::min(kChunkFrames, frames - start);
        float* frame = buffer + 2 * start;
        BiquadCascade8::Steps<kChunkFrames> out;
        filters.run<kChunkFrames>(frame, n, out);
        Split split;
        for (std::size_t i = 0; i < n; ++i) {
            const Floats8 shelved = out[i + BiquadCascade8::kSkew];
            frame[2 * i] = shelved[2];
            frame[2 * i + 1] = shelved[3];
            const Floats8 bands = out[i + 2 * BiquadCascade8::kSkew];
            split[i] = __builtin_shufflevector(bands, bands, 4, 5, 6, 7);
        }
        expand(frame, n, split);
    }
    storeHalvesState(filters.lanes, shelves, bands_);
    tilt.storeLanes(shelves);
}

void NoiseReduction::processBaseline(float* buffer, std::size_t frames) {
    processBlock(buffer, frames);
}

void NoiseReduction::processAvx2(float* buffer, std::size_t frames) {
    processBlock(buffer, frames);
}

void NoiseReduction::processBaseline(float* buffer, std::size_t frames, ToneTilt& tilt) {
    processBlock(buffer, frames, tilt);
}

void NoiseReduction::processAvx2(float* buffer, std::size_t frames, ToneTilt& tilt) {
    processBlock(buffer, frames, tilt);
}

void NoiseReduction::process(float* buffer, std::size_t frames) {
    if (vectorUnit() == VectorUnit::avx2)
        processAvx2(buffer, frames);
    else
        processBaseline(buffer, frames);
}

void NoiseReduction::process(float* buffer, std::size_t frames, ToneTilt& tilt) {
    if (vectorUnit() == VectorUnit::avx2)
        processAvx2(buffer, frames, tilt);
    else
        processBaseline(buffer, frames, tilt);
}

} // namespace velmora
