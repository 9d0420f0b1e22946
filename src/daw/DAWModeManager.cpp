/*
 * Keeps one public aggregate device in step with two stored settings, the mode switch and the
 * interface UID. The public setters update the field, signal a real change, save both settings,
 * then rebuild or remove the device. Every build starts with a removal, because the device's UID
 * is fixed and reused. A missing driver or a refused creation ends in lastError rather than an
 * exception, and the mode stays on.
 */
#include "daw/DAWModeManager.h"

#include "platform/AudioHardware.h"
#include "platform/UserDefaults.h"
#include "sources/SourceManager.h"

namespace velmora {
namespace {

const QString kEnabledKey = QStringLiteral("dawMode.enabled");
const QString kInterfaceKey = QStringLiteral("dawMode.interfaceUID");

} // namespace

DAWModeManager::DAWModeManager(AudioHardware& hardware, UserDefaults& defaults, QObject* parent)
    : QObject(parent), hardware_(hardware), defaults_(defaults),
      enabled_(defaults.boolean(kEnabledKey).value_or(false)),
      interfaceUID_(defaults.string(kInterfaceKey)) {
    // Nothing is written until the user changes the mode: a launch that
    // changes nothing leaves the stored settings as they are.
    if (enabled_) create();
}

// Only the signal depends on a change: setting true again still saves and rebuilds, which retries
// a failed creation.
void DAWModeManager::setEnabled(bool enabled) {
    const bool changed = enabled != enabled_;
    enabled_ = enabled;
    if (changed) emit enabledChanged();
    persist();
    if (!enabled_) {
        removeAggregate();
        return;
    }
    if (!interfaceUID_) chooseDefaultInterface();
    create();
}

void DAWModeManager::setInterfaceUID(const std::optional<QString>& uid) {
    const bool changed = uid != interfaceUID_;
    interfaceUID_ = uid;
    if (changed) emit interfaceUIDChanged();
    persist();
    if (enabled_) create();
}

// The property has no null, so empty text stands for no interface, and persist() then removes the
// key instead of storing an empty string.
void DAWModeManager::setInterfaceUIDText(const QString& uid) {
    setInterfaceUID(uid.isEmpty() ? std::nullopt : std::optional(uid));
}

void DAWModeManager::setLastError(const std::optional<QString>& error) {
    if (error == lastError_) return;
    lastError_ = error;
    emit lastErrorChanged();
}

void DAWModeManager::persist() {
    defaults_.setBoolean(kEnabledKey, enabled_);
    if (interfaceUID_)
        defaults_.setString(kInterfaceKey, *interfaceUID_);
    else
        defaults_.remove(kInterfaceKey);
}

// A known id is enough and ends the work; the search by UID runs only when this manager has built
// nothing.
void DAWModeManager::removeAggregate() {
    if (aggregateID_ != kAudioObjectUnknown) {
        hardware_.destroyAggregateDevice(aggregateID_);
        aggregateID_ = kAudioObjectUnknown;
        return;
    }
    if (const std::optional<AudioObjectID> leftover =
            SourceManager::findDeviceByUID(hardware_, aggregateUID))
        hardware_.destroyAggregateDevice(*leftover);
}

// The default output becomes the interface unless it is itself virtual or an
// aggregate (possibly this very device).
void DAWModeManager::chooseDefaultInterface() {
    const Result<AudioObjectID> output = hardware_.defaultOutputDevice();
    if (!output.ok() || output.value == kAudioObjectUnknown) return;
    const Result<std::uint32_t> transport = hardware_.transportType(output.value);
    // A failed transport query does not rule the device out; only a known virtual or aggregate
    // type does.
    if (transport.ok() &&
        (transport.value == kTransportVirtual || transport.value == kTransportAggregate))
        return;
    const std::optional<QString> uid = SourceManager::deviceUID(hardware_, output.value);
    if (!uid) return;
    interfaceUID_ = uid;
    emit interfaceUIDChanged();
    persist();
}

void DAWModeManager::create() {
    removeAggregate();
    // Without an interface the old device is already gone and lastError keeps its value.
    if (!interfaceUID_ || interfaceUID_->isEmpty()) return;

    const std::optional<AudioObjectID> mic = SourceManager::findVirtualMicDevice(hardware_);
    const std::optional<QString> micUID =
        mic ? SourceManager::deviceUID(hardware_, *mic) : std::nullopt;
    if (!micUID) {
        setLastError(QStringLiteral("Driver Velmora introuvable"));
        return;
    }

    AggregateDescription description;
    description.name = aggregateName;
    description.uid = aggregateUID;
    description.isPrivate = false;
    description.stacked = true;
    description.mainSubDeviceUID = *interfaceUID_;
    // The flag asks for drift compensation. The interface is the main clock and needs none; the
    // microphone has to follow it.
    description.subDevices = {{*interfaceUID_, false}, {*micUID, true}};

    const Result<AudioObjectID> created = hardware_.createAggregateDevice(description);
    if (!created.ok()) {
        setLastError(QStringLiteral("Création du device DAW refusée (err %1)").arg(created.status));
        return;
    }
    aggregateID_ = created.value;
    // A success clears the error of an earlier attempt.
    setLastError(std::nullopt);
}

} // namespace velmora
