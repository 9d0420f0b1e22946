#pragma once

#include "presets/Preset.h"

#include <QList>
#include <QObject>
#include <QUuid>
#include <QVariantList>
#include <optional>

namespace velmora {

class EnginePresets;
class UserDefaults;

// The saved presets and the active one, kept in the user defaults ("presets",
// "activePresetID"). Main thread only; every change notifies.
class PresetStore : public QObject {
    Q_OBJECT
    // {"id": UUID text, "name": text} per preset, in stored order
    Q_PROPERTY(QVariantList presets READ presetsVariant NOTIFY presetsChanged)
    // UUID text; empty when absent
    Q_PROPERTY(QString activeID READ activeIDText NOTIFY activeIDChanged)

public:
    // Restores the stored list and active preset. Unreadable stored data gives
    // an empty list; it is kept aside (UserDefaults::keepAside) before the
    // first write replaces it.
    explicit PresetStore(UserDefaults& defaults, QObject* parent = nullptr);

    const QList<Preset>& presets() const { return presets_; }
    const std::optional<QUuid>& activeID() const { return activeID_; }
    // Persist afterwards; used when a preset is activated from the menu.
    void setActiveID(const std::optional<QUuid>& id);

    // Replaces the first preset of the same name (exact text) in place,
    // keeping its id, or appends; either way it becomes active. Persists.
    // A preset that cannot be stored (a number that is not finite) is
    // refused: false, and nothing changes.
    bool save(const Preset& preset);
    // Removes every preset with that id; persists even when none matched.
    void remove(const QUuid& id);
    // Writes the list and the active id. Stored presets that could not be
    // read are kept aside first; while no copy can be made, the list is not
    // written over them.
    void persist();

    // The user's choice of a preset: applies it, launching its applications
    // that are not running, and makes it the active one. Taken by value: the
    // stored list may change while it applies.
    void recall(Preset preset, EnginePresets& engine);
    // Applies the active preset to the engine, quietly and without launching
    // applications; acts at most once per run.
    void restoreActive(EnginePresets& engine);

signals:
    void presetsChanged();
    void activeIDChanged();

private:
    QVariantList presetsVariant() const;
    QString activeIDText() const;
    void setPresets(const QList<Preset>& presets);

    UserDefaults& defaults_;
    QList<Preset> presets_;
    std::optional<QUuid> activeID_;
    bool didRestore_ = false;
    bool storedUnreadable_ = false;
};

} // namespace velmora
