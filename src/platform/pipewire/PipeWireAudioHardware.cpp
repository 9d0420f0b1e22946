/*
 * Presents the PipeWire server through numbered audio objects. Devices are registry nodes under
 * their own ids, while processes, taps and tap aggregates live in tables here with ids from
 * newID(). Recording goes through createProcessTap(), createAggregateDevice() and createIOProcID()
 * to startDevice(), which builds the capture from those tables. Registry access needs the
 * connection's lock; its changes arrive on the loop thread and are passed to the main thread as
 * queued calls. When the server goes away, a timer drives reconnect() until adopt() swaps in a new
 * connection and a new shared node.
 */
#include "platform/pipewire/PipeWireAudioHardware.h"

#include "platform/pipewire/Connection.h"
#include "platform/pipewire/Devices.h"
#include "platform/pipewire/ProcessFamily.h"
#include "platform/pipewire/SharedNode.h"
#include "platform/pipewire/StaleRouting.h"
#include "platform/pipewire/Status.h"
#include "platform/pipewire/TapCapture.h"

#include <QtDebug>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <set>
#include <unistd.h>

namespace velmora {

using namespace pipewire;
using namespace std::chrono_literals;

namespace {

// A try to reconnect runs on a thread of its own, every second while the
// server is gone; a server that is up answers in
// milliseconds, one that does not answer must not hold the UI long.
constexpr auto kReconnectInterval = 1s;
// The limit holds per round trip, so one try can outlast a timer tick; reconnect() then lets that
// tick pass.
constexpr auto kReconnectTimeout = 500ms;
// The DAW device is made and removed while the caller waits: a server that
// does not answer holds the main thread for at most this long per wait.
constexpr auto kDawDeviceTimeout = 1s;

bool processAlive(std::int32_t pid) {
    // Signal 0 sends nothing and only checks that the process exists. EPERM means that it does
    // exist but belongs to someone else.
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

bool isPlaybackStream(const Node& node) {
    return node.mediaClass() == "Stream/Output/Audio";
}

template <class T> Result<T> failure(OSStatus status) {
    // The value is only a default-constructed filler, so callers must look at the status first.
    return Result<T>{status, T{}};
}

} // namespace

std::unique_ptr<PipeWireAudioHardware> PipeWireAudioHardware::connect(QString& error) {
    auto connection = Connection::open(error);
    if (!connection) return nullptr;
    return std::unique_ptr<PipeWireAudioHardware>(new PipeWireAudioHardware(std::move(connection)));
}

// The shared node is built from the connection_ member, so connection_ has to stay declared before
// it in the class.
PipeWireAudioHardware::PipeWireAudioHardware(std::shared_ptr<Connection> connection)
    : connection_(std::move(connection)),
      sharedNode_(std::make_shared<SharedNode>(connection_)),
      quanta_(std::make_shared<QuantumRequests>()) {
    reconnectTimer_.setInterval(kReconnectInterval);
    QObject::connect(&reconnectTimer_, &QTimer::timeout, &mainThread_, [this] { reconnect(); });
    // Held across follow(), so no registry change can slip in between reading the default device
    // and adding the listener.
    Connection::Lock lock(*connection_);
    follow();
}

PipeWireAudioHardware::~PipeWireAudioHardware() {
    // The thread uses this object's members, so it must end first. A call to adopt() that it still
    // had queued is dropped when mainThread_ is destroyed.
    if (reconnecting_.joinable()) reconnecting_.join();
    Connection::Lock lock(*connection_);
    connection_->removeListener(listener_);
    // Destroying a proc ends its running capture, which has to happen while the lock is held, not
    // later with the other members.
    procs_.clear();
}

// -- System object ---------------------------------------------------------

Result<std::vector<AudioObjectID>> PipeWireAudioHardware::devices() {
    Connection::Lock lock(*connection_);
    if (!connection_->connected()) return failure<std::vector<AudioObjectID>>(kNotRunning);
    std::vector<AudioObjectID> ids;
    for (const Node* node : connection_->registry().nodes()) {
        // Only nodes of the server are listed; tap aggregates are known just to whoever created
        // them.
        if (isDevice(*node)) ids.push_back(node->id);
    }
    return {kStatusOK, ids};
}

Result<AudioObjectID> PipeWireAudioHardware::defaultOutputDevice() {
    Connection::Lock lock(*connection_);
    if (!connection_->connected()) return failure<AudioObjectID>(kNotRunning);
    const Registry& registry = connection_->registry();
    const Node* node = registry.nodeByName(registry.defaultSinkName());
    // Having no default, or one that cannot play, is not an error: the status is OK and the id is
    // kAudioObjectUnknown. Only a lost connection gives a failure.
    return {kStatusOK, node && hasScope(*node, Scope::output) ? node->id : kAudioObjectUnknown};
}

void PipeWireAudioHardware::setApplicationProcesses(IsApplicationProcess isApplication) {
    isApplication_ = std::move(isApplication);
}

void PipeWireAudioHardware::addDefaultOutputDeviceListener(std::function<void()> callback) {
    defaultListeners_.push_back(std::move(callback));
}

// Ties this object to the current connection, with the lock held by the caller. The default device
// is stored before the listener is added, so the first event is compared with a real value and
// does not report a change that never happened.
void PipeWireAudioHardware::follow() {
    lastDefault_ = defaultOutputDevice().value;
    staleRouting_ = std::make_unique<StaleRouting>();
    staleRouting_->sweep(*connection_);
    listener_ = connection_->addListener([this] { connectionChanged(); });
}

// Runs on the loop thread with the lock held, so it must not touch the timer or call listeners
// directly.
void PipeWireAudioHardware::connectionChanged() {
    if (!connection_->connected()) {
        QMetaObject::invokeMethod(
            &mainThread_,
            [this] {
                // Several events may queue this before the main thread runs. Starting an active
                // timer again would begin its interval anew and put off the next try.
                if (!reconnectTimer_.isActive()) reconnectTimer_.start();
            },
            Qt::QueuedConnection);
        return;
    }
    staleRouting_->sweep(*connection_);
    const AudioObjectID current = defaultOutputDevice().value;
    // Most registry changes leave the default device alone, so only a different id reaches the
    // listeners.
    if (current == lastDefault_) return;
    lastDefault_ = current;
    notifyDefaultListeners();
}

void PipeWireAudioHardware::notifyDefaultListeners() {
    QMetaObject::invokeMethod(
        &mainThread_,
        [this] {
            // By index, since a callback may add a listener, and a growing vector would invalidate
            // iterators.
            for (std::size_t i = 0; i < defaultListeners_.size(); ++i)
                defaultListeners_[i]();
        },
        Qt::QueuedConnection);
}

void PipeWireAudioHardware::reconnect() {
    // One try at a time; the main thread only hands it over and takes the result.
    if (reconnecting_.joinable()) {
        // The last try is still running; joining it now would block the main thread, so this tick
        // does nothing.
        if (!reconnectDone_) return;
        // The flag is the last thing the thread sets, so this join returns almost at once. A
        // std::thread must be joined before another is assigned to it.
        reconnecting_.join();
    }
    // Cleared before the thread starts; afterwards it could overwrite the flag of a try that
    // finished quickly.
    reconnectDone_ = false;
    reconnecting_ = std::thread([this] {
        QString error;
        auto fresh = Connection::open(error, kReconnectTimeout);
        if (fresh) {
            // Before the session manager is up nothing of ours would get
            // ports: try again on the next tick.
            bool managed;
            {
                Connection::Lock lock(*fresh);
                // The default metadata object serves as the sign that a session manager is
                // running.
                managed = fresh->registry().defaultMetadata() != nullptr;
            }
            if (!managed) fresh.reset();
        }
        // The queued call holds its own reference, so the new connection outlives this thread
        // until adopt() takes it.
        if (fresh)
            QMetaObject::invokeMethod(
                &mainThread_, [this, fresh] { adopt(fresh); }, Qt::QueuedConnection);
        reconnectDone_ = true;
    });
}

// Runs on the main thread and replaces everything bound to the old connection. The I/O procs stay
// registered without a capture, so they do not resume by themselves: a later startDevice() builds
// a new one on the new connection.
void PipeWireAudioHardware::adopt(std::shared_ptr<Connection> fresh) {
    reconnectTimer_.stop();
    {
        Connection::Lock lock(*connection_);
        // Another try can succeed before the result of the first is taken. The second result then
        // finds a live connection here and is let go.
        if (connection_->connected()) return;
        connection_->removeListener(listener_);
        // Their streams died with the server: they go while the old loop is
        // locked. Graphs keep the old connection until they are dropped.
        for (auto& [id, proc] : procs_)
            proc.running.reset();
    }
    connection_ = std::move(fresh);
    // A shared node belongs to one connection, so the new connection needs its own; graphs made
    // earlier keep the old pair.
    sharedNode_ = std::make_shared<SharedNode>(connection_);
    {
        Connection::Lock lock(*connection_);
        follow();
    }
    qInfo("PipeWire: connected to the server again");
    // Sent even if the default device has the same id as before, because follow() has already
    // stored the new value and connectionChanged() would see no difference.
    notifyDefaultListeners();
}

// -- Process objects ---------------------------------------------------------

std::vector<std::int32_t> PipeWireAudioHardware::playingProcesses() const {
    // The set drops duplicates from processes with several streams and gives ascending pids, which
    // the binary search in processObjects() relies on. The caller holds the lock.
    std::set<std::int32_t> pids;
    const Registry& registry = connection_->registry();
    for (const Node* node : registry.nodes()) {
        if (!isPlaybackStream(*node)) continue;
        // Streams whose process is not known give no positive pid and are left out.
        if (std::int32_t pid = registry.processOf(*node); pid > 0) pids.insert(pid);
    }
    return {pids.begin(), pids.end()};
}

Result<std::vector<AudioObjectID>> PipeWireAudioHardware::processObjects() {
    Connection::Lock lock(*connection_);
    if (!connection_->connected()) return failure<std::vector<AudioObjectID>>(kNotRunning);
    const auto current = playingProcesses();
    for (std::int32_t pid : current) {
        // A pid already in the table keeps its id, so callers can compare ids from one call to the
        // next.
        if (!processes_.count(pid)) processes_[pid] = newID();
    }
    // A process keeps its object while it lives, as with a process that has
    // closed its streams for now.
    std::erase_if(processes_, [&](const auto& entry) {
        // An entry goes only when its process neither plays nor lives, so pausing a player does
        // not change its id.
        return !std::binary_search(current.begin(), current.end(), entry.first) &&
               !processAlive(entry.first);
    });
    std::vector<AudioObjectID> ids;
    for (const auto& [pid, id] : processes_)
        ids.push_back(id);
    // The table is ordered by pid, not by id, so the ids are sorted separately.
    std::sort(ids.begin(), ids.end());
    return {kStatusOK, ids};
}

Result<AudioObjectID> PipeWireAudioHardware::translatePIDToProcessObject(std::int32_t pid) {
    // Refreshing first adds processes that began to play and drops dead ones, so a reused pid is
    // less likely to meet an old entry. A process without an object gives OK and
    // kAudioObjectUnknown.
    auto refreshed = processObjects();
    if (!refreshed.ok()) return failure<AudioObjectID>(refreshed.status);
    if (auto it = processes_.find(pid); it != processes_.end()) return {kStatusOK, it->second};
    // A process that plays through its children has their sound; not this
    // one, whose children are applications it started.
    if (pid == ::getpid()) return {kStatusOK, kAudioObjectUnknown};
    std::vector<std::int32_t> playing;
    {
        // processObjects() has released the lock again, so the playing processes are read afresh.
        Connection::Lock lock(*connection_);
        playing = playingProcesses();
    }
    const bool parent = std::any_of(playing.begin(), playing.end(), [&](std::int32_t p) {
        return inFamily(p, {pid}, isApplication_);
    });
    if (!parent || !processAlive(pid)) return {kStatusOK, kAudioObjectUnknown};
    // The parent gets an entry although it has no stream of its own, so later calls return the
    // same id until it exits.
    return {kStatusOK, processes_[pid] = newID()};
}

// Looks only in the table and needs no server. The pid may belong to a process that has ended
// since, as entries are removed only by processObjects().
Result<std::int32_t> PipeWireAudioHardware::processPID(AudioObjectID process) {
    for (const auto& [pid, id] : processes_) {
        if (id == process) return {kStatusOK, pid};
    }
    return failure<std::int32_t>(kBadObject);
}

Result<bool> PipeWireAudioHardware::processIsRunningOutput(AudioObjectID process) {
    auto pid = processPID(process);
    if (!pid.ok()) return failure<bool>(pid.status);
    Connection::Lock lock(*connection_);
    if (!connection_->connected()) return failure<bool>(kNotRunning);
    const Registry& registry = connection_->registry();
    for (const Node* node : registry.nodes()) {
        // The stream must really be running: an open but paused one does not count. Streams of the
        // process's family count as its own, matching how translatePIDToProcessObject() gives a
        // parent an object.
        if (isPlaybackStream(*node) && node->state == PW_NODE_STATE_RUNNING &&
            inFamily(registry.processOf(*node), {pid.value}, isApplication_))
            return {kStatusOK, true};
    }
    return {kStatusOK, false};
}

Result<QString> PipeWireAudioHardware::processBundleID(AudioObjectID process) {
    auto pid = processPID(process);
    if (!pid.ok()) return failure<QString>(pid.status);
    Connection::Lock lock(*connection_);
    if (!connection_->connected()) return failure<QString>(kNotRunning);
    const Registry& registry = connection_->registry();
    for (const Node* node : registry.nodes()) {
        // Only the process's own streams are looked at here, not those of its family.
        if (!isPlaybackStream(*node) || registry.processOf(*node) != pid.value) continue;
        // Streams without a desktop id are passed over in favour of a later one that has it. If
        // none has, the answer is OK with an empty string.
        if (const std::string id = registry.desktopIdOf(*node); !id.empty())
            return {kStatusOK, QString::fromStdString(id)};
    }
    return {kStatusOK, QString()};
}

// -- Devices ---------------------------------------------------------------------

Result<QString> PipeWireAudioHardware::deviceName(AudioObjectID device) {
    // Tap aggregates have no node on the server, so they are answered from the table, even while
    // the connection is lost.
    if (auto it = tapAggregates_.find(device); it != tapAggregates_.end())
        return {kStatusOK, it->second.name};
    Connection::Lock lock(*connection_);
    if (!connection_->connected()) return failure<QString>(kNotRunning);
    const Node* node = connection_->registry().node(device);
    if (!node || !isDevice(*node)) return failure<QString>(kBadObject);
    // The most readable name comes first, and the node name is the last resort.
    for (const char* key : {PW_KEY_NODE_DESCRIPTION, PW_KEY_NODE_NICK, PW_KEY_NODE_NAME}) {
        if (auto name = node->prop(key); !name.empty())
            return {kStatusOK, QString::fromStdString(name)};
    }
    return failure<QString>(kUnspecified);
}

Result<QString> PipeWireAudioHardware::deviceUID(AudioObjectID device) {
    if (auto it = tapAggregates_.find(device); it != tapAggregates_.end())
        return {kStatusOK, it->second.uid};
    Connection::Lock lock(*connection_);
    if (!connection_->connected()) return failure<QString>(kNotRunning);
    const Node* node = connection_->registry().node(device);
    if (!node || !isDevice(*node)) return failure<QString>(kBadObject);
    // The node name serves as UID because ids are reused. createStackedDevice() finds its
    // sub-devices by this same name.
    return {kStatusOK, QString::fromStdString(node->prop(PW_KEY_NODE_NAME))};
}

Result<std::vector<std::uint32_t>> PipeWireAudioHardware::streamConfiguration(AudioObjectID device,
                                                                              Scope scope) {
    // A tap aggregate shows one stereo input stream and nothing to play to.
    if (tapAggregates_.count(device))
        return {kStatusOK, scope == Scope::input ? std::vector<std::uint32_t>{2}
                                                 : std::vector<std::uint32_t>{}};
    Connection::Lock lock(*connection_);
    if (!connection_->connected()) return failure<std::vector<std::uint32_t>>(kNotRunning);
    const Node* node = connection_->registry().node(device);
    if (!node || !isDevice(*node)) return failure<std::vector<std::uint32_t>>(kBadObject);
    // The channels form a single stream: a sink with eight ports gives {8}, not eight entries, and
    // streamCount() then returns 1. A scope the device lacks gives an empty list.
    const std::uint32_t channels = deviceChannels(connection_->registry(), *node, scope);
    return {kStatusOK,
            channels > 0 ? std::vector<std::uint32_t>{channels} : std::vector<std::uint32_t>{}};
}

Result<std::uint32_t> PipeWireAudioHardware::streamCount(AudioObjectID device, Scope scope) {
    auto configuration = streamConfiguration(device, scope);
    if (!configuration.ok()) return failure<std::uint32_t>(configuration.status);
    return {kStatusOK, std::uint32_t(configuration.value.size())};
}

Result<std::uint32_t> PipeWireAudioHardware::transportType(AudioObjectID device) {
    if (tapAggregates_.count(device)) return {kStatusOK, kTransportAggregate};
    Connection::Lock lock(*connection_);
    if (!connection_->connected()) return failure<std::uint32_t>(kNotRunning);
    const Node* node = connection_->registry().node(device);
    if (!node || !isDevice(*node)) return failure<std::uint32_t>(kBadObject);
    return {kStatusOK, transportOf(*node)};
}

Result<double> PipeWireAudioHardware::nominalSampleRate(AudioObjectID device) {
    Connection::Lock lock(*connection_);
    if (!connection_->connected()) return failure<double>(kNotRunning);
    const Registry& registry = connection_->registry();
    // Checked after the connection, unlike in the other queries, because the rate of a tap
    // aggregate is the graph's own clock rate.
    if (tapAggregates_.count(device)) return {kStatusOK, double(registry.clockRate())};
    const Node* node = registry.node(device);
    if (!node || !isDevice(*node)) return failure<double>(kBadObject);
    return {kStatusOK, sampleRateOf(registry, *node)};
}

OSStatus PipeWireAudioHardware::setBufferFrameSize(AudioObjectID device, std::uint32_t frames) {
    // Both limits are allowed values. The size is only stored here, in the map that graphs share;
    // Graph::startStream() and startDevice() read it when they start.
    if (frames < 16 || frames > 8192) return kInvalidPropertyValue;
    // A tap aggregate has no node to look up, so it is accepted from the table alone.
    if (!tapAggregates_.count(device)) {
        Connection::Lock lock(*connection_);
        if (!connection_->connected()) return kNotRunning;
        const Node* node = connection_->registry().node(device);
        if (!node || !isDevice(*node)) return kBadObject;
    }
    // Our streams on that device ask for this quantum from their next start.
    (*quanta_)[device] = frames;
    return kStatusOK;
}

// -- Taps and aggregates -------------------------------------------------------

Result<AudioObjectID> PipeWireAudioHardware::createProcessTap(const TapDescription& description) {
    // Aggregates refer to their taps by UUID, so a tap without one could never be used.
    if (description.uuid.isEmpty()) return failure<AudioObjectID>(kIllegalOperation);
    Tap tap{description, {}};
    // Process ids are turned into pids now, so the tap does not depend on those table entries
    // later. One unknown process refuses the whole tap, before an id is taken.
    for (AudioObjectID process : description.processes) {
        auto pid = processPID(process);
        if (!pid.ok()) return failure<AudioObjectID>(kBadObject);
        tap.pids.push_back(pid.value);
    }
    const AudioObjectID id = newID();
    taps_[id] = std::move(tap);
    return {kStatusOK, id};
}

OSStatus PipeWireAudioHardware::destroyProcessTap(AudioObjectID tap) {
    // Only the description goes. A capture already running ends with its proc or its aggregate,
    // not here.
    return taps_.erase(tap) ? kStatusOK : kBadObject;
}

Result<AudioObjectID>
PipeWireAudioHardware::createAggregateDevice(const AggregateDescription& description) {
    // The tap list decides the kind: without taps a real node is made on the server from the
    // sub-devices, with taps only a table entry is made and nothing is asked of the server.
    if (description.tapUIDs.empty()) {
        if (description.subDevices.empty()) return failure<AudioObjectID>(kIllegalOperation);
        return createStackedDevice(description);
    }
    for (const QString& uid : description.tapUIDs) {
        // Each UID must match an existing tap; one unknown UID refuses the aggregate.
        const bool known = std::any_of(taps_.begin(), taps_.end(), [&](const auto& tap) {
            return tap.second.description.uuid == uid;
        });
        if (!known) return failure<AudioObjectID>(kBadObject);
    }
    const AudioObjectID id = newID();
    tapAggregates_[id] = description;
    return {kStatusOK, id};
}

// The DAW device: a lingering virtual sink whose monitor feeds every
// sub-device through lingering links, so it outlives this process as a public
// aggregate does.
Result<AudioObjectID>
PipeWireAudioHardware::createStackedDevice(const AggregateDescription& description) {
    Connection::Lock lock(*connection_);
    if (!connection_->connected()) return failure<AudioObjectID>(kNotRunning);
    Registry& registry = connection_->registry();
    const std::string uid = description.uid.toStdString();
    // The UID becomes the node's name, and the steps below find the node by it, so it must not be
    // empty or in use already.
    if (uid.empty() || registry.nodeByName(uid)) return failure<AudioObjectID>(kIllegalOperation);

    // Like uid, this must outlive the dictionary, which keeps only pointers to the text.
    const std::string name = description.name.toStdString();
    const spa_dict_item items[] = {
        SPA_DICT_ITEM_INIT("factory.name", "support.null-audio-sink"),
        SPA_DICT_ITEM_INIT(PW_KEY_NODE_NAME, uid.c_str()),
        SPA_DICT_ITEM_INIT(PW_KEY_NODE_DESCRIPTION, name.c_str()),
        SPA_DICT_ITEM_INIT(PW_KEY_MEDIA_CLASS, "Audio/Sink"),
        SPA_DICT_ITEM_INIT("audio.position", "FL,FR"),
        SPA_DICT_ITEM_INIT("monitor.channel-volumes", "true"),
        SPA_DICT_ITEM_INIT(PW_KEY_OBJECT_LINGER, "true"),
        SPA_DICT_ITEM_INIT(kAggregateKey, "stacked"),
    };
    const spa_dict dict = SPA_DICT_INIT_ARRAY(items);
    auto* proxy = static_cast<pw_proxy*>(pw_core_create_object(
        connection_->core(), "adapter", PW_TYPE_INTERFACE_Node, PW_VERSION_NODE, &dict, 0));
    if (!proxy) return failure<AudioObjectID>(kUnspecified);
    auto sinkPorts = [&] {
        const Node* node = registry.nodeByName(uid);
        // The flag picks the sink's output ports, which are its monitor: what is played to the
        // sink comes out there.
        return node ? registry.ports(node->id, true) : std::vector<const Port*>{};
    };
    const bool made =
        connection_->waitUntil([&] { return sinkPorts().size() == 2; }, kDawDeviceTimeout);
    pw_proxy_destroy(proxy); // the node lingers
    if (!made) return failure<AudioObjectID>(connection_->connected() ? kUnspecified : kNotRunning);
    // The wait ended with both ports present and the lock held again, so the node is there to
    // dereference.
    const AudioObjectID id = registry.nodeByName(uid)->id;

    std::vector<PortPair> links;
    const auto monitor = sinkPorts();
    for (const AggregateSubDevice& sub : description.subDevices) {
        const Node* node = registry.nodeByName(sub.uid.toStdString());
        if (!node) continue; // absent now: the device is built without it
        const auto inputs = devicePorts(registry, *node, Scope::output);
        // For a device with FL, FR, RL and RR, the first two inputs match a monitor channel by
        // name. The others find no match and keep the source chosen by i % 2, so input 2 gets
        // monitor port 0 and input 3 gets port 1.
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            // Same channel where the device has it, else the stereo pair repeated.
            const Port* source = monitor[i % 2];
            for (const Port* m : monitor) {
                if (m->channel == inputs[i]->channel) source = m;
            }
            links.emplace_back(source->id, inputs[i]->id);
        }
    }
    std::vector<pw_proxy*> requests;
    for (const auto& [out, in] : links) {
        // The lock has been held since the ports were read, so both ids still lead to ports. A
        // link refused at once adds no proxy, and the wait below then runs out.
        if (pw_proxy* p =
                requestLink(connection_->core(), *registry.port(out), *registry.port(in), true))
            requests.push_back(p);
    }
    const bool linked = connection_->waitUntil(
        [&] {
            // With no sub-device present the list is empty and this holds at once, so the device
            // is kept without links.
            return std::all_of(links.begin(), links.end(), [&](const PortPair& l) {
                return registry.linked(l.first, l.second);
            });
        },
        kDawDeviceTimeout);
    for (pw_proxy* p : requests)
        pw_proxy_destroy(p); // the links linger
    if (linked) return {kStatusOK, id};
    // Without its links the device would play nowhere: it is refused, and
    // the lingering node goes with the links that were made.
    const std::uint64_t serial = registry.node(id)->serial;
    pw_registry_destroy(registry.handle(), id);
    connection_->waitUntil(
        [&] {
            // An id that now carries another serial belongs to a new node, so the old one is gone.
            const Node* n = registry.node(id);
            return !n || n->serial != serial;
        },
        3s);
    return failure<AudioObjectID>(connection_->connected() ? kUnspecified : kNotRunning);
}

OSStatus PipeWireAudioHardware::destroyAggregateDevice(AudioObjectID device) {
    if (tapAggregates_.count(device)) {
        {
            Connection::Lock lock(*connection_);
            // Erasing the procs ends their captures, which needs the lock. They go before the
            // aggregate so that none is left pointing at a missing device.
            std::erase_if(procs_, [&](const auto& entry) { return entry.second.device == device; });
        }
        tapAggregates_.erase(device);
        return kStatusOK;
    }
    Connection::Lock lock(*connection_);
    if (!connection_->connected()) return kNotRunning;
    Registry& registry = connection_->registry();
    const Node* node = registry.node(device);
    if (!node) return kBadObject;
    // Only nodes carrying our key may be destroyed; this keeps real hardware and other programs'
    // devices out of reach.
    if (node->prop(kAggregateKey).empty()) return kIllegalOperation;
    pw_registry_destroy(registry.handle(), device);
    // The node can still be read after the request, because its removal arrives on the loop
    // thread, which cannot run until waitUntil() releases the lock.
    const std::uint64_t serial = node->serial;
    const bool gone = connection_->waitUntil(
        [&] {
            const Node* n = registry.node(device);
            return !n || n->serial != serial;
        },
        kDawDeviceTimeout);
    return gone ? kStatusOK : kUnspecified;
}

// -- I/O procedures ---------------------------------------------------------------

Result<IOProcID> PipeWireAudioHardware::createIOProcID(AudioObjectID device, IOBlock block) {
    // Only tap aggregates take I/O procs; playing to or recording from a real device goes through
    // a Graph.
    if (!tapAggregates_.count(device)) return failure<IOProcID>(kBadObject);
    if (!block) return failure<IOProcID>(kIllegalOperation);
    const IOProcID id = nextProcID_++;
    // The proc starts out idle, without a capture, until startDevice() gives it one.
    procs_[id] = IOProc{device, std::move(block), nullptr};
    return {kStatusOK, id};
}

OSStatus PipeWireAudioHardware::startDevice(AudioObjectID device, IOProcID proc) {
    auto it = procs_.find(proc);
    auto aggregate = tapAggregates_.find(device);
    // The proc must belong to this very device, and the device must still be a tap aggregate.
    if (it == procs_.end() || it->second.device != device || aggregate == tapAggregates_.end())
        return kBadObject;
    // Starting a running proc again is OK and leaves its capture untouched.
    if (it->second.running) return kStatusOK;

    std::vector<std::int32_t> pids;
    std::vector<std::string> desktopIDs;
    bool muted = false;
    // The taps of the aggregate are merged into one capture, which gets the pids and desktop ids
    // of them all.
    for (const QString& uid : aggregate->second.tapUIDs) {
        for (const auto& [id, tap] : taps_) {
            if (tap.description.uuid != uid) continue;
            pids.insert(pids.end(), tap.pids.begin(), tap.pids.end());
            for (const QString& bundleID : tap.description.bundleIDs)
                desktopIDs.push_back(bundleID.toStdString());
            // Muting holds for the whole capture: with one muting tap and one unmuted tap, the
            // capture is started as muted.
            muted = muted || tap.description.muteBehavior != TapMuteBehavior::unmuted;
        }
    }
    auto quantum = quanta_->find(device);
    Connection::Lock lock(*connection_);
    if (!connection_->connected()) return kNotRunning;
    auto capture = std::make_unique<TapCapture>(
        *connection_, *sharedNode_, pids, isApplication_, desktopIDs, muted, aggregate->second.uid,
        it->second.block, quantum == quanta_->end() ? kQuantumFrames : quantum->second);
    // On failure the capture is destroyed while the lock is still held, and running stays null, so
    // the caller can try again.
    if (auto error = capture->start()) {
        qWarning("PipeWire: tap not started: %s", qPrintable(*error));
        return connection_->connected() ? kUnspecified : kNotRunning;
    }
    it->second.running = std::move(capture);
    return kStatusOK;
}

OSStatus PipeWireAudioHardware::stopDevice(AudioObjectID device, IOProcID proc) {
    auto it = procs_.find(proc);
    if (it == procs_.end() || it->second.device != device) return kBadObject;
    Connection::Lock lock(*connection_);
    // The proc itself stays, so startDevice() can start it again. Stopping an idle proc does
    // nothing and is OK.
    it->second.running.reset();
    return kStatusOK;
}

OSStatus PipeWireAudioHardware::destroyIOProcID(AudioObjectID device, IOProcID proc) {
    auto it = procs_.find(proc);
    if (it == procs_.end() || it->second.device != device) return kBadObject;
    Connection::Lock lock(*connection_);
    // Erasing a running proc also ends its capture, so no stopDevice() is needed before, but the
    // lock is.
    procs_.erase(it);
    return kStatusOK;
}

std::unique_ptr<AudioGraph> PipeWireAudioHardware::makeGraph() {
    // The graph keeps the connection and shared node of this moment. After a reconnect it still
    // holds the old ones, so a new graph has to be made.
    return std::make_unique<Graph>(connection_, sharedNode_, quanta_);
}

} // namespace velmora
