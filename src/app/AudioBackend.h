#pragma once

#include "platform/AudioHardware.h"
#include "platform/Workspace.h"

#include <memory>

namespace velmora {

// The audio system and desktop the application runs on, chosen once at
// launch and handed down by reference.
struct AudioBackend {
    std::unique_ptr<AudioHardware> hardware;
    std::unique_ptr<Workspace> workspace;
    // True when running on the simulated machine instead of a real server.
    bool simulated = false;
};

// The simulated machine with its demo world, on the paced clock.
AudioBackend simulatedBackend();

} // namespace velmora
