#pragma once

#include "platform/AudioTypes.h"
#include "sources/InputDeviceInfo.h"
#include "ui/panel/Translate.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace velmora {

// One choice of a settings menu: the value it stands for and what it shows.
struct SettingsOption {
    QString tag;
    QString label;

    bool operator==(const SettingsOption&) const = default;
};

using DeviceUID = std::function<std::optional<QString>(AudioObjectID)>;
using DeviceTransport = std::function<std::optional<std::uint32_t>(AudioObjectID)>;

QList<SettingsOption> appearanceOptions(const Translate& t);
QList<SettingsOption> languageOptions();

// The default output (empty tag), then each output device whose UID reads:
// one option "UID#1" for a stereo device, one per channel pair "UID#first"
// (up to channel 32) for a larger one.
QList<SettingsOption> monitoringOptions(const QList<InputDeviceInfo>& outputs, const DeviceUID& uid,
                                        const Translate& t);

// "Choisir…" (empty tag), then each output device that is neither virtual
// nor aggregate and whose UID reads; an unreadable transport type is kept.
QList<SettingsOption> dawInterfaceOptions(const QList<InputDeviceInfo>& outputs,
                                          const DeviceUID& uid, const DeviceTransport& transport,
                                          const Translate& t);

// "1.2.0 (57)", with "—" for a missing part.
QString versionText(const std::optional<QString>& shortVersion,
                    const std::optional<QString>& buildNumber);

} // namespace velmora
