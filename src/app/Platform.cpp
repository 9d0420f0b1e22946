#include "app/Platform.h"

#include "app/DemoWorld.h"
#include "platform/linux/DesktopAppearance.h"
#include "platform/linux/LinuxWorkspace.h"
#include "platform/linux/XdgLoginItem.h"
#include "platform/pipewire/PipeWireAudioHardware.h"
#include "platform/sim/SimulatedAudioHardware.h"
#include "platform/sim/SimulatedWorkspace.h"

#include <QCoreApplication>

namespace velmora {

Platform desktopPlatform() {
    Platform platform;
    platform.defaults = std::make_unique<UserDefaults>();
    platform.appearance = std::make_unique<DesktopAppearance>();
    platform.loginItem = std::make_unique<XdgLoginItem>();

    QString error;
    if (auto pipewire = PipeWireAudioHardware::connect(error)) {
        auto workspace = std::make_unique<LinuxWorkspace>();
        // The taps capture the applications the source menu lists.
        pipewire->setApplicationProcesses(workspace->applicationProcesses());
        platform.hardware = std::move(pipewire);
        platform.workspace = std::move(workspace);
        return platform;
    }

    // The demo world's applications are the simulation's own processes, so
    // the desktop they run on is simulated too. No recordings: nobody reads
    // them back in the application, and without them a device nobody uses
    // rests instead of running its cycles.
    auto machine =
        std::make_unique<SimulatedAudioHardware>(SimulatedAudioHardware::Clock::paced, 0);
    populateDemoWorld(*machine);
    platform.workspace = std::make_unique<SimulatedWorkspace>(
        *machine, std::int32_t(QCoreApplication::applicationPid()));
    platform.hardware = std::move(machine);
    platform.simulated = true;
    return platform;
}

} // namespace velmora
