#include "platform/pipewire/StaleRouting.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <algorithm>
#include <pipewire/extensions/metadata.h>
#include <vector>

namespace velmora::pipewire {

namespace {

bool isNumber(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return c >= '0' && c <= '9';
    });
}

bool isTapName(const std::string& name) {
    return name.starts_with(kTapNamePrefix);
}

// WirePlumber's key for a stream's remembered state: the class without
// "Stream/", then the first of these properties the stream has.
std::string streamKey(const Node& node) {
    std::string mediaClass = node.mediaClass();
    if (!mediaClass.starts_with("Stream/")) return {};
    mediaClass.erase(0, 7);
    for (const char* key :
         {"media.role", "application.id", "application.name", "media.name", "node.name"}) {
        if (auto value = node.prop(key); !value.empty()) return mediaClass + ":" + key + ":" + value;
    }
    return {};
}

// The key file escapes what would break its lines.
std::string unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        switch (text[++i]) {
        case 's': out += ' '; break;
        case 'e': out += '='; break;
        case 'o': out += '['; break;
        case 'c': out += ']'; break;
        default: out += text[i];
        }
    }
    return out;
}

QString stateFile() {
    QString home = qEnvironmentVariable("XDG_STATE_HOME");
    if (home.isEmpty()) home = QDir::homePath() + "/.local/state";
    return home + "/wireplumber/restore-stream";
}

} // namespace

bool targetExists(const Registry& registry, const std::string& key, const std::string& value) {
    const bool number = isNumber(value);
    const std::uint64_t n = number ? std::strtoull(value.c_str(), nullptr, 10) : 0;
    for (const Node* node : registry.nodes()) {
        if (!number && node->prop(PW_KEY_NODE_NAME) == value) return true;
        if (number && key == kTargetObject && node->serial == n) return true;
        if (number && key == kTargetNode && node->id == n) return true;
    }
    return false;
}

StaleRouting::StaleRouting() : remembered_(readRemembered()) {}

std::map<std::string, std::string> StaleRouting::readRemembered() {
    std::map<std::string, std::string> targets;
    QFile file(stateFile());
    if (!file.open(QIODevice::ReadOnly)) return targets;
    bool inGroup = false;
    while (!file.atEnd()) {
        const std::string line = file.readLine().trimmed().toStdString();
        if (line.starts_with("[")) {
            inGroup = line == "[restore-stream]";
            continue;
        }
        const std::size_t eq = line.find('=');
        if (!inGroup || eq == std::string::npos) continue;
        const std::string key = unescape(line.substr(0, eq));
        static const std::string suffix = ":target";
        if (key.ends_with(suffix))
            targets[key.substr(0, key.size() - suffix.size())] = unescape(line.substr(eq + 1));
    }
    return targets;
}

void StaleRouting::sweep(Connection& connection) {
    if (!connection.connected()) return;
    const Registry& registry = connection.registry();
    pw_metadata* metadata = registry.defaultMetadata();
    if (!metadata) return;

    std::vector<std::pair<std::uint32_t, std::string>> stale;
    std::vector<std::pair<std::uint32_t, std::string>> moves; // stream, serial it plays to
    bool reread = false;
    for (const auto& [entry, value] : registry.defaultEntries()) {
        const auto& [subject, key] = entry;
        if (subject == PW_ID_CORE || (key != kTargetObject && key != kTargetNode)) continue;
        if (value == "-1" || targetExists(registry, key, value)) continue;
        if (!isNumber(value)) {
            // A name: only our taps' are ours; a missing device of the user's
            // may come back.
            if (isTapName(value)) stale.push_back(entry);
            continue;
        }
        // A number never comes back. Clearing it makes WirePlumber forget
        // what it remembers for the stream, so keep it when that is the
        // user's choice of a device rather than a tap of ours.
        const Node* stream = registry.node(subject);
        if (stream && !stream->infoReceived) continue; // not known well enough yet
        if (!reread) {
            remembered_ = readRemembered();
            reread = true;
        }
        auto it = stream ? remembered_.find(streamKey(*stream)) : remembered_.end();
        if (it != remembered_.end() && !isTapName(it->second)) continue;
        stale.push_back(entry);
    }

    // Streams whose remembered target is a tap of ours that is gone.
    for (const Node* node : registry.nodes()) {
        // WirePlumber only forgets for a stream it handles: wait until it has
        // linked it.
        if (!node->infoReceived || seen_.count(node->serial) ||
            registry.linksOfNode(node->id).empty())
            continue;
        const std::string key = streamKey(*node);
        if (key.empty()) continue;
        seen_.insert(node->serial);
        auto it = remembered_.find(key);
        if (it == remembered_.end() || !isTapName(it->second)) continue;
        if (registry.nodeByName(it->second)) continue; // a running Velmora's
        remembered_.erase(it);
        // A target of its own replaced what was remembered already.
        if (registry.defaultEntry(node->id, kTargetObject) ||
            registry.defaultEntry(node->id, kTargetNode))
            continue;
        // WirePlumber only hears of changes: point the stream where it plays
        // now, then clear that.
        for (const Link* link : registry.linksOfNode(node->id)) {
            const Node* peer = registry.node(link->outputNode == node->id ? link->inputNode
                                                                          : link->outputNode);
            if (!peer || isTapName(peer->prop(PW_KEY_NODE_NAME))) continue;
            moves.emplace_back(node->id, std::to_string(peer->serial));
            break;
        }
    }

    for (const auto& [subject, key] : stale)
        pw_metadata_set_property(metadata, subject, key.c_str(), nullptr, nullptr);
    for (const auto& [subject, serial] : moves) {
        pw_metadata_set_property(metadata, subject, kTargetObject, nullptr, serial.c_str());
        pw_metadata_set_property(metadata, subject, kTargetObject, nullptr, nullptr);
    }
}

} // namespace velmora::pipewire
