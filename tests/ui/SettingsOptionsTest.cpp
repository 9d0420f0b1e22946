/*
 * Checks the option lists and version text offered in the settings, using made-up devices instead
 * of real audio hardware. Device UIDs, transport types and translation are passed in as functions,
 * so each test decides what can be read and in which language labels appear. Tags and labels are
 * checked separately where the order and the channel numbering matter.
 */
#include "ui/panel/SettingsOptions.h"

#include <QMap>
#include <gtest/gtest.h>

namespace velmora {
namespace {

// The texts are written in French in the code, so French needs no lookup.
QString french(const QString& text) {
    return text;
}

QString english(const QString& text) {
    static const QMap<QString, QString> table{{"Sorties", "Outputs"},
                                              {"Sortie par défaut", "Default output"},
                                              {"Choisir…", "Choose…"},
                                              {"Clair", "Light"},
                                              {"Sombre", "Dark"}};
    // A text missing from the table comes back unchanged, which is why "Auto" stays "Auto" in
    // English.
    return table.value(text, text);
}

// Devices 1 … 6 with UIDs "uid-N", except device 5 whose UID does not read.
std::optional<QString> uidOf(AudioObjectID id) {
    if (id == 5) return std::nullopt;
    return QString("uid-%1").arg(id);
}

TEST(SettingsOptionsTest, MonitoringOffersTheDefaultThenStereoDevicesAndChannelPairs) {
    // The channel counts pick the edge cases: 5 leaves an odd channel over, 40 exceeds the limit
    // of 32, and 1 cannot form a pair. Device 5 has no readable UID and must vanish from the list.
    const QList<InputDeviceInfo> outputs{
        {1, "Casque", 2, false}, {2, "Interface", 8, false}, {3, "Five", 5, false},
        {4, "Huge", 40, false},  {5, "Ghost", 2, false},     {6, "Mono", 1, false},
    };
    const QList<SettingsOption> options = monitoringOptions(outputs, uidOf, english);
    QStringList tags, labels;
    for (const SettingsOption& option : options) {
        tags << option.tag;
        labels << option.label;
    }
    QStringList expectedTags{"",        "uid-1#1", "uid-2#1", "uid-2#3",
                             "uid-2#5", "uid-2#7", "uid-3#1", "uid-3#3"};
    // Tags carry the pair's first channel, counted from 1: 1, 3 and so on to 31, so 16 pairs and
    // nothing for channels 33 to 40.
    for (int first = 1; first < 32; first += 2)
        expectedTags << QString("uid-4#%1").arg(first);
    expectedTags << "uid-6#1";
    EXPECT_EQ(tags, expectedTags);
    EXPECT_EQ(labels[0], "Default output");
    EXPECT_EQ(labels[1], "Casque");
    EXPECT_EQ(labels[2], QString::fromUtf8("Interface \u2014 Outputs 1-2"));
    EXPECT_EQ(labels[5], QString::fromUtf8("Interface \u2014 Outputs 7-8"));
    EXPECT_EQ(labels[7], QString::fromUtf8("Five \u2014 Outputs 3-4"));
    // Eight options come before this device: the default, one for Casque, four for Interface and
    // two for Five. Its first pair is therefore at 8 and its sixteenth, 31-32, at 23.
    EXPECT_EQ(labels[8 + 15], QString::fromUtf8("Huge \u2014 Outputs 31-32"));
    EXPECT_EQ(monitoringOptions(outputs, uidOf, french)[2].label,
              QString::fromUtf8("Interface \u2014 Sorties 1-2"));
}

TEST(SettingsOptionsTest, DAWInterfacesLeaveOutVirtualAndAggregateDevices) {
    const QList<InputDeviceInfo> outputs{{1, "Casque", 2, false},
                                         {2, "Velmora Virtual Microphone", 2, false},
                                         {3, "Velmora DAW", 2, false},
                                         {4, "Unknown type", 2, false},
                                         {5, "Ghost", 2, false}};
    const auto transport = [](AudioObjectID id) -> std::optional<std::uint32_t> {
        switch (id) {
        case 2:
            return kTransportVirtual;
        case 3:
            return kTransportAggregate;
        case 4:
            // An unreadable transport type does not exclude a device, so this one is expected in
            // the list; device 5 is dropped for its missing UID, although its type is USB.
            return std::nullopt;
        default:
            return kTransportUSB;
        }
    };
    EXPECT_EQ(dawInterfaceOptions(outputs, uidOf, transport, french),
              (QList<SettingsOption>{{"", QString::fromUtf8("Choisir\u2026")},
                                     {"uid-1", "Casque"},
                                     {"uid-4", "Unknown type"}}));
}

TEST(SettingsOptionsTest, AppearanceAndLanguageChoices) {
    EXPECT_EQ(appearanceOptions(english),
              (QList<SettingsOption>{{"auto", "Auto"}, {"light", "Light"}, {"dark", "Dark"}}));
    EXPECT_EQ(appearanceOptions(french)[1].label, "Clair");
    // No translator is passed: each language is listed under its own name.
    EXPECT_EQ(languageOptions(),
              (QList<SettingsOption>{{"fr", QString::fromUtf8("Français")}, {"en", "English"}}));
}

TEST(SettingsOptionsTest, VersionTextMarksMissingParts) {
    EXPECT_EQ(versionText("1.2.0", "57"), "1.2.0 (57)");
    // Either part can be missing on its own; a dash takes its place and the brackets stay.
    EXPECT_EQ(versionText(std::nullopt, "57"), QString::fromUtf8("\u2014 (57)"));
    EXPECT_EQ(versionText("1.2.0", std::nullopt), QString::fromUtf8("1.2.0 (\u2014)"));
}

} // namespace
} // namespace velmora
