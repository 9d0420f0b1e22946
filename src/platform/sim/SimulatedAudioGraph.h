#pragma once

#include "platform/AudioGraph.h"

#include <optional>
#include <vector>

namespace velmora {

class SimulatedAudioHardware;

// An I/O unit of a simulated graph: remembers its device and channel map once
// the hardware accepts them.
class SimulatedAudioUnit final : public AudioUnit {
public:
    SimulatedAudioUnit(SimulatedAudioHardware& hardware, Scope scope);

    OSStatus setCurrentDevice(AudioObjectID device) override;
    OSStatus setChannelMap(const std::vector<std::int32_t>& map) override;

    // kAudioObjectUnknown until bound (an output unit then plays to the default output).
    AudioObjectID device() const { return device_; }
    const std::vector<std::int32_t>& channelMap() const { return channelMap_; }

private:
    SimulatedAudioHardware& hardware_;
    const Scope scope_;
    AudioObjectID device_ = kAudioObjectUnknown;
    std::vector<std::int32_t> channelMap_;
};

// A graph of the simulated hardware. Its configuration is read when it starts;
// the hardware then runs its callbacks in the cycles of the bound devices.
class SimulatedAudioGraph final : public AudioGraph {
public:
    SimulatedAudioGraph(SimulatedAudioHardware& hardware, bool hasUnits);
    ~SimulatedAudioGraph() override;

    AudioUnit* outputUnit() override;
    AudioUnit* inputUnit() override;
    StreamFormat outputFormat() override;
    StreamFormat inputFormat() override;
    void attachSourceNode(const StreamFormat& format, RenderBlock render) override;
    void attachSinkNode(const StreamFormat& format, ReceiverBlock receiver) override;
    std::optional<QString> start() override;
    void stop() override;
    bool isRunning() const override;

    const SimulatedAudioUnit& output() const { return output_; }
    const SimulatedAudioUnit& input() const { return input_; }
    const std::optional<StreamFormat>& sourceFormat() const { return sourceFormat_; }
    const RenderBlock& render() const { return render_; }
    const std::optional<StreamFormat>& sinkFormat() const { return sinkFormat_; }
    const ReceiverBlock& receiver() const { return receiver_; }

private:
    SimulatedAudioHardware& hardware_;
    const bool hasUnits_;
    SimulatedAudioUnit output_;
    SimulatedAudioUnit input_;
    std::optional<StreamFormat> sourceFormat_;
    RenderBlock render_;
    std::optional<StreamFormat> sinkFormat_;
    ReceiverBlock receiver_;
    bool started_ = false;
};

} // namespace velmora
