/*
 * Builds the choices of the settings dropdowns as pairs of a stable tag and a displayed label. The
 * functions keep no state: translation, UID and transport lookups come in as callbacks, so the
 * caller decides which hardware and language apply. Tags are what gets stored and compared, so
 * changing their format would orphan earlier selections.
 */
#include "ui/panel/SettingsOptions.h"

#include <algorithm>

namespace velmora {
namespace {

// Channel pairs are offered up to this channel.
constexpr std::int64_t kMaxChannels = 32;

const QString kDash = QStringLiteral("\u2014");
const QString kSeparator = QStringLiteral(" \u2014 ");

} // namespace

QList<SettingsOption> appearanceOptions(const Translate& t) {
    return {{QStringLiteral("auto"), QStringLiteral("Auto")},
            {QStringLiteral("light"), t(QStringLiteral("Clair"))},
            {QStringLiteral("dark"), t(QStringLiteral("Sombre"))}};
}

QList<SettingsOption> languageOptions() {
    // Each language is named in itself and not translated, so that a reader can find it whatever
    // language is active.
    return {{QStringLiteral("fr"), QStringLiteral("Français")},
            {QStringLiteral("en"), QStringLiteral("English")}};
}

QList<SettingsOption> monitoringOptions(const QList<InputDeviceInfo>& outputs, const DeviceUID& uid,
                                        const Translate& t) {
    QList<SettingsOption> options{{QString(), t(QStringLiteral("Sortie par défaut"))}};
    for (const InputDeviceInfo& device : outputs) {
        const std::optional<QString> deviceUID = uid(device.deviceID);
        // The UID is the base of the tag, so a device without one could not be selected again and
        // is left out.
        if (!deviceUID) continue;
        // Mono and stereo devices get a single entry without channel numbers. Its "#1" suffix has
        // the same form as the first pair of a larger device.
        if (device.channels < 3) {
            options.append({*deviceUID + QStringLiteral("#1"), device.name});
            continue;
        }
        const std::int64_t channels = std::min(device.channels, kMaxChannels);
        // With 6 channels, first takes 1, 3 and 5 and gives "1-2", "3-4" and "5-6". With 5 it
        // stops after 3, because channel 5 has no partner. With 40 the count is cut to 32 and the
        // last pair is "31-32".
        for (std::int64_t first = 1; first < channels; first += 2)
            options.append({*deviceUID + QLatin1Char('#') + QString::number(first),
                            device.name + kSeparator + t(QStringLiteral("Sorties")) +
                                QLatin1Char(' ') + QString::number(first) + QLatin1Char('-') +
                                QString::number(first + 1)});
    }
    return options;
}

QList<SettingsOption> dawInterfaceOptions(const QList<InputDeviceInfo>& outputs,
                                          const DeviceUID& uid, const DeviceTransport& transport,
                                          const Translate& t) {
    QList<SettingsOption> options{{QString(), t(QStringLiteral("Choisir…"))}};
    for (const InputDeviceInfo& device : outputs) {
        const std::optional<std::uint32_t> type = transport(device.deviceID);
        // The type is tested for presence first: a device whose transport cannot be read passes
        // this filter and still needs a UID below.
        if (type && (*type == kTransportVirtual || *type == kTransportAggregate)) continue;
        if (const std::optional<QString> deviceUID = uid(device.deviceID))
            options.append({*deviceUID, device.name});
    }
    return options;
}

QString versionText(const std::optional<QString>& shortVersion,
                    const std::optional<QString>& buildNumber) {
    return shortVersion.value_or(kDash) + QStringLiteral(" (") + buildNumber.value_or(kDash) +
           QLatin1Char(')');
}

} // namespace velmora
