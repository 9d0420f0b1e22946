/*
 * Holds the configuration of one graph and leaves running it to the hardware. Each unit asks the
 * hardware to accept a device or channel map before storing it, and the attach methods just keep a
 * format and a callback. start() hands the whole graph over to be read, so later changes to units
 * or nodes take effect after a stop and a new start.
 */
#include "platform/sim/SimulatedAudioGraph.h"

#include "platform/sim/SimulatedAudioHardware.h"

namespace velmora {

SimulatedAudioUnit::SimulatedAudioUnit(SimulatedAudioHardware& hardware, Scope scope)
    : hardware_(hardware), scope_(scope) {}

OSStatus SimulatedAudioUnit::setCurrentDevice(AudioObjectID device) {
    const OSStatus status = hardware_.bindUnit(device, scope_);
    // A refused device leaves the earlier binding in place.
    if (status == kStatusOK) device_ = device;
    return status;
}

OSStatus SimulatedAudioUnit::setChannelMap(const std::vector<std::int32_t>& map) {
    if (scope_ != Scope::output) return SimulatedAudioHardware::kIllegalOperation;
    const OSStatus status = hardware_.checkChannelMap(device_, map);
    if (status == kStatusOK) channelMap_ = map;
    return status;
}

SimulatedAudioGraph::SimulatedAudioGraph(SimulatedAudioHardware& hardware, bool hasUnits)
    : hardware_(hardware), hasUnits_(hasUnits), output_(hardware, Scope::output),
      input_(hardware, Scope::input) {}

SimulatedAudioGraph::~SimulatedAudioGraph() {
    // The hardware keys the run by this object's address, so the run must end before the address
    // becomes invalid.
    stop();
}

AudioUnit* SimulatedAudioGraph::outputUnit() {
    return hasUnits_ ? &output_ : nullptr;
}
AudioUnit* SimulatedAudioGraph::inputUnit() {
    return hasUnits_ ? &input_ : nullptr;
}

StreamFormat SimulatedAudioGraph::outputFormat() {
    return {hardware_.unitSampleRate(output_.device()), 2, false};
}

StreamFormat SimulatedAudioGraph::inputFormat() {
    if (input_.device() == kAudioObjectUnknown) return {};
    return {hardware_.unitSampleRate(input_.device()), hardware_.inputChannelCount(input_.device()),
            false};
}

void SimulatedAudioGraph::attachSourceNode(const StreamFormat& format, RenderBlock render) {
    sourceFormat_ = format;
    render_ = std::move(render);
}

void SimulatedAudioGraph::attachSinkNode(const StreamFormat& format, ReceiverBlock receiver) {
    sinkFormat_ = format;
    receiver_ = std::move(receiver);
}

std::optional<QString> SimulatedAudioGraph::start() {
    // A second start must not register the graph again: the hardware would replace the stored run
    // while its device still points to the old clients.
    if (started_) return std::nullopt;
    if (auto error = hardware_.startGraph(*this)) return error;
    started_ = true;
    return std::nullopt;
}

bool SimulatedAudioGraph::isRunning() const {
    const AudioObjectID device = sourceFormat_ ? output_.device() : input_.device();
    return started_ && hardware_.findDevice(device);
}

void SimulatedAudioGraph::stop() {
    if (!started_) return;
    hardware_.stopGraph(*this);
    started_ = false;
}

} // namespace velmora
