#pragma once

#include "platform/AudioTypes.h"
#include "platform/pipewire/Registry.h"

#include <vector>

namespace velmora::pipewire {

// Marks the nodes that stand for an aggregate device of ours (DAW mode).
inline constexpr const char* kAggregateKey = "velmora.aggregate";

// How PipeWire nodes are seen as devices: Audio/Sink nodes play (output
// scope), Audio/Source nodes record (input scope); a virtual source such as
// the virtual microphone does both, since what is played into it is what it
// records.
bool isDevice(const Node& node);
bool hasScope(const Node& node, Scope scope);

// The ports a device uses in `scope`: its input ports for output (what is
// played to it), its output ports for input. By index.
std::vector<const Port*> devicePorts(const Registry& registry, const Node& node, Scope scope);

// Channels in `scope`: the ports, else audio.channels or audio.position
// before the ports exist; 0 when the device has no such scope.
std::uint32_t deviceChannels(const Registry& registry, const Node& node, Scope scope);

std::uint32_t transportOf(const Node& node);
double sampleRateOf(const Registry& registry, const Node& node);

} // namespace velmora::pipewire
