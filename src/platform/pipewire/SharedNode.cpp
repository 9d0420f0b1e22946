/*
 * Lets several audio users share one PipeWire filter by giving each its own ports on it. A member
 * made by join() gets its ports only in connect(), which goes through add(). On the lock-holding
 * side, members_ is the master list; apply() turns it into the captures_ and playbacks_ tables and
 * waits until the data loop has swapped them in. onProcess() walks just those tables, so it needs
 * no lock. When a member is destroyed, remove() takes it out of the tables first, then parks its
 * links and ports in retired_, which sweep() empties in timed steps.
 */
#include "platform/pipewire/SharedNode.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace velmora::pipewire {

namespace {

// A filter's port buffers hold at most this many frames.
constexpr std::uint32_t kMaxCycleFrames = 8192;

// How long what a member left is kept at each step: well past the server's
// teardown of a link, even on a loaded machine.
constexpr auto kReuseDelay = std::chrono::seconds(2);

// Six channels give AUX0 to AUX5. These names end up both in the port names and in the audio
// channel property, so ports() depends on them being distinct within a member.
std::string channelName(std::uint32_t channel, std::uint32_t channels) {
    if (channels == 1) return "MONO";
    if (channels == 2) return channel == 0 ? "FL" : "FR";
    return "AUX" + std::to_string(channel);
}

// The samples of a buffer's first data and their size in bytes; null when it
// has none.
float* samplesOf(pw_buffer* buffer, std::uint32_t& bytes) {
    bytes = 0;
    if (!buffer || buffer->buffer->n_datas == 0) return nullptr;
    const spa_data& d = buffer->buffer->datas[0];
    if (!d.data || !d.chunk) return nullptr;
    // Offset and size are clamped so the range stays within the mapped memory: with maxsize 4096,
    // offset 1024 and size 4096, bytes becomes 3072.
    const std::uint32_t offset = std::min(d.chunk->offset, d.maxsize);
    bytes = std::min(d.chunk->size, d.maxsize - offset);
    return reinterpret_cast<float*>(static_cast<std::uint8_t*>(d.data) + offset);
}

} // namespace

// One user's share of the filter. It holds a shared_ptr to the node, so the node outlives its
// members, while the node keeps only raw pointers back. The destructor must therefore withdraw the
// member before its memory goes.
class SharedNode::Member : public Endpoint {
public:
    // The base class is initialised before node_, so node can still be dereferenced there although
    // the next initialiser moves from it.
    Member(std::shared_ptr<SharedNode> node, const Stream::Format& format, std::string prefix,
           Stream::Process process)
        : Endpoint(*node->connection_), node_(std::move(node)), format_(format),
          process_(std::move(process)) {
        for (std::uint32_t c = 0; c < format.channels; ++c)
            names_.push_back(prefix + "_" + channelName(c, format.channels));
        ports_.assign(format.channels, nullptr);
        dequeued_.assign(format.channels, nullptr);
        samples_.assign(format.channels, nullptr);
        // Only interleaved capture uses one buffer and the scratch space; for stereo that is 8192
        // * 2 = 16384 floats. Playback gets one mono buffer per channel whatever
        // format_.interleaved says.
        const bool single = capturing() && format.interleaved;
        buffers_.resize(single ? 1 : format.channels);
        if (single) scratch_.resize(std::size_t(kMaxCycleFrames) * format.channels);
    }

    ~Member() override {
        // A member whose add() failed was never entered in the node's tables, so there is nothing
        // to withdraw.
        if (joined_) node_->remove(*this, takeLinks());
    }

    std::optional<QString> connect() override {
        if (joined_) return std::nullopt;
        if (auto error = node_->add(*this)) return error;
        // Set before the ports are checked: by now the data thread knows this member, so the
        // destructor has to remove it even when connect() reports refused ports.
        joined_ = true;
        if (std::find(ports_.begin(), ports_.end(), nullptr) != ports_.end())
            return QStringLiteral("PipeWire refused the ports");
        return std::nullopt;
    }

    const Node* node() const override {
        if (!node_->filter_) return nullptr;
        // The id stays invalid until the server has announced the node, and the registry may learn
        // of it later still, so callers must expect null for a while after connect().
        const std::uint32_t id = pw_filter_get_node_id(node_->filter_);
        return id == SPA_ID_INVALID ? nullptr : connection_.registry().node(id);
    }

    std::vector<const Port*> ports() const override {
        const Node* own = node();
        if (!own) return {};
        // The list holds the ports of every member in that direction, hence the match by name. A
        // capturing member owns input ports, so the direction asked for is the opposite of what it
        // does with the sound.
        const auto all = connection_.registry().ports(own->id, !capturing());
        std::vector<const Port*> found;
        for (const std::string& name : names_) {
            auto it = std::find_if(all.begin(), all.end(),
                                   [&](const Port* port) { return port->name == name; });
            // This keeps index and channel equal in the result: if FR has appeared but FL has not,
            // the result is empty rather than FR at position 0.
            if (it == all.end()) break; // later channels count only after earlier ones
            found.push_back(*it);
        }
        return found;
    }

    std::optional<QString> error() const override { return node_->error_; }

    bool capturing() const { return format_.direction == Stream::Direction::capture; }
    std::uint32_t quantum() const { return format_.quantum; }

    // Properties of the ports to add; the filter takes them.
    std::vector<pw_properties*> portProperties() const {
        std::vector<pw_properties*> props;
        for (std::uint32_t c = 0; c < names_.size(); ++c) {
            props.push_back(pw_properties_new(
                PW_KEY_FORMAT_DSP, "32 bit float mono audio", PW_KEY_PORT_NAME, names_[c].c_str(),
                PW_KEY_AUDIO_CHANNEL, channelName(c, format_.channels).c_str(), nullptr));
        }
        return props;
    }

    // Data loop, between cycles.
    void addPorts(pw_filter* filter, const std::vector<pw_properties*>& props) {
        // A refused port leaves null in ports_, which connect() reports and the processing methods
        // skip.
        const pw_direction direction = capturing() ? PW_DIRECTION_INPUT : PW_DIRECTION_OUTPUT;
        for (std::size_t c = 0; c < ports_.size(); ++c)
            ports_[c] = pw_filter_add_port(filter, direction, PW_FILTER_PORT_FLAG_MAP_BUFFERS, 0,
                                           props[c], nullptr, 0);
    }
    // Once the data thread no longer reads them.
    std::vector<void*> takePorts() {
        // Hands the ports over to the caller and leaves nulls behind, so they have one holder from
        // here on.
        std::vector<void*> ports;
        for (void*& port : ports_) {
            if (port) ports.push_back(port);
            port = nullptr;
        }
        return ports;
    }

    // Data thread.
    void capture();
    void playback(std::uint32_t frames);

private:
    std::shared_ptr<SharedNode> node_;
    Stream::Format format_;
    Stream::Process process_;
    std::vector<std::string> names_;
    bool joined_ = false;

    // Real-time side: sized at construction, no allocation afterwards.
    std::vector<void*> ports_;
    // Kept from the first pass to the last, because the buffers can be queued again only after
    // process_ has filled them.
    std::vector<pw_buffer*> dequeued_; // playback, during the cycle
    std::vector<float*> samples_;      // capture, during the cycle
    std::vector<AudioBuffer> buffers_;
    std::vector<float> scratch_;
};

void SharedNode::Member::capture() {
    // UINT32_MAX stands for "no channel had samples". Otherwise frames ends as the shortest
    // channel's count, so no channel is read past its end: 4096 and 2048 bytes give 512 frames.
    std::uint32_t frames = UINT32_MAX;
    for (std::size_t c = 0; c < ports_.size(); ++c) {
        pw_buffer* buffer = ports_[c] ? pw_filter_dequeue_buffer(ports_[c]) : nullptr;
        std::uint32_t bytes = 0;
        float* samples = samplesOf(buffer, bytes);
        // The samples stay ours until the cycle ends.
        if (buffer) pw_filter_queue_buffer(ports_[c], buffer);
        if (samples) frames = std::min<std::uint32_t>(frames, bytes / sizeof(float));
        samples_[c] = samples;
        if (!format_.interleaved) buffers_[c] = AudioBuffer{1, bytes, samples};
    }
    if (frames == UINT32_MAX) return; // nothing linked to us yet
    if (format_.interleaved) {
        // A channel without a link is silent.
        const std::uint32_t channels = format_.channels;
        // scratch_ was sized for kMaxCycleFrames and must not grow on the data thread.
        frames = std::min(frames, kMaxCycleFrames);
        for (std::uint32_t c = 0; c < channels; ++c) {
            const float* samples = samples_[c];
            // Channel c starts at slot c and steps by the channel count: in stereo, left fills 0,
            // 2, 4 and right fills 1, 3, 5.
            float* out = scratch_.data() + c;
            for (std::uint32_t i = 0; i < frames; ++i, out += channels)
                *out = samples ? samples[i] : 0.0f;
        }
        buffers_[0] =
            AudioBuffer{channels, std::uint32_t(frames * channels * sizeof(float)), scratch_.data()};
        AudioBufferList list{buffers_.data(), 1};
        process_(frames, list);
        return;
    }
    deliverInSlices(buffers_, frames, process_);
}

void SharedNode::Member::playback(std::uint32_t frames) {
    // Finds the smallest buffer among the ports, so that one frame count fits them all. If no port
    // has a buffer, process_ is not called and the source does not advance.
    std::uint32_t capacity = UINT32_MAX;
    for (std::size_t c = 0; c < ports_.size(); ++c) {
        pw_buffer* buffer = ports_[c] ? pw_filter_dequeue_buffer(ports_[c]) : nullptr;
        dequeued_[c] = buffer;
        if (buffer && buffer->buffer->n_datas > 0 && buffer->buffer->datas[0].data)
            capacity = std::min<std::uint32_t>(capacity,
                                               buffer->buffer->datas[0].maxsize / sizeof(float));
    }
    if (capacity != UINT32_MAX) {
        frames = std::min(frames, capacity);
        for (std::size_t c = 0; c < ports_.size(); ++c) {
            float* samples = dequeued_[c] && dequeued_[c]->buffer->n_datas > 0
                                 ? static_cast<float*>(dequeued_[c]->buffer->datas[0].data)
                                 : nullptr;
            // A channel without a buffer keeps its place with null data and size 0, so the
            // callback sees the same number of channels in each call.
            buffers_[c] =
                AudioBuffer{1, samples ? std::uint32_t(frames * sizeof(float)) : 0, samples};
        }
        AudioBufferList list{buffers_.data(), std::uint32_t(buffers_.size())};
        process_(frames, list);
    }
    // Each dequeued buffer is given back, even one without data; a port whose buffers are kept
    // would run out of them. For 1024 frames the chunk size is 4096 bytes.
    for (std::size_t c = 0; c < ports_.size(); ++c) {
        pw_buffer* buffer = dequeued_[c];
        if (!buffer) continue;
        for (std::uint32_t d = 0; d < buffer->buffer->n_datas; ++d) {
            spa_chunk* chunk = buffer->buffer->datas[d].chunk;
            if (!chunk) continue;
            chunk->offset = 0;
            chunk->stride = sizeof(float);
            chunk->size = buffers_[c].data ? frames * sizeof(float) : 0;
            chunk->flags = 0;
        }
        pw_filter_queue_buffer(ports_[c], buffer);
    }
}

// What the data thread is to see after a member joins or leaves.
struct SharedNode::Change {
    // Lives on the stack of the caller of apply(), which is sound only because apply() does not
    // return before the data loop is done with it.
    SharedNode* node;
    Member* joining;                   // null when no member joins
    std::vector<pw_properties*> props; // of the ports to add
    std::vector<void*> expired;        // ports to remove
    std::vector<Member*> captures, playbacks;
};

SharedNode::SharedNode(std::shared_ptr<Connection> connection)
    : connection_(std::move(connection)) {
    sweeper_.setSingleShot(true);
    sweeper_.setInterval(kReuseDelay);
    // The timer fires from the event loop, where the lock is not held, and sweep() needs it.
    sweeper_.callOnTimeout([this] {
        Connection::Lock lock(*connection_);
        sweep();
    });
}

SharedNode::~SharedNode() {
    if (!filter_) return;
    // No member can be left here, since each holds a reference to the node. Only the filter and
    // what retired members left remain to be freed.
    Connection::Lock lock(*connection_);
    destroyFilter();
}

std::unique_ptr<Endpoint> SharedNode::join(const Stream::Format& format, const std::string& role,
                                           Stream::Process process) {
    // Needs the node to be owned by a shared_ptr. The counter is never reused, so a new member's
    // port names differ from those of a retired member whose ports still exist: role "in" on the
    // second join in stereo gives in2_FL and in2_FR.
    return std::make_unique<Member>(shared_from_this(), format, role + std::to_string(++joins_),
                                    std::move(process));
}

std::optional<QString> SharedNode::add(Member& member) {
    if (!connection_->connected()) return QStringLiteral("The PipeWire server is gone");
    // A node the server failed is not taken up again.
    if (filter_ && error_ && members_.empty()) destroyFilter();
    if (!filter_) {
        // The first member's quantum sets the latency at creation, so the updateLatency() call
        // below finds nothing to change. 512 frames at 48000 Hz is written "512/48000", about 10.7
        // ms.
        latency_ = member.quantum();
        pw_properties* props = pw_properties_new(
            PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Duplex", PW_KEY_NODE_NAME,
            "velmora_audio", PW_KEY_NODE_DESCRIPTION, "Velmora", PW_KEY_NODE_AUTOCONNECT, "false",
            PW_KEY_NODE_DONT_RECONNECT, "true", nullptr);
        pw_properties_setf(props, PW_KEY_NODE_LATENCY, "%u/%u", latency_,
                           connection_->registry().clockRate());
        filter_ = pw_filter_new(connection_->core(), "velmora_audio", props);
        if (!filter_)
            return QStringLiteral("PipeWire refused the node (%1)").arg(std::strerror(errno));
        static const pw_filter_events events = [] {
            pw_filter_events e{};
            e.version = PW_VERSION_FILTER_EVENTS;
            e.state_changed = &SharedNode::onStateChanged;
            e.process = &SharedNode::onProcess;
            return e;
        }();
        error_.reset();
        pw_filter_add_listener(filter_, &listener_, &events, this);
        // The RT flag makes onProcess() run directly on the data thread, which is why its tables
        // are swapped there and not under the lock.
        if (const int res = pw_filter_connect(filter_, PW_FILTER_FLAG_RT_PROCESS, nullptr, 0);
            res < 0) {
            spa_hook_remove(&listener_);
            pw_filter_destroy(filter_);
            filter_ = nullptr;
            return QStringLiteral("PipeWire refused to connect the node (%1)")
                .arg(std::strerror(-res));
        }
    }
    // Must precede apply(), which builds the new tables from members_.
    members_.push_back(&member);
    Change change{this, &member, member.portProperties(), {}, {}, {}};
    apply(change);
    updateLatency();
    return std::nullopt;
}

void SharedNode::remove(Member& member, std::shared_ptr<void> links) {
    // The order matters: once apply() returns, the data thread no longer has the member in its
    // tables, and only then may its ports be taken and the member be destroyed.
    std::erase(members_, &member);
    Change change{this, nullptr, {}, {}, {}, {}};
    apply(change);
    retired_.push_back({member.takePorts(), std::move(links), std::chrono::steady_clock::now()});
    // With no members the smallest quantum would come out as UINT32_MAX.
    if (!members_.empty()) updateLatency();
    // A running timer is not restarted, so members leaving in quick succession cannot keep putting
    // the sweep off.
    if (!sweeper_.isActive()) sweeper_.start();
}

void SharedNode::sweep() {
    if (!filter_) return;
    const auto now = std::chrono::steady_clock::now();
    Change change{this, nullptr, {}, {}, {}, {}};
    for (Retired& r : retired_) {
        // An entry too young now waits for the next sweep. A member leaving at 0 s loses its links
        // at about 2 s and its ports at about 4 s; one leaving at 1 s is skipped at 2 s and first
        // handled at about 4 s.
        if (now - r.since < kReuseDelay) continue;
        // Restarting the clock when the links go gives the ports a full delay of their own. An
        // entry that had no links goes straight to port removal.
        if (r.links) {
            r.links.reset();
            r.since = now;
        } else {
            change.expired.insert(change.expired.end(), r.ports.begin(), r.ports.end());
            r.ports.clear();
        }
    }
    std::erase_if(retired_, [](const Retired& r) { return !r.links && r.ports.empty(); });
    // Destroying the filter frees its ports too, so the expired ones need no separate removal.
    if (members_.empty() && retired_.empty()) {
        destroyFilter();
        return;
    }
    if (!change.expired.empty()) apply(change);
    if (!retired_.empty() || members_.empty()) sweeper_.start();
}

void SharedNode::destroyFilter() {
    // Unhooked first, so that destroying the filter cannot call back into this object. The port
    // pointers in retired_ die with the filter and are forgotten along with it.
    spa_hook_remove(&listener_);
    pw_filter_destroy(filter_);
    filter_ = nullptr;
    latency_ = 0;
    retired_.clear();
}

void SharedNode::apply(Change& change) {
    for (Member* m : members_)
        (m->capturing() ? change.captures : change.playbacks).push_back(m);
    // Runs on the data loop between two cycles; the tables it replaces are
    // freed here, once it has run. The loop's own blocking wait was seen to
    // return before the call had run, so the wait is ours.
    const std::uint32_t before = applied_.load();
    pw_loop_invoke(connection_->dataLoop(), &SharedNode::applyOnDataLoop, SPA_ID_INVALID, nullptr,
                   0, false, &change);
    // The counter was read before the call was posted, so if the data loop has already run it, the
    // values differ and this returns at once instead of missing the wake-up.
    applied_.wait(before);
}

int SharedNode::applyOnDataLoop(spa_loop*, bool, std::uint32_t, const void*, std::size_t,
                                void* data) {
    auto& change = *static_cast<Change*>(data);
    SharedNode& self = *change.node;
    // Ports are added before the swap, so a joining member has them by the first cycle that
    // processes it. Expired ports belong to members that an earlier apply() already took out of
    // the tables.
    if (change.joining) change.joining->addPorts(self.filter_, change.props);
    for (void* port : change.expired)
        pw_filter_remove_port(port);
    self.captures_.swap(change.captures);
    self.playbacks_.swap(change.playbacks);
    // The node outlives the wait; the change may not.
    self.applied_.fetch_add(1);
    self.applied_.notify_all();
    return 0;
}

// Asks for the smallest quantum of all members: with 1024 and 256 the node requests 256, and 1024
// again once the second leaves. An unchanged value sends nothing to the server.
void SharedNode::updateLatency() {
    std::uint32_t smallest = UINT32_MAX;
    for (const Member* m : members_)
        smallest = std::min(smallest, m->quantum());
    if (smallest == latency_) return;
    latency_ = smallest;
    const std::string latency =
        std::to_string(latency_) + "/" + std::to_string(connection_->registry().clockRate());
    const spa_dict_item items[] = {SPA_DICT_ITEM_INIT(PW_KEY_NODE_LATENCY, latency.c_str())};
    const spa_dict dict = SPA_DICT_INIT_ARRAY(items);
    pw_filter_update_properties(filter_, nullptr, &dict);
}

void SharedNode::onStateChanged(void* data, pw_filter_state, pw_filter_state state,
                                const char* error) {
    auto* self = static_cast<SharedNode*>(data);
    if (state == PW_FILTER_STATE_ERROR)
        self->error_ = QString::fromUtf8(error ? error : "PipeWire node error");
    // Signalled on each state change, not only on errors; error_ is set beforehand so that whoever
    // reacts can already read it.
    self->connection_->signal();
}

void SharedNode::onProcess(void* data, spa_io_position* position) {
    auto* self = static_cast<SharedNode*>(data);
    if (!position) return;
    // Captures first: a source captured in this cycle is mixed in it.
    for (Member* member : self->captures_)
        member->capture();
    // The cycle length is a 64-bit value, so it is clamped before it is narrowed. Captures take
    // their length from their buffers instead, and playback() may shorten this one further.
    const auto frames = std::uint32_t(std::min<std::uint64_t>(position->clock.duration,
                                                              kMaxCycleFrames));
    for (Member* member : self->playbacks_)
        member->playback(frames);
}

} // namespace velmora::pipewire
