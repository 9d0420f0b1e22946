/*
 * Builds a simulated audio machine for capture tests and makes captures that run on it. The
 * devices are registered while the members initialise; the constructor body then picks the default
 * output and adds the playing process. A capture made here feeds the rings, gain, chain and meter
 * the struct holds, so a test can steer it and read its results through those members.
 */
#pragma once

#include "capture/SourceCapture.h"
#include "effects/EffectsChain.h"
#include "rt/LevelMeter.h"
#include "rt/ParamBox.h"
#include "rt/RingBuffer.h"
#include "platform/sim/SimulatedAudioHardware.h"

#include <memory>
#include <vector>

namespace velmora::testing {

// A simulated machine with stereo speakers as the default output, a mono
// microphone, a 4-channel interface and one application that plays, plus what
// a capture of one of them needs.
struct CaptureMachine {
    static constexpr std::int32_t kAppPID = 501;

    // Must stay declared before the device IDs: members initialise in declaration order, and the
    // initialisers below call addDevice() on it.
    SimulatedAudioHardware hardware;
    AudioObjectID speakers = hardware.addDevice(
        {"Built-in Output", "builtin-out", kTransportBuiltIn, {}, {2}, 48000.0, 512});
    AudioObjectID microphone = hardware.addDevice(
        {"Built-in Microphone", "builtin-mic", kTransportBuiltIn, {1}, {}, 48000.0, 512});
    AudioObjectID interface =
        hardware.addDevice({"Studio Interface", "studio-4", kTransportUSB, {4}, {}, 48000.0, 512});
    AudioSource app = AudioSource::app(kAppPID, "Player", "org.example.Player");

    std::shared_ptr<RingBuffer> streamRing = std::make_shared<RingBuffer>();
    std::shared_ptr<RingBuffer> monitorRing = std::make_shared<RingBuffer>();
    std::shared_ptr<ParamBox> gain = std::make_shared<ParamBox>(1.0f);
    std::shared_ptr<EffectsChain> chain = std::make_shared<EffectsChain>();
    std::shared_ptr<LevelMeter> meter = std::make_shared<LevelMeter>();

    explicit CaptureMachine(
        SimulatedAudioHardware::Clock clock = SimulatedAudioHardware::Clock::manual)
        : hardware(clock) {
        hardware.setDefaultOutputDevice(speakers);
        SimulatedProcess player;
        player.pid = kAppPID;
        player.name = "Player";
        player.bundleIdentifier = "org.example.Player";
        player.playing = true;
        // The channels differ in size and sign, so swapped or mixed channels show up in the
        // samples: the mean of 0.25 and -0.125 is 0.0625, which matches neither.
        player.signal = StereoSignal::constant(0.25f, -0.125f);
        hardware.addProcess(player);
    }

    // Each call hands over the same rings, gain, chain and meter, so a second source captured
    // alongside needs a SourceCapture built with its own rings.
    std::unique_ptr<SourceCapture> capture(const AudioSource& source, bool muteDirect = false) {
        return std::make_unique<SourceCapture>(hardware, source, streamRing, monitorRing, gain,
                                               chain, meter, muteDirect);
    }

    std::vector<std::shared_ptr<RingBuffer>> rings() const { return {streamRing, monitorRing}; }
};

// Everything unread in a ring, oldest first (at most the ring's backlog).
inline std::vector<float> drain(RingBuffer& ring) {
    // The unread count is taken once, so samples written after this line are left for a later
    // call.
    std::vector<float> samples(std::size_t(ring.availableToRead()));
    if (samples.size() > std::size_t(RingBuffer::maxBacklog))
        samples.resize(std::size_t(RingBuffer::maxBacklog));
    ring.read(samples.data(), std::int64_t(samples.size()));
    return samples;
}

} // namespace velmora::testing
