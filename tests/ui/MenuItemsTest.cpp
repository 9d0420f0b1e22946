/*
 * Checks the functions that turn plain state into menu items, for choosing audio sources and for
 * presets, without showing a menu. The tests compare a text outline of the items, then call the
 * items' actions directly by index and look at what the recording callbacks received. Titles pass
 * through a translation callback, which here maps the French source texts to English.
 */
#include "ui/panel/PresetMenu.h"
#include "ui/panel/SourceMenu.h"

#include <QMap>
#include <gtest/gtest.h>

namespace velmora {
namespace {

using Kind = GumMenuItem::Kind;

// Texts missing from the table come back unchanged, which lets names such as "Zoom" through.
QString english(const QString& text) {
    static const QMap<QString, QString> table{
        {"Choisir une application…", "Choose an application…"},
        {"Applications ouvertes", "Open applications"},
        {"Entrées physiques", "Physical inputs"},
        {"Entrées virtuelles", "Virtual inputs"},
        {"Entrées", "Inputs"},
        {"Entrée", "Input"},
        {"Enregistrer le setup actuel…", "Save current setup…"}};
    return table.value(text, text);
}

// A compact picture of a menu: "title" for an action ("[x]" checked, "*"
// playing, "(-)" disabled, "{n}" n children), "#title" for a header, "--"
// for a separator.
QStringList outline(const QList<GumMenuItem>& items) {
    QStringList lines;
    for (const GumMenuItem& item : items) {
        // Separators and headers leave the loop early, so the marks further down are written for
        // actions only.
        if (item.kind == Kind::separator) {
            lines << "--";
            continue;
        }
        if (item.kind == Kind::header) {
            lines << "#" + item.title;
            continue;
        }
        QString line = item.title;
        if (item.checked) line += " [x]";
        if (item.playing) line += " *";
        if (!item.enabled) line += " (-)";
        // Counts separators too: four channels give two pairs, a separator and four single inputs,
        // hence {7}.
        if (!item.children.isEmpty()) line += QString(" {%1}").arg(item.children.size());
        lines << line;
    }
    return lines;
}

class SourceMenuTest : public ::testing::Test {
protected:
    SourceMenuActions actions() {
        // The callbacks write to the fixture through this, so they must not outlive the test.
        SourceMenuActions a;
        a.choose = [this](const AudioSource& s) { chosen.append(s); };
        a.browse = [this] { ++browsed; };
        a.appIcon = [](const AudioSource& s) -> std::optional<QImage> {
            // Only Zoom's process has an icon; the others exercise the path without one.
            if (s.pid() == 11) return QImage(16, 16, QImage::Format_ARGB32);
            return std::nullopt;
        };
        a.deviceSymbol = [](AudioObjectID id) { return id == 30 ? "waveform" : "mic"; };
        a.t = english;
        return a;
    }

    const AudioSource zoom = AudioSource::app(11, "Zoom", "us.zoom");
    const AudioSource music = AudioSource::app(12, "Music", "music");
    // In order: applications, processes that are playing, input devices and the selection. The
    // device among the applications must be left out of the menu. Each input gives its id, name,
    // channel count and whether it is virtual.
    SourceMenuState state{
        {zoom, music, AudioSource::device(99, "not an app")},
        {12},
        {{20, "Micro USB", 1, false}, {21, "Scarlett", 4, false}, {30, "Loopback", 2, true}},
        {zoom}};
    QList<AudioSource> chosen;
    int browsed = 0;
};

TEST_F(SourceMenuTest, ListsApplicationsThenPhysicalAndVirtualInputs) {
    const QList<GumMenuItem> items = sourceMenuItems(state, actions());
    // A device with one or two channels is a plain row; Scarlett with four becomes a submenu.
    EXPECT_EQ(outline(items),
              QStringList({"Choose an application…", "--", "#Open applications", "Zoom [x]",
                           "Music *", "--", "#Physical inputs", "Micro USB", "Scarlett {7}", "--",
                           "#Virtual inputs", "Loopback"}));
    EXPECT_EQ(items[0].symbol, "folder");
    EXPECT_TRUE(items[3].icon.has_value());
    EXPECT_FALSE(items[4].icon.has_value()) << "no icon found: none shown";
    EXPECT_EQ(items[7].symbol, "mic");
    EXPECT_EQ(items[11].symbol, "waveform");

    // Indices follow the outline above, separators and headers included: 4 is Music and 7 is Micro
    // USB.
    items[0].action();
    EXPECT_EQ(browsed, 1);
    items[4].action();
    items[7].action();
    EXPECT_EQ(chosen, (QList<AudioSource>{music, AudioSource::device(20, "Micro USB")}));
}

TEST_F(SourceMenuTest, WithoutInputDevicesTheMenuEndsAfterTheApplications) {
    // With no devices, both headings and the separators before them must disappear, leaving none
    // dangling at the end.
    state.inputDevices.clear();
    EXPECT_EQ(
        outline(sourceMenuItems(state, actions())),
        QStringList({"Choose an application…", "--", "#Open applications", "Zoom [x]", "Music *"}));
}

TEST_F(SourceMenuTest, DeviceSubmenusOfferPairsThenSingleChannelsUpToThirtyTwo) {
    struct Case {
        std::int64_t channels;
        QStringList children;
    };
    // Builds the list for 40 channels, which stops at 32: 16 pairs, a separator and 32 single
    // inputs.
    QStringList forty;
    for (int c = 1; c < 32; c += 2)
        forty << QString("Inputs %1-%2").arg(c).arg(c + 1);
    forty << "--";
    for (int c = 1; c <= 32; ++c)
        forty << QString("Input %1").arg(c);
    // With 3 channels only 1-2 makes a full pair, so the third is offered alone.
    const Case cases[] = {
        {0, {}},
        {2, {}},
        {3, {"Inputs 1-2", "--", "Input 1", "Input 2", "Input 3"}},
        {4, {"Inputs 1-2", "Inputs 3-4", "--", "Input 1", "Input 2", "Input 3", "Input 4"}},
        {40, forty},
    };
    for (const Case& c : cases) {
        const GumMenuItem item = deviceItem({21, "Scarlett", c.channels, false}, state, actions());
        EXPECT_EQ(outline(item.children), c.children) << c.channels << " channels";
        // An item has either children or an action: up to two channels the device itself is the
        // choice.
        EXPECT_EQ(bool(item.action), c.children.isEmpty()) << "a submenu has no action";
    }
}

TEST_F(SourceMenuTest, ChannelSourcesCarryTheirRangeAndTheWordsOfTheMoment) {
    const GumMenuItem scarlett = deviceItem({21, "Scarlett", 4, false}, state, actions());
    // Index 1 is the second pair, channels 3-4.
    scarlett.children[1].action();
    // The arguments after the id are the first channel, counted from 1, and the number of
    // channels.
    const AudioSource pair =
        AudioSource::deviceChannels(21, 3, 2, QString::fromUtf8("Inputs 3-4 \u2014 Scarlett"));
    ASSERT_EQ(chosen, QList<AudioSource>{pair});

    // The check mark goes to the child whose source equals a selected one, so the selection is set
    // to the pair just chosen.
    state.selected = {pair};
    const GumMenuItem again = deviceItem({21, "Scarlett", 4, false}, state, actions());
    EXPECT_TRUE(again.children[1].checked);
    EXPECT_FALSE(again.children[0].checked);

    SourceMenuActions french = actions();
    // Returning the text as it is leaves the French source wording.
    french.t = [](const QString& text) { return text; };
    const GumMenuItem inFrench = deviceItem({21, "Scarlett", 4, false}, state, french);
    EXPECT_EQ(inFrench.children[1].title, QString::fromUtf8("Entrées 3-4"));
    // The name takes part in the comparison, so the same channels under another wording do not
    // match.
    EXPECT_FALSE(inFrench.children[1].checked) << "named in the other language: another source";
    // Two pairs and the separator come first, so index 4 is the second single input: first channel
    // 2, count 1.
    inFrench.children[4].action();
    EXPECT_EQ(chosen.last(),
              AudioSource::deviceChannels(21, 2, 1, QString::fromUtf8("Entrée 2 \u2014 Scarlett")));
}

TEST(PresetMenuTest, PresetsWithDeleteThenTheSaveItem) {
    Preset calls{QUuid::createUuid(), "Appels", {}, 1, 1};
    Preset stream{QUuid::createUuid(), "Stream", {}, 1, 1};
    QList<QString> recalled;
    QList<QUuid> removed;
    int prompts = 0;
    // In order: recall a preset, remove one by its id, ask for a name to save under, and
    // translate.
    PresetMenuActions actions{[&](const Preset& p) { recalled << p.name; },
                              [&](const QUuid& id) { removed << id; }, [&] { ++prompts; }, english};

    // Stream is passed as the active preset and gets the check mark; the true allows saving.
    const auto items = presetMenuItems({calls, stream}, stream.id, true, actions);
    EXPECT_EQ(outline(items), QStringList({"Appels", "Stream [x]", "--", "Save current setup…"}));
    items[0].action();
    // Removing hands over only the id and must not recall the preset.
    items[1].onDelete();
    items[3].action();
    EXPECT_EQ(recalled, QList<QString>{"Appels"});
    EXPECT_EQ(removed, QList<QUuid>{stream.id});
    EXPECT_EQ(prompts, 1);

    EXPECT_EQ(outline(presetMenuItems({}, std::nullopt, false, actions)),
              QStringList({"Save current setup… (-)"}))
        << "no presets: no separator; no sources: saving is disabled";
}

TEST(PresetMenuTest, ActivePresetNameNeedsAnExistingActivePreset) {
    Preset calls{QUuid::createUuid(), "Appels", {}, 1, 1};
    EXPECT_EQ(activePresetName({calls}, calls.id), "Appels");
    EXPECT_EQ(activePresetName({calls}, std::nullopt), std::nullopt);
    // An id that matches no preset in the list gives no name, just like having no active preset.
    EXPECT_EQ(activePresetName({calls}, QUuid::createUuid()), std::nullopt);
}

} // namespace
} // namespace velmora
