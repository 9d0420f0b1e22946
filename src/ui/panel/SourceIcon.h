#pragma once

#include "platform/AudioTypes.h"
#include "sources/AudioSource.h"

#include <QImage>
#include <QString>
#include <optional>

namespace velmora {

class AudioHardware;
class Workspace;

// The icon of an application source: the running process's, else that of
// the application file installed for its bundle identifier; absent when
// neither gives an image.
std::optional<QImage> applicationIcon(const AudioSource& source, Workspace& workspace);

// The symbol of a device or channel-range source: "waveform" for a virtual
// or aggregate device, "mic" for any other or an unreadable transport type.
QString deviceSymbol(AudioObjectID device, AudioHardware& hardware);

} // namespace velmora
