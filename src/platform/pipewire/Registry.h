#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <pipewire/pipewire.h>
#include <string>
#include <vector>

struct pw_metadata;

namespace velmora::pipewire {

using Properties = std::map<std::string, std::string>;

// A node as the server describes it; props are the node's full properties
// once its info has arrived, the registry's subset before.
struct Node {
    std::uint32_t id = 0;
    std::uint64_t serial = 0;
    std::uint32_t clientId = 0;
    Properties props;
    pw_node_state state = PW_NODE_STATE_SUSPENDED;
    bool infoReceived = false;

    std::string prop(const std::string& key) const;
    std::string mediaClass() const { return prop(PW_KEY_MEDIA_CLASS); }
};

struct Port {
    std::uint32_t id = 0;
    std::uint32_t nodeId = 0;
    bool output = false;
    bool monitor = false;
    std::uint32_t index = 0; // port.id: the position among the node's ports of that direction
    std::string channel;     // audio.channel: FL, FR, MONO, AUX0, ...
    std::string name;        // port.name
};

struct Link {
    std::uint32_t id = 0;
    std::uint32_t outputNode = 0;
    std::uint32_t outputPort = 0;
    std::uint32_t inputNode = 0;
    std::uint32_t inputPort = 0;
};

struct Client {
    std::uint32_t id = 0;
    Properties props;
};

// A mirror of the server's nodes, ports, links, clients and the "default" and
// "settings" metadata, kept up to date on the loop thread. Everything here is
// read and written with the thread loop locked.
class Registry {
public:
    // `changed` runs on the loop thread after every change of the mirror.
    Registry(pw_core* core, std::function<void()> changed);
    ~Registry();
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    pw_registry* handle() const { return registry_; }

    const Node* node(std::uint32_t id) const;
    const Node* nodeByName(const std::string& name) const;
    std::vector<const Node*> nodes() const; // by serial: the order they appeared in
    std::vector<const Port*> ports(std::uint32_t nodeId, bool output) const; // by index
    const Port* port(std::uint32_t id) const;
    const Link* link(std::uint32_t id) const;
    bool linked(std::uint32_t outputPort, std::uint32_t inputPort) const;
    std::vector<const Link*> linksOfNode(std::uint32_t nodeId) const;
    const Client* client(std::uint32_t id) const;

    // The process a node belongs to: the node's application.process.id (set by
    // PulseAudio clients), else its client's application.process.id, else the
    // client's pipewire.sec.pid; 0 when unknown. A sandboxed client's own
    // numbers are of its sandbox: only the server's pipewire.sec.pid counts.
    std::int32_t processOf(const Node& node) const;
    // The program the node's client says it is (application.process.binary
    // of the node, else of its client); empty when it says nothing.
    std::string binaryOf(const Node& node) const;
    // The desktop-file id (without ".desktop") of the application the node
    // says it belongs to; empty when it says none. See desktopID().
    std::string desktopIdOf(const Node& node) const;

    // "default" metadata.
    pw_metadata* defaultMetadata() const { return defaultMetadata_; }
    std::optional<std::string> defaultEntry(std::uint32_t subject, const std::string& key) const;
    using MetadataEntries = std::map<std::pair<std::uint32_t, std::string>, std::string>;
    const MetadataEntries& defaultEntries() const { return defaultEntries_; }
    std::string defaultSinkName() const;
    // Graph clock rate from the "settings" metadata; 48000 before it is known.
    std::uint32_t clockRate() const;

    struct Bound; // an object followed through its proxy

private:
    void onGlobal(std::uint32_t id, const char* type, const spa_dict* props);
    void onGlobalRemove(std::uint32_t id);
    void bind(std::uint32_t id, const char* type, std::uint32_t version, const spa_dict* props);

    static const pw_registry_events kRegistryEvents;

    pw_core* core_;
    std::function<void()> changed_;
    pw_registry* registry_ = nullptr;
    spa_hook registryListener_{};
    std::map<std::uint32_t, Node> nodes_;
    std::map<std::uint32_t, Port> ports_;
    std::map<std::uint32_t, Link> links_;
    std::map<std::uint32_t, Client> clients_;
    std::map<std::uint32_t, std::unique_ptr<Bound>> bound_;
    pw_metadata* defaultMetadata_ = nullptr;
    MetadataEntries defaultEntries_;
    std::uint32_t clockRate_ = 48000;
};

Properties toProperties(const spa_dict* dict);

// Whether the client runs in a sandbox (Flatpak, or one the portal speaks for).
bool sandboxed(const Properties& client);
// The desktop-file id a stream names its application by: application.id (of
// the node, else of its client), else the portal's app id, else, inside a
// sandbox, where the pid means nothing here, the program name. ".desktop" is
// dropped; empty when none is given.
std::string desktopID(const Properties& node, const Properties& client);

} // namespace velmora::pipewire
