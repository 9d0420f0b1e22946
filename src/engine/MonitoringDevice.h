#pragma once

#include "platform/AudioHardware.h"

#include <QString>
#include <optional>

namespace velmora {

// A device and the 1-based output channel that receives the left side.
struct MonitoringDevice {
    AudioObjectID device = kAudioObjectUnknown;
    int firstChannel = 1;

    bool operator==(const MonitoringDevice&) const = default;
};

// Where the headphone copy plays for a monitoring selection: absent means the
// default output, else a device UID, optionally "#" and the first channel; an
// unknown UID falls back to the default output. Never the virtual microphone
// nor a loopback device: absent then, as when no device can be named.
std::optional<MonitoringDevice> resolveMonitoringDevice(AudioHardware& hardware,
                                                        const std::optional<QString>& selection);
// The selection names no device, or one that is not connected: the headphone
// copy goes wherever the default output is.
bool monitorFollowsDefault(AudioHardware& hardware, const std::optional<QString>& selection);

} // namespace velmora
