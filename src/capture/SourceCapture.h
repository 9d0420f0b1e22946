#pragma once

#include "capture/ProcessTap.h"
#include "platform/AudioHardware.h"
#include "sources/AudioSource.h"

#include <memory>

namespace velmora {

class EffectsChain;
class LevelMeter;
class ParamBox;
class RingBuffer;

// One running source: an application through a process tap, or an input
// device (whole or a channel range) through an input graph. Every block gets
// the source gain, then the effects chain, then feeds the meter, and goes to
// both rings. Main thread only; the callbacks run on audio threads.
class SourceCapture {
public:
    // Frames one input callback captures at most.
    static constexpr std::int64_t kMaxInputFrames = kMaxReceiverFrames;

    SourceCapture(AudioHardware& hardware, AudioSource source,
                  std::shared_ptr<RingBuffer> streamRing, std::shared_ptr<RingBuffer> monitorRing,
                  std::shared_ptr<ParamBox> gainBox, std::shared_ptr<EffectsChain> fxChain,
                  std::shared_ptr<LevelMeter> meter, bool muteDirect);
    ~SourceCapture();
    SourceCapture(const SourceCapture&) = delete;
    SourceCapture& operator=(const SourceCapture&) = delete;

    // Stops, then starts the capture for the source's kind. Throws
    // VelmoraError or PlatformError; a failed start leaves it stopped.
    void start();
    // Stops the producer, then clears both rings. Harmless when stopped.
    void stop();
    // Captures channels first.. of an input device (first counts from 1; a
    // single channel plays on both sides). Throws like start().
    void startPhysicalInput(AudioObjectID deviceID, std::int64_t first, std::int64_t count);

    // The source as the engine lists it: its key names the settings.
    const AudioSource& source() const { return source_; }
    // What start() captures: the same application or device as it runs now
    // (another process, another device id); the source itself unless bound.
    const AudioSource& boundSource() const { return bound_; }
    // Takes effect at the next start().
    void bind(const AudioSource& current) { bound_ = current; }
    const std::shared_ptr<RingBuffer>& streamRing() const { return streamRing_; }
    const std::shared_ptr<RingBuffer>& monitorRing() const { return monitorRing_; }
    ParamBox& gainBox() const { return *gainBox_; }
    EffectsChain& fxChain() const { return *fxChain_; }
    LevelMeter& meter() const { return *meter_; }
    bool muteDirect() const { return muteDirect_; }
    // Takes effect at the next start().
    void setMuteDirect(bool muted) { muteDirect_ = muted; }
    // A tap takes its scale from the new default output; an input device's
    // capture does not depend on it.
    void followDefaultOutput();

    const ProcessTap* tap() const { return tap_.get(); }
    const AudioGraph* inputEngine() const { return inputEngine_.get(); }
    bool isRunning() const { return tap_ || inputEngine_; }

private:
    AudioHardware& hardware_;
    const AudioSource source_;
    AudioSource bound_;
    const std::shared_ptr<RingBuffer> streamRing_;
    const std::shared_ptr<RingBuffer> monitorRing_;
    const std::shared_ptr<ParamBox> gainBox_;
    const std::shared_ptr<EffectsChain> fxChain_;
    const std::shared_ptr<LevelMeter> meter_;
    bool muteDirect_;
    std::unique_ptr<ProcessTap> tap_;
    std::unique_ptr<AudioGraph> inputEngine_;
};

} // namespace velmora
