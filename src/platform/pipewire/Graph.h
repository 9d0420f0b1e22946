#pragma once

#include "platform/AudioGraph.h"
#include "platform/pipewire/SharedNode.h"

#include <QElapsedTimer>
#include <QTimer>
#include <map>
#include <memory>

namespace velmora::pipewire {

// Frames per cycle asked for each device (setBufferFrameSize); main thread.
using QuantumRequests = std::map<AudioObjectID, std::uint32_t>;

// An audio graph on PipeWire: playback ports linked to the ports of the
// output unit's device (the channel map says which), or capture ports fed by
// the input unit's device's ports; on the shared node, or on a Stream of
// their own for a device whose rate is not the graph's. start() returns once
// the server has the request; the links follow as the ports appear, watched
// from the main thread until they exist.
class Graph : public AudioGraph {
public:
    Graph(std::shared_ptr<Connection> connection, std::shared_ptr<SharedNode> shared,
          std::shared_ptr<const QuantumRequests> quanta);
    ~Graph() override;

    AudioUnit* outputUnit() override { return &output_; }
    AudioUnit* inputUnit() override { return &input_; }
    StreamFormat outputFormat() override;
    StreamFormat inputFormat() override;
    void attachSourceNode(const StreamFormat& format, RenderBlock render) override;
    void attachSinkNode(const StreamFormat& format, ReceiverBlock receiver) override;
    std::optional<QString> start() override;
    void stop() override;
    bool isRunning() const override;
    void setFailureHandler(std::function<void(const QString&)> handler) override;

private:
    class Unit : public AudioUnit {
    public:
        Unit(Graph& graph, Scope scope) : graph_(graph), scope_(scope) {}
        OSStatus setCurrentDevice(AudioObjectID device) override;
        OSStatus setChannelMap(const std::vector<std::int32_t>& map) override;

        AudioObjectID device = kAudioObjectUnknown;
        std::uint64_t serial = 0; // tells a device from a later one with a reused id
        std::optional<std::vector<std::int32_t>> channelMap;

    private:
        Graph& graph_;
        Scope scope_;
    };

    const Node* boundNode(const Unit& unit) const; // lock held
    std::vector<PortPair> wantedLinks() const;     // lock held
    std::optional<QString> startStream(const Unit& unit, const StreamFormat& format, bool playback);
    void watchStart();

    std::shared_ptr<Connection> connection_;
    std::shared_ptr<SharedNode> shared_;
    std::shared_ptr<const QuantumRequests> quanta_;
    Unit output_{*this, Scope::output};
    Unit input_{*this, Scope::input};
    std::optional<StreamFormat> sourceFormat_, sinkFormat_;
    RenderBlock render_;
    ReceiverBlock receiver_;
    std::unique_ptr<Endpoint> stream_;
    const Unit* streamUnit_ = nullptr;
    std::uint32_t channels_ = 0;
    int listener_ = 0;

    // Until the links exist: the server's answer to a sync sent after the
    // stream, and the time since the start.
    QTimer watch_;
    QElapsedTimer since_;
    int startSeq_ = 0;
    std::function<void(const QString&)> onFailure_;
    // Expires with the graph: a failure reported late finds it gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace velmora::pipewire
