/*
 * Holds the preset list and the active id in memory and mirrors them to the user defaults.
 * setPresets and setActiveID only assign and notify; save, remove and recall call persist
 * afterwards, and a direct caller of setActiveID has to do the same. Changing the engine is left
 * to EnginePresets.
 */
#include "presets/PresetStore.h"

#include "platform/UserDefaults.h"
#include "presets/EnginePresets.h"
#include "presets/PresetJson.h"

#include <QVariantMap>
#include <algorithm>

namespace velmora {
namespace {

const QString kPresetsKey = QStringLiteral("presets");
const QString kActiveKey = QStringLiteral("activePresetID");

} // namespace

PresetStore::PresetStore(UserDefaults& defaults, QObject* parent)
    : QObject(parent), defaults_(defaults) {
    if (defaults_.contains(kPresetsKey)) {
        const std::optional<QByteArray> data = defaults_.data(kPresetsKey);
        const std::optional<QList<Preset>> stored = data ? decodePresets(*data) : std::nullopt;
        presets_ = stored.value_or(QList<Preset>());
        // Covers both a value that is not data and data that does not decode; persist checks the
        // flag before it overwrites the key.
        storedUnreadable_ = !stored;
    }
    if (const std::optional<QString> text = defaults_.string(kActiveKey)) {
        const std::optional<QUuid> id = parseUuid(*text);
        for (const Preset& preset : presets_)
            if (id && preset.id == *id) activeID_ = id;
    }
}

void PresetStore::setActiveID(const std::optional<QUuid>& id) {
    activeID_ = id;
    emit activeIDChanged();
}

void PresetStore::setPresets(const QList<Preset>& presets) {
    presets_ = presets;
    emit presetsChanged();
}

bool PresetStore::save(const Preset& preset) {
    // A number that is not finite would keep persist from encoding the whole list, so the preset
    // is tried alone first.
    if (!encodePresets({preset})) return false;
    QList<Preset> presets = presets_;
    auto same = std::find_if(presets.begin(), presets.end(),
                             [&](const Preset& p) { return p.name == preset.name; });
    QUuid id = preset.id;
    if (same != presets.end()) {
        // Saving a snapshot with id B over a preset with id A stores the new contents under A, and
        // A becomes active.
        id = same->id;
        *same = preset;
        same->id = id;
    } else {
        presets.append(preset);
    }
    setPresets(presets);
    setActiveID(id);
    persist();
    return true;
}

void PresetStore::remove(const QUuid& id) {
    QList<Preset> presets = presets_;
    presets.removeIf([&](const Preset& p) { return p.id == id; });
    setPresets(presets);
    if (activeID_ == id) setActiveID(std::nullopt);
    persist();
}

void PresetStore::persist() {
    // While no copy can be made the flag stays set and the next persist tries again; the active id
    // is written regardless.
    if (storedUnreadable_ && defaults_.keepAside(kPresetsKey)) storedUnreadable_ = false;
    const std::optional<QByteArray> data = encodePresets(presets_);
    if (data && !storedUnreadable_) defaults_.setData(kPresetsKey, *data);
    if (activeID_)
        defaults_.setString(kActiveKey, uuidText(*activeID_));
    else
        defaults_.remove(kActiveKey);
}

void PresetStore::restoreActive(EnginePresets& engine) {
    if (didRestore_) return;
    // Set before the test below, so a call without an active preset also uses up the one attempt.
    didRestore_ = true;
    if (!activeID_) return;
    for (const Preset& preset : presets_) {
        if (preset.id == *activeID_) {
            engine.apply(preset, false, true);
            return;
        }
    }
}

void PresetStore::recall(Preset preset, EnginePresets& engine) {
    engine.apply(preset, true, false);
    setActiveID(preset.id);
    persist();
}

QVariantList PresetStore::presetsVariant() const {
    QVariantList list;
    for (const Preset& preset : presets_)
        list.append(QVariantMap{{"id", uuidText(preset.id)}, {"name", preset.name}});
    return list;
}

QString PresetStore::activeIDText() const {
    return activeID_ ? uuidText(*activeID_) : QString();
}

} // namespace velmora
