#include "effects/FXParams.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace velmora {

namespace {

constexpr const char* minusSign = "\u2212";
constexpr const char* emDash = "\u2014";

// "%.0f" rounds as the C formatter does (to nearest, ties to even).
std::string rounded(float value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.0f", static_cast<double>(value));
    return text;
}

std::size_t clampIndex(std::int64_t value, std::int64_t last) {
    return static_cast<std::size_t>(std::clamp<std::int64_t>(value, 0, last));
}

} // namespace

std::size_t lowcutIndex(std::int64_t lowcut) {
    return clampIndex(lowcut, 2);
}
std::size_t compressionIndex(std::int64_t comp) {
    return clampIndex(comp, 3);
}
std::size_t reverbCharacterIndex(std::int64_t reverbChar) {
    return clampIndex(reverbChar, 2);
}

bool FXParams::isNeutral() const {
    return *this == FXParams{};
}

std::string FXParams::lowcutSummary() const {
    return lowcutOptions[lowcutIndex(lowcut)].label;
}

std::string FXParams::tiltSummary() const {
    if (std::fabs(tilt) < tiltFlatLimit) return emDash;
    return (tilt > 0 ? "+" : minusSign) + rounded(std::fabs(tilt) * 100.0f) + " %";
}

std::string FXParams::compSummary() const {
    return compressionOptions[compressionIndex(comp)].label;
}

std::string FXParams::reverbSummary() const {
    if (reverbMix < reverbMixOnLimit) return "Off";
    return std::string(reverbCharacters[reverbCharacterIndex(reverbChar)].label) + " " +
           rounded(reverbMix * 100.0f) + " %";
}

std::string FXParams::dbLabel(float gain) {
    if (std::fabs(gain) < 0.5f) return "0 dB";
    return (gain > 0 ? "+" : minusSign) + rounded(std::fabs(gain)) + " dB";
}

} // namespace velmora
