/*
 * Checks how effect settings turn into JSON and back, for one record and for a map of records
 * keyed by name. Round trips go through JSON text rather than just the object in memory, so number
 * printing and parsing are covered as well. Reading tolerates absent, null and unknown keys but
 * refuses a wrong type, and one refused entry makes the whole map fail. A failed read is an empty
 * optional, with the offending key or entry named in the error string.
 */
#include "effects/FXParamsJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <bit>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>

namespace velmora {
namespace {

// A syntax error is recorded as a test failure but does not stop the test; the caller then gets an
// empty object, because object() returns one for a document that holds no object.
QJsonValue parse(const char* text) {
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(QByteArray(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    if (document.isArray()) return document.array();
    return document.object();
}

// QJsonObject keeps its keys sorted, so the compact form of a given record is one fixed string
// that tests can compare exactly.
QByteArray compact(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Goes through bytes and a fresh parse, so a value that is intact only inside the QJsonObject does
// not pass as a round trip.
std::optional<FXParams> throughText(const FXParams& params) {
    return fxParamsFromJson(QJsonDocument::fromJson(compact(toJson(params))).object());
}

TEST(FXParamsJson, WritesAllNineKeysWithTheirJsonTypes) {
    FXParams p{1, 0.25f, 2, true, 0.0f, 0, 0.0f, false, true};
    QJsonObject written = toJson(p);
    EXPECT_EQ(written, parse(R"({"lowcut":1,"tilt":0.25,"comp":2,"autoGain":true,"manualDB":0,)"
                             R"("reverbChar":0,"reverbMix":0,"plosive":false,"denoise":true})")
                           .toObject());
    EXPECT_EQ(written.size(), 9);
    // Here the exact bytes are fixed: keys in alphabetical order, and fields at their default
    // written out rather than left out.
    EXPECT_EQ(compact(toJson(FXParams{})),
              R"({"autoGain":true,"comp":0,"denoise":false,"lowcut":0,"manualDB":0,)"
              R"("plosive":false,"reverbChar":0,"reverbMix":0,"tilt":0})");
}

// A float widened to double would print extra digits: 0.1f becomes 0.10000000149011612. The brace
// or comma that ends each pattern matters, since without it that longer number would match too.
TEST(FXParamsJson, FloatsAreWrittenInTheirShortestForm) {
    FXParams p;
    p.tilt = 0.1f;
    p.manualDB = -3.7f;
    p.reverbMix = 0.35f;
    QByteArray text = compact(toJson(p));
    EXPECT_TRUE(text.contains(R"("tilt":0.1})")) << text.constData();
    EXPECT_TRUE(text.contains(R"("manualDB":-3.7,)")) << text.constData();
    EXPECT_TRUE(text.contains(R"("reverbMix":0.35,)")) << text.constData();
}

TEST(FXParamsJson, EveryFiniteFloatReadsBackToTheSameBits) {
    // 16777217 is 2^24 + 1, which float rounds to 16777216. The shortest decimal for the largest
    // float, 3.4028235e38, lies slightly above it as a double, so a reader that compared the
    // double with the float limit would refuse it.
    std::vector<float> values = {0.1f,
                                 1.0f / 3.0f,
                                 -12.0f,
                                 0.004f,
                                 std::numeric_limits<float>::max(),
                                 -std::numeric_limits<float>::max(),
                                 std::numeric_limits<float>::min(),
                                 std::numeric_limits<float>::denorm_min(),
                                 16777217.0f,
                                 3.4028235e38f};
    // The fixed seed gives the same values on each run, so a failure can be repeated.
    std::mt19937 random(7);
    while (values.size() < 20000) {
        // Drawing bit patterns instead of a uniform range spreads the values over all exponents
        // and both signs. Patterns that are infinities or NaN are skipped, as JSON has no number
        // for them.
        float f = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
        if (std::isfinite(f)) values.push_back(f);
    }
    for (float f : values) {
        FXParams p;
        p.tilt = f;
        p.manualDB = -f;
        // Halving the smallest denormal gives 0, so zero is covered too.
        p.reverbMix = f / 2;
        auto back = throughText(p);
        ASSERT_TRUE(back.has_value()) << f;
        // Comparing bits is stricter than ==, which would let a lost sign on zero through.
        ASSERT_EQ(std::bit_cast<std::uint32_t>(back->tilt), std::bit_cast<std::uint32_t>(f)) << f;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(back->manualDB), std::bit_cast<std::uint32_t>(-f));
        ASSERT_EQ(std::bit_cast<std::uint32_t>(back->reverbMix),
                  std::bit_cast<std::uint32_t>(f / 2));
    }
}

TEST(FXParamsJson, RecordsRoundTrip) {
    // The fourth record holds out-of-range choices that must come back unclamped. The last needs
    // integers to stay 64-bit: as a double, 9223372036854775807 would round up to
    // 9223372036854775808 and no longer fit.
    const FXParams records[] = {
        {},
        {1, 0.25f, 2, true, 0.0f, 0, 0.0f, false, true},
        {2, -1.0f, 3, false, 12.0f, 2, 1.0f, true, true},
        {-5, 0.004f, 7, false, -11.3f, 9, 3.5f, true, false},
        {std::numeric_limits<std::int64_t>::min(), 0.0f, std::numeric_limits<std::int64_t>::max(),
         true, 0.0f, 1, 0.0f, false, false},
    };
    for (const FXParams& p : records) {
        auto back = throughText(p);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, p);
    }
}

TEST(FXParamsJson, ReadingFillsMissingAndNullKeysWithDefaults) {
    // Builds an expected record from the defaults plus a change, so a case states only what its
    // text sets.
    auto record = [](auto change) {
        FXParams p;
        change(p);
        return p;
    };
    // Whole numbers written as 2.0 or 1e0 count as integers, and integers are accepted for float
    // fields. An explicit null means the same as an absent key, and unknown keys are ignored, even
    // when they hold objects.
    const std::pair<const char*, FXParams> cases[] = {
        {"{}", FXParams{}},
        {R"({"autoGain":false})", record([](FXParams& p) { p.autoGain = false; })},
        {R"({"comp":7})", record([](FXParams& p) { p.comp = 7; })},
        {R"({"comp":2.0,"lowcut":1e0})", record([](FXParams& p) { p.comp = 2, p.lowcut = 1; })},
        {R"({"tilt":1,"manualDB":-6})", record([](FXParams& p) { p.tilt = 1, p.manualDB = -6; })},
        {R"({"lowcut":null,"tilt":null,"comp":null,"autoGain":null,"manualDB":null,)"
         R"("reverbChar":null,"reverbMix":null,"plosive":null,"denoise":null})",
         FXParams{}},
        {R"({"volume":3,"name":"x","denoise":true,"extra":{"a":[1]}})",
         record([](FXParams& p) { p.denoise = true; })},
        {R"({"lowcut":1,"tilt":0.25,"comp":2,"autoGain":true,"manualDB":0,"reverbChar":0,)"
         R"("reverbMix":0,"plosive":false,"denoise":true})",
         FXParams{1, 0.25f, 2, true, 0.0f, 0, 0.0f, false, true}},
    };
    for (const auto& [text, expected] : cases) {
        auto read = fxParamsFromJson(parse(text));
        ASSERT_TRUE(read.has_value()) << text;
        EXPECT_EQ(*read, expected) << text;
    }
}

TEST(FXParamsJson, AKeyOfTheWrongTypeFailsTheRecord) {
    // Pairs each text with the key that the error must name. An integer field refuses a fraction
    // and anything beyond 64 bits: 9223372036854775808 is one more than the largest value. 1e39 is
    // a valid double but past the float range of about 3.4e38. Numbers and booleans are not
    // converted into each other.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"comp":"2"})", "comp"},
        {R"({"comp":2.5})", "comp"},
        {R"({"lowcut":true})", "lowcut"},
        {R"({"reverbChar":1e30})", "reverbChar"},
        {R"({"reverbChar":9223372036854775808})", "reverbChar"},
        {R"({"tilt":"0.1"})", "tilt"},
        {R"({"manualDB":false})", "manualDB"},
        {R"({"reverbMix":[0.5]})", "reverbMix"},
        {R"({"tilt":1e39})", "tilt"},
        {R"({"plosive":1})", "plosive"},
        {R"({"autoGain":"true"})", "autoGain"},
        {R"({"denoise":{}})", "denoise"},
    };
    for (auto [text, key] : cases) {
        QString error;
        EXPECT_FALSE(fxParamsFromJson(parse(text), &error).has_value()) << text;
        // Only the key is required in the message, so the wording around it can change.
        EXPECT_TRUE(error.contains(QLatin1String(key))) << text << " " << error.toStdString();
    }
    EXPECT_FALSE(fxParamsFromJson(parse("[1,2]")).has_value());
    EXPECT_FALSE(fxParamsFromJson(QJsonValue(3)).has_value());
    // A null in place of a whole record fails, unlike a null field, which falls back to its
    // default.
    EXPECT_FALSE(fxParamsFromJson(QJsonValue()).has_value());
}

TEST(FXParamsJson, MapRoundTripsAndFailsAsAWholeOnOneBadEntry) {
    QMap<QString, FXParams> map;
    // The two records differ in all nine fields, so swapped entries would show.
    map.insert("app-org.example.Player-412",
               FXParams{1, 0.25f, 2, true, 0.0f, 0, 0.0f, false, true});
    map.insert("dev-73-c2x1", FXParams{0, 0.0f, 0, false, 6.0f, 2, 0.5f, true, false});
    QJsonObject written = toJson(map);
    EXPECT_EQ(written.size(), 2);
    auto back = fxParamsMapFromJson(QJsonDocument::fromJson(compact(written)).object());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, map);

    // A map without entries is a valid result, distinct from the empty optional that means
    // failure.
    auto empty = fxParamsMapFromJson(parse("{}"));
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->isEmpty());

    QString error;
    // dev-1 is valid and dev-2 holds a string where an integer belongs: the good entry is not
    // returned on its own.
    EXPECT_FALSE(fxParamsMapFromJson(parse(R"({"dev-1":{"comp":1},"dev-2":{"comp":"1"}})"), &error)
                     .has_value());
    EXPECT_TRUE(error.contains("dev-2")) << error.toStdString();
    EXPECT_FALSE(fxParamsMapFromJson(parse(R"({"dev-1":true})")).has_value());
    EXPECT_FALSE(fxParamsMapFromJson(parse("[]")).has_value());
}

} // namespace
} // namespace velmora
