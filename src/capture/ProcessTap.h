#pragma once

#include "platform/AudioHardware.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

class EffectsChain;
class ParamBox;
class RingBuffer;

// Captures the sound one application plays: a process tap on its audio
// process, wrapped in a private aggregate device whose I/O callback applies the
// source gain and effects and fills the source's rings. Built and stopped on
// the main thread; dropping it tears down whatever it built.
class ProcessTap {
public:
    // Receives the peak of every processed buffer, on the audio thread.
    using LevelCallback = std::function<void(float peak)>;

    // rings: stream ring, then monitor ring.
    ProcessTap(AudioHardware& hardware, std::vector<std::shared_ptr<RingBuffer>> rings,
               std::shared_ptr<ParamBox> gain, std::shared_ptr<EffectsChain> fx, bool muteDirect,
               LevelCallback onLevel);
    ~ProcessTap();
    ProcessTap(const ProcessTap&) = delete;
    ProcessTap& operator=(const ProcessTap&) = delete;

    // Taps the process, with every process whose audio names the application
    // `bundleID` (see SourceManager::processesNaming), and starts capturing;
    // throws VelmoraError. Objects built before a failure stay recorded until
    // stop().
    void start(std::int32_t pid, const QString& bundleID = {});
    // Destroys the I/O procedure, the aggregate device and the tap, in that
    // order. Safe at any time and more than once.
    void stop();

    // Takes the scale K from the current default output; a running tap uses
    // it from its next block on.
    void followDefaultOutput();
    float scale() const;

    // Output channels of the default output device, at least 2.
    static int defaultOutputChannelCount(AudioHardware& hardware);

    AudioObjectID tapID() const { return tapID_; }
    AudioObjectID aggregateID() const { return aggregateID_; }
    std::optional<IOProcID> ioProcID() const { return ioProcID_; }
    bool muteDirect() const { return muteDirect_; }

private:
    AudioHardware& hardware_;
    AudioObjectID tapID_ = kAudioObjectUnknown;
    AudioObjectID aggregateID_ = kAudioObjectUnknown;
    std::optional<IOProcID> ioProcID_;
    const std::shared_ptr<ParamBox> scale_;
    const std::vector<std::shared_ptr<RingBuffer>> rings_;
    const std::shared_ptr<ParamBox> gain_;
    const std::shared_ptr<EffectsChain> fx_;
    const bool muteDirect_;
    const LevelCallback onLevel_;
};

} // namespace velmora
