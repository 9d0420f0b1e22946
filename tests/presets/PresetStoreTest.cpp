/*
 * Checks how the preset store keeps its list and active id in step with UserDefaults. Tests change
 * one store, then build another over the same settings to see what was really written. A save
 * makes its preset active, matches existing presets by name and keeps their id. Data that cannot
 * be read shows as an empty list, stays untouched until the next change, and is copied to a file
 * beside the settings before being overwritten.
 */
#include "presets/PresetStore.h"

#include "PresetFixtures.h"
#include "platform/UserDefaults.h"
#include "presets/PresetJson.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <vector>

namespace velmora {
namespace {

class PresetStoreTest : public ::testing::Test {
protected:
    // The new store shares the live UserDefaults object, so this tests what the store writes and
    // loads, not the reading of the settings file from disk. Earlier stores may still exist.
    std::unique_ptr<PresetStore> restart() { return std::make_unique<PresetStore>(defaults); }

    QStringList names(const PresetStore& store) {
        QStringList list;
        for (const Preset& p : store.presets())
            list << p.name;
        return list;
    }

    // Must be declared before defaults, whose initializer asks it for a path. Members are
    // destroyed in reverse, so the directory also outlives the settings object.
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath("settings.json")};
};

TEST_F(PresetStoreTest, FirstLaunchIsEmptyAndWritesNothing) {
    auto store = restart();
    EXPECT_TRUE(store->presets().isEmpty());
    EXPECT_FALSE(store->activeID());
    EXPECT_FALSE(defaults.contains("presets"));
    EXPECT_FALSE(defaults.contains("activePresetID"));
}

TEST_F(PresetStoreTest, SavingAnExistingNameUpdatesItInPlace) {
    auto store = restart();
    QSignalSpy presetsChanged(store.get(), &PresetStore::presetsChanged);
    const Preset live = sampleSetup("Live");
    store->save(live);
    store->save(sampleSetup("Podcast"));

    // Matched to the stored preset by its name alone. The assertions below expect the first
    // preset's id to survive, so ids held elsewhere stay valid.
    Preset update = sampleSetup("Live");
    update.streamVolume = 0.1f;
    update.sources.removeLast();
    store->save(update);

    ASSERT_EQ(names(*store), (QStringList{"Live", "Podcast"}));
    EXPECT_EQ(store->presets()[0].id, live.id);
    EXPECT_EQ(store->presets()[0].sources.size(), 2);
    EXPECT_EQ(store->presets()[0].streamVolume, 0.1f);
    // Podcast was active until the update, so updating a preset activates it just as adding one
    // does.
    EXPECT_EQ(store->activeID(), live.id);
    EXPECT_EQ(presetsChanged.count(), 3);

    // Names compare case-sensitively, so this adds a third preset.
    store->save(sampleSetup("live"));
    EXPECT_EQ(names(*store), (QStringList{"Live", "Podcast", "live"}));
    EXPECT_EQ(store->activeID(), store->presets()[2].id);
}

TEST_F(PresetStoreTest, PresetsAndTheActiveOneSurviveARestart) {
    auto store = restart();
    store->save(sampleSetup("Live"));
    store->save(sampleSetup("Podcast"));
    const QList<Preset> saved = store->presets();
    // The active id is stored as upper-case text under its own key, apart from the list.
    EXPECT_EQ(defaults.string("activePresetID"), uuidText(saved[1].id));

    auto again = restart();
    EXPECT_EQ(again->presets(), saved);
    EXPECT_EQ(again->activeID(), saved[1].id);
}

TEST_F(PresetStoreTest, RemovingTheActivePresetClearsTheActiveId) {
    auto store = restart();
    store->save(sampleSetup("Live"));
    store->save(sampleSetup("Podcast"));
    store->save(sampleSetup("Night"));
    // Ids are taken before any removal because positions shift afterwards.
    const QUuid live = store->presets()[0].id;
    const QUuid night = store->presets()[2].id;

    store->remove(live);
    EXPECT_EQ(names(*store), (QStringList{"Podcast", "Night"}));
    // Night was saved last and is active, so removing another preset must leave it so.
    EXPECT_EQ(store->activeID(), night);

    store->remove(night);
    EXPECT_FALSE(store->activeID());
    // The key is removed, not left with an empty value.
    EXPECT_FALSE(defaults.contains("activePresetID"));
    EXPECT_EQ(restart()->presets().size(), 1);
}

TEST_F(PresetStoreTest, UnreadableStoredDataIsKeptAsideBeforeTheNextWrite) {
    using Notice = UserDefaults::Notice;
    std::vector<Notice> told;
    defaults.setNoticeHandler([&](const Notice& n) { told.push_back(n); });
    const QString aside = defaults.fileName() + ".presets.unreadable";
    // Well-formed JSON that fails only on its source kind, as a list with a kind unknown to this
    // decoder would.
    const QByteArray unknownKind = R"([{"id":"6F1C2B7E-3A44-4F0B-9D2A-1B2C3D4E5F60","name":"Old",)"
                                   R"("headphoneVolume":1,"streamVolume":1,"sources":[)"
                                   R"({"kind":"bluetooth","name":"X","gain":1}]}])";
    // The invalid byte stands in an ordinary literal between two raw ones, because raw literals do
    // not process escapes.
    const QByteArray invalidUtf8 = R"([{"id":"6F1C2B7E-3A44-4F0B-9D2A-1B2C3D4E5F60","name":"Ol)"
                                   "\xff"
                                   R"(","headphoneVolume":1,"streamVolume":1,"sources":[]}])";
    int n = 0;
    for (const QByteArray& unreadable : {unknownKind, invalidUtf8}) {
        SCOPED_TRACE(unreadable.constData());
        // The first copy takes the plain name. The second pass finds that file in place and must
        // use .2, so the earlier copy is not overwritten.
        const QString copy = n++ == 0 ? aside : aside + ".2";
        defaults.setData("presets", unreadable);
        defaults.setString("activePresetID", "6F1C2B7E-3A44-4F0B-9D2A-1B2C3D4E5F60");

        auto store = restart();
        EXPECT_TRUE(store->presets().isEmpty());
        EXPECT_FALSE(store->activeID());
        EXPECT_EQ(defaults.data("presets"), unreadable);
        EXPECT_FALSE(QFile::exists(copy)) << "reading alone changes nothing";

        // The first save sets the old data aside and replaces it with a readable list, so the
        // second has nothing to copy.
        store->save(sampleSetup("New"));
        store->save(sampleSetup("Newer"));
        QFile file(copy);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), unreadable);
        EXPECT_EQ(told.back(), (Notice{Notice::Kind::setAside, copy}));
        // After the first pass the total is 1 and after the second 2, although each pass saves
        // twice.
        EXPECT_EQ(told.size(), static_cast<size_t>(n)) << "one copy, one notice";
        EXPECT_EQ(names(*restart()), (QStringList{"New", "Newer"}));
    }
}

TEST_F(PresetStoreTest, RemovingAnUnknownIdStillPersists) {
    defaults.setData("presets", "not json");
    auto store = restart();
    // The id matches nothing and the list is already empty, yet the removal still replaces the
    // unreadable text with an empty list.
    store->remove(QUuid::createUuid());
    EXPECT_EQ(defaults.data("presets"), QByteArray("[]"));
}

TEST_F(PresetStoreTest, AStoredValueOfTheWrongTypeReadsAsNothing) {
    auto store = restart();
    store->save(sampleSetup("Live"));
    // Copied out now because the loop below overwrites the key.
    const QByteArray saved = *defaults.data("presets");
    struct Case {
        QVariant presets;
        QVariant active;
    };
    // The first case pairs a good id with a list stored as a string, so there is no preset for it
    // to name. The others keep the list readable and spoil only the active id.
    const Case cases[] = {
        {QString::fromUtf8(saved), uuidText(store->presets()[0].id)}, // text, not data
        {saved, "not-a-uuid"},
        {saved, uuidText(QUuid::createUuid())}, // names a deleted preset
        {saved, 42},
    };
    for (const Case& c : cases) {
        defaults.setValue("presets", c.presets);
        defaults.setValue("activePresetID", c.active);
        EXPECT_FALSE(restart()->activeID()) << c.active.toString().toStdString();
    }
}

TEST_F(PresetStoreTest, APresetThatCannotBeStoredIsRefusedAndLaterChangesAreStored) {
    auto store = restart();
    ASSERT_TRUE(store->save(sampleSetup("Live")));
    const QUuid live = store->presets()[0].id;
    // Attached after the first save, so a count of zero covers just the refused ones.
    QSignalSpy presetsChanged(store.get(), &PresetStore::presetsChanged);

    const float bad[] = {std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::quiet_NaN()};
    for (float value : bad) {
        Preset broken = sampleSetup("Broken");
        broken.streamVolume = value;
        EXPECT_FALSE(store->save(broken));
        // Reusing the stored name tries the update path, where a refusal must leave the old preset
        // as it was.
        broken = sampleSetup("Live");
        broken.sources[0].gain = value;
        EXPECT_FALSE(store->save(broken)) << "not even over an existing preset";
    }
    EXPECT_EQ(names(*store), QStringList{"Live"});
    EXPECT_EQ(store->activeID(), live);
    EXPECT_EQ(presetsChanged.count(), 0);

    // A refused preset must not linger in the list, or every later encode would fail with it.
    ASSERT_TRUE(store->save(sampleSetup("Later")));
    store->remove(live);
    auto again = restart();
    EXPECT_EQ(names(*again), QStringList{"Later"});
    EXPECT_EQ(again->activeID(), again->presets()[0].id);
}

TEST_F(PresetStoreTest, PublishesNamesAndIdsForTheViews) {
    auto store = restart();
    store->save(sampleSetup("Live"));
    // The property is what views read: a list of maps with ids as text, unlike the typed list from
    // presets(). A missing property would give an empty list and stop at the size check.
    const QVariantList list = store->property("presets").toList();
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].toMap().value("name"), "Live");
    EXPECT_EQ(list[0].toMap().value("id"), uuidText(store->presets()[0].id));
    EXPECT_EQ(store->property("activeID"), uuidText(store->presets()[0].id));
}

} // namespace
} // namespace velmora
