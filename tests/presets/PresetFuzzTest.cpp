/*
 * Feeds broken JSON to the preset decoder, the effect settings decoder and the store. A valid
 * encoding goes through damaged(), and whatever still decodes must survive another encode and
 * decode unchanged. The store is then built over the same kind of data and must leave the stored
 * bytes as they were. Fixed seeds make a failing case repeatable.
 */
#include "PresetFixtures.h"
#include "effects/FXParamsJson.h"
#include "platform/UserDefaults.h"
#include "presets/PresetJson.h"
#include "presets/PresetStore.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>

namespace velmora {
namespace {

// Damaged copies of a valid document: truncations at every length, then
// random byte replacements, insertions and deletions biased towards JSON's
// own characters so that many results still parse.
std::vector<QByteArray> damaged(const QByteArray& valid, int mutations, std::uint32_t seed) {
    std::vector<QByteArray> out;
    // Runs from the empty text to one byte short of the whole, so the intact document is not among
    // the truncations.
    for (qsizetype n = 0; n < valid.size(); ++n)
        out.push_back(valid.left(n));
    std::mt19937 random(seed);
    const QByteArray alphabet = "{}[]:,\"\\0123456789.-+eEtrufalsn x\x00\xff\xc3";
    // A plain modulo keeps the cases the same on every platform: the output of mt19937 is fixed by
    // the standard, that of the library's distributions is not. The bound must not be zero.
    auto pick = [&](int bound) { return int(random() % std::uint32_t(bound)); };
    for (int i = 0; i < mutations; ++i) {
        QByteArray text = valid;
        const int edits = 1 + pick(3);
        // Deletions can use up the text, and pick(0) would then divide by zero.
        for (int e = 0; e < edits && !text.isEmpty(); ++e) {
            const int at = pick(int(text.size()));
            const char c = pick(4) == 0 ? char(pick(256)) : alphabet[pick(int(alphabet.size()))];
            switch (pick(3)) {
            case 0:
                text[at] = c;
                break;
            case 1:
                text.insert(at, c);
                break;
            case 2:
                text.remove(at, 1);
                break;
            }
        }
        out.push_back(text);
    }
    return out;
}

TEST(PresetFuzz, DamagedPresetListsDecodeWholeOrNotAtAll) {
    const QByteArray valid = *encodePresets({sampleSetup("Live"), sampleSetup("Podcast")});
    int readable = 0;
    const auto cases = damaged(valid, 4000, 20240611);
    for (const QByteArray& text : cases) {
        const std::optional<QList<Preset>> presets = decodePresets(text);
        if (!presets) continue;
        ++readable;
        // What decodes is a complete list that stores and reads back unchanged.
        const std::optional<QByteArray> again = encodePresets(*presets);
        ASSERT_TRUE(again) << text.constData();
        // Lists are compared rather than bytes, because the damaged text may hold spaces or
        // unknown keys that decoding drops.
        EXPECT_EQ(decodePresets(*again), presets) << text.constData();
    }
    // The two bounds show that both outcomes occurred. Without a readable case the loop would have
    // checked nothing.
    EXPECT_GT(readable, 0);
    EXPECT_LT(readable, int(cases.size()));
}

TEST(PresetFuzz, DamagedEffectSettingsDecodeOrFail) {
    FXParams fx;
    fx.lowcut = 2;
    fx.tilt = -0.4f;
    fx.comp = 3;
    fx.autoGain = false;
    fx.manualDB = 6.5f;
    fx.reverbChar = 1;
    fx.reverbMix = 0.75f;
    fx.plosive = true;
    const QByteArray valid = QJsonDocument(toJson(fx)).toJson(QJsonDocument::Compact);
    int readable = 0;
    for (const QByteArray& text : damaged(valid, 3000, 7)) {
        const QJsonDocument document = QJsonDocument::fromJson(text);
        // For text that is not an object, object() returns an empty one, so the decoder still runs
        // but its result is not counted below.
        const std::optional<FXParams> decoded = fxParamsFromJson(document.object());
        if (!document.isObject()) continue;
        if (!decoded) continue;
        ++readable;
        EXPECT_EQ(fxParamsFromJson(toJson(*decoded)), decoded) << text.constData();
    }
    EXPECT_GT(readable, 0);
}

// The store keeps damaged data in place: it shows an empty list or the whole
// decoded list, and never rewrites the key by itself.
TEST(PresetFuzz, TheStoreNeverRewritesDamagedData) {
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath("settings.json"));
    const QByteArray valid = *encodePresets({sampleSetup("Live")});
    const auto cases = damaged(valid, 300, 99);
    // The truncations come first in the list, so a step of three still takes in both sorts of
    // damage with fewer stores to build.
    for (std::size_t i = 0; i < cases.size(); i += 3) {
        defaults.setData("presets", cases[i]);
        PresetStore store(defaults);
        EXPECT_EQ(store.presets(), decodePresets(cases[i]).value_or(QList<Preset>()));
        // Case 0 is the empty text, so a value that is present but empty has to stay as well.
        EXPECT_EQ(defaults.data("presets"), cases[i]);
    }
}

} // namespace
} // namespace velmora
