#include "settings/Translations.h"

namespace velmora {

const QHash<QString, QString>& translationTable() {
    // A function-local static is initialised exactly once, even when two
    // threads arrive together.
    static const QHash<QString, QString> table{
        {QStringLiteral("Choisir une source"), QStringLiteral("Choose a source")},
        {QStringLiteral("Ajouter une source"), QStringLiteral("Add a source")},
        {QStringLiteral("Réglages…"), QStringLiteral("Settings…")},
        {QStringLiteral("Quitter Velmora"), QStringLiteral("Quit Velmora")},
        {QStringLiteral("Ouvrir Velmora"), QStringLiteral("Open Velmora")},
        {QStringLiteral("Choisir une application…"), QStringLiteral("Choose an application…")},
        {QStringLiteral("Applications ouvertes"), QStringLiteral("Open applications")},
        {QStringLiteral("Entrées physiques"), QStringLiteral("Physical inputs")},
        {QStringLiteral("Entrées virtuelles"), QStringLiteral("Virtual inputs")},
        {QStringLiteral("Enregistrer le setup actuel…"), QStringLiteral("Save current setup…")},
        {QStringLiteral("Enregistrer le setup actuel"), QStringLiteral("Save current setup")},
        {QStringLiteral("Sources, balances et volumes seront rappelés d'un clic. Un nom déjà "
                        "utilisé met à jour ce preset."),
         QStringLiteral("Sources, balances and volumes will be recalled in one click. An "
                        "existing name updates that preset.")},
        {QStringLiteral("Nom du preset"), QStringLiteral("Preset name")},
        {QStringLiteral("Enregistrer"), QStringLiteral("Save")},
        {QStringLiteral("Annuler"), QStringLiteral("Cancel")},
        {QStringLiteral("Supprimer"), QStringLiteral("Delete")},
        {QStringLiteral("Impossible de lancer"), QStringLiteral("Could not launch")},
        {QStringLiteral("Preset non enregistré : un réglage n'est pas un nombre fini"),
         QStringLiteral("Preset not saved: a setting is not a finite number")},
        {QStringLiteral("Des réglages illisibles ont été mis de côté dans"),
         QStringLiteral("Unreadable settings were set aside in")},
        {QStringLiteral("Réglages non enregistrés, les changements seront perdus en quittant :"),
         QStringLiteral("Settings not saved, changes will be lost on quit:")},
        {QStringLiteral("Entrées"), QStringLiteral("Inputs")},
        {QStringLiteral("Entrée"), QStringLiteral("Input")},
        {QStringLiteral("Sorties"), QStringLiteral("Outputs")},
        {QStringLiteral("Sortie par défaut"), QStringLiteral("Default output")},
        {QStringLiteral("Lancer à l'ouverture de session"), QStringLiteral("Launch at login")},
        {QStringLiteral("Apparence"), QStringLiteral("Appearance")},
        {QStringLiteral("Clair"), QStringLiteral("Light")},
        {QStringLiteral("Sombre"), QStringLiteral("Dark")},
        {QStringLiteral("Langue"), QStringLiteral("Language")},
        {QStringLiteral("Réglages Velmora"), QStringLiteral("Velmora Settings")},
        {QStringLiteral("Sur chaque tranche source"), QStringLiteral("On each source strip")},
        {QStringLiteral("Choisir…"), QStringLiteral("Choose…")},
        {QStringLiteral("Driver Velmora introuvable"), QStringLiteral("Velmora driver not found")},
        {QStringLiteral("Général"), QStringLiteral("General")},
        {QStringLiteral("Coupe-bas"), QStringLiteral("Low cut")},
        {QStringLiteral("Tonalité"), QStringLiteral("Tone")},
        {QStringLiteral("Rétablir"), QStringLiteral("Reset")},
        {QStringLiteral("Réverbération"), QStringLiteral("Reverb")},
        {QStringLiteral("Anti-plosives"), QStringLiteral("Plosive guard")},
        {QStringLiteral("Réduction de bruit"), QStringLiteral("Noise reduction")},
        {QStringLiteral("Effets par source (EQ, comp., reverb)"),
         QStringLiteral("Per-source effects (EQ, comp, reverb)")},
        // Linux only: said in the Audio tab when no PipeWire server answered.
        {QStringLiteral("Aucun serveur PipeWire n'a répondu : le son passe par une machine "
                        "simulée."),
         QStringLiteral("No PipeWire server answered: the sound goes through a simulated "
                        "machine.")},
    };
    return table;
}

} // namespace velmora
