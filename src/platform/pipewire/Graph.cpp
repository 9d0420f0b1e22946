/*
 * Runs one playback or capture stream and links it to the device its unit is bound to. start()
 * creates the endpoint under the connection's lock and returns; a registry listener on the loop
 * thread then makes links as ports appear, while a timer calls watchStart() until the links exist
 * or the start has failed. Both work from wantedLinks(), which is computed afresh from the
 * registry on each call. stop() undoes a start and is also the path taken on failure and
 * destruction.
 */
#include "platform/pipewire/Graph.h"

#include "platform/pipewire/Devices.h"
#include "platform/pipewire/Status.h"

#include <QCoreApplication>
#include <cmath>
#include <spa/param/audio/raw.h>

namespace velmora::pipewire {

using namespace std::chrono_literals;

namespace {

// A server that has not answered a sync by then does not answer; one that
// answers gets the longer time to give the stream its ports and links.
constexpr auto kAnswerTimeout = 800ms;
constexpr auto kLinkTimeout = 3s;
constexpr auto kWatchInterval = 20ms;

} // namespace

OSStatus Graph::Unit::setCurrentDevice(AudioObjectID device) {
    Connection::Lock lock(*graph_.connection_);
    if (!graph_.connection_->connected()) return kNotRunning;
    // The device must exist now and play or record in this unit's direction; otherwise the unit
    // keeps its earlier device.
    const Node* node = graph_.connection_->registry().node(device);
    if (!node || !hasScope(*node, scope_)) return kInvalidPropertyValue;
    this->device = device;
    serial = node->serial;
    return kStatusOK;
}

OSStatus Graph::Unit::setChannelMap(const std::vector<std::int32_t>& map) {
    // wantedLinks() applies a map only for playback, so the input unit refuses one.
    if (scope_ != Scope::output) return kInvalidProperty;
    channelMap = map;
    return kStatusOK;
}

Graph::Graph(std::shared_ptr<Connection> connection, std::shared_ptr<SharedNode> shared,
             std::shared_ptr<const QuantumRequests> quanta)
    : connection_(std::move(connection)), shared_(std::move(shared)), quanta_(std::move(quanta)) {
    watch_.setInterval(kWatchInterval);
    watch_.callOnTimeout([this] { watchStart(); });
}

Graph::~Graph() {
    stop();
}

const Node* Graph::boundNode(const Unit& unit) const {
    // The server may give a removed node's id to a new one. Comparing serials keeps the unit from
    // silently moving to that other device.
    const Node* node = connection_->registry().node(unit.device);
    return node && node->serial == unit.serial ? node : nullptr;
}

StreamFormat Graph::outputFormat() {
    Connection::Lock lock(*connection_);
    const Registry& registry = connection_->registry();
    const Node* node = boundNode(output_);
    // Playback is offered as stereo whatever the device has; without a bound device the graph's
    // clock rate is given.
    return StreamFormat{node ? sampleRateOf(registry, *node) : double(registry.clockRate()), 2,
                        false};
}

StreamFormat Graph::inputFormat() {
    Connection::Lock lock(*connection_);
    const Registry& registry = connection_->registry();
    const Node* node = boundNode(input_);
    // Zero channels tell the caller there is nothing to record from, and startStream() refuses
    // such a format.
    if (!node) return StreamFormat{double(registry.clockRate()), 0, false};
    return StreamFormat{sampleRateOf(registry, *node),
                        deviceChannels(registry, *node, Scope::input), false};
}

void Graph::attachSourceNode(const StreamFormat& format, RenderBlock render) {
    sourceFormat_ = format;
    render_ = std::move(render);
}

void Graph::attachSinkNode(const StreamFormat& format, ReceiverBlock receiver) {
    sinkFormat_ = format;
    receiver_ = std::move(receiver);
}

std::optional<QString> Graph::start() {
    // Starting twice is no error: the stream that exists is kept, even if other blocks were
    // attached since.
    if (stream_) return std::nullopt;
    // Playback wins when both a source and a sink are attached, as a graph has only one stream.
    if (sourceFormat_ && render_) return startStream(output_, *sourceFormat_, true);
    if (sinkFormat_ && receiver_) return startStream(input_, *sinkFormat_, false);
    return QStringLiteral("The audio graph has nothing to play or record");
}

std::optional<QString> Graph::startStream(const Unit& unit, const StreamFormat& format,
                                          bool playback) {
    Connection::Lock lock(*connection_);
    if (!connection_->connected()) return QStringLiteral("The PipeWire server is gone");
    const Node* node = boundNode(unit);
    if (!node) return QStringLiteral("The audio device is gone");
    // The negated comparison also refuses a rate that is NaN, which a plain test for zero or less
    // would let through.
    if (format.channels == 0 || format.channels > SPA_AUDIO_MAX_CHANNELS ||
        !(format.sampleRate > 0))
        return QStringLiteral("Unsupported stream format");
    if (devicePorts(connection_->registry(), *node, playback ? Scope::output : Scope::input)
            .empty())
        return QStringLiteral("The device has no ports for this stream");

    Stream::Format f;
    f.direction = playback ? Stream::Direction::playback : Stream::Direction::capture;
    f.channels = format.channels;
    f.interleaved = false;
    f.rate = std::uint32_t(std::lround(format.sampleRate));
    auto quantum = quanta_->find(unit.device);
    f.quantum = quantum == quanta_->end() ? kQuantumFrames : quantum->second;
    Stream::Process process;
    // The lambdas own copies of the blocks and do not capture the graph, so the callbacks never
    // read its members.
    if (playback) {
        process = [render = render_](std::uint32_t frames, AudioBufferList& output) {
            render(frames, output);
        };
    } else {
        process = [receiver = receiver_](std::uint32_t frames, AudioBufferList& input) {
            receiver(frames, input);
        };
    }
    // The shared node's ports do not resample: a device at another rate
    // gets a stream of its own.
    std::unique_ptr<Endpoint> stream;
    // With a clock of 48000, a 48000 device joins the shared node and a 44100 one gets its own
    // Stream.
    if (f.rate == connection_->registry().clockRate()) {
        stream = shared_->join(f, playback ? "output" : "input", std::move(process));
    } else {
        const Properties props = {
            {PW_KEY_NODE_NAME, playback ? "velmora_output" : "velmora_input"},
            {PW_KEY_NODE_DESCRIPTION, playback ? "Velmora Output" : "Velmora Input"},
        };
        stream = std::make_unique<Stream>(*connection_, f, props, std::move(process));
    }
    // On failure the local endpoint is destroyed before the lock declared above it, and stream_
    // stays null, so start() can be tried again.
    if (auto error = stream->connect()) return error;
    // Set before the listener is added, because the listener dereferences stream_.
    stream_ = std::move(stream);
    streamUnit_ = &unit;
    channels_ = f.channels;
    // The links are made as the ports appear; nothing here waits for the
    // server, so that a slow one never holds the main thread.
    listener_ = connection_->addListener([this] { stream_->makeLinks(wantedLinks()); });
    // Sent after the stream's own requests, so its answer shows that the server has handled those
    // too.
    startSeq_ = connection_->sync();
    since_.start();
    watch_.start();
    return std::nullopt;
}

// Runs on every timer tick and ends in one of three ways: the links exist, the connection is lost,
// or a failure is reported. Otherwise it waits for the next tick.
void Graph::watchStart() {
    std::optional<QString> failure;
    {
        Connection::Lock lock(*connection_);
        // A server that went away is the hardware's to follow, not a failed start.
        if (!stream_ || !connection_->connected()) {
            watch_.stop();
            return;
        }
        // Empty while the stream or the device has no ports; linksExist() would call that
        // complete, hence the check for emptiness below.
        const auto wanted = wantedLinks();
        const auto waited = std::chrono::milliseconds(since_.elapsed());
        if (auto error = stream_->error()) {
            failure = *error;
        } else if (!wanted.empty() && stream_->linksExist(wanted)) {
            watch_.stop();
            return;
        } else if (waited >= kAnswerTimeout && !connection_->answered(startSeq_)) {
            failure = QStringLiteral("The PipeWire server does not answer");
        } else if (waited >= kLinkTimeout) {
            // The number of ports tells which step was missed: all channels present means that
            // only the links are lacking.
            failure = stream_->ports().size() == channels_
                          ? QStringLiteral("PipeWire did not link the stream to the device")
                          : QStringLiteral("The stream got no ports");
        }
    }
    if (!failure) return;
    // The stream is gone before the failure is reported, so the handler finds a stopped graph and
    // may start it again.
    stop();
    if (!onFailure_) return;
    // Queued: the handler may drop this graph.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [alive = std::weak_ptr<int>(alive_), handler = onFailure_, error = *failure] {
            if (alive.lock()) handler(error);
        },
        Qt::QueuedConnection);
}

void Graph::setFailureHandler(std::function<void(const QString&)> handler) {
    onFailure_ = std::move(handler);
}

bool Graph::isRunning() const {
    Connection::Lock lock(*connection_);
    // streamUnit_ is set and cleared together with stream_, so it can be dereferenced here. A
    // device that was replaced under the same id counts as not running.
    return stream_ && connection_->connected() && !stream_->error() && boundNode(*streamUnit_);
}

std::vector<PortPair> Graph::wantedLinks() const {
    if (!stream_ || !streamUnit_) return {};
    const Registry& registry = connection_->registry();
    const Node* node = boundNode(*streamUnit_);
    if (!node) return {};
    const auto own = stream_->ports();
    std::vector<PortPair> pairs;
    // Pairs are always (output port, input port), so the stream's port comes first for playback
    // and the device's for capture.
    if (streamUnit_ == &output_) {
        const auto device = devicePorts(registry, *node, Scope::output);
        for (std::size_t i = 0; i < device.size(); ++i) {
            std::size_t source = i;
            // The map is indexed by device port and gives the stream channel. With {-1, -1, 0, 1}
            // on a four-port device, stream ports 0 and 1 feed device ports 2 and 3, and the first
            // two stay silent. Ports past the end of the map are left out as well.
            if (output_.channelMap) {
                if (i >= output_.channelMap->size() || (*output_.channelMap)[i] < 0) continue;
                source = std::size_t((*output_.channelMap)[i]);
            }
            if (source < own.size()) pairs.emplace_back(own[source]->id, device[i]->id);
        }
    } else {
        const auto device = devicePorts(registry, *node, Scope::input);
        // Linked one to one up to the shorter side; surplus ports on either side stay unlinked.
        for (std::size_t i = 0; i < device.size() && i < own.size(); ++i)
            pairs.emplace_back(device[i]->id, own[i]->id);
    }
    return pairs;
}

void Graph::stop() {
    // Stopped even without a stream, so repeated calls and the destructor need no check of their
    // own.
    watch_.stop();
    if (!stream_) return;
    Connection::Lock lock(*connection_);
    // The listener goes before the stream it dereferences, and both go under one lock, so no
    // registry event can run in between.
    connection_->removeListener(listener_);
    stream_.reset();
    streamUnit_ = nullptr;
}

} // namespace velmora::pipewire
