/*
 * Simulates an audio system in memory, with devices that run in cycles of one block. The input
 * side of a cycle fills the device's input from taps, fed frames or tones and hands it to I/O
 * procedures and graph receivers; the output side mixes process playback and graph renders and
 * records the result. Cycles run inside advance() on the manual clock, or on one thread per
 * running device on the paced clock. A device's cycleMutex guards its clients, and stateMutex_
 * guards the processes, taps and default output that cycles read. Locks nest in the order
 * pacerMutex, cycleMutex, stateMutex_, and changes to clients or taps end with updateMuting().
 */
#include "platform/sim/SimulatedAudioHardware.h"

#include "platform/sim/SimulatedAudioGraph.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <numeric>
#include <thread>

namespace velmora {
namespace {

// This unit divides evenly by the usual sample rates, so block ends of devices with different
// rates compare exactly: a frame lasts 14700 flicks at 48000 Hz and 16000 at 44100 Hz.
constexpr std::uint64_t kFlicksPerSecond = 705600000;
constexpr std::uint32_t kMaxGraphChannels = 64;
constexpr std::uint32_t kAggregateBufferFrameSize = 512;

std::uint32_t sum(const std::vector<std::uint32_t>& streams) {
    return std::accumulate(streams.begin(), streams.end(), 0u);
}

} // namespace

// Owned by ioProcs_, while a started one is also in its device's runningProcs as a raw pointer. It
// must leave that list before it is freed.
struct SimulatedAudioHardware::IOProc {
    IOProcID id = 0;
    AudioObjectID device = kAudioObjectUnknown;
    IOBlock block;
    bool started = false;
    // One interleaved buffer per input stream of the device, room for the largest block.
    std::vector<float> samples;
    // The data pointers lead into `samples`, which therefore must not be resized once they are
    // set.
    std::vector<AudioBuffer> buffers;
};

// A graph's receiving end on a device. It gets the device's planar input without a copy, so
// clients of the same device see the same memory.
struct SimulatedAudioHardware::InputClient {
    ReceiverBlock receiver;
    // One per input channel, pointing into the device's input.
    std::vector<AudioBuffer> buffers;
};

// A graph's playing end on a device. It renders into its own samples first, so that the channel
// map can be applied when they are added to the device's output.
struct SimulatedAudioHardware::OutputClient {
    RenderBlock render;
    std::uint32_t channels = 0;
    // Device channel i plays source channel channelMap[i]; empty = channel i.
    std::vector<std::int32_t> channelMap;
    // Planar, with room for kMaxBufferFrameSize frames per source channel; `buffers` holds one
    // mono buffer for each of these channels.
    std::vector<float> samples;
    std::vector<AudioBuffer> buffers;
};

// Owns the clients of one started graph, to which the devices hold raw pointers. The device IDs
// are those resolved at the start, so a later change of the default output does not move a running
// graph.
struct SimulatedAudioHardware::GraphRun {
    AudioObjectID inputDevice = kAudioObjectUnknown;
    AudioObjectID outputDevice = kAudioObjectUnknown;
    std::unique_ptr<InputClient> input;
    std::unique_ptr<OutputClient> output;
};

struct SimulatedAudioHardware::Process {
    AudioObjectID object = kAudioObjectUnknown;
    SimulatedProcess config;
    // Kept off the default output by a tap.
    bool mutedOnOutput = false;

    // Checked anew in each cycle, so a process falls silent or is heard from the next block on
    // without any other update.
    bool audible() const { return config.hasAudioObject && config.playing; }
};

struct SimulatedAudioHardware::Tap {
    AudioObjectID id = kAudioObjectUnknown;
    TapDescription description;

    // A process matches by its object or by its bundle ID. One without a bundle ID can be tapped
    // by its object alone, while a listed bundle ID also catches processes added after the tap.
    bool taps(const Process& process) const {
        if (std::ranges::find(description.processes, process.object) != description.processes.end())
            return true;
        const auto& named = process.config.audioBundleID;
        return named &&
               std::ranges::find(description.bundleIDs, *named) != description.bundleIDs.end();
    }
};

// Planar sample storage (channel c at c * kMaxBufferFrameSize) is allocated
// when the device is made, so that its cycles never allocate.
struct SimulatedAudioHardware::Device {
    AudioObjectID id = kAudioObjectUnknown;
    SimulatedDevice config;
    // Private devices are left out of devices() and are not picked as a replacement default
    // output, but can still be reached by ID.
    bool isPrivate = false;
    std::optional<AggregateDescription> aggregate;
    std::uint32_t inputChannels = 0;
    std::uint32_t outputChannels = 0;
    std::uint64_t rate = 0; // whole frames per second; 0 = never runs
    // Atomic because setBufferFrameSize() writes it without cycleMutex while a pacer may be
    // reading it.
    std::atomic<std::uint32_t> bufferFrameSize{512};
    // Zero point of the device's block schedule: a device added in the middle of a test has its
    // first block end one full block later.
    std::uint64_t createdAt = 0; // manual clock, flicks

    // Held by each cycle from start to end, and by the main thread to change
    // what the cycle reads: stopping a client waits for its cycle.
    std::mutex cycleMutex;
    std::vector<IOProc*> runningProcs;
    std::vector<InputClient*> inputClients;
    std::vector<OutputClient*> outputClients;
    // One tone per input channel, heard once the fed frames are used up.
    std::vector<Tone> inputSignals;
    // Interleaved input frames from feedInput(); fedFramesUsed counts the whole frames already
    // played from them.
    std::vector<float> fed;
    std::size_t fedFramesUsed = 0;
    std::vector<float> input;
    std::vector<float> output;
    std::vector<float> recording; // planar, recordCapacity frames per channel
    std::size_t recordCapacity = 0;
    // Slot that the next recorded frame goes to, the same for each channel.
    std::size_t recordHead = 0;
    // Number of valid frames before recordHead, at most recordCapacity.
    std::size_t recorded = 0;
    // Frames run so far: the manual clock's schedule and the signals' phase.
    std::uint64_t elapsed = 0;

    // Paced clock.
    std::thread pacer;
    std::mutex pacerMutex;
    std::condition_variable pacerWake;
    // Guarded by pacerMutex; once set, the pacer leaves its loop.
    bool stopping = false;

    // Graph outputs do not count, because playing to an aggregate does not read its taps.
    bool hasAudioClients() const { return !runningProcs.empty() || !inputClients.empty(); }
    // Under cycleMutex. A cycle that records nothing and that no client takes
    // part in changes nothing anyone can see.
    bool idle() const {
        // A device that records is never idle: its silence and process playback must reach the
        // recording even when no client is attached.
        return recordCapacity == 0 && runningProcs.empty() && inputClients.empty() &&
               outputClients.empty();
    }
};

// Negative recording times count as 0, which turns recording off and lets paced devices sleep
// while they have no clients.
SimulatedAudioHardware::SimulatedAudioHardware(Clock clock, double recordedSeconds)
    : clock_(clock), recordedSeconds_(std::max(recordedSeconds, 0.0)),
      listenerContext_(std::make_unique<QObject>()) {}

SimulatedAudioHardware::~SimulatedAudioHardware() {
    // The pacers use the mutexes, processes and taps of this object, so they are joined before any
    // member is destroyed. Destroying a std::thread that is still joinable would end the program.
    for (auto& [id, device] : devices_)
        stopPacing(*device);
}

// -- Helpers ------------------------------------------------------------------------

std::optional<OSStatus> SimulatedAudioHardware::injected(Operation operation,
                                                         AudioObjectID object) const {
    // Searched from the newest entry, so a later failOperation() overrides an earlier one. With a
    // failure for any object followed by one for device 5, device 5 gets the second status and the
    // others get the first.
    for (auto it = failures_.rbegin(); it != failures_.rend(); ++it)
        if (it->operation == operation &&
            (it->object == kAudioObjectUnknown || it->object == object))
            return it->status;
    return std::nullopt;
}

// The pointer stays valid until eraseDevice(). Cycles hold a reference to their device and do not
// search devices_, so lookups by the controlling thread need no lock.
SimulatedAudioHardware::Device* SimulatedAudioHardware::findDevice(AudioObjectID id) const {
    auto it = devices_.find(id);
    return it == devices_.end() ? nullptr : it->second.get();
}

AudioObjectID SimulatedAudioHardware::nextObjectID() {
    // Devices, taps and processes draw from this one counter, so an ID names a single object and
    // is not used again after a removal.
    return ++lastObjectID_;
}

// Derives the channel counts, rate and buffers from the config, then publishes the device. Buffers
// get their full size here because clients keep pointers into them.
SimulatedAudioHardware::Device& SimulatedAudioHardware::insertDevice(std::unique_ptr<Device> d) {
    d->id = nextObjectID();
    d->inputChannels = sum(d->config.inputStreams);
    d->outputChannels = sum(d->config.outputStreams);
    // Rounded to whole frames, so that block ends can be computed in integers: 44100.4 becomes
    // 44100. A rate of zero or less gives 0, and such a device runs no cycles.
    d->rate = d->config.sampleRate > 0.0 ? std::uint64_t(std::llround(d->config.sampleRate)) : 0;
    // Out-of-range sizes are clamped here, with 0 becoming 1, whereas setBufferFrameSize() refuses
    // them.
    d->bufferFrameSize = std::clamp(d->config.bufferFrameSize, 1u, kMaxBufferFrameSize);
    d->createdAt = now_;
    d->inputSignals.resize(d->inputChannels);
    d->input.assign(std::size_t(d->inputChannels) * kMaxBufferFrameSize, 0.0f);
    d->output.assign(std::size_t(d->outputChannels) * kMaxBufferFrameSize, 0.0f);
    // Two seconds at 48000 Hz give 96000 frames per channel. The result is 0 when recording is off
    // or the device never runs.
    d->recordCapacity = std::size_t(std::llround(recordedSeconds_ * double(d->rate)));
    d->recording.assign(d->recordCapacity * d->outputChannels, 0.0f);

    // Taken before the move, since `d` is null afterwards. The Device itself stays at the same
    // address.
    Device& device = *d;
    {
        std::lock_guard lock(stateMutex_);
        devices_.emplace(device.id, std::move(d));
    }
    // Comes last, because the new thread reads the fields set above right away.
    startPacing(device);
    return device;
}

// Removes a device together with its I/O procedures. Graph runs on it stay in graphRuns_ until
// their graph stops, and stopGraph() copes with the missing device.
void SimulatedAudioHardware::eraseDevice(AudioObjectID id) {
    Device* device = findDevice(id);
    if (!device) return;
    // After this join no paced cycle can touch the device or its procedures, so both can be freed
    // without cycleMutex.
    stopPacing(*device);
    for (auto it = ioProcs_.begin(); it != ioProcs_.end();)
        it = it->second->device == id ? ioProcs_.erase(it) : std::next(it);
    // Declared outside the locked block so that the device's large buffers are freed after
    // stateMutex_ is released and do not hold up the cycles of other devices.
    std::unique_ptr<Device> gone;
    bool wasDefault = false;
    {
        std::lock_guard lock(stateMutex_);
        auto it = devices_.find(id);
        gone = std::move(it->second);
        devices_.erase(it);
        if (defaultOutput_ == id) {
            wasDefault = true;
            // Stays unknown when no public device with output channels is left.
            defaultOutput_ = kAudioObjectUnknown;
            for (auto& [otherID, other] : devices_)
                if (!other->isPrivate && other->outputChannels > 0) {
                    defaultOutput_ = otherID;
                    break;
                }
        }
    }
    // Comes after the erase, so that a removed aggregate no longer counts as reading its taps.
    updateMuting();
    if (wasDefault) notifyDefaultOutputChanged();
}

// Listeners run later, from the event loop of the thread that listenerContext_ lives in, and not
// inside the call that changed the default. Queuing on that object also drops pending calls once
// it is destroyed.
void SimulatedAudioHardware::notifyDefaultOutputChanged() {
    QMetaObject::invokeMethod(
        listenerContext_.get(),
        [this] {
            // A listener may add listeners.
            const auto listeners = defaultOutputListeners_;
            for (const auto& listener : listeners)
                listener();
        },
        Qt::QueuedConnection);
}

// A process is kept off the default output by a tap that mutes it, or that
// mutes it while tapped and is being read by a running aggregate.
void SimulatedAudioHardware::updateMuting() {
    // Every flag is worked out again from the current taps, so callers need not say what changed.
    // They must have released stateMutex_ before the call.
    std::lock_guard lock(stateMutex_);
    // An aggregate that merely lists the tap does not read it; it also needs a started procedure
    // or a graph receiver.
    auto isRead = [&](const Tap& tap) {
        for (auto& [id, device] : devices_)
            if (device->aggregate && device->hasAudioClients() &&
                std::ranges::find(device->aggregate->tapUIDs, tap.description.uuid) !=
                    device->aggregate->tapUIDs.end())
                return true;
        return false;
    };
    for (auto& process : processes_) {
        // Cleared first, since the loop below can only set it. One muting tap is enough, whatever
        // the other taps say.
        process->mutedOnOutput = false;
        for (auto& [id, tap] : taps_) {
            const TapDescription& d = tap->description;
            if (!tap->taps(*process)) continue;
            if (d.muteBehavior == TapMuteBehavior::muted ||
                (d.muteBehavior == TapMuteBehavior::mutedWhenTapped && isRead(*tap)))
                process->mutedOnOutput = true;
        }
    }
}

// -- System object ----------------------------------------------------------------------

Result<std::vector<AudioObjectID>> SimulatedAudioHardware::devices() {
    // Injected failures are looked up before anything else here and in the other operations, so
    // they also apply to IDs that do not exist.
    if (auto s = injected(Operation::devices, kAudioObjectUnknown)) return {*s, {}};
    std::vector<AudioObjectID> ids;
    for (auto& [id, device] : devices_)
        if (!device->isPrivate) ids.push_back(id);
    return {kStatusOK, ids};
}

Result<AudioObjectID> SimulatedAudioHardware::defaultOutputDevice() {
    if (auto s = injected(Operation::defaultOutputDevice, kAudioObjectUnknown)) return {*s, {}};
    // Having no default output is not an error: the status is OK and the ID is
    // kAudioObjectUnknown.
    return {kStatusOK, defaultOutput_};
}

void SimulatedAudioHardware::addDefaultOutputDeviceListener(std::function<void()> callback) {
    defaultOutputListeners_.push_back(std::move(callback));
}

Result<std::vector<AudioObjectID>> SimulatedAudioHardware::processObjects() {
    if (auto s = injected(Operation::processObjects, kAudioObjectUnknown)) return {*s, {}};
    std::vector<AudioObjectID> ids;
    for (auto& process : processes_)
        if (process->config.hasAudioObject) ids.push_back(process->object);
    return {kStatusOK, ids};
}

Result<AudioObjectID> SimulatedAudioHardware::translatePIDToProcessObject(std::int32_t pid) {
    // The pid takes the place of the object ID, so a failure for pid 42 is injected with 42 as its
    // object.
    if (auto s = injected(Operation::translatePIDToProcessObject, AudioObjectID(pid)))
        return {*s, {}};
    for (auto& process : processes_)
        if (process->config.pid == pid && process->config.hasAudioObject)
            return {kStatusOK, process->object};
    // An unknown pid, or a process without an audio object, succeeds with kAudioObjectUnknown.
    // Lookups by object report kBadObject instead.
    return {kStatusOK, kAudioObjectUnknown};
}

// A process whose audio object is switched off is treated as if its object did not exist, although
// its entry and ID remain.
Result<std::int32_t> SimulatedAudioHardware::processPID(AudioObjectID object) {
    if (auto s = injected(Operation::processPID, object)) return {*s, {}};
    for (auto& process : processes_)
        if (process->object == object && process->config.hasAudioObject)
            return {kStatusOK, process->config.pid};
    return {kBadObject, {}};
}

Result<bool> SimulatedAudioHardware::processIsRunningOutput(AudioObjectID object) {
    if (auto s = injected(Operation::processIsRunningOutput, object)) return {*s, {}};
    for (auto& process : processes_)
        if (process->object == object && process->config.hasAudioObject)
            return {kStatusOK, process->config.playing};
    return {kBadObject, {}};
}

Result<QString> SimulatedAudioHardware::processBundleID(AudioObjectID object) {
    if (auto s = injected(Operation::processBundleID, object)) return {*s, {}};
    for (auto& process : processes_)
        if (process->object == object && process->config.hasAudioObject)
            return {kStatusOK, process->config.audioBundleID.value_or(QString())};
    return {kBadObject, {}};
}

// -- Devices -------------------------------------------------------------------------------

Result<QString> SimulatedAudioHardware::deviceName(AudioObjectID id) {
    if (auto s = injected(Operation::deviceName, id)) return {*s, {}};
    if (Device* device = findDevice(id)) return {kStatusOK, device->config.name};
    return {kBadObject, {}};
}

Result<QString> SimulatedAudioHardware::deviceUID(AudioObjectID id) {
    if (auto s = injected(Operation::deviceUID, id)) return {*s, {}};
    if (Device* device = findDevice(id)) return {kStatusOK, device->config.uid};
    return {kBadObject, {}};
}

Result<std::vector<std::uint32_t>> SimulatedAudioHardware::streamConfiguration(AudioObjectID id,
                                                                               Scope scope) {
    if (auto s = injected(Operation::streamConfiguration, id)) return {*s, {}};
    Device* device = findDevice(id);
    if (!device) return {kBadObject, {}};
    // Streams belong to a direction, so the global scope has no answer. An unknown device is
    // reported before a wrong scope.
    if (scope == Scope::global) return {kIllegalOperation, {}};
    return {kStatusOK,
            scope == Scope::input ? device->config.inputStreams : device->config.outputStreams};
}

Result<std::uint32_t> SimulatedAudioHardware::streamCount(AudioObjectID id, Scope scope) {
    if (auto s = injected(Operation::streamCount, id)) return {*s, {}};
    Device* device = findDevice(id);
    if (!device) return {kBadObject, {}};
    if (scope == Scope::global) return {kIllegalOperation, {}};
    const auto& streams =
        scope == Scope::input ? device->config.inputStreams : device->config.outputStreams;
    // Counts streams, not channels: output streams {2, 2} give 2 here but make 4 output channels.
    return {kStatusOK, std::uint32_t(streams.size())};
}

Result<std::uint32_t> SimulatedAudioHardware::transportType(AudioObjectID id) {
    if (auto s = injected(Operation::transportType, id)) return {*s, {}};
    if (Device* device = findDevice(id)) return {kStatusOK, device->config.transportType};
    return {kBadObject, {}};
}

Result<double> SimulatedAudioHardware::nominalSampleRate(AudioObjectID id) {
    if (auto s = injected(Operation::nominalSampleRate, id)) return {*s, {}};
    // The rate as configured, not the whole number that the clocks work with.
    if (Device* device = findDevice(id)) return {kStatusOK, device->config.sampleRate};
    return {kBadObject, {}};
}

OSStatus SimulatedAudioHardware::setBufferFrameSize(AudioObjectID id, std::uint32_t frames) {
    if (auto s = injected(Operation::setBufferFrameSize, id)) return *s;
    Device* device = findDevice(id);
    if (!device) return kBadObject;
    if (frames == 0 || frames > kMaxBufferFrameSize) return kIllegalOperation;
    // Needs no lock and no new memory, because buffers are sized for the largest block. A paced
    // block that is already waiting for its time still runs at the old size.
    device->bufferFrameSize = frames;
    return kStatusOK;
}

// -- Taps and aggregates ---------------------------------------------------------------------

Result<AudioObjectID> SimulatedAudioHardware::createProcessTap(const TapDescription& description) {
    if (auto s = injected(Operation::createProcessTap, kAudioObjectUnknown)) return {*s, {}};
    // One unknown object refuses the whole tap. Bundle IDs are not checked, since they may name
    // processes that come later.
    for (AudioObjectID object : description.processes) {
        const bool known = std::ranges::any_of(processes_, [&](const auto& p) {
            return p->object == object && p->config.hasAudioObject;
        });
        if (!known) return {kBadObject, {}};
    }
    auto tap = std::make_unique<Tap>();
    tap->id = nextObjectID();
    tap->description = description;
    const AudioObjectID id = tap->id;
    {
        std::lock_guard lock(stateMutex_);
        taps_.emplace(id, std::move(tap));
    }
    // A tap with the muted behaviour silences its processes from here on, even if no aggregate
    // ever reads it.
    updateMuting();
    return {kStatusOK, id};
}

OSStatus SimulatedAudioHardware::destroyProcessTap(AudioObjectID id) {
    if (auto s = injected(Operation::destroyProcessTap, id)) return *s;
    // Keeps the tap alive past the lock, so that it is freed while cycles can already go on.
    std::unique_ptr<Tap> gone;
    {
        std::lock_guard lock(stateMutex_);
        auto it = taps_.find(id);
        if (it == taps_.end()) return kBadObject;
        gone = std::move(it->second);
        taps_.erase(it);
    }
    // Aggregates that list the tap keep running. They find no tap with that UID in their next
    // cycle and add nothing for it.
    updateMuting();
    return kStatusOK;
}

// A tap aggregate has one stereo input stream. A stacked aggregate plays what it
// is given to every sub-device, so it shows the output streams of its main
// sub-device; any other aggregate shows the streams of all its sub-devices.
Result<AudioObjectID>
SimulatedAudioHardware::createAggregateDevice(const AggregateDescription& description) {
    if (auto s = injected(Operation::createAggregateDevice, kAudioObjectUnknown)) return {*s, {}};
    if (description.uid.isEmpty()) return {kIllegalOperation, {}};
    std::vector<Device*> subDevices;
    Device* main = nullptr;
    // Sub-devices are collected in the order of devices_, not in that of the description, and UIDs
    // that match no device are passed over. The same loop refuses a UID that any device already
    // has, private ones included.
    for (auto& [id, device] : devices_) {
        if (device->config.uid == description.uid) return {kIllegalOperation, {}};
        const bool listed = std::ranges::any_of(
            description.subDevices, [&](const auto& sub) { return sub.uid == device->config.uid; });
        if (listed) subDevices.push_back(device.get());
        if (description.mainSubDeviceUID == device->config.uid && listed) main = device.get();
    }
    // Without a usable main sub-device the first one found takes its place, so streams and rate
    // still have a source.
    if (!main && !subDevices.empty()) main = subDevices.front();

    auto device = std::make_unique<Device>();
    device->isPrivate = description.isPrivate;
    device->aggregate = description;
    SimulatedDevice& config = device->config;
    config.name = description.name;
    config.uid = description.uid;
    config.transportType = kTransportAggregate;
    config.bufferFrameSize = kAggregateBufferFrameSize;
    // The tap stream has to come first, because mixTaps() writes to input channels 0 and 1.
    if (!description.tapUIDs.empty()) config.inputStreams = {2};
    // With two stereo sub-devices, a stacked aggregate shows 2 output channels and an unstacked
    // one shows 4.
    if (description.stacked && main) {
        config.outputStreams = main->config.outputStreams;
    } else if (!description.stacked) {
        for (Device* sub : subDevices) {
            config.inputStreams.insert(config.inputStreams.end(), sub->config.inputStreams.begin(),
                                       sub->config.inputStreams.end());
            config.outputStreams.insert(config.outputStreams.end(),
                                        sub->config.outputStreams.begin(),
                                        sub->config.outputStreams.end());
        }
    }
    // A tap-only aggregate has no sub-device to take its rate from, so it follows the default
    // output. If that is missing too, the rate keeps the default of SimulatedDevice.
    if (main) {
        config.sampleRate = main->config.sampleRate;
    } else if (Device* output = findDevice(defaultOutput_)) {
        config.sampleRate = output->config.sampleRate;
    }
    return {kStatusOK, insertDevice(std::move(device)).id};
}

OSStatus SimulatedAudioHardware::destroyAggregateDevice(AudioObjectID id) {
    if (auto s = injected(Operation::destroyAggregateDevice, id)) return *s;
    Device* device = findDevice(id);
    // Ordinary devices are refused here; removeDevice() is the call that takes any ID.
    if (!device || !device->aggregate) return kBadObject;
    eraseDevice(id);
    return kStatusOK;
}

// -- I/O procedures ----------------------------------------------------------------------------

Result<IOProcID> SimulatedAudioHardware::createIOProcID(AudioObjectID id, IOBlock block) {
    if (auto s = injected(Operation::createIOProcID, id)) return {*s, {}};
    Device* device = findDevice(id);
    if (!device) return {kBadObject, {}};
    auto proc = std::make_unique<IOProc>();
    proc->id = ++lastIOProcID_;
    proc->device = id;
    proc->block = std::move(block);
    // Sized for the largest block, so later changes of the buffer size need no allocation and
    // leave the pointers below valid.
    proc->samples.assign(std::size_t(device->inputChannels) * kMaxBufferFrameSize, 0.0f);
    std::size_t offset = 0;
    for (std::uint32_t channels : device->config.inputStreams) {
        // With streams {2, 1} the second buffer starts 2 * kMaxBufferFrameSize samples in. The
        // byte size stays 0 until a cycle fills it.
        proc->buffers.push_back({channels, 0, proc->samples.data() + offset});
        offset += std::size_t(channels) * kMaxBufferFrameSize;
    }
    const IOProcID procID = proc->id;
    // The procedure is registered but gets no input until startDevice() puts it on the device's
    // list.
    ioProcs_.emplace(procID, std::move(proc));
    return {kStatusOK, procID};
}

OSStatus SimulatedAudioHardware::startDevice(AudioObjectID id, IOProcID procID) {
    if (auto s = injected(Operation::startDevice, id)) return *s;
    Device* device = findDevice(id);
    auto it = ioProcs_.find(procID);
    if (!device || it == ioProcs_.end() || it->second->device != id) return kBadObject;
    IOProc& proc = *it->second;
    // Starting twice must not list the procedure twice, or its block would run twice per cycle.
    if (proc.started) return kStatusOK;
    {
        std::lock_guard lock(device->cycleMutex);
        device->runningProcs.push_back(&proc);
    }
    // Comes after the procedure is listed and cycleMutex is released: the woken pacer takes that
    // mutex to see whether the device is still idle.
    wakePacer(*device);
    proc.started = true;
    // Taps that mute while being read may now start to mute.
    updateMuting();
    return kStatusOK;
}

OSStatus SimulatedAudioHardware::stopDevice(AudioObjectID id, IOProcID procID) {
    if (auto s = injected(Operation::stopDevice, id)) return *s;
    Device* device = findDevice(id);
    auto it = ioProcs_.find(procID);
    if (!device || it == ioProcs_.end() || it->second->device != id) return kBadObject;
    IOProc& proc = *it->second;
    if (!proc.started) return kStatusOK;
    {
        // Waits for a cycle in progress, so the block is not running and will not run again once
        // this call returns. Calling it from within the block would wait for itself.
        std::lock_guard lock(device->cycleMutex);
        std::erase(device->runningProcs, &proc);
    }
    proc.started = false;
    updateMuting();
    return kStatusOK;
}

OSStatus SimulatedAudioHardware::destroyIOProcID(AudioObjectID id, IOProcID procID) {
    if (auto s = injected(Operation::destroyIOProcID, id)) return *s;
    Device* device = findDevice(id);
    auto it = ioProcs_.find(procID);
    if (!device || it == ioProcs_.end() || it->second->device != id) return kBadObject;
    // Read before the erase below, which destroys the procedure.
    const bool started = it->second->started;
    if (started) {
        // A started procedure is first taken off the device's list, as the cycles would otherwise
        // use a freed pointer.
        std::lock_guard lock(device->cycleMutex);
        std::erase(device->runningProcs, it->second.get());
    }
    ioProcs_.erase(it);
    if (started) updateMuting();
    return kStatusOK;
}

// -- Graphs ------------------------------------------------------------------------------------

std::unique_ptr<AudioGraph> SimulatedAudioHardware::makeGraph() {
    // The graph keeps the availability it is made with, so setAudioUnitsAvailable() affects graphs
    // made afterwards.
    return std::make_unique<SimulatedAudioGraph>(*this, audioUnitsAvailable_);
}

// Checks the device but stores nothing; the unit remembers the device when the status is OK. A
// device without channels in the unit's direction is refused.
OSStatus SimulatedAudioHardware::bindUnit(AudioObjectID id, Scope scope) {
    if (auto s = injected(Operation::setCurrentDevice, id)) return *s;
    Device* device = findDevice(id);
    if (!device) return kBadObject;
    const auto channels = scope == Scope::input ? device->inputChannels : device->outputChannels;
    return channels > 0 ? kStatusOK : kInvalidPropertyValue;
}

OSStatus SimulatedAudioHardware::checkChannelMap(AudioObjectID id,
                                                 const std::vector<std::int32_t>& map) {
    // Resolved before the failure lookup, so a failure set for the default device also hits an
    // output unit that was never bound.
    if (id == kAudioObjectUnknown) id = defaultOutput_;
    if (auto s = injected(Operation::setChannelMap, id)) return *s;
    Device* device = findDevice(id);
    if (!device) return kBadObject;
    // The map needs one entry per output channel: -1 for silence, 0 or 1 for a source channel. On
    // a device with 4 outputs, {-1, -1, 0, 1} plays the source on the last two.
    const bool valid = map.size() == device->outputChannels &&
                       std::ranges::all_of(map, [](std::int32_t c) { return c >= -1 && c <= 1; });
    return valid ? kStatusOK : kInvalidPropertyValue;
}

double SimulatedAudioHardware::unitSampleRate(AudioObjectID id) const {
    if (id == kAudioObjectUnknown) id = defaultOutput_;
    Device* device = findDevice(id);
    return device ? device->config.sampleRate : 0.0;
}

std::uint32_t SimulatedAudioHardware::inputChannelCount(AudioObjectID id) const {
    Device* device = findDevice(id);
    return device ? device->inputChannels : 0;
}

// Builds and checks both ends before attaching either, so a failed start leaves no client on any
// device. The formats, callbacks and channel map are copied here.
std::optional<QString> SimulatedAudioHardware::startGraph(const SimulatedAudioGraph& graph) {
    if (graphStartFailure_) return graphStartFailure_;
    auto run = std::make_unique<GraphRun>();
    Device* output = nullptr;
    Device* input = nullptr;

    if (graph.sourceFormat()) {
        const StreamFormat& format = *graph.sourceFormat();
        // An unbound output is tied to the device that is the default at this moment.
        run->outputDevice = graph.output().device() != kAudioObjectUnknown ? graph.output().device()
                                                                           : defaultOutput_;
        output = findDevice(run->outputDevice);
        if (!output) return QStringLiteral("The output device is not available.");
        if (format.channels == 0 || format.channels > kMaxGraphChannels || format.sampleRate <= 0)
            return QStringLiteral("The source node's format is not supported.");
        auto client = std::make_unique<OutputClient>();
        client->render = graph.render();
        client->channels = format.channels;
        client->channelMap = graph.output().channelMap();
        client->samples.assign(std::size_t(format.channels) * kMaxBufferFrameSize, 0.0f);
        // Each source channel becomes a mono buffer of its own, whatever layout the format states.
        for (std::uint32_t c = 0; c < format.channels; ++c)
            client->buffers.push_back(
                {1, 0, client->samples.data() + std::size_t(c) * kMaxBufferFrameSize});
        run->output = std::move(client);
    }
    if (graph.sinkFormat()) {
        run->inputDevice = graph.input().device();
        input = findDevice(run->inputDevice);
        if (!input) return QStringLiteral("The input device is not available.");
        auto client = std::make_unique<InputClient>();
        client->receiver = graph.receiver();
        // The number of buffers follows the device, not the sink's format. The pointers lead
        // straight into the device's input, which keeps its address as long as the device exists.
        for (std::uint32_t c = 0; c < input->inputChannels; ++c)
            client->buffers.push_back(
                {1, 0, input->input.data() + std::size_t(c) * kMaxBufferFrameSize});
        run->input = std::move(client);
    }

    if (input) {
        {
            std::lock_guard lock(input->cycleMutex);
            input->inputClients.push_back(run->input.get());
        }
        wakePacer(*input);
    }
    if (output) {
        {
            std::lock_guard lock(output->cycleMutex);
            output->outputClients.push_back(run->output.get());
        }
        wakePacer(*output);
    }
    // The devices already hold pointers to the clients. Moving the run does not move them, since
    // each client has its own allocation.
    graphRuns_[&graph] = std::move(run);
    updateMuting();
    return std::nullopt;
}

void SimulatedAudioHardware::stopGraph(const SimulatedAudioGraph& graph) {
    auto it = graphRuns_.find(&graph);
    if (it == graphRuns_.end()) return;
    GraphRun& run = *it->second;
    // Looked up again by ID, because the device may have been removed since the start; its client
    // lists are then gone as well.
    if (Device* input = run.input ? findDevice(run.inputDevice) : nullptr) {
        std::lock_guard lock(input->cycleMutex);
        std::erase(input->inputClients, run.input.get());
    }
    if (Device* output = run.output ? findDevice(run.outputDevice) : nullptr) {
        std::lock_guard lock(output->cycleMutex);
        std::erase(output->outputClients, run.output.get());
    }
    // The clients are freed only after both devices have let go of them under their cycleMutex, so
    // no cycle is still using their callbacks.
    graphRuns_.erase(it);
    updateMuting();
}

// -- The machine ---------------------------------------------------------------------------------

AudioObjectID SimulatedAudioHardware::addDevice(const SimulatedDevice& config) {
    auto device = std::make_unique<Device>();
    device->config = config;
    return insertDevice(std::move(device)).id;
}

void SimulatedAudioHardware::removeDevice(AudioObjectID id) {
    eraseDevice(id);
}

// The ID is stored unchecked, and listeners are told even when it equals the old one.
void SimulatedAudioHardware::setDefaultOutputDevice(AudioObjectID id) {
    {
        std::lock_guard lock(stateMutex_);
        defaultOutput_ = id;
    }
    notifyDefaultOutputChanged();
}

AudioObjectID SimulatedAudioHardware::addProcess(const SimulatedProcess& config) {
    auto process = std::make_unique<Process>();
    process->object = nextObjectID();
    process->config = config;
    const AudioObjectID object = process->object;
    {
        std::lock_guard lock(stateMutex_);
        processes_.push_back(std::move(process));
    }
    // An existing tap may list the new process's bundle ID and mute it from the start.
    updateMuting();
    return object;
}

void SimulatedAudioHardware::removeProcess(std::int32_t pid) {
    // Collects each process with this pid and frees them after the lock is released.
    std::vector<std::unique_ptr<Process>> gone;
    {
        std::lock_guard lock(stateMutex_);
        for (auto it = processes_.begin(); it != processes_.end();) {
            if ((*it)->config.pid == pid) {
                gone.push_back(std::move(*it));
                it = processes_.erase(it);
            } else {
                ++it;
            }
        }
    }
}

// Needs no updateMuting(): muting depends on taps and their readers, while playing is read in each
// cycle.
void SimulatedAudioHardware::setProcessPlaying(std::int32_t pid, bool playing) {
    std::lock_guard lock(stateMutex_);
    for (auto& process : processes_)
        if (process->config.pid == pid) process->config.playing = playing;
}

void SimulatedAudioHardware::setProcessHasAudioObject(std::int32_t pid, bool hasAudioObject) {
    std::lock_guard lock(stateMutex_);
    for (auto& process : processes_)
        if (process->config.pid == pid) process->config.hasAudioObject = hasAudioObject;
}

// Signals are computed from the device's elapsed frames, so the new one starts at the phase it
// would have had all along.
void SimulatedAudioHardware::setProcessSignal(std::int32_t pid, const StereoSignal& signal) {
    std::lock_guard lock(stateMutex_);
    for (auto& process : processes_)
        if (process->config.pid == pid) process->config.signal = signal;
}

std::vector<SimulatedProcess> SimulatedAudioHardware::processes() const {
    std::vector<SimulatedProcess> result;
    for (auto& process : processes_)
        result.push_back(process->config);
    return result;
}

void SimulatedAudioHardware::setInputSignal(AudioObjectID id, std::uint32_t channel,
                                            const Tone& tone) {
    Device* device = findDevice(id);
    if (!device || channel >= device->inputChannels) return;
    std::lock_guard lock(device->cycleMutex);
    device->inputSignals[channel] = tone;
}

// Replaces what is left of an earlier feed instead of adding to it. Frames are interleaved by the
// device's input channels, and an incomplete last frame is ignored: 5 samples on a stereo input
// make 2 frames.
void SimulatedAudioHardware::feedInput(AudioObjectID id, std::vector<float> frames) {
    Device* device = findDevice(id);
    if (!device) return;
    {
        std::lock_guard lock(device->cycleMutex);
        std::swap(device->fed, frames);
        device->fedFramesUsed = 0;
    }
    // `frames` now holds what was fed before; it is freed here, not in a cycle.
}

// -- Failure injection -------------------------------------------------------------------------

void SimulatedAudioHardware::failOperation(Operation operation, OSStatus status,
                                           AudioObjectID object) {
    // Stays in force for each matching call until clearFailures(); it is not used up by the first.
    failures_.push_back({operation, status, object});
}

void SimulatedAudioHardware::failGraphStarts(std::optional<QString> message) {
    graphStartFailure_ = std::move(message);
}

void SimulatedAudioHardware::setAudioUnitsAvailable(bool available) {
    audioUnitsAvailable_ = available;
}

void SimulatedAudioHardware::clearFailures() {
    failures_.clear();
    graphStartFailure_.reset();
    audioUnitsAvailable_ = true;
}

// -- Cycles -------------------------------------------------------------------------------------

void SimulatedAudioHardware::mixTaps(Device& device, std::uint32_t frames) {
    // The caller holds cycleMutex, which the input needs. The planar layout puts the right channel
    // kMaxBufferFrameSize samples after the left.
    float* left = device.input.data();
    float* right = left + kMaxBufferFrameSize;
    std::fill_n(left, frames, 0.0f);
    std::fill_n(right, frames, 0.0f);
    const double rate = device.config.sampleRate;
    std::lock_guard lock(stateMutex_);
    // Signals add up, so a process matched by two of the listed taps is heard at twice its level.
    for (const QString& uid : device.aggregate->tapUIDs) {
        for (auto& [id, tap] : taps_) {
            if (tap->description.uuid != uid) continue;
            for (auto& process : processes_) {
                // The muting flag is not asked here: a process kept off the default output is
                // still heard through its tap.
                if (!tap->taps(*process) || !process->audible()) continue;
                process->config.signal.addTo(left, right, device.elapsed, frames, rate);
            }
        }
    }
}

void SimulatedAudioHardware::mixPlayback(Device& device, std::uint32_t frames) {
    const double rate = device.config.sampleRate;
    float* left = device.output.data();
    // A mono device has no second channel to write to, so the signal gets a null pointer for it.
    float* right = device.outputChannels > 1 ? left + kMaxBufferFrameSize : nullptr;
    std::lock_guard lock(stateMutex_);
    // Processes play to the default output alone; other devices carry just what graphs render.
    if (defaultOutput_ != device.id) return;
    for (auto& process : processes_) {
        if (!process->audible() || process->mutedOnOutput) continue;
        process->config.signal.addTo(left, right, device.elapsed, frames, rate);
    }
}

// Must run before runOutputSide() for the same block, because that call moves `elapsed` on.
// Callbacks run with cycleMutex held, so they must not start or stop clients of this device.
void SimulatedAudioHardware::runInputSide(Device& device, std::uint32_t frames) {
    std::lock_guard lock(device.cycleMutex);
    const std::uint32_t channels = device.inputChannels;
    if (device.aggregate && !device.aggregate->tapUIDs.empty()) {
        mixTaps(device, frames);
    } else if (channels > 0) {
        const std::size_t fedFrames = device.fed.size() / channels;
        const double rate = device.config.sampleRate;
        for (std::uint32_t i = 0; i < frames; ++i) {
            // Decided frame by frame, so the source can change within a block: with 300 fed frames
            // left and a block of 512, the other 212 come from the tones.
            const bool fed = device.fedFramesUsed < fedFrames;
            for (std::uint32_t c = 0; c < channels; ++c)
                device.input[std::size_t(c) * kMaxBufferFrameSize + i] =
                    fed ? device.fed[device.fedFramesUsed * channels + c]
                        : device.inputSignals[c].sample(device.elapsed + i, rate);
            if (fed) ++device.fedFramesUsed;
        }
    }

    for (IOProc* proc : device.runningProcs) {
        // First device channel of the current stream. With streams {2, 1} the second buffer starts
        // at channel 2.
        std::uint32_t first = 0;
        for (AudioBuffer& buffer : proc->buffers) {
            const std::uint32_t n = buffer.numberChannels;
            // Turns the planar input into the interleaved layout of the stream. Each procedure has
            // its own copy, so one that writes to its buffers does not change what others get.
            for (std::uint32_t i = 0; i < frames; ++i)
                for (std::uint32_t c = 0; c < n; ++c)
                    buffer.data[std::size_t(i) * n + c] =
                        device.input[std::size_t(first + c) * kMaxBufferFrameSize + i];
            // The valid part of the buffer, not its full room: 512 stereo frames are 4096 bytes.
            buffer.dataByteSize = frames * n * sizeof(float);
            first += n;
        }
        AudioBufferList list{proc->buffers.data(), std::uint32_t(proc->buffers.size())};
        proc->block(list);
    }
    for (InputClient* client : device.inputClients) {
        // The pointers were set when the graph started; just the length changes with the block
        // size.
        for (AudioBuffer& buffer : client->buffers)
            buffer.dataByteSize = frames * sizeof(float);
        const AudioBufferList list{client->buffers.data(), std::uint32_t(client->buffers.size())};
        client->receiver(frames, list);
    }
}

void SimulatedAudioHardware::runOutputSide(Device& device, std::uint32_t frames) {
    // Held to the end, so stopping a graph waits until its render callback has returned.
    std::lock_guard lock(device.cycleMutex);
    const std::uint32_t channels = device.outputChannels;
    if (channels > 0) {
        for (std::uint32_t c = 0; c < channels; ++c)
            std::fill_n(device.output.data() + std::size_t(c) * kMaxBufferFrameSize, frames, 0.0f);
        mixPlayback(device, frames);

        for (OutputClient* client : device.outputClients) {
            for (AudioBuffer& buffer : client->buffers) {
                // A callback that leaves part of its buffer untouched then plays silence there
                // instead of the previous block.
                std::fill_n(buffer.data, frames, 0.0f);
                buffer.dataByteSize = frames * sizeof(float);
            }
            AudioBufferList list{client->buffers.data(), std::uint32_t(client->buffers.size())};
            // A failed render is left out of the mix, and the other clients still play.
            if (client->render(frames, list) != kStatusOK) continue;
            for (std::uint32_t d = 0; d < channels; ++d) {
                // Without a map, channels beyond the source stay silent: a stereo source on 4
                // outputs reaches the first two.
                std::int32_t source = -1;
                if (client->channelMap.empty())
                    source = d < client->channels ? std::int32_t(d) : -1;
                else if (d < client->channelMap.size())
                    source = client->channelMap[d];
                // Also covers a map entry of 1 when the source is mono, which would otherwise read
                // past its samples.
                if (source < 0 || std::uint32_t(source) >= client->channels) continue;
                const float* from =
                    client->samples.data() + std::size_t(source) * kMaxBufferFrameSize;
                float* to = device.output.data() + std::size_t(d) * kMaxBufferFrameSize;
                for (std::uint32_t i = 0; i < frames; ++i)
                    to[i] += from[i];
            }
        }

        const std::size_t capacity = device.recordCapacity;
        if (capacity > 0) {
            for (std::uint32_t c = 0; c < channels; ++c) {
                const float* from = device.output.data() + std::size_t(c) * kMaxBufferFrameSize;
                float* to = device.recording.data() + std::size_t(c) * capacity;
                // Each channel starts from the same head, which moves on once after the loop.
                std::size_t at = device.recordHead;
                for (std::uint32_t i = 0; i < frames; ++i) {
                    to[at] = from[i];
                    if (++at == capacity) at = 0;
                }
            }
            // With a capacity of 1000 and the head at 900, a block of 512 fills 900 to 999, then 0
            // to 411, and leaves the head at 412.
            device.recordHead = (device.recordHead + frames) % capacity;
            device.recorded = std::min(device.recorded + frames, capacity);
        }
    }
    // Counted for devices without outputs too, as their schedule and tones depend on it.
    device.elapsed += frames;
}

// -- Clocks -------------------------------------------------------------------------------------

void SimulatedAudioHardware::advance(std::uint64_t frames) {
    if (clock_ != Clock::manual) return;
    const std::uint64_t target = now_ + frames * (kFlicksPerSecond / kClockRate);
    auto blockEnd = [](const Device& d) {
        // Worked out from the total frame count, so rounding does not build up over blocks. The
        // product passes 64 bits after about 26 billion frames, hence the wider type.
        const unsigned __int128 end =
            (unsigned __int128)(d.elapsed + d.bufferFrameSize.load()) * kFlicksPerSecond / d.rate;
        return d.createdAt + std::uint64_t(end);
    };
    for (;;) {
        std::uint64_t next = UINT64_MAX;
        for (auto& [id, device] : devices_)
            if (device->rate > 0) next = std::min(next, blockEnd(*device));
        // A block that ends exactly at the target still runs. With no running device, `next` keeps
        // its maximum and the loop ends here.
        if (next > target) break;
        // Input sides of all blocks due now come first, so a renderer on one device can use what
        // another received at the same instant. They leave `elapsed` alone, so the second pass
        // finds the same devices.
        for (auto& [id, device] : devices_)
            if (device->rate > 0 && blockEnd(*device) == next)
                runInputSide(*device, device->bufferFrameSize);
        for (auto& [id, device] : devices_)
            if (device->rate > 0 && blockEnd(*device) == next)
                runOutputSide(*device, device->bufferFrameSize);
    }
    // Set even if no block ended, so that short advances add up.
    now_ = target;
}

void SimulatedAudioHardware::startPacing(Device& device) {
    if (clock_ != Clock::paced || device.rate == 0) return;
    // The thread keeps a reference to the device, which eraseDevice() and the destructor honour by
    // joining it first.
    device.pacer = std::thread([this, &device] { pace(device); });
}

void SimulatedAudioHardware::stopPacing(Device& device) {
    // Nothing to stop on the manual clock or for a device without a rate, since no thread was
    // started.
    if (!device.pacer.joinable()) return;
    {
        std::lock_guard lock(device.pacerMutex);
        // Set under the mutex, so the pacer cannot check the flag, miss the change and then sleep.
        // The lock must be released before the join, because the pacer needs it to leave its wait.
        device.stopping = true;
    }
    device.pacerWake.notify_all();
    device.pacer.join();
}

// Callers must have released cycleMutex: the pacer takes it while holding pacerMutex, and the
// opposite order here could deadlock.
void SimulatedAudioHardware::wakePacer(Device& device) {
    // Taken so that a pacer about to wait for a client cannot miss it.
    { std::lock_guard lock(device.pacerMutex); }
    device.pacerWake.notify_all();
}

void SimulatedAudioHardware::pace(Device& device) {
    using namespace std::chrono;
    auto start = steady_clock::now();
    std::uint64_t frames = 0;
    // Locks cycleMutex itself and is called with pacerMutex held, which fixes the order of the
    // two.
    const auto idle = [&] {
        std::lock_guard cycle(device.cycleMutex);
        return device.idle();
    };
    std::unique_lock lock(device.pacerMutex);
    while (!device.stopping) {
        if (idle()) {
            // No wake-ups for cycles without effect: the thread sleeps until
            // a client comes, then keeps time from there.
            device.pacerWake.wait(lock, [&] { return device.stopping || !idle(); });
            // Time spent asleep is not caught up, otherwise the blocks missed meanwhile would run
            // in one burst.
            start = steady_clock::now();
            frames = 0;
            continue;
        }
        // Read once, so that the due time, both sides and the frame count use the same size.
        const std::uint32_t block = device.bufferFrameSize;
        // Measured from the start rather than from the last block, so late wake-ups do not add up:
        // at 48000 Hz, blocks of 512 are due after 10.67 ms, 21.33 ms and so on. A due time
        // already past makes the wait return at once.
        const auto due = start + duration_cast<steady_clock::duration>(duration<double>(
                                     double(frames + block) / double(device.rate)));
        // True means the device is stopping; reaching the due time gives false, and the block
        // runs.
        if (device.pacerWake.wait_until(lock, due, [&] { return device.stopping; })) break;
        // Released while callbacks run, so wakePacer() and stopPacing() can take the mutex in the
        // meantime.
        lock.unlock();
        runInputSide(device, block);
        runOutputSide(device, block);
        frames += block;
        lock.lock();
    }
}

// -- What happened ------------------------------------------------------------------------------

std::vector<float> SimulatedAudioHardware::deviceOutput(AudioObjectID id,
                                                        std::uint32_t channel) const {
    Device* device = findDevice(id);
    if (!device || channel >= device->outputChannels) return {};
    // Waits for a running cycle, so the copy does not contain half a block.
    std::lock_guard lock(device->cycleMutex);
    const std::size_t capacity = device->recordCapacity;
    std::vector<float> samples(device->recorded);
    const float* from = device->recording.data() + std::size_t(channel) * capacity;
    // Finds the oldest valid frame. Adding the capacity first keeps the unsigned difference from
    // going below zero: with capacity 1000, head 212 and 512 recorded, reading starts at 700. The
    // maximum avoids a division by zero when nothing is recorded, and the loop is then empty.
    std::size_t at =
        (device->recordHead + capacity - device->recorded) % std::max<std::size_t>(capacity, 1);
    for (float& sample : samples) {
        sample = from[at];
        if (++at == capacity) at = 0;
    }
    return samples;
}

void SimulatedAudioHardware::clearDeviceOutputs() {
    for (auto& [id, device] : devices_) {
        std::lock_guard lock(device->cycleMutex);
        // The head stays where it is and old samples are not erased; they are out of reach because
        // reading goes back just `recorded` frames from the head.
        device->recorded = 0;
    }
}

std::uint32_t SimulatedAudioHardware::bufferFrameSize(AudioObjectID id) const {
    Device* device = findDevice(id);
    return device ? device->bufferFrameSize.load() : 0;
}

std::vector<AudioObjectID> SimulatedAudioHardware::processTaps() const {
    std::vector<AudioObjectID> ids;
    for (auto& [id, tap] : taps_)
        ids.push_back(id);
    return ids;
}

// Returns a copy, which stays usable after the tap is destroyed.
std::optional<TapDescription> SimulatedAudioHardware::tapDescription(AudioObjectID id) const {
    auto it = taps_.find(id);
    if (it == taps_.end()) return std::nullopt;
    return it->second->description;
}

std::vector<AudioObjectID> SimulatedAudioHardware::aggregateDevices() const {
    std::vector<AudioObjectID> ids;
    for (auto& [id, device] : devices_)
        if (device->aggregate) ids.push_back(id);
    return ids;
}

std::optional<AggregateDescription>
SimulatedAudioHardware::aggregateDescription(AudioObjectID id) const {
    Device* device = findDevice(id);
    // An ordinary device and an unknown ID both give an empty result.
    return device ? device->aggregate : std::nullopt;
}

std::size_t SimulatedAudioHardware::ioProcCount() const {
    return ioProcs_.size();
}

std::size_t SimulatedAudioHardware::runningClientCount() const {
    // A graph counts once even if it both plays and receives, and it counts until it is stopped,
    // even when its device has been removed.
    return graphRuns_.size() + std::size_t(std::ranges::count_if(ioProcs_, [](const auto& entry) {
               return entry.second->started;
           }));
}

} // namespace velmora
