#pragma once

#include "platform/AudioHardware.h"
#include "platform/Workspace.h"
#include "platform/sim/Tone.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace velmora {

class SimulatedAudioGraph;

// A device of the simulated machine.
struct SimulatedDevice {
    QString name;
    QString uid;
    std::uint32_t transportType = kTransportBuiltIn;
    // Channel count of each buffer (stream), per direction; empty = none.
    std::vector<std::uint32_t> inputStreams;
    std::vector<std::uint32_t> outputStreams;
    // 0 makes a device that never runs (and has no standard format).
    double sampleRate = 48000.0;
    std::uint32_t bufferFrameSize = 512;
};

// A process of the simulated machine: its audio side and how the desktop sees
// it (SimulatedWorkspace reads the latter).
struct SimulatedProcess {
    std::int32_t pid = 0;
    std::optional<QString> name;
    std::optional<QString> bundleIdentifier;
    ActivationPolicy activationPolicy = ActivationPolicy::regular;
    std::optional<QString> icon;
    // Known to the desktop as a running application.
    bool isApplication = true;
    // Has opened audio output, so it has a process object.
    bool hasAudioObject = true;
    // The application its audio says it belongs to (processBundleID), which
    // may be another process's: a client that is no child of its application.
    std::optional<QString> audioBundleID;
    bool playing = false;
    // What it plays, to the default output device and to its taps, while playing.
    StereoSignal signal;
};

// An audio system in memory, deterministic on the manual clock.
//
// Processes play their signal into the default output device, minus those that
// a tap mutes. A tap aggregate delivers the stereo mix-down of its taps'
// processes (those it names and those whose audio names one of its bundle
// identifiers) as one interleaved buffer per cycle. Every device with output
// channels records what reached each of them (the last few seconds), so a test
// reads what arrived at the virtual microphone or the speakers.
//
// Clocks: on the manual clock nothing runs until advance(); on the paced clock
// every device runs on its own thread in real time; one that records nothing
// (recordedSeconds 0) rests while no client uses it. The simulation's own
// work in a cycle does not allocate, so tests can measure the callbacks alone.
//
// Everything public is called on the main thread. Graphs made here must be
// dropped before the hardware.
class SimulatedAudioHardware final : public AudioHardware {
public:
    enum class Clock { manual, paced };

    // Statuses the simulation answers with.
    static constexpr OSStatus kBadObject = OSStatus(fourCC("!obj"));
    static constexpr OSStatus kIllegalOperation = OSStatus(fourCC("nope"));
    static constexpr OSStatus kInvalidPropertyValue = -10851;

    // Largest block a device can be asked for.
    static constexpr std::uint32_t kMaxBufferFrameSize = 8192;
    // advance() counts frames at this rate.
    static constexpr std::uint32_t kClockRate = 48000;

    // Every operation of AudioHardware and of the graphs' units, for failure injection.
    enum class Operation {
        devices,
        defaultOutputDevice,
        processObjects,
        translatePIDToProcessObject,
        processPID,
        processIsRunningOutput,
        processBundleID,
        deviceName,
        deviceUID,
        streamConfiguration,
        streamCount,
        transportType,
        nominalSampleRate,
        setBufferFrameSize,
        createProcessTap,
        destroyProcessTap,
        createAggregateDevice,
        destroyAggregateDevice,
        createIOProcID,
        startDevice,
        stopDevice,
        destroyIOProcID,
        setCurrentDevice,
        setChannelMap,
    };

    // Recordings keep the last `recordedSeconds` of every device's output.
    explicit SimulatedAudioHardware(Clock clock = Clock::manual, double recordedSeconds = 2.0);
    ~SimulatedAudioHardware() override;

    // -- AudioHardware ----------------------------------------------------------
    Result<std::vector<AudioObjectID>> devices() override;
    Result<AudioObjectID> defaultOutputDevice() override;
    void addDefaultOutputDeviceListener(std::function<void()> callback) override;
    Result<std::vector<AudioObjectID>> processObjects() override;
    Result<AudioObjectID> translatePIDToProcessObject(std::int32_t pid) override;
    Result<std::int32_t> processPID(AudioObjectID process) override;
    Result<bool> processIsRunningOutput(AudioObjectID process) override;
    Result<QString> processBundleID(AudioObjectID process) override;
    Result<QString> deviceName(AudioObjectID device) override;
    Result<QString> deviceUID(AudioObjectID device) override;
    Result<std::vector<std::uint32_t>> streamConfiguration(AudioObjectID device,
                                                           Scope scope) override;
    Result<std::uint32_t> streamCount(AudioObjectID device, Scope scope) override;
    Result<std::uint32_t> transportType(AudioObjectID device) override;
    Result<double> nominalSampleRate(AudioObjectID device) override;
    OSStatus setBufferFrameSize(AudioObjectID device, std::uint32_t frames) override;
    Result<AudioObjectID> createProcessTap(const TapDescription& description) override;
    OSStatus destroyProcessTap(AudioObjectID tap) override;
    Result<AudioObjectID> createAggregateDevice(const AggregateDescription& description) override;
    OSStatus destroyAggregateDevice(AudioObjectID device) override;
    Result<IOProcID> createIOProcID(AudioObjectID device, IOBlock block) override;
    OSStatus startDevice(AudioObjectID device, IOProcID proc) override;
    OSStatus stopDevice(AudioObjectID device, IOProcID proc) override;
    OSStatus destroyIOProcID(AudioObjectID device, IOProcID proc) override;
    std::unique_ptr<AudioGraph> makeGraph() override;

    // -- The machine --------------------------------------------------------------
    AudioObjectID addDevice(const SimulatedDevice& device);
    // Also destroys the I/O procedures installed on it; graphs bound to it go silent.
    void removeDevice(AudioObjectID device);
    // Listeners hear of every change. Removing the default output device makes the
    // first remaining public device with output streams the default (0 if none).
    void setDefaultOutputDevice(AudioObjectID device);

    // Returns the process object, listed by processObjects() only while the
    // process has an audio object. Several objects may share a pid; the setters
    // below change all of them.
    AudioObjectID addProcess(const SimulatedProcess& process);
    void removeProcess(std::int32_t pid);
    void setProcessPlaying(std::int32_t pid, bool playing);
    void setProcessHasAudioObject(std::int32_t pid, bool hasAudioObject);
    void setProcessSignal(std::int32_t pid, const StereoSignal& signal);
    // Every process, in the order they were added.
    std::vector<SimulatedProcess> processes() const;

    // What an input channel of a device produces when nothing is fed (silence by default).
    void setInputSignal(AudioObjectID device, std::uint32_t channel, const Tone& tone);
    // Interleaved frames over all the device's input channels, delivered before
    // its signals, in cycle order; replaces what was fed before and not yet delivered.
    void feedInput(AudioObjectID device, std::vector<float> frames);

    // -- Failure injection ----------------------------------------------------------
    // From now on `operation` fails with `status`: on every object, or only on
    // `object` (a device, process object or tap; the pid for
    // translatePIDToProcessObject). Stays until cleared.
    void failOperation(Operation operation, OSStatus status,
                       AudioObjectID object = kAudioObjectUnknown);
    // Every graph start fails with `message` (absent: graphs start again).
    void failGraphStarts(std::optional<QString> message);
    // Graphs made from now on have no I/O units.
    void setAudioUnitsAvailable(bool available);
    void clearFailures();

    // -- Clock ------------------------------------------------------------------------
    // Manual clock only: moves time on by `frames` of kClockRate. Every device runs
    // each block that ends by then, in order of its end; blocks that end together
    // run their input side (taps, I/O procedures, input graphs) on every device
    // before any output side (the default output's playback, output graphs), in
    // order of device identifier.
    void advance(std::uint64_t frames);

    // -- What happened ------------------------------------------------------------------
    // What reached output channel `channel` (0-based) of a device, oldest first:
    // every frame of its cycles, at most the recorded seconds; empty for an unknown
    // device or channel.
    std::vector<float> deviceOutput(AudioObjectID device, std::uint32_t channel) const;
    void clearDeviceOutputs();

    std::uint32_t bufferFrameSize(AudioObjectID device) const;
    std::vector<AudioObjectID> processTaps() const;
    std::optional<TapDescription> tapDescription(AudioObjectID tap) const;
    // Every aggregate, private ones included, in creation order.
    std::vector<AudioObjectID> aggregateDevices() const;
    std::optional<AggregateDescription> aggregateDescription(AudioObjectID device) const;
    std::size_t ioProcCount() const;
    // Started I/O procedures plus started graphs.
    std::size_t runningClientCount() const;

private:
    friend class SimulatedAudioGraph;
    friend class SimulatedAudioUnit;

    struct Device;
    struct Process;
    struct Tap;
    struct IOProc;
    struct InputClient;
    struct OutputClient;
    struct GraphRun;

    std::optional<OSStatus> injected(Operation operation, AudioObjectID object) const;
    Device* findDevice(AudioObjectID id) const;
    Device& insertDevice(std::unique_ptr<Device> device);
    void eraseDevice(AudioObjectID id);
    AudioObjectID nextObjectID();
    void notifyDefaultOutputChanged();
    void updateMuting();

    // Graphs (SimulatedAudioGraph and SimulatedAudioUnit).
    OSStatus bindUnit(AudioObjectID device, Scope scope);
    OSStatus checkChannelMap(AudioObjectID device, const std::vector<std::int32_t>& map);
    double unitSampleRate(AudioObjectID device) const;
    std::uint32_t inputChannelCount(AudioObjectID device) const;
    std::optional<QString> startGraph(const SimulatedAudioGraph& graph);
    void stopGraph(const SimulatedAudioGraph& graph);

    // Cycles, on the main thread (manual clock) or a device's thread (paced clock).
    void runInputSide(Device& device, std::uint32_t frames);
    void runOutputSide(Device& device, std::uint32_t frames);
    void mixTaps(Device& device, std::uint32_t frames);
    void mixPlayback(Device& device, std::uint32_t frames);
    void pace(Device& device);
    void startPacing(Device& device);
    void stopPacing(Device& device);
    void wakePacer(Device& device);

    const Clock clock_;
    const double recordedSeconds_;
    std::unique_ptr<QObject> listenerContext_;
    std::vector<std::function<void()>> defaultOutputListeners_;

    struct Failure {
        Operation operation;
        OSStatus status;
        AudioObjectID object;
    };
    std::vector<Failure> failures_;
    std::optional<QString> graphStartFailure_;
    bool audioUnitsAvailable_ = true;

    AudioObjectID lastObjectID_ = 99;
    IOProcID lastIOProcID_ = 0;
    // Manual clock time in flicks (705600000 per second: whole for every common rate).
    std::uint64_t now_ = 0;

    // Shared with the device threads: the maps' shape, processes, taps, the
    // default output and every process's muting. Device threads take it only for
    // the simulation's own work, never around a callback.
    std::mutex stateMutex_;
    std::map<AudioObjectID, std::unique_ptr<Device>> devices_;
    std::vector<std::unique_ptr<Process>> processes_;
    std::map<AudioObjectID, std::unique_ptr<Tap>> taps_;
    AudioObjectID defaultOutput_ = kAudioObjectUnknown;

    // Main thread only.
    std::map<IOProcID, std::unique_ptr<IOProc>> ioProcs_;
    std::map<const SimulatedAudioGraph*, std::unique_ptr<GraphRun>> graphRuns_;
};

} // namespace velmora
