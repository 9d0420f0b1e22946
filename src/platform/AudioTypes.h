#pragma once

#include "rt/AudioBuffer.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace velmora {

// Identifier of a device, process object, process tap or aggregate device.
using AudioObjectID = std::uint32_t;
inline constexpr AudioObjectID kAudioObjectUnknown = 0;

// Status and value of one hardware query; the value is meaningful only when ok().
template <class T> struct Result {
    OSStatus status = kStatusOK;
    T value{};
    bool ok() const { return status == kStatusOK; }
};

enum class Scope { global, input, output };

constexpr std::uint32_t fourCC(const char (&code)[5]) {
    return (std::uint32_t(std::uint8_t(code[0])) << 24) |
           (std::uint32_t(std::uint8_t(code[1])) << 16) |
           (std::uint32_t(std::uint8_t(code[2])) << 8) | std::uint32_t(std::uint8_t(code[3]));
}

// Transport types of a device. Only virtual and aggregate carry meaning for
// callers; the others are informative.
inline constexpr std::uint32_t kTransportVirtual = fourCC("virt");
inline constexpr std::uint32_t kTransportAggregate = fourCC("grup");
inline constexpr std::uint32_t kTransportBuiltIn = fourCC("bltn");
inline constexpr std::uint32_t kTransportUSB = fourCC("usb ");
inline constexpr std::uint32_t kTransportUnknown = 0;

struct StreamFormat {
    double sampleRate = 0.0;
    std::uint32_t channels = 0;
    bool interleaved = false;

    // The standard format for a rate and channel count: non-interleaved 32-bit
    // float, one buffer per channel. Absent for a rate or count that no stream
    // can have.
    static std::optional<StreamFormat> standard(double sampleRate, std::uint32_t channels);
};

// What a process tap does to the tapped processes' normal output.
enum class TapMuteBehavior : int { unmuted = 0, muted = 1, mutedWhenTapped = 2 };

struct TapDescription {
    std::vector<AudioObjectID> processes; // mixed down to one stereo stream
    QString uuid;          // the tap's identity, referenced by aggregates
    bool isPrivate = true; // visible only to this process
    TapMuteBehavior muteBehavior = TapMuteBehavior::unmuted;
    // With them, every process whose audio names one of these applications
    // (see processBundleID), as they come and go.
    std::vector<QString> bundleIDs = {};
};

struct AggregateSubDevice {
    QString uid;
    bool driftCompensation = false;

    bool operator==(const AggregateSubDevice&) const = default;
};

// Description of an aggregate device. A tap aggregate names its taps; a
// stacked aggregate sends what is played to it to every sub-device.
struct AggregateDescription {
    QString name;
    QString uid;
    bool isPrivate = false;
    bool tapAutoStart = false;
    std::vector<QString> tapUIDs;
    bool stacked = false;
    std::optional<QString> mainSubDeviceUID; // the clock source
    std::vector<AggregateSubDevice> subDevices;

    bool operator==(const AggregateDescription&) const = default;
};

} // namespace velmora
