/*
 * Checks that a Translator installed in QCoreApplication answers look-ups in the language
 * AppSettings currently holds. The fixture installs it before each test and removes it afterwards,
 * so a call to setLanguage alters what translate returns straight away. French texts serve as the
 * look-up keys, and the last test follows a change through a QML engine into live bindings.
 */
#include "settings/Translator.h"

#include "platform/UserDefaults.h"
#include "platform/sim/SimulatedAppearance.h"
#include "settings/AppSettings.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace velmora {
namespace {

class TranslatorTest : public ::testing::Test {
protected:
    void SetUp() override { QCoreApplication::installTranslator(&translator); }
    void TearDown() override { QCoreApplication::removeTranslator(&translator); }

    // Declaration order matters: defaults needs the directory, settings needs defaults and system,
    // and translator needs settings. Destruction runs in reverse, after TearDown has removed the
    // translator.
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath("settings.json")};
    SimulatedAppearance system;
    AppSettings settings{defaults, system};
    Translator translator{settings};
};

TEST_F(TranslatorTest, AnswersQtTranslationsInTheCurrentLanguage) {
    EXPECT_EQ(QCoreApplication::translate("Panel", "Choisir une source"), "Choisir une source");
    settings.setLanguage("en");
    EXPECT_EQ(QCoreApplication::translate("Panel", "Choisir une source"), "Choose a source");
    EXPECT_EQ(QCoreApplication::translate("Panel", "Réglages…"), "Settings…");
    // This text reads the same in both languages, so the look-up must hand it back unchanged.
    EXPECT_EQ(QCoreApplication::translate("Panel", "Mode DAW"), "Mode DAW");
}

TEST_F(TranslatorTest, QtsOwnDialogTextsAreInFrenchWhileTheAppIs) {
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Annuler");
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Open"), "Ouvrir");
    settings.setLanguage("en");
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancel");
}

TEST_F(TranslatorTest, QmlTextsChangeAtOnceWhenTheLanguageChanges) {
    QQmlEngine engine;
    // retranslate() re-evaluates bindings that use qsTr, which is how the change reaches panel
    // without creating it again.
    QObject::connect(&settings, &AppSettings::languageChanged, &engine, &QQmlEngine::retranslate);
    QQmlComponent component(&engine);
    component.setData("import QtQml\n"
                      "QtObject {\n"
                      "    property string choose: qsTr(\"Choisir une source\")\n"
                      "    property string daw: qsTr(\"Mode DAW\")\n"
                      "}\n",
                      QUrl("qrc:/Panel.qml"));
    std::unique_ptr<QObject> panel(component.create());
    ASSERT_TRUE(panel) << component.errorString().toStdString();
    EXPECT_EQ(panel->property("choose").toString(), "Choisir une source");

    settings.setLanguage("en");
    EXPECT_EQ(panel->property("choose").toString(), "Choose a source");
    EXPECT_EQ(panel->property("daw").toString(), "Mode DAW");

    settings.setLanguage("fr");
    EXPECT_EQ(panel->property("choose").toString(), "Choisir une source");
}

} // namespace
} // namespace velmora
