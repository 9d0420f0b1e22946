/*
 * Fills simulated audio hardware with devices and playing processes, which two small helpers build
 * from plain values. The identifiers returned by addDevice() choose the default output and tell
 * which device gets an input signal, so those devices have to be added first.
 */
#include "app/DemoWorld.h"

#include "platform/sim/SimulatedAudioHardware.h"

namespace velmora {

namespace {

SimulatedDevice device(const QString& name, const QString& uid, std::uint32_t transport,
                       std::vector<std::uint32_t> inputs, std::vector<std::uint32_t> outputs) {
    // Fields not set here keep the defaults of SimulatedDevice.
    SimulatedDevice d;
    d.name = name;
    d.uid = uid;
    d.transportType = transport;
    d.inputStreams = std::move(inputs);
    d.outputStreams = std::move(outputs);
    return d;
}

SimulatedProcess playingApp(std::int32_t pid, const QString& name, const QString& bundleID,
                            const StereoSignal& signal) {
    SimulatedProcess p;
    p.pid = pid;
    p.name = name;
    p.bundleIdentifier = bundleID;
    p.playing = true;
    p.signal = signal;
    return p;
}

} // namespace

void populateDemoWorld(SimulatedAudioHardware& hardware) {
    const AudioObjectID speakers = hardware.addDevice(
        device("Haut-parleurs intégrés", "demo.speakers", kTransportBuiltIn, {}, {2}));
    hardware.addDevice(device("Casque", "demo.headphones", kTransportUSB, {}, {2}));
    const AudioObjectID mic =
        hardware.addDevice(device("Micro intégré", "demo.microphone", kTransportBuiltIn, {1}, {}));
    // The one device with both an input and an output stream list filled.
    hardware.addDevice(device("Velmora Virtual Microphone", "demo.velmora.virtual-microphone",
                              kTransportVirtual, {2}, {2}));
    hardware.setDefaultOutputDevice(speakers);
    hardware.setInputSignal(mic, 0, {220.0, 0.05f});

    hardware.addProcess(playingApp(4101, "Lecteur de musique", "demo.music-player",
                                   StereoSignal::sine(440.0, 0.25f)));
    // The two halves of this signal differ, 330 against 495, whereas the music player's is made
    // from one sine.
    hardware.addProcess(
        playingApp(4102, "Appel vidéo", "demo.video-call", {{330.0, 0.12f}, {495.0, 0.12f}}));
}

} // namespace velmora
