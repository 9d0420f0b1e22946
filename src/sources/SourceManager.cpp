/*
 * Turns the audio system's raw process and device lists into the sources and device infos that the
 * interface offers. The static functions ask the hardware anew on each call and answer with an
 * empty or absent result when a query fails. refresh() runs the list functions one after another,
 * stores each result and signals it. The private getters convert the stored lists to variants when
 * QML reads a property.
 */
#include "sources/SourceManager.h"

#include <QCollator>
#include <QHash>
#include <QLocale>
#include <QVariantMap>
#include <algorithm>

namespace velmora {
namespace {

bool nameContains(const QString& name, QLatin1StringView word) {
    return name.contains(word, Qt::CaseInsensitive);
}

// The virtual microphone receives the mix and loopback devices would feed it
// back; neither is ever offered as a source or a monitor output.
bool isOffered(const QString& name) {
    // The two words match anywhere in the name and in any letter case; the aggregate prefix must
    // match exactly and at the start.
    return !nameContains(name, QLatin1StringView("blackhole")) &&
           !nameContains(name, QLatin1StringView("velmora")) &&
           !name.startsWith(QLatin1StringView("CADefaultDeviceAggregate"));
}

struct ListedDevice {
    AudioObjectID id;
    QString name;
};

// The common filter behind all four device lists, which is why a source list and its info list
// show the same devices in the same order while the hardware stays unchanged.
QList<ListedDevice> offeredDevices(AudioHardware& hardware, Scope scope) {
    QList<ListedDevice> result;
    for (AudioObjectID id : SourceManager::allDeviceIDs(hardware)) {
        const Result<std::uint32_t> streams = hardware.streamCount(id, scope);
        // A device without streams in this scope does not work in that direction: a pair of
        // speakers has none for input. One with streams both ways appears in the input and the
        // output lists.
        if (!streams.ok() || streams.value == 0) continue;
        const std::optional<QString> name = SourceManager::deviceName(hardware, id);
        if (!name || !isOffered(*name)) continue;
        result.append({id, *name});
    }
    return result;
}

QList<AudioSource> deviceSources(AudioHardware& hardware, Scope scope) {
    QList<AudioSource> result;
    for (const ListedDevice& device : offeredDevices(hardware, scope))
        result.append(AudioSource::device(device.id, device.name));
    return result;
}

QList<InputDeviceInfo> deviceInfos(AudioHardware& hardware, Scope scope) {
    QList<InputDeviceInfo> result;
    for (const ListedDevice& device : offeredDevices(hardware, scope)) {
        bool isVirtual = false;
        // A transport type that cannot be read leaves the device marked as not virtual; it is
        // still listed.
        if (scope == Scope::input) {
            const Result<std::uint32_t> transport = hardware.transportType(device.id);
            isVirtual = transport.ok() && (transport.value == kTransportVirtual ||
                                           transport.value == kTransportAggregate);
        }
        result.append({device.id, device.name,
                       SourceManager::channelCount(hardware, device.id, scope), isVirtual});
    }
    return result;
}

QString kindName(AudioSource::Kind kind) {
    switch (kind) {
    case AudioSource::Kind::App:
        return QStringLiteral("app");
    case AudioSource::Kind::Device:
        return QStringLiteral("device");
    case AudioSource::Kind::DeviceChannels:
        return QStringLiteral("deviceChannels");
    }
    return {};
}

// The map has no entries for first and count, so a channel range shows them only inside id.
QVariantMap toVariant(const AudioSource& source) {
    return {{"kind", kindName(source.kind())}, {"id", source.id()},
            {"name", source.name()},           {"pid", source.pid()},
            {"bundleID", source.bundleID()},   {"deviceID", source.deviceID()}};
}

QVariantList toVariants(const QList<AudioSource>& sources) {
    QVariantList result;
    for (const AudioSource& source : sources)
        result.append(toVariant(source));
    return result;
}

QVariantList toVariants(const QList<InputDeviceInfo>& infos) {
    QVariantList result;
    // std::int64_t can be `long`, for which QVariant has no constructor of its own; qint64 is
    // `long long`, for which it has one.
    for (const InputDeviceInfo& info : infos)
        result.append(QVariantMap{{"deviceID", info.deviceID},
                                  {"name", info.name},
                                  {"channels", qint64(info.channels)},
                                  {"isVirtual", info.isVirtual}});
    return result;
}

} // namespace

// Both references are kept for refresh(), so the hardware and the workspace must outlive the
// manager.
SourceManager::SourceManager(AudioHardware& hardware, Workspace& workspace, QObject* parent)
    : QObject(parent), hardware_(hardware), workspace_(workspace) {}

// Each signal goes out right after its own list is stored. A slot called directly by
// runningAppsChanged therefore still finds the previous playingPIDs and device lists.
void SourceManager::refresh() {
    // Both results come from one pass over the processes, so the playing pids fit the applications
    // listed with them.
    auto [apps, playing] = listAudioApps(hardware_, workspace_);
    runningApps_ = std::move(apps);
    emit runningAppsChanged();
    playingPIDs_ = std::move(playing);
    emit playingPIDsChanged();
    inputDevices_ = listInputDevices(hardware_);
    emit inputDevicesChanged();
    inputDeviceInfos_ = listInputDeviceInfos(hardware_);
    emit inputDeviceInfosChanged();
    outputDevices_ = listOutputDevices(hardware_);
    emit outputDevicesChanged();
    outputDeviceInfos_ = listOutputDeviceInfos(hardware_);
    emit outputDeviceInfosChanged();
}

std::vector<AudioObjectID> SourceManager::allDeviceIDs(AudioHardware& hardware) {
    Result<std::vector<AudioObjectID>> devices = hardware.devices();
    if (!devices.ok()) return {};
    return std::move(devices.value);
}

std::optional<QString> SourceManager::deviceName(AudioHardware& hardware, AudioObjectID device) {
    Result<QString> name = hardware.deviceName(device);
    if (!name.ok()) return std::nullopt;
    return std::move(name.value);
}

std::optional<QString> SourceManager::deviceUID(AudioHardware& hardware, AudioObjectID device) {
    Result<QString> uid = hardware.deviceUID(device);
    if (!uid.ok()) return std::nullopt;
    return std::move(uid.value);
}

std::optional<AudioObjectID> SourceManager::findDeviceByUID(AudioHardware& hardware,
                                                            const QString& uid) {
    // An unreadable UID comes back as an absent value, which equals no string, not even an empty
    // `uid`.
    for (AudioObjectID id : allDeviceIDs(hardware))
        if (deviceUID(hardware, id) == uid) return id;
    return std::nullopt;
}

// Buffers of 2, 2 and 1 channels give 5.
std::int64_t SourceManager::channelCount(AudioHardware& hardware, AudioObjectID device,
                                         Scope scope) {
    const Result<std::vector<std::uint32_t>> buffers = hardware.streamConfiguration(device, scope);
    if (!buffers.ok()) return 0;
    std::int64_t channels = 0;
    for (std::uint32_t count : buffers.value)
        channels += count;
    return channels;
}

// Gathers the names first and then searches them once per word, so the word decides before the
// device order does: with "BlackHole 2ch" listed ahead of "Velmora Mic", the answer is still
// "Velmora Mic".
std::optional<AudioObjectID> SourceManager::findVirtualMicDevice(AudioHardware& hardware) {
    QList<ListedDevice> named;
    for (AudioObjectID id : allDeviceIDs(hardware)) {
        if (deviceUID(hardware, id) == dawDeviceUID) continue;
        if (const std::optional<QString> name = deviceName(hardware, id)) named.append({id, *name});
    }
    for (QLatin1StringView word : {QLatin1StringView("velmora"), QLatin1StringView("blackhole")})
        for (const ListedDevice& device : named)
            if (nameContains(device.name, word)) return device.id;
    return std::nullopt;
}

// Asks for the process itself first, then scans for other processes whose audio names the
// application. With a "pid." identifier the scan finds nothing, so the pid alone decides.
bool SourceManager::hasAudio(AudioHardware& hardware, std::int32_t pid, const QString& bundleID) {
    const Result<AudioObjectID> process = hardware.translatePIDToProcessObject(pid);
    // The look-up can succeed and still return kAudioObjectUnknown, which means that the pid has
    // no audio object.
    if (process.ok() && process.value != kAudioObjectUnknown) return true;
    return !processesNaming(hardware, bundleID).empty();
}

// Tells real identifiers from the "pid.412" kind that listAudioApps makes up.
bool SourceManager::namesApplication(const QString& bundleID) {
    return !bundleID.isEmpty() && !bundleID.startsWith(QLatin1String("pid."));
}

std::vector<AudioObjectID> SourceManager::processesNaming(AudioHardware& hardware,
                                                          const QString& bundleID) {
    // Without this check an empty identifier would match every process whose own identifier reads
    // as empty.
    if (!namesApplication(bundleID)) return {};
    const Result<std::vector<AudioObjectID>> objects = hardware.processObjects();
    if (!objects.ok()) return {};
    std::vector<AudioObjectID> found;
    for (AudioObjectID object : objects.value) {
        const Result<QString> named = hardware.processBundleID(object);
        if (named.ok() && named.value == bundleID) found.push_back(object);
    }
    return found;
}

// With processes A (no audio object), B (silent) and C (playing), in that order, the answer is C;
// if C falls silent it is B, and if neither B nor C has an audio object it is A.
std::optional<RunningApplication> SourceManager::findApplication(AudioHardware& hardware,
                                                                 Workspace& workspace,
                                                                 const QString& bundleID) {
    const std::vector<RunningApplication> running = workspace.runningApplications(bundleID);
    if (running.empty()) return std::nullopt;
    const RunningApplication* withAudio = nullptr;
    for (const RunningApplication& app : running) {
        const Result<AudioObjectID> process = hardware.translatePIDToProcessObject(app.pid);
        if (!process.ok() || process.value == kAudioObjectUnknown) continue;
        const Result<bool> playing = hardware.processIsRunningOutput(process.value);
        if (playing.ok() && playing.value) return app;
        // Points into `running`, which is not changed and lives until the return copies the
        // application out.
        if (!withAudio) withAudio = &app;
    }
    return withAudio ? *withAudio : running.front();
}

// Resolves each audio process to its application, merges the processes of one application into one
// entry, then sorts. If helper 510 plays and belongs to application 500, the result is one entry
// for 500, and the playing set holds 500, not 510.
std::pair<QList<AudioSource>, QSet<std::int32_t>>
SourceManager::listAudioApps(AudioHardware& hardware, Workspace& workspace) {
    const Result<std::vector<AudioObjectID>> objects = hardware.processObjects();
    if (!objects.ok()) return {};
    const std::int32_t ownPID = workspace.ownPID();

    struct Found {
        AudioSource source;
        bool playing;
    };
    std::vector<Found> found;
    QSet<std::int32_t> seen;
    // Holds positions in `found` rather than pointers, because push_back may move the elements.
    QHash<std::int32_t, std::size_t> listed; // by the application's pid
    QSet<std::int32_t> playingPIDs;
    for (AudioObjectID object : objects.value) {
        const Result<std::int32_t> pid = hardware.processPID(object);
        if (!pid.ok() || pid.value == ownPID || seen.contains(pid.value)) continue;
        std::optional<RunningApplication> app = workspace.runningApplication(pid.value);
        if (!app || !app->localizedName) continue;
        seen.insert(pid.value);
        if (!app->bundleIdentifier) {
            // A client that is no child of its application but names it.
            const Result<QString> named = hardware.processBundleID(object);
            if (named.ok() && namesApplication(named.value)) {
                auto owner = findApplication(hardware, workspace, named.value);
                // An owner without a display name is not taken over, since the name is
                // dereferenced further down.
                if (owner && owner->localizedName) app = std::move(owner);
            }
        }
        // The earlier test saw the process's own pid; a helper can resolve to this very program
        // only afterwards.
        if (app->pid == ownPID) continue;

        // Asks the process at hand, not the application's main one, so that sound from a helper
        // counts for the application.
        const Result<bool> running = hardware.processIsRunningOutput(object);
        const bool playing = running.ok() && running.value;
        if (playing) playingPIDs.insert(app->pid);
        // A further process of a listed application adds no entry; it can only turn the entry to
        // playing, never back to silent.
        if (auto it = listed.constFind(app->pid); it != listed.constEnd()) {
            found[*it].playing = found[*it].playing || playing;
            continue;
        }
        // An application that is not a regular one is listed only while it plays. Skipping it here
        // leaves no trace in `listed`, so a later process of the same application that does play
        // can still add it.
        if (!playing && app->activationPolicy != ActivationPolicy::regular) continue;
        const QString bundleID = app->bundleIdentifier.value_or("pid." + QString::number(app->pid));
        listed.insert(app->pid, found.size());
        found.push_back({AudioSource::app(app->pid, *app->localizedName, bundleID), playing});
    }

    // Compares by the rules of the default locale, not by character codes. Playing entries go
    // first, so a playing "Zoom" precedes a silent "Arc", and the stable sort leaves equal names
    // in the order found.
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::ranges::stable_sort(found, [&](const Found& a, const Found& b) {
        if (a.playing != b.playing) return a.playing;
        return collator.compare(a.source.name(), b.source.name()) < 0;
    });

    // Sorting has made the positions in `listed` stale, so only `found` is used from here.
    QList<AudioSource> apps;
    for (Found& f : found)
        apps.append(std::move(f.source));
    return {apps, playingPIDs};
}

QList<AudioSource> SourceManager::listInputDevices(AudioHardware& hardware) {
    return deviceSources(hardware, Scope::input);
}

QList<InputDeviceInfo> SourceManager::listInputDeviceInfos(AudioHardware& hardware) {
    return deviceInfos(hardware, Scope::input);
}

QList<AudioSource> SourceManager::listOutputDevices(AudioHardware& hardware) {
    return deviceSources(hardware, Scope::output);
}

QList<InputDeviceInfo> SourceManager::listOutputDeviceInfos(AudioHardware& hardware) {
    return deviceInfos(hardware, Scope::output);
}

// Like the other list getters, builds a new variant list on every read; a list that QML already
// holds does not change with the next refresh().
QVariantList SourceManager::runningAppsList() const {
    return toVariants(runningApps_);
}

QVariantList SourceManager::playingPIDsList() const {
    QList<std::int32_t> pids = playingPIDs_.values();
    // A QSet has no fixed order; sorting makes equal sets read the same, so 812 and 97 come out as
    // 97, 812.
    std::ranges::sort(pids);
    QVariantList result;
    for (std::int32_t pid : pids)
        result.append(pid);
    return result;
}

QVariantList SourceManager::inputDevicesList() const {
    return toVariants(inputDevices_);
}
QVariantList SourceManager::inputDeviceInfosList() const {
    return toVariants(inputDeviceInfos_);
}
QVariantList SourceManager::outputDevicesList() const {
    return toVariants(outputDevices_);
}
QVariantList SourceManager::outputDeviceInfosList() const {
    return toVariants(outputDeviceInfos_);
}

} // namespace velmora
