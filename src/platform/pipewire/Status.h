#pragma once

#include "platform/AudioTypes.h"

namespace velmora::pipewire {

// Failure statuses of the PipeWire backend, in the audio hardware's usual codes.
inline constexpr OSStatus kBadObject = OSStatus(fourCC("!obj"));        // no such object
inline constexpr OSStatus kIllegalOperation = OSStatus(fourCC("nope")); // not for this object
inline constexpr OSStatus kNotRunning = OSStatus(fourCC("stop"));       // the server is gone
inline constexpr OSStatus kUnspecified = OSStatus(fourCC("what"));      // the server refused
inline constexpr OSStatus kInvalidProperty = -10879;                    // not for this unit
inline constexpr OSStatus kInvalidPropertyValue = -10851;               // device unusable here

} // namespace velmora::pipewire
