#pragma once

#include "platform/AudioGraph.h"
#include "platform/AudioTypes.h"
#include "platform/pipewire/Endpoint.h"

#include <atomic>
#include <functional>
#include <optional>
#include <pipewire/stream.h>
#include <vector>

namespace velmora::pipewire {

// One of our own nodes: a capture or playback stream of 32-bit float samples
// whose callback runs on PipeWire's real-time data thread. Unlike the shared
// node, it converts the rate and lets the session manager move streams to it.
class Stream : public Endpoint {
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
    ~Stream() override; // stops the callback, then destroys the links and the node

    std::optional<QString> connect() override;
    const Node* node() const override;
    std::vector<const Port*> ports() const override;
    std::optional<QString> error() const override { return error_; }

private:
    // After it returns the callback is not running and will not run again.
    void stopProcessing();
    static void onProcess(void* data);
    static void onStateChanged(void* data, pw_stream_state old, pw_stream_state state,
                               const char* error);
    void process();
    void capture(spa_buffer* buffer);
    void playback(pw_buffer* buffer);

    Format format_;
    Process process_;
    pw_stream* stream_ = nullptr;
    spa_hook listener_{};
    std::optional<QString> error_;

    // Real-time side: fixed at construction, no allocation afterwards.
    std::vector<AudioBuffer> buffers_;
    std::vector<float> scratch_;
    std::atomic<bool> enabled_{true};
    std::atomic<int> inCallback_{0};
};

// Data thread: a capture's planar `buffers` of `frames` frames, handed to
// `process` in consecutive slices of at most kMaxReceiverFrames, the most a
// receiver takes at once (a quantum can reach 8192 frames).
void deliverInSlices(std::vector<AudioBuffer>& buffers, std::uint32_t frames,
                     const Stream::Process& process);

} // namespace velmora::pipewire
