#pragma once

#include "platform/pipewire/Connection.h"

#include <QString>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace velmora::pipewire {

// (output port, input port) of a link.
using PortPair = std::pair<std::uint32_t, std::uint32_t>;

// Asks the link factory for a link from `output` to `input`; a lingering link
// outlives our connection. Lock held; null when refused at once.
pw_proxy* requestLink(pw_core* core, const Port& output, const Port& input, bool linger);

// Where one user's samples enter or leave the server: a node of its own (a
// Stream) or its ports on the node it shares (SharedNode), and the links it
// made to them. Never connected automatically: its owner says which links it
// needs. Every member is called with the connection's lock held.
class Endpoint {
public:
    virtual ~Endpoint();
    Endpoint(const Endpoint&) = delete;
    Endpoint& operator=(const Endpoint&) = delete;

    // Asks the server for the node or the ports; absent on success.
    virtual std::optional<QString> connect() = 0;
    // The node our ports are on, once the server has it; null before.
    virtual const Node* node() const = 0;
    // Our ports once they exist, by channel; empty before.
    virtual std::vector<const Port*> ports() const = 0;
    // Why the node failed, if it did.
    virtual std::optional<QString> error() const = 0;

    // Creates the links of `wanted` that do not exist yet and were not asked
    // for already. Links no longer wanted stay until the endpoint goes.
    void makeLinks(const std::vector<PortPair>& wanted);
    // True when every link of `wanted` exists.
    bool linksExist(const std::vector<PortPair>& wanted) const;

protected:
    explicit Endpoint(Connection& connection);
    // Our links go before the ports they join.
    void dropLinks();
    // Our links, for whoever holds them from now on: they go with the last
    // copy, the connection's lock held.
    std::shared_ptr<void> takeLinks();

    Connection& connection_;

private:
    struct LinkRequest;
    std::vector<std::unique_ptr<LinkRequest>> links_;
};

} // namespace velmora::pipewire
