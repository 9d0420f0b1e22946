#pragma once

#include "platform/AudioHardware.h"
#include "platform/pipewire/Graph.h"
#include "platform/pipewire/ProcessFamily.h"

#include <QObject>
#include <QTimer>
#include <atomic>
#include <map>
#include <memory>
#include <thread>

namespace velmora::pipewire {
class Connection;
class SharedNode;
class StaleRouting;
class TapCapture;
} // namespace velmora::pipewire

namespace velmora {

// The audio hardware on a PipeWire server. Devices are the server's audio
// sink and source nodes (identifier = global id, UID = node.name, name =
// node.description); process objects are the processes that have opened
// audio playback streams, and the processes whose descendants have: a
// process's sound is its whole family's, less the descendants that the desktop
// counts as applications of their own (see setApplicationProcesses). Taps,
// private aggregates and process objects get identifiers of their own, from a
// range that global ids never reach.
//
// Built on the main thread; every operation runs there. Starting a tap or a
// graph does not wait for the server (a graph reports a late failure to its
// handler); only the DAW device waits, within short bounds.
//
// When the server goes away, our streams stop and queries fail with
// kNotRunning; the hardware then tries to connect again every second, off the
// main thread. Once a server with its session manager answers, every device
// is new (identifiers may differ): the default-output listeners are called as
// for a change.
//
// On every connection, routing that a killed Velmora left behind is cleared
// (see StaleRouting), and so is what becomes stale while connected.
class PipeWireAudioHardware : public AudioHardware {
public:
    // Absent, with the reason in `error`, when no PipeWire server answers.
    static std::unique_ptr<PipeWireAudioHardware> connect(QString& error);
    ~PipeWireAudioHardware() override;

    // Which processes the desktop counts as applications of their own: their
    // sound is not their parent's, for taps started from now on and for
    // whether the parent has audio or plays. Without it, a family is the whole
    // process tree.
    void setApplicationProcesses(pipewire::IsApplicationProcess isApplication);

    Result<std::vector<AudioObjectID>> devices() override;
    Result<AudioObjectID> defaultOutputDevice() override;
    void addDefaultOutputDeviceListener(std::function<void()> callback) override;

    Result<std::vector<AudioObjectID>> processObjects() override;
    Result<AudioObjectID> translatePIDToProcessObject(std::int32_t pid) override;
    Result<std::int32_t> processPID(AudioObjectID process) override;
    Result<bool> processIsRunningOutput(AudioObjectID process) override;
    // What the process's own playback streams say (application.id, a
    // sandbox's app id): a desktop-file id.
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

private:
    struct Tap {
        TapDescription description;
        std::vector<std::int32_t> pids;
    };
    struct IOProc {
        AudioObjectID device = kAudioObjectUnknown;
        IOBlock block;
        std::unique_ptr<pipewire::TapCapture> running;
    };

    explicit PipeWireAudioHardware(std::shared_ptr<pipewire::Connection> connection);
    AudioObjectID newID() { return nextID_++; }
    void follow();            // lock held
    void connectionChanged(); // loop thread
    void notifyDefaultListeners();
    void reconnect();
    void adopt(std::shared_ptr<pipewire::Connection> fresh); // main thread
    std::vector<std::int32_t> playingProcesses() const;      // lock held
    Result<AudioObjectID> createStackedDevice(const AggregateDescription& description);

    std::shared_ptr<pipewire::Connection> connection_;
    std::shared_ptr<pipewire::SharedNode> sharedNode_; // on connection_
    pipewire::IsApplicationProcess isApplication_;
    std::shared_ptr<pipewire::QuantumRequests> quanta_;
    QObject mainThread_;    // delivers listener calls on the main thread
    QTimer reconnectTimer_; // runs while the server is gone
    std::thread reconnecting_;
    std::atomic<bool> reconnectDone_{true};
    std::unique_ptr<pipewire::StaleRouting> staleRouting_; // loop thread
    std::vector<std::function<void()>> defaultListeners_;
    AudioObjectID lastDefault_ = kAudioObjectUnknown; // loop thread
    int listener_ = 0;

    AudioObjectID nextID_ = 0x40000000;
    IOProcID nextProcID_ = 1;
    std::map<std::int32_t, AudioObjectID> processes_; // every process seen, by pid
    std::map<AudioObjectID, Tap> taps_;
    std::map<AudioObjectID, AggregateDescription> tapAggregates_;
    std::map<IOProcID, IOProc> procs_;
};

} // namespace velmora
