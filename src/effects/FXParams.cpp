/*
 * Turns stored effect settings into table rows and short display texts. Each stored integer is
 * clamped before it indexes a table, so the summaries also work for values out of range. Signed
 * numbers are written as a chosen sign in front of a rounded magnitude.
 */
#include "effects/FXParams.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace velmora {

namespace {

constexpr const char* kMinusSign = "\u2212";
constexpr const char* kEmDash = "\u2014";

// "%.0f" rounds as the C formatter does (to nearest, ties to even).
std::string rounded(float value) {
    // The largest float prints as 39 digits, so this holds any float.
    char text[64];
    std::snprintf(text, sizeof text, "%.0f", static_cast<double>(value));
    return text;
}

// The row of a table that a stored index reads as: clamped to the table.
template <typename Table> std::size_t clampIndex(std::int64_t value, const Table& table) {
    // Signed, so that negative values compare below 0: with four rows, −2 gives row 0 and 7 gives
    // row 3. The table must not be empty.
    const auto last = static_cast<std::int64_t>(table.size()) - 1;
    return static_cast<std::size_t>(std::clamp<std::int64_t>(value, 0, last));
}

} // namespace

std::size_t lowcutIndex(std::int64_t lowcut) {
    return clampIndex(lowcut, lowcutOptions);
}
std::size_t compressionIndex(std::int64_t comp) {
    return clampIndex(comp, compressionOptions);
}
std::size_t reverbCharacterIndex(std::int64_t reverbChar) {
    return clampIndex(reverbChar, reverbCharacters);
}

bool FXParams::isNeutral() const {
    // autoGain defaults to true, so a record with every field zero or false is not neutral.
    return *this == FXParams{};
}

std::string FXParams::lowcutSummary() const {
    return lowcutOptions[lowcutIndex(lowcut)].label;
}

std::string FXParams::tiltSummary() const {
    if (std::fabs(tilt) < kTiltFlatLimit) return kEmDash;
    // A tilt of −0.256 reads as "−26 %".
    return (tilt > 0 ? "+" : kMinusSign) + rounded(std::fabs(tilt) * 100.0f) + " %";
}

std::string FXParams::compSummary() const {
    return compressionOptions[compressionIndex(comp)].label;
}

std::string FXParams::reverbSummary() const {
    if (reverbMix < kReverbMixOnLimit) return "Off";
    return std::string(reverbCharacters[reverbCharacterIndex(reverbChar)].label) + " " +
           rounded(reverbMix * 100.0f) + " %";
}

std::string FXParams::dbLabel(float gain) {
    if (std::fabs(gain) < 0.5f) return "0 dB";
    return (gain > 0 ? "+" : kMinusSign) + rounded(std::fabs(gain)) + " dB";
}

} // namespace velmora
