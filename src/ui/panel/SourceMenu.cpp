/*
 * Builds the menu for choosing an audio source: a browse entry, the running applications, then the
 * input devices in a physical and a virtual group. Devices with more than two channels open a
 * submenu of channel ranges, and the other sources are chosen directly. The menu is a snapshot of
 * SourceMenuState, so checks and playing marks need a rebuild to change. Clicks come back through
 * SourceMenuActions.
 */
#include "ui/panel/SourceMenu.h"

#include <algorithm>

namespace velmora {
namespace {

// Channels beyond this one are not offered, which bounds the length of a device's submenu.
constexpr std::int64_t kMaxChannels = 32;

GumMenuItem sourceItem(const QString& title, const AudioSource& source,
                       const SourceMenuState& state, const SourceMenuActions& actions) {
    GumMenuItem item;
    item.title = title;
    // The check rests on AudioSource equality, so a whole device and one of its channel ranges are
    // looked up as separate sources.
    item.checked = state.selected.contains(source);
    // The source and the callback are copied into the action, since the local source built by
    // channelItem is gone by the time of the click.
    item.action = [choose = actions.choose, source] { choose(source); };
    return item;
}

// A channel range of `device`; its name carries the words of the moment it
// was offered, so it keeps that language.
GumMenuItem channelItem(const QString& title, const InputDeviceInfo& device, std::int64_t first,
                        std::int64_t count, const SourceMenuState& state,
                        const SourceMenuActions& actions) {
    // For the pair 3-4 the source is named "Entrées 3-4 — " followed by the device name, while the
    // menu entry shows just the title, as the device is already named by the parent.
    const AudioSource source = AudioSource::deviceChannels(
        device.deviceID, first, count, title + QStringLiteral(" \u2014 ") + device.name);
    return sourceItem(title, source, state, actions);
}

} // namespace

GumMenuItem deviceItem(const InputDeviceInfo& device, const SourceMenuState& state,
                       const SourceMenuActions& actions) {
    const AudioSource whole = AudioSource::device(device.deviceID, device.name);
    // Up to two channels the device is chosen as a whole. Above that the parent entry has neither
    // an action nor a check of its own; both belong to its children.
    if (device.channels <= 2) {
        GumMenuItem item = sourceItem(device.name, whole, state, actions);
        item.symbol = actions.deviceSymbol(device.deviceID);
        return item;
    }
    GumMenuItem item;
    item.title = device.name;
    item.symbol = actions.deviceSymbol(device.deviceID);
    const std::int64_t channels = std::min(device.channels, kMaxChannels);
    const QString pairs = actions.t(QStringLiteral("Entrées"));
    const QString single = actions.t(QStringLiteral("Entrée"));
    // With 5 channels this offers 1-2 and 3-4; the strict comparison keeps out a pair that would
    // need channel 6.
    for (std::int64_t c = 1; c < channels; c += 2)
        item.children.append(channelItem(pairs + QLatin1Char(' ') + QString::number(c) +
                                             QLatin1Char('-') + QString::number(c + 1),
                                         device, c, 2, state, actions));
    item.children.append(GumMenuItem::separator());
    // The single channels run to the last one included, so with 5 channels the unpaired channel 5
    // can still be chosen here.
    for (std::int64_t c = 1; c <= channels; ++c)
        item.children.append(channelItem(single + QLatin1Char(' ') + QString::number(c), device, c,
                                         1, state, actions));
    return item;
}

QList<GumMenuItem> sourceMenuItems(const SourceMenuState& state, const SourceMenuActions& actions) {
    QList<GumMenuItem> items;
    GumMenuItem browse;
    browse.title = actions.t(QStringLiteral("Choisir une application…"));
    browse.symbol = QStringLiteral("folder");
    browse.action = actions.browse;
    items.append(browse);
    items.append(GumMenuItem::separator());

    items.append(GumMenuItem::header(actions.t(QStringLiteral("Applications ouvertes"))));
    for (const AudioSource& app : state.runningApps) {
        // Other kinds are skipped because the icon and the process id used below belong to
        // applications.
        if (app.kind() != AudioSource::Kind::App) continue;
        GumMenuItem item = sourceItem(app.name(), app, state, actions);
        item.icon = actions.appIcon(app);
        item.playing = state.playingPIDs.contains(app.pid());
        items.append(item);
    }

    // The order of the two values puts the physical inputs above the virtual ones.
    for (const bool virtualGroup : {false, true}) {
        QList<InputDeviceInfo> group;
        for (const InputDeviceInfo& device : state.inputDevices)
            if (device.isVirtual == virtualGroup) group.append(device);
        // Skipped before the separator and header are added, so an empty group leaves no heading
        // behind.
        if (group.isEmpty()) continue;
        items.append(GumMenuItem::separator());
        items.append(
            GumMenuItem::header(actions.t(virtualGroup ? QStringLiteral("Entrées virtuelles")
                                                       : QStringLiteral("Entrées physiques"))));
        for (const InputDeviceInfo& device : group)
            items.append(deviceItem(device, state, actions));
    }
    return items;
}

} // namespace velmora
