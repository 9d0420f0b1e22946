/*
 * Tests how the appearance and language settings are stored, applied and translated. The fixture
 * keeps a settings file in a temporary directory and a simulated system appearance, and the
 * AppSettings under test works on both while the test changes them from outside. The constructor
 * postpones the first appearance update to the event loop, so posted events must be sent before
 * dark() means anything. The last test covers the translation table on its own, read from two
 * threads.
 */
#include "settings/AppSettings.h"

#include "platform/UserDefaults.h"
#include "platform/sim/SimulatedAppearance.h"
#include "settings/Translations.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace velmora {
namespace {

class AppSettingsTest : public ::testing::Test {
protected:
    std::unique_ptr<AppSettings> make() {
        auto settings = std::make_unique<AppSettings>(defaults, system);
        // No event loop runs in these tests, so the posted update is delivered by hand; without it
        // dark() would still be false on a dark system.
        QCoreApplication::sendPostedEvents(); // the deferred first apply
        return settings;
    }

    // Declared first so that it is destroyed last: the directory outlives the defaults that use a
    // file in it. Each test's AppSettings is a local and goes before all three members.
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath("settings.json")};
    SimulatedAppearance system;
};

TEST_F(AppSettingsTest, FirstLaunchFollowsTheSystemInFrenchAndWritesNothing) {
    system.dark = true;
    auto settings = std::make_unique<AppSettings>(defaults, system);
    EXPECT_EQ(settings->appearance(), "auto");
    EXPECT_EQ(settings->language(), "fr");
    EXPECT_FALSE(settings->dark()) << "applied only once the event loop runs";
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(settings->dark());
    // Defaults are reported by the getters but not stored, so an absent key still means that the
    // user has not chosen.
    EXPECT_FALSE(defaults.contains("appearance"));
    EXPECT_FALSE(defaults.contains("language"));
}

// The update is still queued when its target is destroyed. There is no result to compare: the test
// passes if delivering the events does not crash.
TEST_F(AppSettingsTest, DeferredApplyOfADestroyedInstanceDoesNothing) {
    system.dark = true;
    auto settings = std::make_unique<AppSettings>(defaults, system);
    settings.reset();
    QCoreApplication::sendPostedEvents();
    SUCCEED();
}

// Unknown codes come back as stored, not replaced by a default; only their effect falls back, to
// the system's appearance and to the French text. So an empty appearance on a dark system gives
// dark, and "de" leaves "Annuler" as it is.
TEST_F(AppSettingsTest, StoredValuesAreReadBackUnchanged) {
    struct Case {
        const char* appearance;
        const char* language;
        bool systemDark;
        bool expectDark;
        const char* probe;
        const char* expectText;
    };
    const Case cases[] = {
        {"dark", "en", false, true, "Annuler", "Cancel"},
        {"light", "en", true, false, "Annuler", "Cancel"},
        {"", "de", true, true, "Annuler", "Annuler"},       // unknown: follows system
        {"DARK", "EN", false, false, "Annuler", "Annuler"}, // capitals are not the codes
        {"auto", "fr", false, false, "Annuler", "Annuler"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.appearance) + "/" + c.language);
        defaults.setString("appearance", c.appearance);
        defaults.setString("language", c.language);
        system.dark = c.systemDark;
        auto settings = make();
        EXPECT_EQ(settings->appearance(), c.appearance);
        EXPECT_EQ(settings->language(), c.language);
        EXPECT_EQ(settings->dark(), c.expectDark);
        EXPECT_EQ(settings->t(c.probe), c.expectText);
    }
}

TEST_F(AppSettingsTest, AppearanceIsStoredAndAppliedOnEveryAssignment) {
    auto settings = make();
    // Attached after make(), so the first update is not counted.
    QSignalSpy darkChanged(settings.get(), &AppSettings::darkChanged);

    settings->setAppearance("dark");
    EXPECT_TRUE(settings->dark());
    EXPECT_EQ(defaults.string("appearance"), "dark");
    settings->setAppearance("auto");
    EXPECT_FALSE(settings->dark());
    // One change to dark and one back to the light system, each signalled once.
    EXPECT_EQ(darkChanged.count(), 2);

    // Assigning the current value still writes it.
    defaults.remove("appearance");
    // The key was removed first, so finding it again proves a write even though the value did not
    // change.
    settings->setAppearance("auto");
    EXPECT_EQ(defaults.string("appearance"), "auto");

    settings->setAppearance("");
    EXPECT_EQ(defaults.string("appearance"), "");
}

TEST_F(AppSettingsTest, OnlyAnUnforcedAppearanceFollowsLaterSystemChanges) {
    auto settings = make();
    system.setDark(true);
    EXPECT_TRUE(settings->dark());
    settings->setAppearance("light");
    // The system is already dark; this repeats the notification to show that a forced "light"
    // ignores it.
    system.setDark(true);
    EXPECT_FALSE(settings->dark());
    settings->setAppearance("whatever");
    // Leaving the forced value picks up the system's current state at once, without waiting for
    // its next change.
    EXPECT_TRUE(settings->dark());
    system.setDark(false);
    EXPECT_FALSE(settings->dark());
}

TEST_F(AppSettingsTest, LanguageIsStoredAndSurvivesARestart) {
    auto settings = make();
    QSignalSpy languageChanged(settings.get(), &AppSettings::languageChanged);
    settings->setLanguage("en");
    EXPECT_EQ(languageChanged.count(), 1);
    EXPECT_EQ(defaults.string("language"), "en");
    EXPECT_EQ(settings->t("Choisir une source"), "Choose a source");

    settings.reset();
    // The first defaults object is still alive, so its destructor cannot be what saves the
    // language.
    UserDefaults reopened(dir.filePath("settings.json"));
    AppSettings restarted(reopened, system);
    EXPECT_EQ(restarted.language(), "en");
    // No posted events were sent for this instance: unlike dark(), the language works straight
    // from the constructor.
    EXPECT_EQ(restarted.t("Choisir une source"), "Choose a source");
}

// Lookup is by the whole string, with case, punctuation and trailing spaces significant. Text
// without a match is returned as given, so a slightly altered key shows up as French in the
// English interface.
TEST_F(AppSettingsTest, TranslatesOnlyExactKeysInEnglish) {
    defaults.setString("language", "en");
    auto settings = make();
    struct Case {
        QString french;
        QString expected;
    };
    const Case cases[] = {
        {"Réglages…", "Settings…"},
        {"Réglages...", "Réglages..."}, // three full stops are not the ellipsis
        {"Mode DAW", "Mode DAW"},
        {"choisir une source", "choisir une source"},
        {"Choisir une source ", "Choisir une source "},
        {"", ""},
        {"Lancer à l'ouverture de session", "Launch at login"},
        {"Entrée", "Input"},
        {"Entrées", "Inputs"},
        {"Sources, balances et volumes seront rappelés d'un clic. Un nom déjà utilisé met à "
         "jour ce preset.",
         "Sources, balances and volumes will be recalled in one click. An existing name "
         "updates that preset."},
        {"Effets par source (EQ, comp., reverb)", "Per-source effects (EQ, comp, reverb)"},
        {"Driver Velmora introuvable", "Velmora driver not found"},
        {"Aucun serveur PipeWire n'a répondu : le son passe par une machine simulée.",
         "No PipeWire server answered: the sound goes through a simulated machine."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(settings->t(c.french), c.expected) << c.french.toStdString();
}

TEST(TranslationTable, HasEveryRowOnceAndIsBuiltOnceAcrossThreads) {
    // Each thread writes only its own slot and both are joined before the slots are read, so the
    // array needs no lock. Equal addresses show that both got the same table.
    const QHash<QString, QString>* seen[2] = {};
    std::thread a([&] { seen[0] = &translationTable(); });
    std::thread b([&] { seen[1] = &translationTable(); });
    a.join();
    b.join();
    EXPECT_EQ(seen[0], seen[1]);
    // The hash keeps one value per key, so a repeated key lowers the size. Adding a row means
    // raising this number.
    EXPECT_EQ(seen[0]->size(), 67) << "a duplicated key would hide a row";
    for (auto it = seen[0]->begin(); it != seen[0]->end(); ++it) {
        EXPECT_FALSE(it.value().isEmpty()) << it.key().toStdString();
        EXPECT_FALSE(it.key().contains("...")) << it.key().toStdString();
    }
}

} // namespace
} // namespace velmora
