/*
 * Turns a French interface text into its English counterpart, with the French text itself serving
 * as the lookup key. translateText decides from the language code whether a lookup is needed at
 * all, and translationTable supplies the one hash, filled on first use and only read afterwards.
 * The current language is not remembered here: it comes in as an argument, as AppSettings::t does
 * with its own. A string already handed out therefore stays as it was and must be requested again
 * after a language change.
 */
#include "settings/Translations.h"

namespace velmora {

// A key matches only if it equals the text at the point of use character for character, including
// accents, the single … character and the space before a colon. Thus "Choisir" and "Choisir…" need
// an entry each, giving "Choose" and "Choose…". Rewording a French text in the interface means
// changing its key here too, or it stays French in English. Neighbouring literals within one entry
// are joined with nothing between them, so the space that ends a piece is part of the text. One
// key holds one English value, so the same French wording cannot have two translations.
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
        {QStringLiteral("Choisir"), QStringLiteral("Choose")},
        {QStringLiteral("Choisir une application"), QStringLiteral("Choose an application")},
        {QStringLiteral("Rechercher"), QStringLiteral("Search")},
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
        // The control interface and the command line.
        {QStringLiteral("Preset introuvable :"), QStringLiteral("Preset not found:")},
        {QStringLiteral("Source introuvable :"), QStringLiteral("Source not found:")},
        {QStringLiteral("Gain hors limites : au plus +6 dB"),
         QStringLiteral("Gain out of range: at most +6 dB")},
        {QStringLiteral("Mélange des applications et des micros dans un micro virtuel."),
         QStringLiteral("Mixes applications and microphones into a virtual microphone.")},
        {QStringLiteral("Démarre le mix (lance Velmora s'il ne tourne pas)."),
         QStringLiteral("Starts the mix (launches Velmora if it is not running).")},
        {QStringLiteral("Arrête le mix."), QStringLiteral("Stops the mix.")},
        {QStringLiteral("Démarre ou arrête le mix."), QStringLiteral("Starts or stops the mix.")},
        {QStringLiteral("Rappelle le preset NOM (lance Velmora s'il ne tourne pas)."),
         QStringLiteral("Recalls the preset NAME (launches Velmora if it is not running).")},
        {QStringLiteral("NOM"), QStringLiteral("NAME")},
        {QStringLiteral("CLÉ"), QStringLiteral("KEY")},
        {QStringLiteral("Coupe la source CLÉ."), QStringLiteral("Mutes the source KEY.")},
        {QStringLiteral("Rétablit le son de la source CLÉ."),
         QStringLiteral("Unmutes the source KEY.")},
        {QStringLiteral("Coupe ou rétablit la source CLÉ."),
         QStringLiteral("Mutes or unmutes the source KEY.")},
        {QStringLiteral("Liste les sources (clé puis nom) et les presets, un par ligne."),
         QStringLiteral("Lists the sources (key, then name) and the presets, one a line.")},
        {QStringLiteral("Ouvre la fenêtre des réglages (lance Velmora s'il ne tourne pas)."),
         QStringLiteral("Opens the settings window (launches Velmora if it is not running).")},
        {QStringLiteral("Affiche cette aide."), QStringLiteral("Displays this help.")},
        {QStringLiteral("Affiche la version."), QStringLiteral("Displays the version.")},
        {QStringLiteral("Une seule action à la fois."), QStringLiteral("One action at a time.")},
        {QStringLiteral("Argument inattendu :"), QStringLiteral("Unexpected argument:")},
        {QStringLiteral("Velmora ne tourne pas."), QStringLiteral("Velmora is not running.")},
        {QStringLiteral("Essayez « velmora --help »."), QStringLiteral("Try 'velmora --help'.")},
        {QStringLiteral("preset actif"), QStringLiteral("active preset")},
    };
    // The table is const once built, so lookups from several threads need no lock. The reference
    // stays valid until static objects are destroyed at exit, and later calls return the same
    // table without building it again.
    return table;
}

// There is no error result: a text without an entry comes back unchanged, so a forgotten
// translation shows up as French in the English interface. "Clair" gives "Light" for "en" and
// "Clair" for "fr".
QString translateText(const QString& text, const QString& language) {
    // The comparison is exact, so "EN" or "en_US" also gets the French text back. Leaving here
    // first means that this function does not build the table until English is asked for.
    if (language != QLatin1String("en")) return text;
    // The second argument is the fallback for a missing key. value() looks up without inserting,
    // so unknown texts do not make the table grow. The search is case-sensitive and covers the
    // whole text: "clair" does not find "Clair".
    return translationTable().value(text, text);
}

} // namespace velmora
