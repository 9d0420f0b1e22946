/*
 * Reads what a node is as a device from its properties and ports, keeping no state. The port and
 * channel queries ask hasScope() first, so a scope the device lacks gives an empty list or 0
 * rather than an error.
 */
#include "platform/pipewire/Devices.h"

#include <algorithm>
#include <cstdlib>

namespace velmora::pipewire {

bool isDevice(const Node& node) {
    const std::string c = node.mediaClass();
    return c == "Audio/Sink" || c == "Audio/Source" || c == "Audio/Source/Virtual" ||
           c == "Audio/Duplex";
}

bool hasScope(const Node& node, Scope scope) {
    const std::string c = node.mediaClass();
    if (!isDevice(node)) return false;
    // Global scope has no direction, so even a device that both plays and records answers false
    // for it.
    if (c == "Audio/Duplex" || c == "Audio/Source/Virtual") return scope != Scope::global;
    if (scope == Scope::output) return c == "Audio/Sink";
    if (scope == Scope::input) return c == "Audio/Source";
    return false;
}

std::vector<const Port*> devicePorts(const Registry& registry, const Node& node, Scope scope) {
    if (!hasScope(node, scope)) return {};
    // The flag asks for the node's output ports, where a recording device gives out its samples.
    return registry.ports(node.id, scope == Scope::input);
}

std::uint32_t deviceChannels(const Registry& registry, const Node& node, Scope scope) {
    if (!hasScope(node, scope)) return 0;
    if (auto ports = devicePorts(registry, node, scope); !ports.empty())
        return std::uint32_t(ports.size());
    if (long n = std::strtol(node.prop("audio.channels").c_str(), nullptr, 10); n > 0)
        return std::uint32_t(n);
    const std::string positions = node.prop("audio.position");
    // Positions are separated by commas, so "FL,FR" has one comma and counts as 2 channels.
    if (!positions.empty())
        return std::uint32_t(std::count(positions.begin(), positions.end(), ',') + 1);
    return 2;
}

std::uint32_t transportOf(const Node& node) {
    // Tested first because the DAW device is also made by the null sink factory and would
    // otherwise count as virtual.
    if (!node.prop(kAggregateKey).empty()) return kTransportAggregate;
    if (node.prop("factory.name") == "support.null-audio-sink" ||
        node.prop("node.virtual") == "true" || node.mediaClass().ends_with("/Virtual"))
        return kTransportVirtual;
    const std::string bus = node.prop("device.bus");
    if (bus == "usb") return kTransportUSB;
    if (bus == "pci" || bus == "isa" || node.prop("device.api") == "alsa") return kTransportBuiltIn;
    return kTransportUnknown;
}

double sampleRateOf(const Registry& registry, const Node& node) {
    // strtol gives 0 for a missing or non-numeric property, and the graph's clock rate then stands
    // in.
    if (long rate = std::strtol(node.prop("audio.rate").c_str(), nullptr, 10); rate > 0)
        return double(rate);
    return double(registry.clockRate());
}

} // namespace velmora::pipewire
