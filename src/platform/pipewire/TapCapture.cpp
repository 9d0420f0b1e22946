#include "platform/pipewire/TapCapture.h"

#include "platform/pipewire/ProcessFamily.h"
#include "platform/pipewire/StaleRouting.h"

#include <QUuid>
#include <QtDebug>
#include <algorithm>
#include <pipewire/extensions/metadata.h>

namespace velmora::pipewire {

namespace {

using namespace std::chrono_literals;

// How long a muted tap waits for the session manager to move the tapped
// streams before it links them itself, and how long the start is watched.
constexpr auto kMoveTimeout = 2s;
constexpr auto kWatchTime = 5s;
constexpr auto kWatchInterval = 20ms;

// Which side of the stereo mix-down a channel goes to.
enum class Side { left, right, both, none };

Side sideOf(const Port& port) {
    const std::string& c = port.channel;
    if (c == "LFE") return Side::none;
    if (c.starts_with("AUX")) return std::atoi(c.c_str() + 3) % 2 == 0 ? Side::left : Side::right;
    if (c.ends_with("L")) return Side::left;
    if (c.ends_with("R")) return Side::right;
    if (c == "MONO" || c.ends_with("C")) return Side::both;
    return port.index % 2 == 0 ? Side::left : Side::right;
}

} // namespace

TapCapture::TapCapture(Connection& connection, SharedNode& shared, std::vector<std::int32_t> pids,
                       IsApplicationProcess isApplication, std::vector<std::string> desktopIDs,
                       bool muted, const QString& uuid, IOBlock block, std::uint32_t quantum)
    : connection_(connection), pids_(std::move(pids)), isApplication_(std::move(isApplication)),
      desktopIDs_(std::move(desktopIDs)), muted_(muted) {
    for (std::int32_t pid : pids_)
        programs_.push_back(programOf(pid));
    Stream::Format format;
    format.direction = Stream::Direction::capture;
    format.channels = 2;
    format.interleaved = true;
    format.rate = connection.registry().clockRate();
    format.quantum = quantum;
    Stream::Process process = [block = std::move(block)](std::uint32_t, AudioBufferList& input) {
        block(input);
    };
    if (!muted) {
        stream_ = shared.join(format, "tap", std::move(process));
    } else {
        // A name of its own: the session manager may remember it as a target.
        const QString id = QUuid::fromString(uuid).isNull()
                               ? QUuid::createUuid().toString(QUuid::Id128)
                               : QUuid::fromString(uuid).toString(QUuid::Id128);
        const Properties props = {
            {PW_KEY_NODE_NAME, kTapNamePrefix + id.toStdString()},
            {PW_KEY_NODE_DESCRIPTION, "Velmora Tap"},
            // The session manager remembers a stream's volume under its media
            // name: one name for every tap, not one entry per tap ever made.
            {PW_KEY_MEDIA_NAME, "Velmora Tap"},
        };
        stream_ = std::make_unique<Stream>(connection, format, props, std::move(process));
    }
    listener_ = connection.addListener([this] { update(); });
    watch_.setInterval(kWatchInterval);
    watch_.callOnTimeout([this] { watch(); });
}

TapCapture::~TapCapture() {
    connection_.removeListener(listener_);
    const Node* own = stream_->node();
    pw_metadata* metadata = connection_.registry().defaultMetadata();
    if (own && metadata && connection_.connected()) {
        const std::string serial = std::to_string(own->serial);
        for (const auto& [nodeId, previous] : moved_) {
            // Only undo our own move: the user may have moved it since. What we
            // see may not show our move yet, so the old target counts as ours.
            const auto now = connection_.registry().defaultEntry(nodeId, kTargetObject);
            if (now && *now != serial && now != previous) continue;
            // A target that is gone (a crashed run's tap, say) is not restored.
            const bool exists =
                previous && targetExists(connection_.registry(), kTargetObject, *previous);
            pw_metadata_set_property(metadata, nodeId, kTargetObject, nullptr,
                                     exists ? previous->c_str() : nullptr);
        }
    }
    stream_.reset();
}

std::optional<QString> TapCapture::start() {
    if (auto error = stream_->connect()) return error;
    since_.start();
    watch_.start();
    return std::nullopt;
}

void TapCapture::watch() {
    Connection::Lock lock(connection_);
    if (!connection_.connected() || stream_->error() || ready()) {
        if (auto error = stream_->error()) qWarning("PipeWire: tap failed: %s", qPrintable(*error));
        watch_.stop();
        return;
    }
    const auto waited = std::chrono::milliseconds(since_.elapsed());
    if (muted_ && !linkMuted_ && waited >= kMoveTimeout) {
        // The session manager does not move streams: capture without muting.
        linkMuted_ = true;
        update();
    }
    // Later streams are linked as they come, without this watch.
    if (waited >= kWatchTime) watch_.stop();
}

std::vector<const Node*> TapCapture::tappedNodes() const {
    const Registry& registry = connection_.registry();
    const Node* own = stream_->node();
    std::vector<const Node*> found;
    for (const Node* node : registry.nodes()) {
        if (node == own || node->mediaClass() != "Stream/Output/Audio") continue;
        if (tapped(*node)) found.push_back(node);
    }
    return found;
}

bool TapCapture::tapped(const Node& node) const {
    const Registry& registry = connection_.registry();
    // What a stream says of itself arrives with its info: asked each time.
    if (const std::string id = registry.desktopIdOf(node);
        !id.empty() && std::find(desktopIDs_.begin(), desktopIDs_.end(), id) != desktopIDs_.end())
        return true;
    if (auto known = family_.find(node.serial); known != family_.end()) return known->second;
    const std::int32_t pid = registry.processOf(node);
    if (pid > 0 && !programOf(pid).empty()) {
        const bool member = inFamily(pid, pids_, isApplication_);
        family_[node.serial] = member; // a node keeps its process
        return member;
    }
    // A client whose pid means nothing here: its program name does (comm,
    // which the kernel cuts to 15 characters).
    const std::string binary = registry.binaryOf(node).substr(0, 15);
    return !binary.empty() &&
           std::find(programs_.begin(), programs_.end(), binary) != programs_.end();
}

std::vector<PortPair> TapCapture::wantedLinks(const Node& tapped) const {
    const auto own = stream_->ports();
    if (own.size() != 2) return {};
    std::vector<PortPair> pairs;
    for (const Port* port : connection_.registry().ports(tapped.id, true)) {
        if (port->monitor) continue;
        const Side side = sideOf(*port);
        if (side == Side::left || side == Side::both) pairs.emplace_back(port->id, own[0]->id);
        if (side == Side::right || side == Side::both) pairs.emplace_back(port->id, own[1]->id);
    }
    return pairs;
}

void TapCapture::update() {
    const Node* own = stream_->node();
    if (!own || stream_->ports().size() != 2 || !connection_.connected()) return;
    const Registry& registry = connection_.registry();
    const auto tapped = tappedNodes();

    if (muted_) {
        const std::string serial = std::to_string(own->serial);
        const std::string ownId = std::to_string(own->id);
        std::erase_if(moved_, [&](const auto& entry) { return !registry.node(entry.first); });
        pw_metadata* metadata = registry.defaultMetadata();
        if (metadata) {
            for (const Node* node : tapped) {
                if (moved_.count(node->id)) continue;
                moved_[node->id] = registry.defaultEntry(node->id, kTargetObject);
                pw_metadata_set_property(metadata, node->id, kTargetObject, nullptr,
                                         serial.c_str());
            }
            // The session manager remembers targets per application or role and
            // may send another application here: that one is not tapped.
            std::vector<std::pair<std::uint32_t, std::string>> foreign;
            for (const auto& [entry, value] : registry.defaultEntries()) {
                const bool ours = (entry.second == kTargetObject && value == serial) ||
                                  (entry.second == kTargetNode && value == ownId);
                if (ours && !moved_.count(entry.first)) foreign.push_back(entry);
            }
            for (const auto& [subject, key] : foreign)
                pw_metadata_set_property(metadata, subject, key.c_str(), nullptr, nullptr);
        }
    }
    if (!muted_ || linkMuted_) {
        std::vector<PortPair> wanted;
        for (const Node* node : tapped) {
            auto pairs = wantedLinks(*node);
            wanted.insert(wanted.end(), pairs.begin(), pairs.end());
        }
        stream_->makeLinks(wanted);
    }
}

bool TapCapture::ready() const {
    const Node* own = stream_->node();
    if (!own || stream_->ports().size() != 2) return false;
    const Registry& registry = connection_.registry();
    for (const Node* node : tappedNodes()) {
        if (!muted_ || linkMuted_) {
            if (!stream_->linksExist(wantedLinks(*node))) return false;
            continue;
        }
        // Moved: linked to the tap and to nothing else.
        bool toTap = false;
        for (const Link* link : registry.linksOfNode(node->id)) {
            if (link->outputNode != node->id) continue;
            if (link->inputNode != own->id) return false;
            toTap = true;
        }
        if (!toTap) return false;
    }
    return true;
}

} // namespace velmora::pipewire
