#pragma once

#include "platform/AudioTypes.h"
#include "sources/SourceManager.h"

#include <QObject>
#include <QString>
#include <optional>

namespace velmora {

class AudioHardware;
class UserDefaults;

// DAW mode: a public stacked aggregate "Velmora DAW" made of the chosen audio
// interface (its clock) and the virtual microphone (drift-compensated), so a
// workstation plays to both at once. Settings live in the user defaults
// ("dawMode.enabled", "dawMode.interfaceUID"). Main thread only.
class DAWModeManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    // empty when absent
    Q_PROPERTY(QString interfaceUID READ interfaceUIDText WRITE setInterfaceUIDText NOTIFY
                   interfaceUIDChanged)
    // empty when absent
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY lastErrorChanged)

public:
    static inline const QString& aggregateUID = SourceManager::dawDeviceUID;
    static inline const QString aggregateName = QStringLiteral("Velmora DAW");

    // Restores the settings and, with the mode left on, rebuilds the aggregate.
    DAWModeManager(AudioHardware& hardware, UserDefaults& defaults, QObject* parent = nullptr);

    bool enabled() const { return enabled_; }
    // On: builds the aggregate, first choosing the default output as the
    // interface when none is chosen. Off: removes it.
    void setEnabled(bool enabled);

    const std::optional<QString>& interfaceUID() const { return interfaceUID_; }
    // Rebuilds the aggregate while the mode is on.
    void setInterfaceUID(const std::optional<QString>& uid);

    const std::optional<QString>& lastError() const { return lastError_; }

    // The aggregate this manager built; 0 when none is known.
    AudioObjectID aggregateID() const { return aggregateID_; }

    // Removes any aggregate, then builds one from the current settings.
    void create();

signals:
    void enabledChanged();
    void interfaceUIDChanged();
    void lastErrorChanged();

private:
    QString interfaceUIDText() const { return interfaceUID_.value_or(QString()); }
    QString lastErrorText() const { return lastError_.value_or(QString()); }
    void setInterfaceUIDText(const QString& uid);
    void setLastError(const std::optional<QString>& error);
    void persist();
    // Also finds, by its UID, an aggregate left by an earlier run.
    void removeAggregate();
    void chooseDefaultInterface();

    AudioHardware& hardware_;
    UserDefaults& defaults_;
    bool enabled_ = false;
    std::optional<QString> interfaceUID_;
    std::optional<QString> lastError_;
    AudioObjectID aggregateID_ = kAudioObjectUnknown;
};

} // namespace velmora
