#pragma once

#include "platform/pipewire/Connection.h"

#include <map>
#include <set>
#include <string>

namespace velmora::pipewire {

inline constexpr const char* kTargetObject = "target.object";
inline constexpr const char* kTargetNode = "target.node";
// Our taps' node names begin with this.
inline constexpr const char* kTapNamePrefix = "velmora_tap_";

// Whether the value of a `target.object` or `target.node` entry names a node
// that exists now (by serial or id for a number, by node name otherwise).
bool targetExists(const Registry& registry, const std::string& key, const std::string& value);

// Routing that a Velmora killed while tapping leaves behind: target metadata
// of streams pointing at nodes that no longer exist, and the targets
// WirePlumber remembers per stream (by role, application, ...) naming taps of
// ours that no longer exist. WirePlumber keeps that state in memory and only
// forgets a remembered target when the stream's target metadata is cleared,
// so that is how it is told; entries of streams not present now are told when
// such a stream appears. Targets of a running Velmora exist and stay, and so
// do the user's own choices. Lock held throughout.
class StaleRouting {
public:
    // Reads what WirePlumber remembers (its restore-stream state file).
    StaleRouting();
    // Clears what is stale now.
    void sweep(Connection& connection);

private:
    static std::map<std::string, std::string> readRemembered();

    // Stream key, as WirePlumber forms it -> remembered target node name.
    std::map<std::string, std::string> remembered_;
    std::set<std::uint64_t> seen_; // serials of the streams looked at
};

} // namespace velmora::pipewire
