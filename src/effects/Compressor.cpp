#include "effects/Compressor.h"

#include "effects/FXParams.h"
#include "effects/PowerLanes.h"
#include "effects/TimeConstant.h"
#include "effects/VectorUnit.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace velmora {

namespace {

constexpr double kAttackSeconds = 0.005;
constexpr double kReleaseSeconds = 0.15;

float dbToLinear(double dB) {
    return static_cast<float>(std::pow(10.0, dB / 20.0));
}

} // namespace

void Compressor::prepare(double sampleRate) {
    attack_ = timeConstant(sampleRate, kAttackSeconds);
    release_ = timeConstant(sampleRate, kReleaseSeconds);
}

void Compressor::setStrength(std::int64_t comp) {
    if (comp < 1) {
        slope_ = 0.0f;
        makeup_ = 1.0f;
        return;
    }
    const CompressionOption& row = compressionOptions[compressionIndex(comp)];
    threshold_ = dbToLinear(row.thresholdDB);
    slope_ = static_cast<float>(1.0 - 1.0 / row.ratio);
    makeup_ = dbToLinear(row.makeupDB);
}

namespace {

struct GainLaw {
    float threshold, slope, makeup;
};

// Each decibel of envelope over the threshold is reduced by `slope` dB:
// 10^(−slope × 20·log10(env/thresh) / 20) is (env/thresh)^−slope. Eight
// envelopes at a time.
[[gnu::always_inline]] inline Floats8 gainsOf(Floats8 env, GainLaw law) {
    const auto above = env > law.threshold;
    const Floats8 makeup = Floats8{} + law.makeup;
    // Below the threshold (most of a quiet passage) the powers go unused.
    const MaskLanes any = __builtin_shufflevector(above, above, 0, 1, 2, 3) |
                          __builtin_shufflevector(above, above, 4, 5, 6, 7);
    if (_mm_movemask_ps(std::bit_cast<FloatLanes>(any)) == 0) return makeup;
    return above ? law.makeup * powerLanes(env / law.threshold, -law.slope) : makeup;
}

} // namespace

// The envelope is a recursion, one frame after another; the gains depend only
// on it, so they are computed in vector lanes, eight frames at a time, one
// group behind the envelope: the processor works out a group's powers, a long
// chain of operations, while the envelope follows the next group.
void Compressor::processBlock(float* buffer, std::size_t frames) {
    const GainLaw law{threshold_, slope_, makeup_};
    float env = envelope_;
    const float att = attack_, rel = release_;
    const auto follow = [&](const float* frame) __attribute__((always_inline)) {
        const float peak = std::max(std::fabs(frame[0]), std::fabs(frame[1]));
        env += (peak - env) * (env < peak ? att : rel);
        return env;
    };
    const auto apply = [](float* frame, std::size_t n, Floats8 g) __attribute__((always_inline)) {
        for (std::size_t i = 0; i < n; ++i) {
            frame[2 * i] *= g[i];
            frame[2 * i + 1] *= g[i];
        }
    };
    std::size_t i = 0;
    if (frames >= 8) {
        // Eight envelopes in registers: through memory, each group's load
        // would wait for its eight stores.
        const auto followEight = [&](const float* frame) __attribute__((always_inline)) {
            const float e0 = follow(frame), e1 = follow(frame + 2), e2 = follow(frame + 4),
                        e3 = follow(frame + 6), e4 = follow(frame + 8), e5 = follow(frame + 10),
                        e6 = follow(frame + 12), e7 = follow(frame + 14);
            return Floats8{e0, e1, e2, e3, e4, e5, e6, e7};
        };
        Floats8 behind = followEight(buffer);
        for (i = 8; i + 8 <= frames; i += 8) {
            const Floats8 next = followEight(buffer + 2 * i);
            apply(buffer + 2 * (i - 8), 8, gainsOf(behind, law));
            behind = next;
        }
        apply(buffer + 2 * (i - 8), 8, gainsOf(behind, law));
    }
    if (i < frames) {
        Floats8 rest{};
        for (std::size_t k = 0; k < frames - i; ++k)
            rest[k] = follow(buffer + 2 * (i + k));
        apply(buffer + 2 * i, frames - i, gainsOf(rest, law));
    }
    envelope_ = env;
}

void Compressor::processBaseline(float* buffer, std::size_t frames) {
    processBlock(buffer, frames);
}

void Compressor::processAvx2(float* buffer, std::size_t frames) {
    processBlock(buffer, frames);
}

void Compressor::process(float* buffer, std::size_t frames) {
    if (vectorUnit() == VectorUnit::avx2)
        processAvx2(buffer, frames);
    else
        processBaseline(buffer, frames);
}

} // namespace velmora
