#include "app/AudioBackend.h"

#include "app/DemoWorld.h"
#include "platform/sim/SimulatedAudioHardware.h"
#include "platform/sim/SimulatedWorkspace.h"

#include <QCoreApplication>

namespace velmora {

AudioBackend simulatedBackend() {
    // A short recording per device: nobody reads it back in the application.
    auto hardware = std::make_unique<SimulatedAudioHardware>(
        SimulatedAudioHardware::Clock::paced, 0.1);
    populateDemoWorld(*hardware);
    auto workspace = std::make_unique<SimulatedWorkspace>(
        *hardware, std::int32_t(QCoreApplication::applicationPid()));
    AudioBackend backend;
    backend.hardware = std::move(hardware);
    backend.workspace = std::move(workspace);
    backend.simulated = true;
    return backend;
}

} // namespace velmora
