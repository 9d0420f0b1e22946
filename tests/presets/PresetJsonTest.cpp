/*
 * Pins down the stored JSON form of presets from both sides: which keys and number forms the
 * encoder writes, and what the decoder accepts, ignores or rejects. Encoder tests start from
 * sampleSetup(), while decoder tests splice hand-written sources into a valid preset with
 * document(), so that one detail varies at a time. Both directions are all or nothing: one bad
 * number or entry fails the whole list.
 */
#include "presets/PresetJson.h"

#include "PresetFixtures.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <limits>

namespace velmora {
namespace {

// A failed encode is recorded with EXPECT, since ASSERT cannot be used in a function that returns
// a value. The caller then gets an empty array to go on with.
QJsonArray encodedArray(const QList<Preset>& presets) {
    const std::optional<QByteArray> data = encodePresets(presets);
    EXPECT_TRUE(data);
    return QJsonDocument::fromJson(data.value_or("[]")).array();
}

TEST(PresetJson, RoundTripsEveryKindAndOptionalField) {
    // The default preset adds the case of a preset nobody filled in.
    const QList<Preset> presets = {sampleSetup("Live"), sampleSetup("Podcast"), Preset{}};
    const std::optional<QByteArray> data = encodePresets(presets);
    ASSERT_TRUE(data);
    EXPECT_EQ(decodePresets(*data), presets);
}

TEST(PresetJson, WritesOnlyTheKeysOfEachKindWithUpperCaseIds) {
    const Preset preset = sampleSetup();
    const QJsonObject object = encodedArray({preset}).at(0).toObject();
    // QJsonObject returns its keys sorted, so the expected lists are alphabetical whatever order
    // the encoder inserts them in.
    EXPECT_EQ(object.keys(),
              (QStringList{"headphoneVolume", "id", "name", "sources", "streamVolume"}));
    const QString id = object.value("id").toString();
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")
                    .match(id)
                    .hasMatch())
        << id.toStdString();
    // Widening 0.8f to double gives about 0.800000012, which would not equal 0.8. The encoder has
    // to write the shortest decimal that reads back as the same float.
    EXPECT_EQ(object.value("headphoneVolume").toDouble(), 0.8) << "shortest form of the float";

    const QJsonArray sources = object.value("sources").toArray();
    EXPECT_EQ(sources.at(0).toObject().keys(),
              (QStringList{"bundleID", "fx", "gain", "kind", "name"}));
    EXPECT_EQ(sources.at(1).toObject().keys(), (QStringList{"deviceUID", "gain", "kind", "name"}));
    EXPECT_EQ(sources.at(2).toObject().keys(),
              (QStringList{"count", "deviceUID", "first", "fx", "gain", "kind", "name"}));
    EXPECT_EQ(sources.at(0).toObject().value("kind"), "app");
    EXPECT_EQ(sources.at(1).toObject().value("kind"), "device");
    EXPECT_EQ(sources.at(2).toObject().value("kind"), "deviceChannels");
    // The fixture sets only four of these fields for this source, so effect settings are written
    // in full, defaults included.
    EXPECT_EQ(sources.at(2).toObject().value("fx").toObject().size(), 9);

    const QByteArray text = *encodePresets({preset});
    // The second source has no fx. An absent optional leaves its key out instead of writing null.
    EXPECT_FALSE(text.contains("null"));
    // The number has to appear as 3, not 3.0. Either ending is accepted because the key may or may
    // not be the last in its object.
    EXPECT_TRUE(text.contains("\"first\":3,") || text.contains("\"first\":3}")) << text.constData();
}

// JSON has no notation for NaN or infinity, so such a value has to fail the encode instead of
// turning into something else.
TEST(PresetJson, ANumberThatIsNotFiniteFailsTheEncode) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The five cases reach each level that holds floats: the preset, a source and its effect
    // settings.
    for (int field = 0; field < 5; ++field) {
        Preset preset = sampleSetup();
        switch (field) {
        case 0:
            preset.headphoneVolume = inf;
            break;
        case 1:
            preset.streamVolume = nan;
            break;
        case 2:
            preset.sources[1].gain = -inf;
            break;
        case 3:
            preset.sources[0].fx->tilt = nan;
            break;
        case 4:
            preset.sources[2].fx->reverbMix = inf;
            break;
        }
        // A good preset stands in front of the broken one, so this also shows that no partial list
        // is returned.
        EXPECT_FALSE(encodePresets({sampleSetup("Other"), preset})) << "field " << field;
    }
}

// A stored preset list with one source; `source` is spliced in as its object.
QByteArray document(const char* source, const char* presetExtra = "") {
    return QByteArray(R"([{"id":"6F1C2B7E-3A44-4F0B-9D2A-1B2C3D4E5F60","name":"Live",)") +
           presetExtra + R"("headphoneVolume":1,"streamVolume":0.5,"sources":[)" + source + "]}]";
}

TEST(PresetJson, DecodesAbsentAndNullOptionalsAsAbsent) {
    struct Case {
        const char* source;
        PresetSource expected;
    };
    PresetSource bare;
    bare.kind = PresetSource::Kind::device;
    bare.name = "Mic";
    bare.gain = 0.25f;
    PresetSource withFX = bare;
    withFX.fx = FXParams{};
    // Only autoGain appears in the matching JSON, so every other effect field must take its
    // default.
    withFX.fx->autoGain = false;
    PresetSource range = bare;
    range.kind = PresetSource::Kind::deviceChannels;
    range.first = 1;
    range.count = 1;
    // Null reads like a missing key, an unknown key is ignored, and 1.0 counts as the whole number
    // 1.
    const Case cases[] = {
        {R"({"kind":"device","name":"Mic","gain":0.25})", bare},
        {R"({"kind":"device","name":"Mic","gain":0.25,"fx":null,"deviceUID":null,"first":null})",
         bare},
        {R"({"kind":"device","name":"Mic","gain":0.25,"extra":[1,2]})", bare},
        {R"({"kind":"device","name":"Mic","gain":0.25,"fx":{"autoGain":false}})", withFX},
        {R"({"kind":"deviceChannels","name":"Mic","gain":0.25,"first":1,"count":1.0})", range},
    };
    for (const Case& c : cases) {
        const auto presets = decodePresets(document(c.source));
        ASSERT_TRUE(presets) << c.source;
        ASSERT_EQ(presets->size(), 1);
        EXPECT_EQ(presets->at(0).sources, QList<PresetSource>{c.expected}) << c.source;
    }
}

TEST(PresetJson, ABadEntryMakesTheWholeListUnreadable) {
    // Kinds match case-sensitively, and strings are not converted to numbers. 1e300 is a finite
    // double but beyond the float range of about 3.4e38, and 1.5 is no channel number. Null is
    // refused for gain because gain is required, unlike the optional fields.
    const char* sources[] = {
        R"({"kind":"midi","name":"Mic","gain":1})",
        R"({"kind":"Device","name":"Mic","gain":1})",
        R"({"name":"Mic","gain":1})",
        R"({"kind":"device","gain":1})",
        R"({"kind":"device","name":"Mic"})",
        R"({"kind":"device","name":"Mic","gain":null})",
        R"({"kind":"device","name":"Mic","gain":"1"})",
        R"({"kind":"device","name":"Mic","gain":1e300})",
        R"({"kind":"device","name":7,"gain":1})",
        R"({"kind":"device","name":"Mic","gain":1,"deviceUID":42})",
        R"({"kind":"deviceChannels","name":"Mic","gain":1,"first":1.5})",
        R"({"kind":"deviceChannels","name":"Mic","gain":1,"count":"2"})",
        R"({"kind":"device","name":"Mic","gain":1,"fx":{"comp":"2"}})",
        R"({"kind":"device","name":"Mic","gain":1,"fx":[]})",
        R"("device")",
    };
    for (const char* source : sources)
        EXPECT_FALSE(decodePresets(document(source))) << source;

    // This source has to decode inside document(), otherwise the rejections above could come from
    // the surrounding preset text.
    const QByteArray good = R"({"kind":"app","name":"A","gain":1,"bundleID":"a"})";
    EXPECT_TRUE(decodePresets(document(good)));
    // These break the preset around the sources: a malformed id, each other required key missing
    // in turn, a root or entry of the wrong type, empty text, and a valid document without its
    // closing bracket.
    const QByteArray documents[] = {
        QByteArray(
            R"([{"id":"not-a-uuid","name":"L","headphoneVolume":1,"streamVolume":1,"sources":[]}])"),
        QByteArray(
            R"([{"id":"6F1C2B7E-3A44-4F0B-9D2A-1B2C3D4E5F60","headphoneVolume":1,"streamVolume":1,"sources":[]}])"),
        QByteArray(
            R"([{"id":"6F1C2B7E-3A44-4F0B-9D2A-1B2C3D4E5F60","name":"L","streamVolume":1,"sources":[]}])"),
        QByteArray(
            R"([{"id":"6F1C2B7E-3A44-4F0B-9D2A-1B2C3D4E5F60","name":"L","headphoneVolume":1,"streamVolume":1}])"),
        QByteArray(
            R"([{"id":"{6F1C2B7E-3A44-4F0B-9D2A-1B2C3D4E5F6}","name":"L","headphoneVolume":1,"streamVolume":1,"sources":[]}])"),
        QByteArray(R"({"presets":[]})"),
        QByteArray(R"([1])"),
        QByteArray(""),
        document(good).chopped(1),
    };
    for (const QByteArray& d : documents)
        EXPECT_FALSE(decodePresets(d)) << d.constData();
}

TEST(PresetJson, ReadsUuidsInEitherCaseAndWritesThemUpperCase) {
    const auto lower = parseUuid("6f1c2b7e-3a44-4f0b-9d2a-1b2c3d4e5f60");
    ASSERT_TRUE(lower);
    EXPECT_EQ(uuidText(*lower), "6F1C2B7E-3A44-4F0B-9D2A-1B2C3D4E5F60");
    // The all-zero UUID is well formed, so failure has to be told by the empty optional and not by
    // QUuid::isNull().
    EXPECT_TRUE(parseUuid("00000000-0000-0000-0000-000000000000"));
    // Only the plain form of 8-4-4-4-12 hex digits is accepted. Missing dashes, braces, a non-hex
    // digit and another separator each fail.
    for (const char* bad :
         {"", "6F1C2B7E3A444F0B9D2A1B2C3D4E5F60", "{6F1C2B7E-3A44-4F0B-9D2A-1B2C3D4E5F60}",
          "6F1C2B7E-3A44-4F0B-9D2A-1B2C3D4E5F6G", "6F1C2B7E+3A44-4F0B-9D2A-1B2C3D4E5F60"})
        EXPECT_FALSE(parseUuid(bad)) << bad;
}

TEST(PresetJson, AnEmptyListRoundTrips) {
    EXPECT_EQ(encodePresets({}), QByteArray("[]"));
    // The result is a present but empty list, unlike the absent result that unreadable text gives.
    EXPECT_EQ(decodePresets("[]"), QList<Preset>());
}

} // namespace
} // namespace velmora
