#include "app/Platform.h"

#include "app/DemoWorld.h"
#include "app/DesktopAppearance.h"
#include "platform/sim/SimulatedAudioHardware.h"
#include "platform/sim/SimulatedWorkspace.h"

#include <QCoreApplication>

namespace velmora {

Platform simulatedPlatform() {
    // A short recording per device: nobody reads it back in the application.
    auto hardware =
        std::make_unique<SimulatedAudioHardware>(SimulatedAudioHardware::Clock::paced, 0.1);
    populateDemoWorld(*hardware);
    Platform platform;
    platform.workspace = std::make_unique<SimulatedWorkspace>(
        *hardware, std::int32_t(QCoreApplication::applicationPid()));
    platform.hardware = std::move(hardware);
    platform.defaults = std::make_unique<UserDefaults>();
    platform.appearance = std::make_unique<DesktopAppearance>();
    platform.simulated = true;
    return platform;
}

} // namespace velmora
