/*
 * Runs the QML of the panel and the settings window on real models over PanelMachine: taps go in
 * at the items, and results are read back from the engine, the stored defaults and the item
 * properties. A test calls show() first, or after preparing the machine, since show() creates the
 * models and loads the views. Menu rows are found by their visible title, so they depend on the
 * current language, French unless a test changes it. The second fixture adds desktop entries on
 * disk and drives the application chooser in its own window.
 */
#include "PanelFixture.h"
#include "PanelMachine.h"
#include "platform/LaunchThenJoin.h"
#include "platform/linux/DesktopEntryChooser.h"
#include "platform/sim/SimulatedApplicationChooser.h"
#include "presets/EnginePresets.h"
#include "presets/PresetStore.h"
#include "ui/kit/WaveformView.h"
#include "ui/panel/MainPanelModel.h"
#include "ui/panel/SettingsModel.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QtQuickTest/quicktest.h>
#include <QTemporaryDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <memory>

namespace velmora {
namespace {

// The main panel, and beside it the settings window, with the real model
// objects on the simulated machine, driven by clicks.
class PanelViewTest : public testing::PanelFixture {
protected:
    // Builds both models before loading, as the views bind to them, and settles before returning.
    // Both are built even when the settings view is not shown. A failed load ends show() by
    // ASSERT, which leaves the calling test running.
    void show(bool withSettings = false) {
        panel = std::make_unique<MainPanelModel>(
            MainPanelModel::Services{m.engine, m.sources, presetStore, presets, m.settings,
                                     m.hardware, m.workspace, m.defaults, chooser});
        settingsModel = std::make_unique<SettingsModel>(
            SettingsModel::Services{m.engine, m.sources, m.settings, m.dawMode, m.loginItem,
                                    m.hardware},
            "1.2.0 (57)");
        window->resize(withSettings ? 740 : 300, 640);
        // With both views the Item takes the two models as required properties and hands one to
        // each child; alone, PopoverView is the root and receives panel itself.
        root = load(withSettings ? R"(
            import QtQuick
            import Velmora.Panel
            Item {
                required property var panel
                required property var settings
                PopoverView { panel: parent.panel }
                SettingsView { x: 320; settings: parent.settings }
            }
        )"
                                 : R"(
            import QtQuick
            import Velmora.Panel
            PopoverView { }
        )",
                    {{"panel", QVariant::fromValue<QObject*>(panel.get())},
                     {"settings", QVariant::fromValue<QObject*>(settingsModel.get())}});
        ASSERT_NE(root, nullptr);
        if (!withSettings) {
            // The window is as tall as the panel, as the application makes it.
            QObject::connect(root, &QQuickItem::implicitHeightChanged, window.get(),
                             [this] { window->resize(300, int(root->implicitHeight())); });
            // The signal does not fire for a height the panel already has, so the first size is
            // set by hand.
            window->resize(300, int(root->implicitHeight()));
        }
        settle();
    }

    // Chooses the row titled `title` of the menu that is open.
    void chooseRow(const QString& title) {
        // Row names carry an index and repeat from menu to menu, so a name can match several
        // items: both the main window and the open popups are searched, and visibility and title
        // decide. Indexes from 80 up are not looked at.
        for (int row = 0; row < 80; ++row) {
            const QString name = QStringLiteral("gumMenuRow%1").arg(row);
            QList<QQuickItem*> rows = rowsNamed(window->contentItem(), name);
            for (QQuickWindow* popup : testing::shownPopups())
                rows += rowsNamed(popup->contentItem(), name);
            for (QQuickItem* item : rows)
                if (item->isVisible() && item->property("title").toString() == title) {
                    // Returns straight after the tap, since the choice may close the menu and
                    // destroy the items gathered in rows.
                    tap(item);
                    return;
                }
        }
        ADD_FAILURE() << "no visible row " << title.toStdString();
    }

    // Collects every match, depth first and including the start item, along the visual tree of
    // childItems, because the same name may occur in several menus.
    static QList<QQuickItem*> rowsNamed(QQuickItem* root, const QString& name) {
        QList<QQuickItem*> found;
        if (root->objectName() == name) found.append(root);
        for (QQuickItem* child : root->childItems())
            found += rowsNamed(child, name);
        return found;
    }

    void pickInDropdown(const QString& dropdown, const QString& label) {
        tap(testing::findItem(find(dropdown), "gumDropdownButton"));
        chooseRow(label);
    }

    // What the stored "sourceFX" holds for `key`.
    QJsonObject storedFX(const QString& key) const {
        // A missing key, unreadable JSON and a source without a record all end as an empty object,
        // so isEmpty() is enough to check that no effects are stored.
        return QJsonDocument::fromJson(m.defaults.data("sourceFX").value_or(QByteArray()))
            .object()
            .value(key)
            .toObject();
    }

    // The panel with three sources, running, as a user would set it up.
    void setUpThreeSources() {
        tap(find("sourcePicker"));
        chooseRow("Music");
        tap(find("addSourceRow"));
        chooseRow("Call");
        tap(find("addSourceRow"));
        chooseRow("Scarlett 4i4");
        chooseRow(QString::fromUtf8("Entrées 3-4"));
        tap(find("engineSwitch"));
    }

    // The engine passed here is the fixture's QML engine; the audio engine is m.engine. m stands
    // first because the stores and presets below are built from its parts.
    testing::PanelMachine m{engine};
    PresetStore presetStore{m.defaults};
    EnginePresets presets{m.engine, m.hardware, m.workspace};
    SimulatedApplicationChooser chooser;
    // Declared after the services they are given, so they are destroyed before them.
    std::unique_ptr<MainPanelModel> panel;
    std::unique_ptr<SettingsModel> settingsModel;
    QQuickItem* root = nullptr;

    // Has to equal the source the panel makes from the simulated process, so the PID, name and
    // identifier repeat what PanelMachine registers.
    const AudioSource music =
        AudioSource::app(testing::PanelMachine::kMusicPID, "Music", "org.example.Music");
    const AudioSource call =
        AudioSource::app(testing::PanelMachine::kCallPID, "Call", "org.example.Call");
};

TEST_F(PanelViewTest, EmptyPanelOffersTheSourcePickerAndADisabledSave) {
    show();
    EXPECT_EQ(textOf("sourcePickerTitle"), "Choisir une source");
    EXPECT_FALSE(find("strip0Mute")->isEnabled());
    EXPECT_FALSE(find("strip0Remove")->isVisible());
    // The fader is not created at all without a source, while the remove and bypass buttons exist
    // and are hidden.
    EXPECT_EQ(find("strip0Fader"), nullptr);
    EXPECT_EQ(textOf("presetLabel"), "Presets");
    EXPECT_FALSE(find("bypassButton")->isVisible());
    tap(find("presetSelector"));
    chooseRow(QString::fromUtf8("Enregistrer le setup actuel\u2026"));
    EXPECT_FALSE(panel->presetPromptOpen()) << "disabled without sources";
    EXPECT_TRUE(panel->showPresetsMenu()) << "a disabled row does not close the menu";
    panel->setShowPresetsMenu(false);

    settle();
    screenshot("panel-stopped-empty-light");
    m.settings.setAppearance("dark");
    settle();
    screenshot("panel-stopped-empty-dark");
}

TEST_F(PanelViewTest, EveryAppearanceOfThePanelReadsTheSourcesAgain) {
    show();
    EXPECT_EQ(m.sources.runningApps().size(), 2);
    m.addApp(603, "Notes");
    window->hide();
    window->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return m.sources.runningApps().size() == 3; }, 5000))
        << "read again when shown again";
}

TEST_F(PanelViewTest, ChoosingAnApplicationShowsItsStripAndTheHeaderSwitchStartsTheEngine) {
    show();
    tap(find("sourcePicker"));
    EXPECT_TRUE(panel->showPrimarySourceMenu());
    chooseRow("Music");
    EXPECT_FALSE(panel->showPrimarySourceMenu());
    EXPECT_EQ(m.engine.sources(), QList<AudioSource>{music});
    EXPECT_EQ(textOf("sourcePickerTitle"), "Music");
    EXPECT_TRUE(find("strip0DirectMute")->isVisible());

    tap(find("engineSwitch"));
    EXPECT_TRUE(m.engine.isRunning());
    EXPECT_TRUE(find("engineSwitch")->property("checked").toBool());
    // Time on the simulated machine moves by hand: advance produces audio, then updateMeters hands
    // its level to the panel.
    m.hardware.advance(4800);
    m.engine.updateMeters(); // the dot is lit only until the level decays
    EXPECT_EQ(find("strip0Status")->property("color").value<QColor>(), Theme::palm());

    tap(find("engineSwitch"));
    EXPECT_FALSE(m.engine.isRunning());
    EXPECT_FALSE(m.defaults.contains("isRunning")) << "the running state is never stored";
}

TEST_F(PanelViewTest, AnAbsentSourceShowsOnItsStatusDotWhileTheOthersPlay) {
    // The application keeps its process but has no audio object, and it is added to the engine all
    // the same. The start must succeed with the other source, and the dot reports the absent one.
    m.hardware.setProcessHasAudioObject(testing::PanelMachine::kCallPID, false);
    m.engine.add(music);
    m.engine.add(call);
    show();
    tap(find("engineSwitch"));
    ASSERT_TRUE(m.engine.isRunning());
    m.hardware.advance(4800);
    m.engine.updateMeters(); // the dot is lit only until the level decays
    EXPECT_EQ(find("strip0Status")->property("color").value<QColor>(), Theme::palm());
    EXPECT_EQ(find("strip1Status")->property("color").value<QColor>(), Theme::coral());
    screenshot("panel-absent-source");

    tap(find("engineSwitch"));
    settle();
    EXPECT_EQ(find("strip1Status")->property("color").value<QColor>(), Theme::instance().shore())
        << "nothing is absent while stopped";
}

TEST_F(PanelViewTest, OnlyARunningMixOnAShownWindowAnimatesAndAHiddenPanelLeavesItsMetersAlone) {
    show();
    auto* waveform = qobject_cast<WaveformView*>(find("waveform"));
    ASSERT_NE(waveform, nullptr);
    EXPECT_FALSE(waveform->isTicking()) << "a stopped mix draws the same dots every frame";
    tap(find("sourcePicker"));
    chooseRow("Music");
    tap(find("engineSwitch"));
    ASSERT_TRUE(m.engine.isRunning());
    EXPECT_TRUE(waveform->isTicking());

    // The application hides the window and tells the panel.
    window->hide();
    panel->setShown(false);
    EXPECT_FALSE(waveform->isTicking());
    m.hardware.advance(4800);
    m.engine.updateMeters();
    // Without a real level in the engine, the zeros expected next would prove nothing.
    ASSERT_GT(m.engine.level(), 0.0f);
    EXPECT_EQ(find("strip0Meter")->property("level").toReal(), 0.0);
    EXPECT_EQ(waveform->level(), 0.0f);

    window->show();
    // No updateMeters call follows: showing the panel must by itself bring the meter and the
    // waveform up to the engine's current levels.
    panel->setShown(true);
    EXPECT_TRUE(waveform->isTicking());
    EXPECT_FLOAT_EQ(float(find("strip0Meter")->property("level").toReal()),
                    m.engine.sourceLevels().value(music.id()));
    EXPECT_EQ(waveform->level(), m.engine.level());

    tap(find("engineSwitch"));
    EXPECT_FALSE(waveform->isTicking());
}

TEST_F(PanelViewTest, AfterAFailedStartTheSwitchTriesToStartAgain) {
    show();
    tap(find("sourcePicker"));
    chooseRow("Music");
    // The failure stays set until it is cleared with nullopt, so the two starts that follow both
    // fail.
    m.hardware.failGraphStarts(QStringLiteral("no output"));
    tap(find("engineSwitch"));
    EXPECT_FALSE(m.engine.isRunning());
    // The switch follows the engine's state, not the click, so it falls back to off and the next
    // tap means start.
    EXPECT_FALSE(find("engineSwitch")->property("checked").toBool());
    EXPECT_TRUE(find("errorText")->isVisible());
    EXPECT_FALSE(textOf("errorText").isEmpty());

    // Clears the first message so that the one found after the next tap must come from that tap.
    m.engine.setLastError(std::nullopt);
    tap(find("engineSwitch"));
    EXPECT_FALSE(m.engine.lastError()->isEmpty()) << "start ran again, not stop";
    m.hardware.failGraphStarts(std::nullopt);
    tap(find("engineSwitch"));
    EXPECT_TRUE(m.engine.isRunning());
}

TEST_F(PanelViewTest, AChannelPairOfAFourChannelDeviceBecomesAnExtraStrip) {
    show();
    tap(find("sourcePicker"));
    chooseRow("Music");
    tap(find("addSourceRow"));
    chooseRow("Scarlett 4i4");
    EXPECT_TRUE(panel->showExtraSourceMenu()) << "a device with channels is a submenu";
    chooseRow(QString::fromUtf8("Entrées 3-4"));
    // 3 is the first channel, counted from one, and 2 the number of channels: 3 and 4, as in the
    // name, which also carries the device's name after a dash.
    const AudioSource pair = AudioSource::deviceChannels(
        m.interface, 3, 2, QString::fromUtf8("Entrées 3-4 \u2014 Scarlett 4i4"));
    EXPECT_EQ(m.engine.sources(), (QList<AudioSource>{music, pair}));
    EXPECT_TRUE(find("strip1Remove")->isVisible());
    EXPECT_FALSE(find("strip1DirectMute")->isVisible());

    tap(find("strip1Remove"));
    EXPECT_EQ(m.engine.sources(), QList<AudioSource>{music});
}

TEST_F(PanelViewTest, DraggingAFaderSetsAndStoresTheGainAndTheIconMutesAndUnmutes) {
    show();
    tap(find("sourcePicker"));
    chooseRow("Music");
    QQuickItem* slider = find("strip0FaderSlider");
    // Released 30 pixels beyond the right edge, so the gain has to stop at the fader's end however
    // the pixels round.
    drag(slider, {slider->width() / 2, 9}, {slider->width() + 30, 9});
    // 6 dB as an amplitude factor: 10^(6/20) = 10^0.3, about 1.9953.
    const float plusSix = std::pow(10.0f, 0.3f);
    EXPECT_NEAR(m.engine.gains().value(music.id()), plusSix, 1e-4f);
    EXPECT_NEAR(m.defaults.dictionary("sourceGains")->value(music.id()).toDouble(), plusSix, 1e-4);
    EXPECT_EQ(textOf("strip0FaderLabel"), "+6 dB");

    m.engine.setGain(0.5f, music);
    tap(find("strip0Mute"));
    EXPECT_EQ(m.engine.gains().value(music.id()), 0.0f);
    EXPECT_EQ(m.defaults.number("sourceGain.premute." + music.id()), 0.5);
    // The mute is stored as an ordinary gain of 0, beside the remembered 0.5 under its own key.
    EXPECT_EQ(m.defaults.dictionary("sourceGains")->value(music.id()).toDouble(), 0.0);
    tap(find("strip0Mute"));
    EXPECT_EQ(m.engine.gains().value(music.id()), 0.5f);

    // This volume starts at 1, so its remembered value equals the unity fallback; the stored
    // number is checked as well, since the restored volume alone could not tell the two apart.
    tap(find("headphoneVolumeMute"));
    EXPECT_EQ(m.engine.headphoneVolume(), 0.0f);
    EXPECT_EQ(m.defaults.number("headphoneVolume.premute"), 1.0);
    EXPECT_EQ(m.defaults.number("headphoneVolume"), 0.0);
    tap(find("headphoneVolumeMute"));
    EXPECT_EQ(m.engine.headphoneVolume(), 1.0f);
}

TEST_F(PanelViewTest, EffectsPanelSettingsReachTheEngineAndTheStoredSettings) {
    show();
    tap(find("sourcePicker"));
    chooseRow("Music");
    tap(find("strip0FX"));
    settle();
    tap(find("fxSection_lowcut"));
    settle();
    tap(find("fxSegment_lowcut_1"));
    tap(find("fxSwitch_denoise"));
    EXPECT_EQ(m.engine.fx(music).lowcut, 1);
    EXPECT_TRUE(m.engine.fx(music).denoise);
    EXPECT_EQ(storedFX(music.id()).value("lowcut").toInt(), 1);
    EXPECT_TRUE(storedFX(music.id()).value("denoise").toBool());
    EXPECT_TRUE(find("bypassButton")->isVisible());

    tap(find("bypassButton"));
    EXPECT_TRUE(m.engine.fxBypassed());
    tap(find("fxReset"));
    EXPECT_TRUE(m.engine.fx(music).isNeutral());
    EXPECT_TRUE(storedFX(music.id()).isEmpty()) << "a neutral record is not stored";
    EXPECT_TRUE(find("bypassButton")->isVisible()) << "stays while bypass is on";
}

TEST_F(PanelViewTest, AnOpenEffectsPanelStaysOpenWhenAnotherSourceIsAdded) {
    show();
    tap(find("sourcePicker"));
    chooseRow("Music");
    tap(find("strip0FX"));
    tap(find("addSourceRow"));
    chooseRow("Call");
    // Adding a source must keep the existing strip object, which holds the open state; the section
    // looked up next confirms that the view still shows it.
    EXPECT_TRUE(panel->primaryStrip()->showFX());
    ASSERT_NE(find("fxSection_lowcut"), nullptr);
    // Opens the second strip's panel too, so that replacing the primary source can be seen to
    // reset one strip and spare the other.
    tap(find("strip1FX"));
    tap(find("sourcePicker"));
    chooseRow("Built-in Microphone");
    EXPECT_FALSE(panel->primaryStrip()->showFX()) << "a new primary source gets a new strip";
    EXPECT_TRUE(qobject_cast<SourceStripModel*>(panel->extraStrips()[0])->showFX());
}

TEST_F(PanelViewTest, SavedPresetIsRecalledAfterTheSetupChanged) {
    show();
    tap(find("sourcePicker"));
    chooseRow("Music");
    m.engine.setGain(0.25f, music);
    tap(find("presetSelector"));
    chooseRow(QString::fromUtf8("Enregistrer le setup actuel\u2026"));
    ASSERT_TRUE(panel->presetPromptOpen());
    settle();
    QQuickItem* field = find("presetNameField");
    field->forceActiveFocus();
    // Typed with two leading spaces to show that the name is trimmed on its way to the store. Keys
    // go to the window, which passes them to the focused field.
    for (char c : std::string("  Appels"))
        QTest::keyClick(window.get(), c);
    tap(find("presetSave"));
    EXPECT_FALSE(panel->presetPromptOpen());
    ASSERT_EQ(presetStore.presets().size(), 1);
    EXPECT_EQ(presetStore.presets()[0].name, "Appels");
    EXPECT_EQ(presetStore.activeID(), presetStore.presets()[0].id);
    EXPECT_TRUE(m.defaults.contains("presets"));
    EXPECT_EQ(textOf("presetLabel"), "Appels");

    tap(find("sourcePicker"));
    chooseRow("Call");
    // Changes the gain of a source that has left the mix: recalling the preset has to restore both
    // the source list and this gain.
    m.engine.setGain(1.0f, music);
    ASSERT_EQ(m.engine.sources(), QList<AudioSource>{call});

    tap(find("presetSelector"));
    chooseRow("Appels");
    EXPECT_EQ(m.engine.sources(), QList<AudioSource>{music});
    EXPECT_EQ(m.engine.gains().value(music.id()), 0.25f);
    // Compared as QUuid, so the stored text's exact spelling does not matter; a missing key gives
    // a null ID, which fails the comparison.
    EXPECT_EQ(QUuid::fromString(m.defaults.string("activePresetID").value_or("")),
              presetStore.presets()[0].id);
}

TEST_F(PanelViewTest, PresetNamesAreTrimmedAndABlankNameSavesNothing) {
    show();
    tap(find("sourcePicker"));
    chooseRow("Music");
    // Goes through the model without typing into the dialog. Each finishPresetPrompt is paired
    // with a savePresetPrompt before it, which opens the prompt and fills in its suggested name.
    panel->savePresetPrompt();
    panel->finishPresetPrompt(true, " \t ");
    EXPECT_TRUE(presetStore.presets().isEmpty());
    panel->savePresetPrompt();
    panel->finishPresetPrompt(false, "Stream");
    EXPECT_TRUE(presetStore.presets().isEmpty()) << "cancelled";
    panel->savePresetPrompt();
    EXPECT_EQ(panel->presetPromptName(), "") << "no active preset";
    panel->finishPresetPrompt(true, "\tStream ");
    ASSERT_EQ(presetStore.presets().size(), 1);
    EXPECT_EQ(presetStore.presets()[0].name, "Stream");
    panel->savePresetPrompt();
    EXPECT_EQ(panel->presetPromptName(), "Stream") << "starts with the active preset's name";
    panel->finishPresetPrompt(true, "Stream");
    EXPECT_EQ(presetStore.presets().size(), 1) << "a used name updates that preset";

    // Infinity has no JSON form, so the whole preset is refused and the user is told; the earlier
    // one stays.
    m.engine.setHeadphoneVolume(std::numeric_limits<float>::infinity());
    panel->savePresetPrompt();
    panel->finishPresetPrompt(true, "Broken");
    EXPECT_EQ(presetStore.presets().size(), 1) << "refused";
    EXPECT_EQ(textOf("errorText"), "Preset non enregistré : un réglage n'est pas un nombre fini");
}

TEST_F(PanelViewTest, EnglishChangesThePanelAndTheSettingsTextsAtOnce) {
    show(true);
    EXPECT_EQ(textOf("sourcePickerTitle"), "Choisir une source");
    pickInDropdown("languageMenu", "English");
    EXPECT_EQ(m.defaults.string("language"), "en");
    EXPECT_EQ(textOf("sourcePickerTitle"), "Choose a source");
    EXPECT_EQ(textOf("addSourceRowLabel"), "Add a source");
    EXPECT_EQ(textOf("rowAppearanceLabel"), "Appearance");
    EXPECT_EQ(textOf("tabGeneralLabel"), "General");
    EXPECT_EQ(textOf("presetLabel"), "Presets");

    tap(find("addSourceRow"));
    chooseRow("Scarlett 4i4");
    // The submenu rows are in English too, and the name kept in the engine is built from that
    // text, so it follows the language in force when the source was chosen.
    chooseRow("Inputs 1-2");
    EXPECT_EQ(m.engine.sources().first().name(),
              QString::fromUtf8("Inputs 1-2 \u2014 Scarlett 4i4"));
}

TEST_F(PanelViewTest, DarkAppearanceIsStoredAndRedrawsBothWindows) {
    show(true);
    // Child 0 is the PopoverView, declared first in the two-view document. The colour is copied
    // out and read again after the change.
    const QColor lightPaper = root->childItems()[0]->property("color").value<QColor>();
    pickInDropdown("appearanceMenu", "Sombre");
    EXPECT_EQ(m.defaults.string("appearance"), "dark");
    EXPECT_TRUE(Theme::instance().dark());
    const QColor darkPaper = root->childItems()[0]->property("color").value<QColor>();
    EXPECT_NE(darkPaper, lightPaper);
    EXPECT_EQ(darkPaper, Theme::instance().paper());
}

TEST_F(PanelViewTest, RunningWithThreeSourcesAndAnOpenEffectsPanel) {
    show();
    setUpThreeSources();
    EXPECT_TRUE(m.engine.isRunning());
    EXPECT_EQ(m.engine.sources().size(), 3);
    tap(find("strip0FX"));
    settle();
    tap(find("fxSection_reverb"));
    settle();
    tap(find("fxSegment_reverb_1"));
    QQuickItem* mix = find("fxReverbMix");
    drag(mix, {8, 9}, {mix->width() * 0.4, 9});
    m.hardware.advance(4800);
    m.engine.updateMeters();
    settle();
    screenshot("panel-running-three-sources-light");
    m.settings.setAppearance("dark");
    settle();
    screenshot("panel-running-three-sources-dark");
}

TEST_F(PanelViewTest, MenusOpenInWindowsOfTheirOwnBelowTheirControlOrAboveNearTheBottom) {
    show();
    GumMenuItem settingsItem;
    settingsItem.title = "Réglages…";
    panel->setAppMenu([settingsItem] { return QList<GumMenuItem>{settingsItem, settingsItem}; });
    struct Case {
        const char* menu;
        const char* control;
        // Distance handed to placeControl; nullopt stands for the middle of the screen.
        std::optional<int> fromBottom;
        bool above;
    };
    // The source menu appears twice, near the bottom and in the middle, so the same control is
    // seen to open its menu once above and once below.
    const Case cases[] = {
        {"source menu", "sourcePicker", 40, true},
        {"add-source menu", "addSourceRow", 40, true},
        {"preset menu", "presetSelector", 40, true},
        {"header menu without a tray", "appMenuButton", 40, true},
        {"source menu in the middle of the screen", "sourcePicker", std::nullopt, false},
    };
    for (const Case& c : cases) {
        QQuickItem* control = find(c.control);
        // Has to come before the tap, because the side is chosen from where the control stands
        // when the menu opens.
        placeControl(control, c.fromBottom);
        tap(control);
        QQuickWindow* popup = shownPopup();
        expectPlacedFor(control, popup, c.above, false, c.menu);
        if (c.above && std::string(c.control) == "sourcePicker")
            screenshot("source-menu-near-bottom");
        // Escape closes it, wherever the keyboard focus is.
        QTest::keyClick(window.get(), Qt::Key_Escape);
        // Waits for the popup to go before the next case, so that shownPopup() cannot pick up the
        // old one.
        EXPECT_TRUE(QTest::qWaitFor([] { return testing::shownPopups().isEmpty(); }, 20000))
            << c.menu;
    }
    // The open flags in the model must be cleared as well, not just the popup windows gone.
    EXPECT_FALSE(panel->showPrimarySourceMenu() || panel->showExtraSourceMenu() ||
                 panel->showPresetsMenu() || panel->showAppMenu());
}

TEST_F(PanelViewTest, OnASmallScreenTheSourcesScrollAndBothVolumeRowsStayInView) {
    show();
    setUpThreeSources();
    tap(find("strip0FX"));
    settle();
    // Measured before the limit is set; the check that it exceeds 420 makes sure the limit has
    // something to cut.
    const qreal full = root->implicitHeight();
    root->setProperty("maximumHeight", 420.0);
    settle();
    ASSERT_GT(full, 420.0) << "taller than the screen";
    EXPECT_LE(root->implicitHeight(), 420.0);
    // The handler connected in show() resizes the window on each height change, so it must have
    // followed the panel down.
    EXPECT_EQ(window->height(), int(root->implicitHeight()));
    QQuickItem* sourcesView = find("sourcesView");
    ASSERT_NE(sourcesView, nullptr);
    EXPECT_GT(sourcesView->property("contentHeight").toReal(), sourcesView->height());
    for (const char* name : {"headphoneVolume", "streamVolume", "engineSwitch"}) {
        QQuickItem* item = find(name);
        const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        EXPECT_GE(box.top(), 0) << name;
        EXPECT_LE(box.bottom(), window->height()) << name;
    }

    // The wheel scrolls the sources.
    const QPointF centre = sourcesView->mapToScene(
        QPointF(sourcesView->width() / 2, sourcesView->height() / 2));
    // The pixel delta is empty and the angle delta is -240, two notches of 120 in Qt's units; a
    // negative value scrolls down, so contentY grows.
    QWheelEvent wheel(centre, window->mapToGlobal(centre.toPoint()), {}, {0, -240},
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(window.get(), &wheel);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return sourcesView->property("contentY").toReal() > 0; }, 5000));
    settle();
    screenshot("panel-small-screen");
}

// Installed applications from desktop entries in a temporary data folder,
// read in French.
class ApplicationChooserViewTest : public PanelViewTest {
protected:
    // The environment is set before any test body reads the desktop entries. XDG_DATA_HOME points
    // to a folder that is not created, so the entries come from data/applications.
    void SetUp() override {
        PanelViewTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        // qgetenv gives a null array for an unset variable and an empty one for a variable set to
        // nothing; TearDown relies on the difference.
        for (const char* name : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "LC_ALL"})
            saved.emplace_back(name, qgetenv(name));
        qputenv("XDG_DATA_HOME", (dir.path() + "/home").toLocal8Bit());
        qputenv("XDG_DATA_DIRS", (dir.path() + "/data").toLocal8Bit());
        qputenv("LC_ALL", "fr_FR.UTF-8");
        QDir().mkpath(dir.path() + "/data/applications");
        write("org.example.Notes", "Name=Notes\nName[fr]=Bloc-notes\nIcon=audio-x-generic\n"
                                   "Exec=notes %U\n");
        write("org.example.Call", "Name=Call\nExec=call\n");
        // NoDisplay=true asks menus to leave an entry out, so this one must be missing from the
        // chooser.
        write("org.example.Secret", "Name=Secret\nExec=secret\nNoDisplay=true\n");
        write("org.example.Atlas", "Name=Atlas\nExec=atlas\n");
    }
    void TearDown() override {
        // Putting an empty value back would leave a variable set that had been unset before. If
        // SetUp stopped before saving, the list is empty and nothing is touched.
        for (const auto& [name, value] : saved)
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        PanelViewTest::TearDown();
    }

    QString pathOf(const QString& id) const {
        return dir.path() + "/data/applications/" + id + ".desktop";
    }
    void write(const QString& id, const QByteArray& keys) {
        QFile file(pathOf(id));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Desktop Entry]\nType=Application\n" + keys);
    }

    // The chooser window once it shows.
    QQuickWindow* chooserWindow() {
        // A popup menu is also a top-level window, so it is told apart by its type, and the main
        // window by its address. Returns null when nothing shows within 20 seconds.
        QQuickWindow* found = nullptr;
        const bool shown = QTest::qWaitFor(
            [&] {
                for (QWindow* w : QGuiApplication::topLevelWindows())
                    if (auto* quick = qobject_cast<QQuickWindow*>(w);
                        quick && quick->isVisible() && quick != window.get() &&
                        quick->type() != Qt::Popup)
                        found = quick;
                return found != nullptr;
            },
            20000);
        return shown ? found : nullptr;
    }
    static void clickIn(QQuickItem* item) {
        ASSERT_NE(item, nullptr);
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        // Sends the click to the item's own window, as the chooser is not in the fixture's main
        // window.
        QTest::mouseClick(item->window(), Qt::LeftButton, {}, centre.toPoint());
        QCoreApplication::processEvents();
    }
    static QStringList rows(QQuickItem* list) {
        QStringList names;
        // Read from the model and not from the delegates, since a list view creates those just for
        // the rows near its visible part. A null model gives an empty list.
        auto* model = qvariant_cast<QAbstractItemModel*>(list->property("model"));
        for (int row = 0; model && row < model->rowCount(); ++row)
            names << model->data(model->index(row, 0), ApplicationListModel::NameRole).toString();
        return names;
    }
    void shoot(QQuickWindow* w, const QString& name) {
        ASSERT_TRUE(QQuickTest::qWaitForPolish(w, 20000));
        QDir().mkpath(QStringLiteral(VELMORA_SCREENSHOT_DIR));
        w->grabWindow().save(QStringLiteral(VELMORA_SCREENSHOT_DIR "/") + name + ".png");
    }

    QTemporaryDir dir;
    std::vector<std::pair<const char*, QByteArray>> saved;
};

TEST_F(ApplicationChooserViewTest, ChosenEntryIsLaunchedAndJoinsOnceUp) {
    chooser.applications = DesktopEntryChooser().installedApplications();
    // The workspace is given the same path as the chooser's entry, as the choice is passed on by
    // path. The last field is empty, so the launch succeeds.
    m.workspace.addApplicationFile(
        {pathOf("org.example.Notes"), "org.example.Notes", "Bloc-notes", std::nullopt,
         std::nullopt});
    show();
    tap(find("sourcePicker"));
    chooseRow(QString::fromUtf8("Choisir une application\u2026"));
    QQuickWindow* w = chooserWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->title(), "Choisir une application");
    QQuickItem* list = testing::findItem(w->contentItem(), "chooserList");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(rows(list), (QStringList{"Atlas", "Bloc-notes", "Call"}))
        << "shown entries only, by their French name, sorted";
    EXPECT_EQ(testing::findItem(w->contentItem(), "chooserChoose")->property("title"), "Choisir");
    EXPECT_EQ(testing::findItem(w->contentItem(), "chooserCancel")->property("title"), "Annuler");
    shoot(w, "chooser-light");
    {
        // The search text keeps clear of the field's outline: nothing but the
        // field's background just inside it.
        QQuickItem* field = testing::findItem(w->contentItem(), "chooserSearch");
        ASSERT_NE(field, nullptr);
        const QImage picture = w->grabWindow();
        // The grabbed picture is in device pixels, so scene positions are multiplied by this ratio
        // before a pixel is read: at ratio 2, x 10 is read at 20.
        const qreal ratio = picture.devicePixelRatio();
        const QRectF box = field->mapRectToScene(field->boundingRect());
        // Reference colour, taken 6 pixels inside the right edge at mid height, away from where
        // the text starts.
        const QColor paper =
            picture.pixelColor((QPointF(box.right() - 6, box.center().y()) * ratio).toPoint());
        // Looks at 3, 4 and 5 pixels in from the left edge, over the middle half of the height,
        // which keeps clear of the outline and its corners.
        for (qreal x = box.left() + 3; x < box.left() + 6; x += 1)
            for (qreal y = box.top() + box.height() / 4; y < box.bottom() - box.height() / 4; y += 1) {
                const QColor seen = picture.pixelColor((QPointF(x, y) * ratio).toPoint());
                EXPECT_LT(std::abs(seen.lightness() - paper.lightness()), 24)
                    << "x " << x - box.left() << ", y " << y - box.top();
            }
    }
    m.settings.setAppearance("dark");
    settle();
    shoot(w, "chooser-dark");
    m.settings.setAppearance("light");

    w->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    QQuickItem* search = testing::findItem(w->contentItem(), "chooserSearch");
    ASSERT_TRUE(QTest::qWaitFor([&] { return search->hasActiveFocus(); }, 20000));
    for (const char c : {'B', 'L', 'O', 'C'})
        QTest::keyClick(w, c);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows(list) == QStringList{"Bloc-notes"}; }, 20000))
        << rows(list).join(", ").toStdString();

    QElapsedTimer sinceChoice;
    sinceChoice.start();
    clickIn(testing::findItem(w->contentItem(), "chooserChoose"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w->isVisible(); }, 20000)) << "closes";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m.engine.sources().isEmpty(); }, 20000));
    // A coarse timer may fire up to 5 % early.
    EXPECT_GE(sinceChoice.elapsed(), kLaunchSettleMilliseconds * 95 / 100)
        << "joins only once the application is up";
    ASSERT_EQ(m.engine.sources().size(), 1);
    EXPECT_EQ(m.engine.sources()[0].name(), "Bloc-notes");
    EXPECT_EQ(m.engine.sources()[0].bundleID(), "org.example.Notes");

    panel->browseForApp(true);
    w = chooserWindow();
    ASSERT_NE(w, nullptr);
    // list is still the item found earlier, so the chooser window has to be hidden on closing and
    // used again, not rebuilt. The earlier search text must be gone for all three entries to
    // return.
    EXPECT_EQ(rows(list).size(), 3) << "opens again on the whole list";
    clickIn(testing::findItem(w->contentItem(), "chooserCancel"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !panel->chooserOpen(); }, 20000));
    EXPECT_EQ(m.engine.sources().size(), 1) << "cancelled: nothing happens";
}

TEST_F(PanelViewTest, ChosenApplicationRunningJoinsAtOnceOrSaysItCouldNotLaunch) {
    // The last field is the launch error, which makes starting this one fail.
    m.workspace.addApplicationFile({"/usr/share/applications/broken.desktop", "org.example.Broken",
                                    "Broken", std::nullopt, QStringLiteral("no such program")});
    // Shares its bundle identifier with the running Call process, so the choice can be matched to
    // it without a launch.
    m.workspace.addApplicationFile({"/usr/share/applications/org.example.Call.desktop",
                                    "org.example.Call", "Call", std::nullopt, std::nullopt});
    show();
    panel->browseForApp(true);
    EXPECT_TRUE(panel->chooserOpen());
    panel->finishChooser("/usr/share/applications/org.example.Call.desktop");
    EXPECT_FALSE(panel->chooserOpen());
    EXPECT_EQ(m.engine.sources().size(), 1) << "already running: chosen at once";
    EXPECT_EQ(m.engine.sources()[0], call);

    panel->browseForApp(true);
    panel->finishChooser("/usr/share/applications/broken.desktop");
    // The failure may arrive later, through the event loop, so the text is awaited.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return textOf("errorText") == "Impossible de lancer Broken"; }, 20000))
        << textOf("errorText").toStdString();
    EXPECT_EQ(m.engine.sources().size(), 1);

    // browseForApp has not been called again, so this answer has no open chooser to belong to and
    // must be dropped.
    panel->finishChooser("/usr/share/applications/org.example.Call.desktop");
    EXPECT_EQ(m.engine.sources().size(), 1) << "no choice while the chooser is closed";
}

} // namespace
} // namespace velmora
