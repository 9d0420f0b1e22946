/*
 * Builds the preset menu from the current presets and looks up the active preset's name. The menu
 * is a snapshot: its items carry copies of what they need, and choosing one calls back through
 * PresetMenuActions.
 */
#include "ui/panel/PresetMenu.h"

namespace velmora {

QList<GumMenuItem> presetMenuItems(const QList<Preset>& presets,
                                   const std::optional<QUuid>& activeID, bool hasSources,
                                   const PresetMenuActions& actions) {
    QList<GumMenuItem> items;
    for (const Preset& preset : presets) {
        GumMenuItem item;
        item.title = preset.name;
        // An empty activeID compares unequal to every id, so no item is checked without an active
        // preset.
        item.checked = activeID == preset.id;
        // The callback and id are captured by value, because the item can be clicked after the
        // list and the actions passed in are gone.
        item.onDelete = [remove = actions.remove, id = preset.id] { remove(id); };
        item.action = [recall = actions.recall, preset] { recall(preset); };
        items.append(item);
    }
    // Without presets the save item stands alone, with no separator above it.
    if (!presets.isEmpty()) items.append(GumMenuItem::separator());
    GumMenuItem save;
    save.title = actions.t(QStringLiteral("Enregistrer le setup actuel…"));
    save.enabled = hasSources;
    save.action = actions.savePrompt;
    items.append(save);
    return items;
}

std::optional<QString> activePresetName(const QList<Preset>& presets,
                                        const std::optional<QUuid>& activeID) {
    if (!activeID) return std::nullopt;
    for (const Preset& preset : presets)
        if (preset.id == *activeID) return preset.name;
    return std::nullopt;
}

} // namespace velmora
