#include "effects/Compressor.h"

#include "effects/FXParams.h"
#include "effects/PowerLanes.h"
#include "effects/TimeConstant.h"
#include "effects/VectorUnit.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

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
// envelopes at a time; count is a multiple of eight.
[[gnu::always_inline]] inline void gainsOf(const float* envelopes, float* gains, std::size_t count,
                                           GainLaw law) {
    for (std::size_t i = 0; i < count; i += 8) {
        Floats8 env;
        std::memcpy(&env, envelopes + i, sizeof env);
        const auto above = env > law.threshold;
        Floats8 g = Floats8{} + law.makeup;
        // Below the threshold (most of a quiet passage) the powers go unused.
        const auto words = __builtin_bit_cast(std::array<std::uint64_t, 4>, above);
        if ((words[0] | words[1] | words[2] | words[3]) != 0)
            g = above ? law.makeup * powerLanes(env / law.threshold, -law.slope) : g;
        std::memcpy(gains + i, &g, sizeof g);
    }
}

} // namespace

// The envelope is a recursion, one frame after another; the gains depend only
// on it, so they are computed afterwards in vector lanes, chunk by chunk.
void Compressor::processBlock(float* buffer, std::size_t frames) {
    const GainLaw law{threshold_, slope_, makeup_};
    float env = envelope_;
    const float att = attack_, rel = release_;
    for (std::size_t start = 0; start < frames; start += kChunkFrames) {
        const std::size_t n = std::min(kChunkFrames, frames - start);
        float* frame = buffer + 2 * start;
        alignas(32) std::array<float, kChunkFrames> envelopes, g;
        for (std::size_t i = 0; i < n; ++i) {
            float peak = std::max(std::fabs(frame[2 * i]), std::fabs(frame[2 * i + 1]));
            env += (peak - env) * (env < peak ? att : rel);
            envelopes[i] = env;
        }
        const std::size_t lanes = (n + 7) / 8 * 8;
        std::fill(envelopes.begin() + static_cast<std::ptrdiff_t>(n),
                  envelopes.begin() + static_cast<std::ptrdiff_t>(lanes), 0.0f);
        gainsOf(envelopes.data(), g.data(), lanes, law);
        for (std::size_t i = 0; i < n; ++i) {
            frame[2 * i] *= g[i];
            frame[2 * i + 1] *= g[i];
        }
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
