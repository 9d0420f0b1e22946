#pragma once

#include "platform/AudioGraph.h"
#include "platform/AudioTypes.h"

#include <functional>
#include <memory>

namespace velmora {

using IOProcID = std::uint64_t;

// Called on the device's real-time thread for every I/O cycle with the
// device's input buffers, which the callback may modify in place.
using IOBlock = std::function<void(AudioBufferList& input)>;

// The audio system as the engine, the captures, source discovery and DAW mode
// see it. Every query returns a status (0 = success) and a value; a failed
// query never throws. All operations are called on the main thread and return
// when done. Listener callbacks arrive on the main thread; I/O blocks, render
// and receiver callbacks on audio threads owned by the implementation.
//
// Devices are both inputs and outputs: a device "has" a direction when its
// stream count in that scope is not 0.
class AudioHardware {
public:
    virtual ~AudioHardware() = default;

    // -- System object --------------------------------------------------
    // Every device, in the system's order.
    virtual Result<std::vector<AudioObjectID>> devices() = 0;
    // The default output device; value 0 means none.
    virtual Result<AudioObjectID> defaultOutputDevice() = 0;
    // Registers `callback`, run on the main thread after each change of the
    // default output device, from the event loop (never inside the call that
    // made the change). Listeners live as long as this object.
    virtual void addDefaultOutputDeviceListener(std::function<void()> callback) = 0;

    // Process objects: one per process that has opened audio output.
    virtual Result<std::vector<AudioObjectID>> processObjects() = 0;
    // The process object of `pid`; value 0 when the process has no audio yet.
    virtual Result<AudioObjectID> translatePIDToProcessObject(std::int32_t pid) = 0;
    virtual Result<std::int32_t> processPID(AudioObjectID process) = 0;
    // Whether the process is producing output right now.
    virtual Result<bool> processIsRunningOutput(AudioObjectID process) = 0;
    // The bundle identifier of the application the process's audio says it
    // belongs to; empty when it says none.
    virtual Result<QString> processBundleID(AudioObjectID process) = 0;

    // -- Devices -----------------------------------------------------------
    virtual Result<QString> deviceName(AudioObjectID device) = 0;
    // Persistent identifier, stable across runs and re-enumeration.
    virtual Result<QString> deviceUID(AudioObjectID device) = 0;
    // Channel count of each buffer of the device's stream configuration in
    // `scope` (input or output); callers sum them.
    virtual Result<std::vector<std::uint32_t>> streamConfiguration(AudioObjectID device,
                                                                   Scope scope) = 0;
    // Number of streams in `scope`.
    virtual Result<std::uint32_t> streamCount(AudioObjectID device, Scope scope) = 0;
    // One of the kTransport* codes.
    virtual Result<std::uint32_t> transportType(AudioObjectID device) = 0;
    virtual Result<double> nominalSampleRate(AudioObjectID device) = 0;
    // Asks the device for blocks of `frames` frames; callers may ignore failure.
    virtual OSStatus setBufferFrameSize(AudioObjectID device, std::uint32_t frames) = 0;

    // -- Process taps and aggregate devices ---------------------------------
    virtual Result<AudioObjectID> createProcessTap(const TapDescription& description) = 0;
    virtual OSStatus destroyProcessTap(AudioObjectID tap) = 0;
    // A private aggregate lives as long as this process; a public one outlives
    // it until destroyed.
    virtual Result<AudioObjectID>
    createAggregateDevice(const AggregateDescription& description) = 0;
    virtual OSStatus destroyAggregateDevice(AudioObjectID device) = 0;

    // -- I/O procedures -------------------------------------------------------
    // A tap aggregate delivers its taps' stereo mix-down as one buffer of
    // interleaved samples per cycle.
    virtual Result<IOProcID> createIOProcID(AudioObjectID device, IOBlock block) = 0;
    virtual OSStatus startDevice(AudioObjectID device, IOProcID proc) = 0;
    // After it returns, the procedure's block is not running and will not run.
    virtual OSStatus stopDevice(AudioObjectID device, IOProcID proc) = 0;
    virtual OSStatus destroyIOProcID(AudioObjectID device, IOProcID proc) = 0;

    // -- Audio graphs ---------------------------------------------------------
    // A new, empty graph; never null.
    virtual std::unique_ptr<AudioGraph> makeGraph() = 0;
};

} // namespace velmora
