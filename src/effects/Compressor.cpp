#include "effects/Compressor.h"

#include "effects/FXParams.h"
#include "effects/TimeConstant.h"

#include <algorithm>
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

void Compressor::process(float* buffer, std::size_t frames) {
    float env = envelope_;
    const float att = attack_, rel = release_, thresh = threshold_, slope = slope_,
                makeup = makeup_;
    for (std::size_t i = 0; i < frames; ++i) {
        float& L = buffer[2 * i];
        float& R = buffer[2 * i + 1];
        float peak = std::max(std::fabs(L), std::fabs(R));
        env += (peak - env) * (env < peak ? att : rel);
        float g = makeup;
        // Each decibel of envelope over the threshold is reduced by `slope` dB:
        // 10^(−slope × 20·log10(env/thresh) / 20) is (env/thresh)^−slope.
        if (env > thresh) g *= std::pow(env / thresh, -slope);
        L *= g;
        R *= g;
    }
    envelope_ = env;
}

} // namespace velmora
