/*
 * Turns a selected source into one that can be captured now, and later tells whether that binding
 * still holds. Applications are matched by process first and then by bundle identifier, devices
 * through a remembered UID that is looked up again on each bind.
 */
#include "engine/SourceBinder.h"

#include "sources/SourceManager.h"

namespace velmora {

SourceBinder::SourceBinder(AudioHardware& hardware, Workspace& workspace)
    : hardware_(hardware), workspace_(workspace) {}

std::optional<QString> SourceBinder::uidOf(const AudioSource& source) {
    const QString key = source.id();
    if (const auto it = uids_.constFind(key); it != uids_.constEnd()) return *it;
    const std::optional<QString> uid = SourceManager::deviceUID(hardware_, source.deviceID());
    // Only a successful lookup is remembered, so a device that was away is asked again next time;
    // once known, the UID no longer depends on the numeric id.
    if (uid) uids_.insert(key, *uid);
    return uid;
}

std::optional<AudioSource> SourceBinder::bind(const AudioSource& source) {
    if (source.kind() == AudioSource::Kind::App) {
        if (SourceManager::hasAudio(hardware_, source.pid(), source.bundleID())) return source;
        // Without a bundle identifier only that very process is the source.
        if (!SourceManager::namesApplication(source.bundleID())) return std::nullopt;
        const std::optional<RunningApplication> app =
            SourceManager::findApplication(hardware_, workspace_, source.bundleID());
        // An application that was found may still have no audio; the source then counts as absent.
        if (!app || !SourceManager::hasAudio(hardware_, app->pid, source.bundleID()))
            return std::nullopt;
        return AudioSource::app(app->pid, source.name(), source.bundleID());
    }
    const std::optional<QString> uid = uidOf(source);
    if (!uid) return std::nullopt;
    const std::optional<AudioObjectID> device = SourceManager::findDeviceByUID(hardware_, *uid);
    if (!device) return std::nullopt;
    if (source.kind() == AudioSource::Kind::Device)
        return AudioSource::device(*device, source.name());
    return AudioSource::deviceChannels(*device, source.first(), source.count(), source.name());
}

bool SourceBinder::present(const AudioSource& source, const AudioSource& bound) {
    if (bound.kind() == AudioSource::Kind::App)
        return SourceManager::hasAudio(hardware_, bound.pid(), bound.bundleID());
    const std::optional<QString> uid = uidOf(source);
    // Compares UIDs because the bound id may now belong to another device. An unknown UID is
    // rejected first, since two empty optionals would compare equal.
    return uid && SourceManager::deviceUID(hardware_, bound.deviceID()) == uid;
}

} // namespace velmora
