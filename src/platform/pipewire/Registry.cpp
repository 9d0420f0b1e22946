/*
 * Mirrors the PipeWire server's nodes, ports, links and clients in local tables, so that lookups
 * are answered without a round trip to the server. The server announces each global object; its
 * announced properties go into a table, and nodes, clients and two kinds of metadata are also
 * bound, because their later changes arrive only through a proxy of their own. Those proxies'
 * callbacks update the same tables by id and, except for settings, call the owner's change
 * callback. The lookup methods then combine the tables, for instance a stream node with its client
 * to find the process and desktop id behind it.
 */
#include "platform/pipewire/Registry.h"

#include <algorithm>
#include <cstring>
#include <pipewire/extensions/metadata.h>
#include <spa/utils/json.h>

namespace velmora::pipewire {

namespace {

// A null dictionary and a missing key both give an empty string, so callers can't tell them from
// an empty value.
std::string value(const spa_dict* dict, const char* key) {
    const char* v = dict ? spa_dict_lookup(dict, key) : nullptr;
    return v ? std::string(v) : std::string();
}

// Missing or non-numeric text gives 0, so an absent id property reads as id 0.
std::uint64_t number(const std::string& text) {
    return text.empty() ? 0 : std::strtoull(text.c_str(), nullptr, 10);
}

// {"name":"alsa_output..."} -> alsa_output...
std::string jsonName(const char* json) {
    if (!json) return {};
    spa_json it, object;
    spa_json_init(&it, json, std::strlen(json));
    if (spa_json_enter_object(&it, &object) <= 0) return {};
    char key[64];
    while (spa_json_get_string(&object, key, sizeof key) > 0) {
        const char* v;
        int len = spa_json_next(&object, &v);
        if (len <= 0) break;
        // The token still has its quotes and escapes, so decoding can't need more than its own
        // length plus a terminator. For "sink" in quotes, len is 6, the buffer 7, and the resize
        // below cuts it to the 4 characters decoded.
        if (std::strcmp(key, "name") == 0 && spa_json_is_string(v, len)) {
            std::string name(std::size_t(len) + 1, '\0');
            if (spa_json_parse_stringn(v, len, name.data(), len + 1) < 0) return {};
            name.resize(std::strlen(name.c_str()));
            return name;
        }
    }
    // Reached when the object has no string member called name; callers see the same empty result
    // as for text that is not an object.
    return {};
}

} // namespace

Properties toProperties(const spa_dict* dict) {
    Properties props;
    if (!dict) return props;
    const spa_dict_item* item;
    spa_dict_for_each(item, dict) {
        // The strings are copied because the dictionary belongs to the callback that delivered it.
        // A null key or value is skipped, since a std::string can't be built from one.
        if (item->key && item->value) props[item->key] = item->value;
    }
    return props;
}

std::string Node::prop(const std::string& key) const {
    auto it = props.find(key);
    return it == props.end() ? std::string() : it->second;
}

// One object we bound to follow its info or properties.
struct Registry::Bound {
    enum class Kind { node, client, defaultMetadata, settingsMetadata };

    // The registry whose tables the callbacks write to; it must outlive this object, which its
    // destructor ensures by clearing bound_ first.
    Registry* owner = nullptr;
    std::uint32_t id = 0;
    Kind kind = Kind::node;
    pw_proxy* proxy = nullptr;
    spa_hook objectListener{};

    ~Bound() {
        // Without a proxy no listener was ever added, so there is no hook to unlink. This is the
        // path taken when bind gives up early.
        if (!proxy) return;
        // The hook is stored inside this object, so it is unlinked before the memory goes away.
        spa_hook_remove(&objectListener);
        pw_proxy_destroy(proxy);
    }

    static void nodeInfo(void* data, const pw_node_info* info) {
        auto* self = static_cast<Bound*>(data);
        auto it = self->owner->nodes_.find(self->id);
        // The node may have left the table already; the event is then dropped instead of creating
        // an entry again.
        if (it == self->owner->nodes_.end()) return;
        Node& node = it->second;
        // An info event carries only what its mask flags; unflagged fields keep their earlier
        // values. Flagged properties replace the whole set, so the client id is derived again from
        // them, while the serial stays as announced.
        if (info->change_mask & PW_NODE_CHANGE_MASK_PROPS) {
            node.props = toProperties(info->props);
            node.clientId = std::uint32_t(number(node.prop(PW_KEY_CLIENT_ID)));
        }
        if (info->change_mask & PW_NODE_CHANGE_MASK_STATE) node.state = info->state;
        // Tells nodes whose details have arrived from those known only by the registry's
        // announcement, which holds fewer properties and no state.
        node.infoReceived = true;
        self->owner->changed_();
    }

    static void clientInfo(void* data, const pw_client_info* info) {
        auto* self = static_cast<Bound*>(data);
        auto it = self->owner->clients_.find(self->id);
        if (it == self->owner->clients_.end()) return;
        if (info->change_mask & PW_CLIENT_CHANGE_MASK_PROPS)
            it->second.props = toProperties(info->props);
        self->owner->changed_();
    }

    static int metadataProperty(void* data, std::uint32_t subject, const char* key,
                                const char* /*type*/, const char* value) {
        auto* self = static_cast<Bound*>(data);
        Registry& r = *self->owner;
        // Only the server-wide clock.rate is kept from the settings. It is stored as at least 1,
        // so "48000" gives 48000 and "0" or unreadable text gives 1. A removed value leaves the
        // last rate in place, and none of this calls changed_.
        if (self->kind == Kind::settingsMetadata) {
            if (subject == PW_ID_CORE && key && std::strcmp(key, "clock.rate") == 0 && value)
                r.clockRate_ = std::max<std::uint32_t>(1, std::uint32_t(number(value)));
            return 0;
        }
        if (!key) { // all keys of the subject were removed
            std::erase_if(r.defaultEntries_,
                          [&](const auto& e) { return e.first.first == subject; });
        } else if (!value) {
            // A key with a null value means that this one entry was removed.
            r.defaultEntries_.erase({subject, key});
        } else {
            r.defaultEntries_[{subject, key}] = value;
        }
        r.changed_();
        return 0;
    }
};

namespace {

const pw_node_events kNodeEvents = {
    .version = PW_VERSION_NODE_EVENTS,
    .info = &Registry::Bound::nodeInfo,
    .param = nullptr,
};

const pw_client_events kClientEvents = {
    .version = PW_VERSION_CLIENT_EVENTS,
    .info = &Registry::Bound::clientInfo,
    .permissions = nullptr,
};

const pw_metadata_events kMetadataEvents = {
    .version = PW_VERSION_METADATA_EVENTS,
    .property = &Registry::Bound::metadataProperty,
};

} // namespace

const pw_registry_events Registry::kRegistryEvents = {
    .version = PW_VERSION_REGISTRY_EVENTS,
    .global =
        [](void* data, std::uint32_t id, std::uint32_t, const char* type, std::uint32_t version,
           const spa_dict* props) {
            // The table entry is made before binding, because the bound object's callbacks look it
            // up by id and ignore ids they don't find. changed_ comes last, so the listener sees
            // the finished state.
            auto* self = static_cast<Registry*>(data);
            self->onGlobal(id, type, props);
            self->bind(id, type, version, props);
            self->changed_();
        },
    .global_remove =
        [](void* data, std::uint32_t id) {
            auto* self = static_cast<Registry*>(data);
            self->onGlobalRemove(id);
            self->changed_();
        },
};

Registry::Registry(pw_core* core, std::function<void()> changed)
    : core_(core), changed_(std::move(changed)) {
    registry_ = pw_core_get_registry(core_, PW_VERSION_REGISTRY, 0);
    // From here the server reports the globals that already exist as well as new ones, so the
    // tables fill as the loop runs and are still empty when the constructor returns.
    pw_registry_add_listener(registry_, &registryListener_, &kRegistryEvents, this);
}

Registry::~Registry() {
    // The bound proxies were made through the registry proxy and their callbacks use this object's
    // tables, so they go before the registry does.
    bound_.clear();
    spa_hook_remove(&registryListener_);
    pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry_));
}

void Registry::onGlobal(std::uint32_t id, const char* type, const spa_dict* props) {
    if (std::strcmp(type, PW_TYPE_INTERFACE_Node) == 0) {
        Node node;
        node.id = id;
        node.props = toProperties(props);
        // Global ids can be reused after an object is gone, but serials are not, which is why
        // ordering by age relies on the serial.
        node.serial = number(node.prop(PW_KEY_OBJECT_SERIAL));
        node.clientId = std::uint32_t(number(node.prop(PW_KEY_CLIENT_ID)));
        nodes_[id] = std::move(node);
    } else if (std::strcmp(type, PW_TYPE_INTERFACE_Port) == 0) {
        Port port;
        port.id = id;
        port.nodeId = std::uint32_t(number(value(props, PW_KEY_NODE_ID)));
        port.output = value(props, PW_KEY_PORT_DIRECTION) == "out";
        port.monitor = value(props, PW_KEY_PORT_MONITOR) == "true";
        port.index = std::uint32_t(number(value(props, PW_KEY_PORT_ID)));
        port.channel = value(props, PW_KEY_AUDIO_CHANNEL);
        port.name = value(props, PW_KEY_PORT_NAME);
        ports_[id] = port;
    } else if (std::strcmp(type, PW_TYPE_INTERFACE_Link) == 0) {
        Link link;
        link.id = id;
        link.outputNode = std::uint32_t(number(value(props, PW_KEY_LINK_OUTPUT_NODE)));
        link.outputPort = std::uint32_t(number(value(props, PW_KEY_LINK_OUTPUT_PORT)));
        link.inputNode = std::uint32_t(number(value(props, PW_KEY_LINK_INPUT_NODE)));
        link.inputPort = std::uint32_t(number(value(props, PW_KEY_LINK_INPUT_PORT)));
        links_[id] = link;
    } else if (std::strcmp(type, PW_TYPE_INTERFACE_Client) == 0) {
        clients_[id] = Client{id, toProperties(props)};
    }
}

void Registry::onGlobalRemove(std::uint32_t id) {
    // The event gives only an id, not a type. An id belongs to one live global at a time, so
    // erasing it from every table removes at most that object.
    nodes_.erase(id);
    ports_.erase(id);
    links_.erase(id);
    clients_.erase(id);
    auto it = bound_.find(id);
    if (it != bound_.end()) {
        // The defaults vanish with the metadata that held them. Resetting the pointer also lets
        // bind accept a later "default" object, and it must happen before the erase below destroys
        // the proxy it points to.
        if (it->second->kind == Bound::Kind::defaultMetadata) {
            defaultMetadata_ = nullptr;
            defaultEntries_.clear();
        }
        bound_.erase(it);
    }
}

void Registry::bind(std::uint32_t id, const char* type, std::uint32_t version,
                    const spa_dict* props) {
    // Held by pointer so that its address stays the same when it moves into bound_: the listener
    // gets that address as its data.
    auto bound = std::make_unique<Bound>();
    bound->owner = this;
    bound->id = id;
    if (std::strcmp(type, PW_TYPE_INTERFACE_Node) == 0) {
        bound->kind = Bound::Kind::node;
        // Binds at the lower of the server's version and the one compiled in, so neither side is
        // asked for an interface it doesn't know.
        bound->proxy = static_cast<pw_proxy*>(pw_registry_bind(
            registry_, id, type, std::min<std::uint32_t>(version, PW_VERSION_NODE), 0));
        if (!bound->proxy) return;
        pw_proxy_add_object_listener(bound->proxy, &bound->objectListener, &kNodeEvents,
                                     bound.get());
    } else if (std::strcmp(type, PW_TYPE_INTERFACE_Client) == 0) {
        bound->kind = Bound::Kind::client;
        bound->proxy = static_cast<pw_proxy*>(pw_registry_bind(
            registry_, id, type, std::min<std::uint32_t>(version, PW_VERSION_CLIENT), 0));
        if (!bound->proxy) return;
        pw_proxy_add_object_listener(bound->proxy, &bound->objectListener, &kClientEvents,
                                     bound.get());
    } else if (std::strcmp(type, PW_TYPE_INTERFACE_Metadata) == 0) {
        const std::string name = value(props, PW_KEY_METADATA_NAME);
        // Only one "default" metadata is followed at a time; a second one is ignored while the
        // first is bound, so their entries never mix.
        if (name == "default" && !defaultMetadata_)
            bound->kind = Bound::Kind::defaultMetadata;
        else if (name == "settings")
            bound->kind = Bound::Kind::settingsMetadata;
        else
            return;
        bound->proxy = static_cast<pw_proxy*>(pw_registry_bind(
            registry_, id, type, std::min<std::uint32_t>(version, PW_VERSION_METADATA), 0));
        if (!bound->proxy) return;
        auto* metadata = reinterpret_cast<pw_metadata*>(bound->proxy);
        pw_metadata_add_listener(metadata, &bound->objectListener, &kMetadataEvents, bound.get());
        if (bound->kind == Bound::Kind::defaultMetadata) defaultMetadata_ = metadata;
    } else {
        return;
    }
    bound_[id] = std::move(bound);
}

const Node* Registry::node(std::uint32_t id) const {
    auto it = nodes_.find(id);
    return it == nodes_.end() ? nullptr : &it->second;
}

// Names need not be unique: among nodes that share one, the lowest serial wins, that is, the
// oldest. Null when none matches.
const Node* Registry::nodeByName(const std::string& name) const {
    const Node* found = nullptr;
    for (const auto& [id, node] : nodes_) {
        if (node.prop(PW_KEY_NODE_NAME) == name && (!found || node.serial < found->serial))
            found = &node;
    }
    return found;
}

// Oldest first. The pointers lead into the registry's own table, so they hold only until the node
// is removed.
std::vector<const Node*> Registry::nodes() const {
    std::vector<const Node*> all;
    for (const auto& [id, node] : nodes_)
        all.push_back(&node);
    std::sort(all.begin(), all.end(),
              [](const Node* a, const Node* b) { return a->serial < b->serial; });
    return all;
}

std::vector<const Port*> Registry::ports(std::uint32_t nodeId, bool output) const {
    std::vector<const Port*> found;
    for (const auto& [id, port] : ports_) {
        if (port.nodeId == nodeId && port.output == output) found.push_back(&port);
    }
    // Sorted by the port's index within its node, not by global id, so that position in the result
    // follows the node's own port order.
    std::sort(found.begin(), found.end(),
              [](const Port* a, const Port* b) { return a->index < b->index; });
    return found;
}

const Port* Registry::port(std::uint32_t id) const {
    auto it = ports_.find(id);
    return it == ports_.end() ? nullptr : &it->second;
}

const Link* Registry::link(std::uint32_t id) const {
    auto it = links_.find(id);
    return it == links_.end() ? nullptr : &it->second;
}

// Direction matters: a link counts only when it runs from this output to this input.
bool Registry::linked(std::uint32_t outputPort, std::uint32_t inputPort) const {
    return std::any_of(links_.begin(), links_.end(), [&](const auto& entry) {
        return entry.second.outputPort == outputPort && entry.second.inputPort == inputPort;
    });
}

std::vector<const Link*> Registry::linksOfNode(std::uint32_t nodeId) const {
    std::vector<const Link*> found;
    for (const auto& [id, link] : links_) {
        if (link.outputNode == nodeId || link.inputNode == nodeId) found.push_back(&link);
    }
    return found;
}

const Client* Registry::client(std::uint32_t id) const {
    auto it = clients_.find(id);
    return it == clients_.end() ? nullptr : &it->second;
}

// Returns 0 when no process is known.
std::int32_t Registry::processOf(const Node& node) const {
    auto pid = [](const Properties& props, const char* key) {
        auto it = props.find(key);
        return it == props.end() ? 0 : std::int32_t(std::strtol(it->second.c_str(), nullptr, 10));
    };
    const Client* c = client(node.clientId);
    // A sandboxed program may report a pid from its own pid namespace, which means nothing outside
    // it, so only the pid the server recorded for the connection is used. A negative one becomes
    // 0.
    if (c && sandboxed(c->props)) return std::max(pid(c->props, PW_KEY_SEC_PID), 0);
    if (std::int32_t p = pid(node.props, PW_KEY_APP_PROCESS_ID); p > 0) return p;
    if (!c) return 0;
    // The node's own claim came first; next is the client's claim, then the connection's pid. With
    // no pid on the node, "4321" as the client's process id and "4300" as its connection pid, the
    // result is 4321.
    for (const char* key : {PW_KEY_APP_PROCESS_ID, PW_KEY_SEC_PID}) {
        if (std::int32_t p = pid(c->props, key); p > 0) return p;
    }
    return 0;
}

std::string Registry::binaryOf(const Node& node) const {
    if (auto binary = node.prop(PW_KEY_APP_PROCESS_BINARY); !binary.empty()) return binary;
    const Client* c = client(node.clientId);
    if (!c) return {};
    auto it = c->props.find(PW_KEY_APP_PROCESS_BINARY);
    return it == c->props.end() ? std::string() : it->second;
}

std::string Registry::desktopIdOf(const Node& node) const {
    const Client* c = client(node.clientId);
    return desktopID(node.props, c ? c->props : Properties{});
}

// The portal app id counts by its presence alone, even if its value is empty.
bool sandboxed(const Properties& client) {
    auto access = client.find(PW_KEY_ACCESS);
    return client.count("pipewire.access.portal.app_id") ||
           (access != client.end() && (access->second == "flatpak" || access->second == "portal"));
}

std::string desktopID(const Properties& node, const Properties& client) {
    auto get = [](const Properties& props, const char* key) {
        auto it = props.find(key);
        return it == props.end() ? std::string() : it->second;
    };
    // The first non-empty source wins: the stream's application id, the client's, then the
    // portal's.
    std::string id = get(node, PW_KEY_APP_ID);
    if (id.empty()) id = get(client, PW_KEY_APP_ID);
    if (id.empty()) id = get(client, "pipewire.access.portal.app_id");
    // The binary name stands in for an id only for sandboxed clients; for others the result stays
    // empty.
    if (id.empty() && sandboxed(client)) {
        id = get(node, PW_KEY_APP_PROCESS_BINARY);
        if (id.empty()) id = get(client, PW_KEY_APP_PROCESS_BINARY);
    }
    // Drops the 8 characters of the suffix, so org.example.Player.desktop and org.example.Player
    // give the same id.
    if (id.ends_with(".desktop")) id.resize(id.size() - 8);
    return id;
}

// An absent entry is nullopt, which keeps it distinct from one stored with an empty value.
std::optional<std::string> Registry::defaultEntry(std::uint32_t subject,
                                                  const std::string& key) const {
    auto it = defaultEntries_.find({subject, key});
    if (it == defaultEntries_.end()) return std::nullopt;
    return it->second;
}

std::string Registry::defaultSinkName() const {
    // The entry's value is a JSON object, not a bare name. The result is empty while no default is
    // set or when the object holds no name.
    auto entry = defaultEntry(PW_ID_CORE, "default.audio.sink");
    return entry ? jsonName(entry->c_str()) : std::string();
}

std::uint32_t Registry::clockRate() const {
    return clockRate_;
}

} // namespace velmora::pipewire
