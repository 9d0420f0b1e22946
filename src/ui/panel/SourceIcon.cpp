/*
 * Finds the picture for a source: an image for an application, or a symbol name for a device.
 * Application icons are tried from the running process to the installed file, and failures at any
 * step end in an absent result, not an error.
 */
#include "ui/panel/SourceIcon.h"

#include "platform/AudioHardware.h"
#include "platform/Workspace.h"
#include "ui/panel/DesktopIcon.h"


namespace velmora {
namespace {

// Large enough for the 24-point strip icon on a dense screen; views scale it.
constexpr int kIconPixels = 64;

std::optional<QImage> loadIcon(const QString& nameOrPath) {
    const QIcon icon = desktopIcon(nameOrPath);
    if (icon.isNull()) return std::nullopt;
    const QImage image = icon.pixmap(kIconPixels, kIconPixels).toImage();
    // An icon can exist and still yield no pixmap at this size, so the image is checked as well.
    if (image.isNull()) return std::nullopt;
    return image;
}

} // namespace

std::optional<QImage> applicationIcon(const AudioSource& source, Workspace& workspace) {
    if (source.kind() != AudioSource::Kind::App) return std::nullopt;
    // An icon that is named but fails to load does not end the search; it falls through to the
    // installed application.
    if (const auto running = workspace.runningApplication(source.pid()); running && running->icon)
        if (auto image = loadIcon(*running->icon)) return image;
    const auto location = workspace.applicationLocation(source.bundleID());
    if (!location) return std::nullopt;
    const auto icon = workspace.iconForFile(*location);
    return icon ? loadIcon(*icon) : std::nullopt;
}

QString deviceSymbol(AudioObjectID device, AudioHardware& hardware) {
    const Result<std::uint32_t> transport = hardware.transportType(device);
    // The value is read only after ok(), so a failed transport read ends up as "mic".
    const bool virtualOrAggregate = transport.ok() && (transport.value == kTransportVirtual ||
                                                       transport.value == kTransportAggregate);
    return virtualOrAggregate ? QStringLiteral("waveform") : QStringLiteral("mic");
}

} // namespace velmora
