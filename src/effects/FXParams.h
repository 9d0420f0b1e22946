#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace velmora {

// The effect settings of one source. A plain value: copied, never shared.
struct FXParams {
    std::int64_t lowcut = 0;
    float tilt = 0.0f;
    std::int64_t comp = 0;
    bool autoGain = true;
    float manualDB = 0.0f;
    std::int64_t reverbChar = 0;
    float reverbMix = 0.0f;
    bool plosive = false;
    bool denoise = false;

    bool operator==(const FXParams&) const = default;

    // True when every field is at its default (exact comparison). A neutral
    // record is never stored and leaves the audio untouched.
    bool isNeutral() const;

    std::string lowcutSummary() const;
    std::string tiltSummary() const;
    std::string compSummary() const;
    std::string reverbSummary() const;
    static std::string dbLabel(float gain);
};

struct LowcutOption {
    const char* label;
    double corner; // Hz; 0 for no filter
};

inline constexpr std::array<LowcutOption, 3> lowcutOptions{{
    {"Off", 0.0},
    {"75 Hz", 75.0},
    {"150 Hz", 150.0},
}};

struct CompressionOption {
    const char* label;
    double thresholdDB;
    double ratio;
    double makeupDB;
};

// Row 0 is "off": the compressor is bypassed and its numbers are unused.
inline constexpr std::array<CompressionOption, 4> compressionOptions{{
    {"Off", 0.0, 1.0, 0.0},
    {"\u25CF", -18.0, 2.0, 3.0},
    {"\u25CF\u25CF", -24.0, 3.0, 6.0},
    {"\u25CF\u25CF\u25CF", -30.0, 4.0, 9.0},
}};

struct ReverbCharacter {
    const char* label;
    float feedback;
    float damp;
};

inline constexpr std::array<ReverbCharacter, 3> reverbCharacters{{
    {"Studio", 0.75f, 0.45f},
    {"Plate", 0.84f, 0.25f},
    {"Hall", 0.92f, 0.50f},
}};

// Stored values outside the interface's range are read through these.
std::size_t lowcutIndex(std::int64_t lowcut);
std::size_t compressionIndex(std::int64_t comp);
std::size_t reverbCharacterIndex(std::int64_t reverbChar);

// Thresholds of the float fields, shared by the summaries and the chain.
inline constexpr float kTiltFlatLimit = 0.01f;
inline constexpr float kReverbMixOnLimit = 0.005f;

} // namespace velmora
