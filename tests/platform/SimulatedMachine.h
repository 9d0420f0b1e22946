#pragma once

#include "platform/sim/SimulatedAudioHardware.h"

namespace velmora::testing {

// A small machine most platform tests start from: speakers (the default
// output), a mono microphone, a USB headset, the virtual microphone and an
// 8-out audio interface.
struct SimulatedMachine {
    SimulatedAudioHardware hardware;
    AudioObjectID speakers = hardware.addDevice(
        {"Built-in Output", "builtin-out", kTransportBuiltIn, {}, {2}, 48000.0, 512});
    AudioObjectID microphone = hardware.addDevice(
        {"Built-in Microphone", "builtin-mic", kTransportBuiltIn, {1}, {}, 48000.0, 512});
    AudioObjectID headset =
        hardware.addDevice({"USB Headset", "usb-headset", kTransportUSB, {1}, {2}, 48000.0, 256});
    AudioObjectID virtualMic = hardware.addDevice(
        {"Velmora Virtual Microphone", "velmora-vmic", kTransportVirtual, {2}, {2}, 48000.0, 512});
    AudioObjectID interface = hardware.addDevice(
        {"Studio Interface", "studio-8", kTransportUSB, {2, 2}, {8}, 44100.0, 512});

    explicit SimulatedMachine(
        SimulatedAudioHardware::Clock clock = SimulatedAudioHardware::Clock::manual)
        : hardware(clock) {
        hardware.setDefaultOutputDevice(speakers);
    }
};

} // namespace velmora::testing
