#pragma once

#include "platform/AudioHardware.h"
#include "platform/LoginItem.h"
#include "platform/SystemAppearance.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"

#include <memory>

namespace velmora {

// What the application runs on, chosen once at launch and handed down by
// reference: the audio system, the desktop's applications, the stored
// settings, the desktop's colour scheme and the login item.
struct Platform {
    std::unique_ptr<AudioHardware> hardware;
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<SystemAppearance> appearance;
    std::unique_ptr<LoginItem> loginItem;
    // True on the simulated machine instead of a real audio server.
    bool simulated = false;
};

// The user's settings and desktop, with PipeWire for audio when a server
// answers, else the simulated machine and its demo world on the paced clock.
Platform desktopPlatform();

} // namespace velmora
