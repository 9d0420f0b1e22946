#pragma once

#include "platform/AudioHardware.h"
#include "platform/pipewire/ProcessFamily.h"
#include "platform/pipewire/SharedNode.h"

#include <QElapsedTimer>
#include <QTimer>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora::pipewire {

// A running process tap: stereo capture ports linked to every output
// port of the playback streams of the tapped processes' families (see
// inFamily; for a client whose process we cannot see, of the same program), and of
// the streams that name one of the tapped applications by its desktop id,
// including streams opened while tapped. The ports are on the shared node,
// except when muted: then they are a capture stream of their own, onto which
// the tapped streams are moved through the session manager's target
// metadata, so that they leave their normal output, and moved back when the
// tap ends.
//
// Constructed, started and destroyed on the main thread with the lock held.
class TapCapture {
public:
    // `desktopIDs`: desktop-file ids without ".desktop".
    TapCapture(Connection& connection, SharedNode& shared, std::vector<std::int32_t> pids,
               IsApplicationProcess isApplication, std::vector<std::string> desktopIDs, bool muted,
               const QString& uuid, IOBlock block, std::uint32_t quantum);
    ~TapCapture(); // restores the tapped streams' routing, then stops
    TapCapture(const TapCapture&) = delete;
    TapCapture& operator=(const TapCapture&) = delete;

    // Connects without waiting for the server: the tapped streams are linked
    // (or moved) as the ports appear.
    std::optional<QString> start();

private:
    void update();
    void watch(); // main thread, until the tapped streams are linked
    bool ready() const;
    std::vector<const Node*> tappedNodes() const;
    bool tapped(const Node& node) const;
    std::vector<PortPair> wantedLinks(const Node& tapped) const;

    Connection& connection_;
    std::vector<std::int32_t> pids_;
    IsApplicationProcess isApplication_;
    std::vector<std::string> programs_; // of pids_
    std::vector<std::string> desktopIDs_;
    // Node serial -> whether its process is of the family.
    mutable std::map<std::uint64_t, bool> family_;
    bool muted_;
    // The session manager did not move the muted streams: link them ourselves.
    bool linkMuted_ = false;
    std::unique_ptr<Endpoint> stream_;
    int listener_ = 0;
    // Streams moved onto the tap, with the target they had before.
    std::map<std::uint32_t, std::optional<std::string>> moved_;
    QTimer watch_;
    QElapsedTimer since_;
};

} // namespace velmora::pipewire
