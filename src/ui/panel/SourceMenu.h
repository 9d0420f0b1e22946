#pragma once

#include "platform/AudioTypes.h"
#include "sources/AudioSource.h"
#include "sources/InputDeviceInfo.h"
#include "ui/kit/GumMenuItem.h"
#include "ui/panel/Translate.h"

#include <QImage>
#include <QList>
#include <QSet>
#include <functional>
#include <optional>

namespace velmora {

// What a source menu shows, read from the source lists and the engine when
// the menu opens.
struct SourceMenuState {
    QList<AudioSource> runningApps;
    QSet<std::int32_t> playingPIDs;
    QList<InputDeviceInfo> inputDevices;
    // The engine's selected sources, for the check marks.
    QList<AudioSource> selected;
};

// What a source menu does and how it draws its icons.
struct SourceMenuActions {
    std::function<void(const AudioSource&)> choose;
    // Opens the window that lists the installed applications.
    std::function<void()> browse;
    std::function<std::optional<QImage>(const AudioSource&)> appIcon;
    std::function<QString(AudioObjectID)> deviceSymbol;
    Translate t;
};

// "Choisir une application…", the open applications with their icons and
// playing dots, then the physical and the virtual inputs (each group only
// when it has devices).
QList<GumMenuItem> sourceMenuItems(const SourceMenuState& state, const SourceMenuActions& actions);

// One input device: a plain item for a device of at most two channels, else
// a submenu of its channel pairs and single channels (up to channel 32).
GumMenuItem deviceItem(const InputDeviceInfo& device, const SourceMenuState& state,
                       const SourceMenuActions& actions);

} // namespace velmora
