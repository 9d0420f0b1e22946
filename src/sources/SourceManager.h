#pragma once

#include "platform/AudioHardware.h"
#include "platform/Workspace.h"
#include "sources/AudioSource.h"
#include "sources/InputDeviceInfo.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QVariantList>
#include <optional>
#include <utility>

namespace velmora {

// Finds what can be mixed: the capturable running applications (and which of
// them play right now) and the input and output devices. The lists are empty
// until the first refresh() and change only then. Its static look-ups read the
// hardware directly and keep nothing. Main thread only; every query is
// synchronous and every failure silent (an unreadable list is empty, an
// unreadable entry is skipped).
class SourceManager : public QObject {
    Q_OBJECT
    // For QML: sources as maps with kind ("app", "device", "deviceChannels"), id (the source key),
    // name, pid, bundleID and deviceID; device infos as maps with deviceID, name,
    // channels and isVirtual; process identifiers as numbers.
    Q_PROPERTY(QVariantList runningApps READ runningAppsList NOTIFY runningAppsChanged)
    Q_PROPERTY(QVariantList playingPIDs READ playingPIDsList NOTIFY playingPIDsChanged)
    Q_PROPERTY(QVariantList inputDevices READ inputDevicesList NOTIFY inputDevicesChanged)
    Q_PROPERTY(
        QVariantList inputDeviceInfos READ inputDeviceInfosList NOTIFY inputDeviceInfosChanged)
    Q_PROPERTY(QVariantList outputDevices READ outputDevicesList NOTIFY outputDevicesChanged)
    Q_PROPERTY(
        QVariantList outputDeviceInfos READ outputDeviceInfosList NOTIFY outputDeviceInfosChanged)

public:
    // Queries nothing until refresh().
    SourceManager(AudioHardware& hardware, Workspace& workspace, QObject* parent = nullptr);

    const QList<AudioSource>& runningApps() const { return runningApps_; }
    const QSet<std::int32_t>& playingPIDs() const { return playingPIDs_; }
    const QList<AudioSource>& inputDevices() const { return inputDevices_; }
    const QList<InputDeviceInfo>& inputDeviceInfos() const { return inputDeviceInfos_; }
    const QList<AudioSource>& outputDevices() const { return outputDevices_; }
    const QList<InputDeviceInfo>& outputDeviceInfos() const { return outputDeviceInfos_; }

    // Recomputes the six lists and assigns them in the order above; every
    // assignment notifies, changed or not.
    Q_INVOKABLE void refresh();

    // -- Look-ups ----------------------------------------------------------------
    // The system's device list; empty on any error.
    static std::vector<AudioObjectID> allDeviceIDs(AudioHardware& hardware);
    static std::optional<QString> deviceName(AudioHardware& hardware, AudioObjectID device);
    static std::optional<QString> deviceUID(AudioHardware& hardware, AudioObjectID device);
    // The first listed device whose UID reads and equals `uid` exactly.
    static std::optional<AudioObjectID> findDeviceByUID(AudioHardware& hardware,
                                                        const QString& uid);
    // Sum of the channels of the device's buffers in `scope`; 0 when unreadable.
    static std::int64_t channelCount(AudioHardware& hardware, AudioObjectID device, Scope scope);
    // The UID of the DAW mode's own device, which plays into the user's
    // interface and so must never receive the mix as the virtual microphone.
    static inline const QString dawDeviceUID = QStringLiteral("app.velmora.daw.aggregate");
    // The device that receives the mix: the first whose name contains "velmora",
    // else the first whose name contains "blackhole" (any letter case); never
    // the DAW device.
    static std::optional<AudioObjectID> findVirtualMicDevice(AudioHardware& hardware);

    // The running process of the application with that bundle identifier
    // that is the one to capture: the first (oldest) that plays on this audio
    // system, else the first that has audio on it, else the first; absent
    // when none runs.
    static std::optional<RunningApplication>
    findApplication(AudioHardware& hardware, Workspace& workspace, const QString& bundleID);
    // Whether the application has audio on this system (it plays or has
    // played): its process, or a process whose audio names its bundle identifier.
    static bool hasAudio(AudioHardware& hardware, std::int32_t pid, const QString& bundleID);
    // Whether a bundle identifier names an application: not empty and not the
    // "pid." form of an application without one.
    static bool namesApplication(const QString& bundleID);
    // The process objects whose audio names that application (processBundleID).
    static std::vector<AudioObjectID> processesNaming(AudioHardware& hardware,
                                                      const QString& bundleID);

    // Capturable applications (playing first, then by name) and the pids of the
    // playing ones. Each application is listed once, under its own process:
    // a process that is part of another's application (see
    // Workspace::runningApplication) or whose audio names a running
    // application is that application.
    static std::pair<QList<AudioSource>, QSet<std::int32_t>> listAudioApps(AudioHardware& hardware,
                                                                           Workspace& workspace);
    // Devices with streams in that direction, in system order, without the
    // virtual microphone and loopback devices.
    static QList<AudioSource> listInputDevices(AudioHardware& hardware);
    static QList<InputDeviceInfo> listInputDeviceInfos(AudioHardware& hardware);
    static QList<AudioSource> listOutputDevices(AudioHardware& hardware);
    static QList<InputDeviceInfo> listOutputDeviceInfos(AudioHardware& hardware);

signals:
    void runningAppsChanged();
    void playingPIDsChanged();
    void inputDevicesChanged();
    void inputDeviceInfosChanged();
    void outputDevicesChanged();
    void outputDeviceInfosChanged();

private:
    QVariantList runningAppsList() const;
    QVariantList playingPIDsList() const;
    QVariantList inputDevicesList() const;
    QVariantList inputDeviceInfosList() const;
    QVariantList outputDevicesList() const;
    QVariantList outputDeviceInfosList() const;

    AudioHardware& hardware_;
    Workspace& workspace_;
    QList<AudioSource> runningApps_;
    QSet<std::int32_t> playingPIDs_;
    QList<AudioSource> inputDevices_;
    QList<InputDeviceInfo> inputDeviceInfos_;
    QList<AudioSource> outputDevices_;
    QList<InputDeviceInfo> outputDeviceInfos_;
};

} // namespace velmora
