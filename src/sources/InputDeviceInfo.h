#pragma once

#include <QMetaType>
#include <QString>
#include <cstdint>

namespace velmora {

// One input or output device as discovery lists it. Its identity in lists and
// selections is deviceID.
struct InputDeviceInfo {
    std::uint32_t deviceID = 0;
    QString name;
    // Channels in the listed scope (input or output); 0 when unreadable.
    std::int64_t channels = 0;
    // A virtual or aggregate device; only ever set for input devices.
    bool isVirtual = false;

    friend bool operator==(const InputDeviceInfo&, const InputDeviceInfo&) = default;
};

} // namespace velmora

Q_DECLARE_METATYPE(velmora::InputDeviceInfo)
