#include "app/DemoWorld.h"

#include "platform/sim/SimulatedAudioHardware.h"

namespace velmora {

void populateDemoWorld(SimulatedAudioHardware& hardware) {
    const AudioObjectID speakers = hardware.addDevice({.name = "Haut-parleurs intégrés",
                                                       .uid = "demo.speakers",
                                                       .transportType = kTransportBuiltIn,
                                                       .outputStreams = {2}});
    hardware.addDevice({.name = "Casque",
                        .uid = "demo.headphones",
                        .transportType = kTransportUSB,
                        .outputStreams = {2}});
    const AudioObjectID mic = hardware.addDevice({.name = "Micro intégré",
                                                  .uid = "demo.microphone",
                                                  .transportType = kTransportBuiltIn,
                                                  .inputStreams = {1}});
    hardware.addDevice({.name = "Velmora Virtual Microphone",
                        .uid = "demo.velmora.virtual-microphone",
                        .transportType = kTransportVirtual,
                        .inputStreams = {2},
                        .outputStreams = {2}});
    hardware.setDefaultOutputDevice(speakers);
    hardware.setInputSignal(mic, 0, {220.0, 0.05f});

    hardware.addProcess({.pid = 4101,
                         .name = "Lecteur de musique",
                         .bundleIdentifier = "demo.music-player",
                         .playing = true,
                         .signal = StereoSignal::sine(440.0, 0.25f)});
    hardware.addProcess({.pid = 4102,
                         .name = "Appel vidéo",
                         .bundleIdentifier = "demo.video-call",
                         .playing = true,
                         .signal = {{330.0, 0.12f}, {495.0, 0.12f}}});
}

} // namespace velmora
