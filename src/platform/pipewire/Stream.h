#pragma once

#include "platform/AudioGraph.h"
#include "platform/AudioTypes.h"
#include "platform/pipewire/Connection.h"

#include <atomic>
#include <functional>
#include <optional>
#include <pipewire/stream.h>
#include <utility>
#include <vector>

namespace velmora::pipewire {

// (output port, input port) of a link.
using PortPair = std::pair<std::uint32_t, std::uint32_t>;

// Asks the link factory for a link from `output` to `input`; a lingering link
// outlives our connection. Lock held; null when refused at once.
pw_proxy* requestLink(pw_core* core, const Port& output, const Port& input, bool linger);

// One of our own nodes: a capture or playback stream of 32-bit float samples
// whose callback runs on PipeWire's real-time data thread, and the links it
// made. Never connected automatically: its owner says which links it needs.
// Every member is called with the connection's lock held.
class Stream {
public:
    enum class Direction { capture, playback };

    struct Format {
        Direction direction = Direction::capture;
        std::uint32_t channels = 2;
        bool interleaved = false; // captures only; playback is one buffer per channel
        std::uint32_t rate = 48000;
        std::uint32_t quantum = kQuantumFrames; // frames asked for per cycle
    };

    // Data thread: `frames` frames in `buffers` (one per channel, or one
    // interleaved buffer). Captures may change the samples in place.
    using Process = std::function<void(std::uint32_t frames, AudioBufferList& buffers)>;

    // `props` adds to the node's properties (name, description, ...).
    Stream(Connection& connection, const Format& format, const Properties& props, Process process);
    ~Stream(); // stops the callback, then destroys the node and its links
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    // Asks the server for the node; absent on success.
    std::optional<QString> connect();
    // After it returns the callback is not running and will not run again.
    void stopProcessing();

    // Our node in the registry, once the server has it; null before.
    const Node* node() const;
    // Our ports once they exist, by channel; empty before.
    std::vector<const Port*> ports() const;
    // Creates the links of `wanted` that do not exist yet and were not asked
    // for already. Links no longer wanted stay until the stream goes.
    void makeLinks(const std::vector<PortPair>& wanted);
    // True when every link of `wanted` exists.
    bool linksExist(const std::vector<PortPair>& wanted) const;
    // Why the stream failed, if it did.
    std::optional<QString> error() const { return error_; }

private:
    struct LinkRequest;
    static void onProcess(void* data);
    static void onStateChanged(void* data, pw_stream_state old, pw_stream_state state,
                               const char* error);
    void process();
    void capture(spa_buffer* buffer);
    void playback(pw_buffer* buffer);

    Connection& connection_;
    Format format_;
    Process process_;
    pw_stream* stream_ = nullptr;
    spa_hook listener_{};
    std::optional<QString> error_;
    std::vector<std::unique_ptr<LinkRequest>> links_;

    // Real-time side: fixed at construction, no allocation afterwards.
    std::vector<AudioBuffer> buffers_;
    std::vector<float> scratch_;
    std::atomic<bool> enabled_{true};
    std::atomic<int> inCallback_{0};
};

} // namespace velmora::pipewire
