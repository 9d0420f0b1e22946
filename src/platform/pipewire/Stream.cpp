/*
 * Wraps a PipeWire stream as an endpoint that hands float audio to a callback. The constructor
 * sizes every buffer and creates the stream, connect() then negotiates the sample layout, and from
 * there onProcess() runs on the data thread and passes each cycle to capture() or playback(). The
 * two threads meet in two atomics, a switch and a count of running callbacks, which
 * stopProcessing() uses to shut the callback out before anything is torn down. Errors are kept in
 * error_, so a failure in the constructor surfaces at connect().
 */
#include "platform/pipewire/Stream.h"

#include "platform/AudioGraph.h"

#include <algorithm>
#include <cstring>
#include <spa/param/audio/format-utils.h>
#include <spa/pod/builder.h>
#include <thread>

namespace velmora::pipewire {

namespace {

// Largest block handed to a capture callback at once; longer cycles are
// delivered in pieces of this size.
constexpr std::uint32_t kScratchFrames = 8192;

// Holds the version alone: the callbacks are private members of Stream, so the constructor copies
// this table and fills them in where it has access.
const pw_stream_events kStreamEvents = [] {
    pw_stream_events events{};
    events.version = PW_VERSION_STREAM_EVENTS;
    return events;
}();

// Needs info.channels set beforehand. Beyond stereo the channels are numbered AUX0, AUX1 and so
// on, and the loop stops at the size of the position array.
void setPositions(spa_audio_info_raw& info) {
    if (info.channels == 1) {
        info.position[0] = SPA_AUDIO_CHANNEL_MONO;
    } else if (info.channels == 2) {
        info.position[0] = SPA_AUDIO_CHANNEL_FL;
        info.position[1] = SPA_AUDIO_CHANNEL_FR;
    } else {
        for (std::uint32_t i = 0; i < info.channels && i < SPA_AUDIO_MAX_CHANNELS; ++i)
            info.position[i] = SPA_AUDIO_CHANNEL_AUX0 + i;
    }
}

} // namespace

Stream::Stream(Connection& connection, const Format& format, const Properties& props,
               Process process)
    : Endpoint(connection), format_(format), process_(std::move(process)) {
    const bool single = format.direction == Direction::capture && format.interleaved;
    buffers_.resize(single ? 1 : format.channels);
    // Allocated here because the data thread must not allocate; stereo takes 8192 * 2 = 16384
    // floats.
    if (single) scratch_.resize(std::size_t(kScratchFrames) * format.channels);

    pw_properties* p = pw_properties_new(
        PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY,
        format.direction == Direction::capture ? "Capture" : "Playback", PW_KEY_NODE_AUTOCONNECT,
        "false", PW_KEY_NODE_DONT_RECONNECT, "true", nullptr);
    pw_properties_setf(p, PW_KEY_NODE_LATENCY, "%u/%u", format.quantum, format.rate);
    // Set after the defaults, so a caller's entry replaces a default of the same key; the node
    // name is read back only after this.
    for (const auto& [key, value] : props)
        pw_properties_set(p, key.c_str(), value.c_str());
    const char* name = pw_properties_get(p, PW_KEY_NODE_NAME);
    // pw_stream_new takes ownership of the properties, so they are not freed here, even on
    // failure.
    stream_ = pw_stream_new(connection.core(), name ? name : "velmora", p);
    if (!stream_) {
        error_ = QStringLiteral("PipeWire refused the stream (%1)").arg(std::strerror(errno));
        return;
    }
    // Static because the listener keeps a pointer to the table rather than a copy.
    static const pw_stream_events events = [] {
        pw_stream_events e = kStreamEvents;
        e.state_changed = &Stream::onStateChanged;
        e.process = &Stream::onProcess;
        return e;
    }();
    pw_stream_add_listener(stream_, &listener_, &events, this);
}

Stream::~Stream() {
    // The callback has to be out before the links and the stream go. The listener is then removed
    // ahead of the destroy call, so that destroying the stream cannot call back into this
    // half-destroyed object.
    stopProcessing();
    dropLinks();
    if (stream_) {
        spa_hook_remove(&listener_);
        pw_stream_destroy(stream_);
    }
}

std::optional<QString> Stream::connect() {
    if (error_) return error_;
    if (!connection_.connected()) return QStringLiteral("The PipeWire server is gone");
    std::uint8_t storage[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(storage, sizeof storage);
    spa_audio_info_raw info{};
    // Planar F32P gives each channel its own data block, which playback() relies on; the
    // interleaved flag is therefore ignored for playback.
    info.format = format_.interleaved && format_.direction == Direction::capture
                      ? SPA_AUDIO_FORMAT_F32
                      : SPA_AUDIO_FORMAT_F32P;
    info.rate = format_.rate;
    info.channels = std::min<std::uint32_t>(format_.channels, SPA_AUDIO_MAX_CHANNELS);
    setPositions(info);
    const spa_pod* params[] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &info)};
    // MAP_BUFFERS makes the sample memory readable through the data pointers, and RT_PROCESS runs
    // the process callback on the data thread.
    const auto flags = pw_stream_flags(PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS);
    const int res = pw_stream_connect(
        stream_, format_.direction == Direction::capture ? PW_DIRECTION_INPUT : PW_DIRECTION_OUTPUT,
        PW_ID_ANY, flags, params, 1);
    if (res < 0) {
        error_ =
            QStringLiteral("PipeWire refused to connect the stream (%1)").arg(std::strerror(-res));
        return error_;
    }
    return std::nullopt;
}

void Stream::stopProcessing() {
    // The switch goes off before the wait, while onProcess() raises the count before reading the
    // switch. Either the callback sees the switch off or this loop sees its count, so none slips
    // through. Calling this from inside the callback would spin forever, as its own count never
    // drops.
    enabled_.store(false);
    while (inCallback_.load() != 0)
        std::this_thread::yield();
}

const Node* Stream::node() const {
    if (!stream_) return nullptr;
    // The id is invalid until the server has assigned one, so callers must expect null for a while
    // after connect().
    const std::uint32_t id = pw_stream_get_node_id(stream_);
    return id == SPA_ID_INVALID ? nullptr : connection_.registry().node(id);
}

std::vector<const Port*> Stream::ports() const {
    const Node* own = node();
    if (!own) return {};
    auto found = connection_.registry().ports(own->id, format_.direction == Direction::playback);
    std::erase_if(found, [](const Port* port) { return port->monitor; });
    return found;
}

void Stream::onStateChanged(void* data, pw_stream_state, pw_stream_state state, const char* error) {
    auto* self = static_cast<Stream*>(data);
    if (state == PW_STREAM_STATE_ERROR)
        self->error_ = QString::fromUtf8(error ? error : "PipeWire stream error");
    self->connection_.signal();
}

void Stream::onProcess(void* data) {
    auto* self = static_cast<Stream*>(data);
    self->inCallback_.fetch_add(1);
    if (self->enabled_.load()) self->process();
    self->inCallback_.fetch_sub(1);
}

void Stream::process() {
    pw_buffer* buffer = pw_stream_dequeue_buffer(stream_);
    if (!buffer) return;
    if (format_.direction == Direction::capture)
        capture(buffer->buffer);
    else
        playback(buffer);
    // Reached even when capture() or playback() returned early: a dequeued buffer that is not
    // queued again would be lost to the stream.
    pw_stream_queue_buffer(stream_, buffer);
}

void Stream::capture(spa_buffer* buffer) {
    auto region = [](const spa_data& d, std::uint32_t& bytes) -> float* {
        if (!d.data || !d.chunk) return nullptr;
        // Offset and size are clamped to the mapped block: with maxsize 4096, offset 1024 and size
        // 4096, 3072 bytes remain.
        const std::uint32_t offset = std::min(d.chunk->offset, d.maxsize);
        bytes = std::min(d.chunk->size, d.maxsize - offset);
        return reinterpret_cast<float*>(static_cast<std::uint8_t*>(d.data) + offset);
    };
    if (format_.interleaved) {
        std::uint32_t bytes = 0;
        const float* samples = buffer->n_datas > 0 ? region(buffer->datas[0], bytes) : nullptr;
        if (!samples) return;
        const std::uint32_t channels = format_.channels;
        std::uint32_t frames = bytes / (sizeof(float) * channels);
        while (frames > 0) {
            // A cycle of 20000 frames arrives as 8192, 8192 and 3616. Each piece is copied, so
            // changes made by the callback stay in scratch_.
            const std::uint32_t n = std::min(frames, kScratchFrames);
            std::memcpy(scratch_.data(), samples, std::size_t(n) * channels * sizeof(float));
            buffers_[0] =
                AudioBuffer{channels, std::uint32_t(n * channels * sizeof(float)), scratch_.data()};
            AudioBufferList list{buffers_.data(), 1};
            process_(n, list);
            samples += std::size_t(n) * channels;
            frames -= n;
        }
        return;
    }
    // UINT32_MAX means no channel had data. Otherwise the shortest channel decides: 4096 and 2048
    // bytes give 512 frames.
    std::uint32_t frames = UINT32_MAX;
    for (std::uint32_t c = 0; c < buffers_.size(); ++c) {
        std::uint32_t bytes = 0;
        float* samples = c < buffer->n_datas ? region(buffer->datas[c], bytes) : nullptr;
        buffers_[c] = AudioBuffer{1, bytes, samples};
        if (samples) frames = std::min<std::uint32_t>(frames, bytes / sizeof(float));
    }
    if (frames == UINT32_MAX) return;
    deliverInSlices(buffers_, frames, process_);
}

void deliverInSlices(std::vector<AudioBuffer>& buffers, std::uint32_t frames,
                     const Stream::Process& process) {
    for (std::uint32_t done = 0; done < frames;) {
        const std::uint32_t n = std::min(frames - done, kMaxReceiverFrames);
        for (AudioBuffer& b : buffers) {
            if (b.data) b.dataByteSize = n * sizeof(float);
        }
        AudioBufferList list{buffers.data(), std::uint32_t(buffers.size())};
        process(n, list);
        done += n;
        // Moves the caller's own pointers, which end up past the samples; capture() sets them
        // afresh each cycle. Channels without data stay null.
        for (AudioBuffer& b : buffers) {
            if (b.data) b.data += n;
        }
    }
}

void Stream::playback(pw_buffer* buffer) {
    spa_buffer* b = buffer->buffer;
    std::uint32_t capacity = UINT32_MAX;
    for (std::uint32_t c = 0; c < buffers_.size() && c < b->n_datas; ++c) {
        if (b->datas[c].data)
            capacity = std::min<std::uint32_t>(capacity, b->datas[c].maxsize / sizeof(float));
    }
    if (capacity == UINT32_MAX) return;
    // A request of 0 carries no wish, so the quantum is used. Both are capped by the smallest
    // channel block: 1024 requested with room for 800 gives 800.
    const std::uint32_t frames =
        buffer->requested > 0 ? std::uint32_t(std::min<std::uint64_t>(buffer->requested, capacity))
                              : std::min(capacity, format_.quantum);
    for (std::uint32_t c = 0; c < buffers_.size(); ++c) {
        float* samples = c < b->n_datas ? static_cast<float*>(b->datas[c].data) : nullptr;
        buffers_[c] = AudioBuffer{1, samples ? std::uint32_t(frames * sizeof(float)) : 0, samples};
    }
    AudioBufferList list{buffers_.data(), std::uint32_t(buffers_.size())};
    process_(frames, list);
    // The chunk tells PipeWire how many bytes are valid. Channels the callback had no buffer for
    // are marked empty, so stale samples are not played.
    for (std::uint32_t c = 0; c < b->n_datas; ++c) {
        if (!b->datas[c].chunk) continue;
        b->datas[c].chunk->offset = 0;
        b->datas[c].chunk->stride = sizeof(float);
        b->datas[c].chunk->size =
            c < buffers_.size() && buffers_[c].data ? frames * sizeof(float) : 0;
    }
}

} // namespace velmora::pipewire
