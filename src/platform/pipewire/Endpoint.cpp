/*
 * Asks the server for links between port pairs and keeps one request object per pair for as long
 * as the link is wanted. makeLinks() can be called again and again as ports appear: it skips pairs
 * that are linked or already asked for, and leaves pairs without ports to a later call. Server
 * events only mark a request dead; the next makeLinks() removes it.
 */
#include "platform/pipewire/Endpoint.h"

#include <algorithm>
#include <string>

namespace velmora::pipewire {

pw_proxy* requestLink(pw_core* core, const Port& output, const Port& input, bool linger) {
    // The dictionary items hold bare pointers into these strings, so the strings must live until
    // the create call returns.
    const std::string outNode = std::to_string(output.nodeId), outPort = std::to_string(output.id);
    const std::string inNode = std::to_string(input.nodeId), inPort = std::to_string(input.id);
    const spa_dict_item items[] = {
        SPA_DICT_ITEM_INIT(PW_KEY_LINK_OUTPUT_NODE, outNode.c_str()),
        SPA_DICT_ITEM_INIT(PW_KEY_LINK_OUTPUT_PORT, outPort.c_str()),
        SPA_DICT_ITEM_INIT(PW_KEY_LINK_INPUT_NODE, inNode.c_str()),
        SPA_DICT_ITEM_INIT(PW_KEY_LINK_INPUT_PORT, inPort.c_str()),
        SPA_DICT_ITEM_INIT(PW_KEY_OBJECT_LINGER, linger ? "true" : "false"),
    };
    const spa_dict dict = SPA_DICT_INIT_ARRAY(items);
    return static_cast<pw_proxy*>(pw_core_create_object(
        core, "link-factory", PW_TYPE_INTERFACE_Link, PW_VERSION_LINK, &dict, 0));
}

struct Endpoint::LinkRequest {
    PortPair ports;
    pw_proxy* proxy = nullptr;
    spa_hook listener{};
    bool dead = false; // refused or removed by the server

    ~LinkRequest() {
        if (!proxy) return;
        // The hook goes before the proxy it listens on, so destroying the proxy cannot call back
        // into this half-destroyed request.
        spa_hook_remove(&listener);
        pw_proxy_destroy(proxy);
    }
};

Endpoint::Endpoint(Connection& connection) : connection_(connection) {}

Endpoint::~Endpoint() = default;

void Endpoint::dropLinks() {
    links_.clear();
}

std::shared_ptr<void> Endpoint::takeLinks() {
    // Moving the vector out leaves links_ empty, so the destructor of this endpoint no longer ends
    // these links.
    return std::make_shared<decltype(links_)>(std::move(links_));
}

void Endpoint::makeLinks(const std::vector<PortPair>& wanted) {
    // Dead requests go first; otherwise their pairs would still count as asked for and never be
    // tried again.
    std::erase_if(links_, [](const auto& request) { return request->dead; });
    const Registry& registry = connection_.registry();
    for (const PortPair& pair : wanted) {
        if (registry.linked(pair.first, pair.second)) continue;
        const bool asked = std::any_of(links_.begin(), links_.end(),
                                       [&](const auto& request) { return request->ports == pair; });
        const Port* out = registry.port(pair.first);
        const Port* in = registry.port(pair.second);
        if (asked || !out || !in) continue;

        auto request = std::make_unique<LinkRequest>();
        request->ports = pair;
        request->proxy = requestLink(connection_.core(), *out, *in, false);
        if (!request->proxy) continue;
        // One static table serves all requests, since a listener keeps a pointer to it rather than
        // a copy.
        static const pw_proxy_events events = [] {
            pw_proxy_events e{};
            e.version = PW_VERSION_PROXY_EVENTS;
            e.removed = [](void* data) { static_cast<LinkRequest*>(data)->dead = true; };
            e.error = [](void* data, int, int, const char*) {
                static_cast<LinkRequest*>(data)->dead = true;
            };
            return e;
        }();
        // The hook and the callback data point into the request. Its address stays the same when
        // the vector grows, because the vector holds only the unique_ptr.
        pw_proxy_add_listener(request->proxy, &request->listener, &events, request.get());
        links_.push_back(std::move(request));
    }
}

bool Endpoint::linksExist(const std::vector<PortPair>& wanted) const {
    const Registry& registry = connection_.registry();
    // An empty list counts as existing, so a caller still waiting for ports has to check for
    // emptiness itself.
    return std::all_of(wanted.begin(), wanted.end(), [&](const PortPair& pair) {
        return registry.linked(pair.first, pair.second);
    });
}

} // namespace velmora::pipewire
