/*
 * Connects the settings window to the shared services: getters read a service on demand, and the
 * pick calls write to it. The constructor forwards the services' change signals as the model's
 * own, so a write to the settings, engine or DAW mode emits nothing here and reaches the window
 * when the service reports it. The login switch differs: its state is cached here and updated by
 * setLaunchAtLogin. The services are held by reference and must outlive the model.
 */
#include "ui/panel/SettingsModel.h"

#include "daw/DAWModeManager.h"
#include "engine/AudioEngine.h"
#include "platform/LoginItem.h"
#include "settings/AppSettings.h"
#include "sources/SourceManager.h"
#include "ui/panel/SettingsOptions.h"

namespace velmora {
namespace {

// QML cannot read the fields of a plain struct, so each option becomes a map with the keys "tag"
// and "label".
QVariantList toVariant(const QList<SettingsOption>& options) {
    QVariantList list;
    for (const SettingsOption& option : options)
        list.append(QVariantMap{{QStringLiteral("tag"), option.tag},
                                {QStringLiteral("label"), option.label}});
    return list;
}

} // namespace

// launchAtLogin_ is initialised through loginItemEnabled(), which reads s_; s_ must therefore stay
// declared before launchAtLogin_ in the class.
SettingsModel::SettingsModel(Services services, QString versionText, QString audioNote,
                             QObject* parent)
    : QObject(parent), s_(services), versionText_(std::move(versionText)),
      audioNote_(std::move(audioNote)), launchAtLogin_(loginItemEnabled()) {
    // The option labels are translated when read, so a new language makes them stale. The language
    // property also notifies through optionsChanged and depends on this connection.
    connect(&s_.settings, &AppSettings::languageChanged, this, &SettingsModel::optionsChanged);
    // The DAW error line is translated when read.
    connect(&s_.settings, &AppSettings::languageChanged, this, &SettingsModel::dawChanged);
    connect(&s_.settings, &AppSettings::appearanceChanged, this, &SettingsModel::appearanceChanged);
    // Both the monitoring and the DAW interface lists are built from the output devices.
    connect(&s_.sources, &SourceManager::outputDeviceInfosChanged, this,
            &SettingsModel::optionsChanged);
    connect(&s_.engine, &AudioEngine::monitoringSelectionChanged, this,
            &SettingsModel::monitoringChanged);
    connect(&s_.dawMode, &DAWModeManager::enabledChanged, this, &SettingsModel::dawChanged);
    connect(&s_.dawMode, &DAWModeManager::interfaceUIDChanged, this, &SettingsModel::dawChanged);
    connect(&s_.dawMode, &DAWModeManager::lastErrorChanged, this, &SettingsModel::dawChanged);
}

bool SettingsModel::loginItemEnabled() const {
    return s_.loginItem.status() == LoginItem::Status::enabled;
}

void SettingsModel::setTab(int tab) {
    if (tab == tab_) return;
    tab_ = tab;
    emit tabChanged();
}

void SettingsModel::setLaunchAtLogin(bool on) {
    const std::optional<QString> error =
        on ? s_.loginItem.registerItem() : s_.loginItem.unregisterItem();
    // A success stores an empty optional here, which clears the message of an earlier failure.
    loginError_ = error;
    // After a failure the item's status is read again instead of assuming the opposite of the
    // request: a failed unregister can leave the item enabled, and the switch then has to show on.
    launchAtLogin_ = error ? loginItemEnabled() : on;
    // Emitted even when the value is unchanged, because the error may have changed and a switch
    // already flipped in the window has to go back after a failure.
    emit launchAtLoginChanged();
}

QVariantList SettingsModel::appearanceOptions() const {
    // The namespace is spelled out because the member of the same name hides the free function.
    return toVariant(
        velmora::appearanceOptions([this](const QString& text) { return s_.settings.t(text); }));
}

QString SettingsModel::appearance() const {
    return s_.settings.appearance();
}

void SettingsModel::pickAppearance(const QString& tag) {
    s_.settings.setAppearance(tag);
}

QVariantList SettingsModel::languageOptions() const {
    return toVariant(velmora::languageOptions());
}

QString SettingsModel::language() const {
    return s_.settings.language();
}

void SettingsModel::pickLanguage(const QString& tag) {
    s_.settings.setLanguage(tag);
}

QVariantList SettingsModel::monitoringOptions() const {
    AudioHardware& hardware = s_.hardware;
    // The device UID is looked up while the list is built, so the result reflects the hardware at
    // the time of this read.
    return toVariant(velmora::monitoringOptions(
        s_.sources.outputDeviceInfos(),
        [&hardware](AudioObjectID id) { return SourceManager::deviceUID(hardware, id); },
        [this](const QString& text) { return s_.settings.t(text); }));
}

QString SettingsModel::monitoring() const {
    return s_.engine.monitoringSelection().value_or(QString());
}

void SettingsModel::pickMonitoring(const QString& tag) {
    // The reverse of monitoring(): the menu uses an empty tag for the default output, while the
    // engine expects no value. Storing an empty string instead would look like a chosen device.
    s_.engine.setMonitoringSelection(tag.isEmpty() ? std::nullopt : std::optional<QString>(tag));
}

bool SettingsModel::dawEnabled() const {
    return s_.dawMode.enabled();
}

void SettingsModel::setDawEnabled(bool on) {
    s_.dawMode.setEnabled(on);
}

QVariantList SettingsModel::dawInterfaceOptions() const {
    AudioHardware& hardware = s_.hardware;
    return toVariant(velmora::dawInterfaceOptions(
        s_.sources.outputDeviceInfos(),
        [&hardware](AudioObjectID id) { return SourceManager::deviceUID(hardware, id); },
        [&hardware](AudioObjectID id) -> std::optional<std::uint32_t> {
            const Result<std::uint32_t> transport = hardware.transportType(id);
            // A failed read becomes an absent type, which dawInterfaceOptions treats as a device
            // to keep.
            if (!transport.ok()) return std::nullopt;
            return transport.value;
        },
        [this](const QString& text) { return s_.settings.t(text); }));
}

QString SettingsModel::dawInterface() const {
    return s_.dawMode.interfaceUID().value_or(QString());
}

void SettingsModel::pickDAWInterface(const QString& tag) {
    // The empty tag belongs to the "Choisir…" entry, so picking it clears the interface.
    s_.dawMode.setInterfaceUID(tag.isEmpty() ? std::nullopt : std::optional<QString>(tag));
}

QString SettingsModel::dawError() const {
    // An error kept by the DAW mode stays hidden while the mode is off. The presence test must
    // also come before the dereference below.
    if (!s_.dawMode.enabled() || !s_.dawMode.lastError()) return QString();
    return s_.settings.t(*s_.dawMode.lastError());
}

void SettingsModel::appeared() {
    // A device list changed by the refresh reaches the dropdowns through outputDeviceInfosChanged,
    // connected in the constructor.
    s_.sources.refresh();
}

} // namespace velmora
