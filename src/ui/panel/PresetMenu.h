#pragma once

#include "presets/Preset.h"
#include "ui/kit/GumMenuItem.h"
#include "ui/panel/Translate.h"

#include <QList>
#include <QUuid>
#include <functional>
#include <optional>

namespace velmora {

struct PresetMenuActions {
    // Applies the preset and makes it the active one.
    std::function<void(const Preset&)> recall;
    std::function<void(const QUuid&)> remove;
    // Asks for a name and saves the current setup.
    std::function<void()> savePrompt;
    Translate t;
};

// One item per preset (checked when active, with a delete button), then
// "Enregistrer le setup actuel…", enabled only while a source is selected.
QList<GumMenuItem> presetMenuItems(const QList<Preset>& presets,
                                   const std::optional<QUuid>& activeID, bool hasSources,
                                   const PresetMenuActions& actions);

// The name of the first preset with the active id; absent without one.
std::optional<QString> activePresetName(const QList<Preset>& presets,
                                        const std::optional<QUuid>& activeID);

} // namespace velmora
