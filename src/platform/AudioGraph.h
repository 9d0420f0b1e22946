#pragma once

#include "platform/AudioTypes.h"

#include <functional>
#include <optional>

namespace velmora {

// The I/O unit of a graph's input or output node, bound to one device.
class AudioUnit {
public:
    virtual ~AudioUnit() = default;

    // Binds the unit to a device. Must be called before reading the node's
    // format and before start().
    virtual OSStatus setCurrentDevice(AudioObjectID device) = 0;

    // Output units only: entry i names the source channel (0 = left, 1 = right)
    // that feeds device output channel i; -1 leaves that device channel unfed.
    // The map has one entry per device output channel.
    virtual OSStatus setChannelMap(const std::vector<std::int32_t>& map) = 0;
};

// Called on a real-time thread for every block of `frames` frames; fills the
// output buffers (one per channel of the connected format) and returns a status.
using RenderBlock = std::function<OSStatus(std::uint32_t frames, AudioBufferList& output)>;

// Called on a real-time thread with every block the input device delivers, in
// the device's own format (one buffer per channel).
using ReceiverBlock = std::function<void(std::uint32_t frames, const AudioBufferList& input)>;

// Receivers take at most this many frames per call; a backend whose device
// blocks can be longer delivers them in several calls.
inline constexpr std::uint32_t kMaxReceiverFrames = 4096;

// The block length every output and input asks its device for, and what a
// stream uses until its device is told otherwise: short, for a short delay
// through the mix.
inline constexpr std::uint32_t kQuantumFrames = 128;

// A small audio engine: an input node and an output node, each with an I/O unit
// that is bound to a device, plus at most one source node (feeding the output
// node) or one sink node (fed by the input node). Built, started and stopped
// on the main thread; dropping a started graph stops it first.
class AudioGraph {
public:
    virtual ~AudioGraph() = default;

    // The nodes' I/O units; null when the platform offers none.
    virtual AudioUnit* outputUnit() = 0;
    virtual AudioUnit* inputUnit() = 0;

    // Bus 0 of the output node after binding: the device's rate, 2 channels.
    virtual StreamFormat outputFormat() = 0;
    // Bus 0 of the input node after binding: the device's rate and all its
    // input channels, one buffer per channel.
    virtual StreamFormat inputFormat() = 0;

    // Attaches a source node with a render callback and connects it to the
    // output node with `format`.
    virtual void attachSourceNode(const StreamFormat& format, RenderBlock render) = 0;
    // Attaches a sink node with a receiver callback and connects the input
    // node to it with `format`.
    virtual void attachSinkNode(const StreamFormat& format, ReceiverBlock receiver) = 0;

    // Prepares and starts. On failure returns the platform's description of
    // the error and nothing runs. A platform whose server finishes the start
    // on its own time returns once it has the request, and reports a start
    // that fails after that to the failure handler.
    virtual std::optional<QString> start() = 0;
    // Called later on the main thread, at most once, with the platform's
    // description of why a graph that start() accepted did not come up. The
    // handler may drop the graph.
    virtual void setFailureHandler(std::function<void(const QString& error)> handler) {
        (void)handler;
    }
    // Stops; after it returns no callback of this graph runs. Safe to repeat.
    virtual void stop() = 0;
    // Started and still playing: not stopped, and its device (and the server
    // that carries it) still there.
    virtual bool isRunning() const = 0;
};

} // namespace velmora
