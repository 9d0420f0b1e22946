/*
 * Checks the value semantics of AudioSource and InputDeviceInfo. Factories build one of three
 * kinds of source, and the tests pin down the text key, the fields, equality, hashing and use in
 * containers and QVariant. The central distinction is that id() leaves out the application's name
 * while equality and hashing include it, so two unequal sources can share a key.
 */
#include "sources/AudioSource.h"

#include "sources/InputDeviceInfo.h"

#include <QHash>
#include <QList>
#include <QVariant>
#include <gtest/gtest.h>
#include <string>
#include <unordered_map>

namespace velmora {
namespace {

struct KeyCase {
    // Becomes the suffix of the generated test name, so it must be unique within the suite and
    // hold only characters googletest accepts there.
    std::string name;
    AudioSource source;
    QString key;
};

class AudioSourceKey : public ::testing::TestWithParam<KeyCase> {};

TEST_P(AudioSourceKey, IsBuiltFromTheCaseAndItsNumbers) {
    EXPECT_EQ(GetParam().source.id(), GetParam().key);
}

// An application's key is its bundle ID followed by its pid. A channel range adds the first
// channel and the count to the device key: first 3 and count 2 on device 73 give "dev-73-c3x2".
// The largest 32-bit ID must print unsigned, since a signed conversion would turn it into -1.
INSTANTIATE_TEST_SUITE_P(
    Cases, AudioSourceKey,
    ::testing::Values(
        KeyCase{"App", AudioSource::app(4711, "Browser", "B"), "app-B-4711"},
        KeyCase{"AppWithoutBundleID", AudioSource::app(812, "Tool", "pid.812"), "app-pid.812-812"},
        KeyCase{"Device", AudioSource::device(73, "Mic"), "dev-73"},
        KeyCase{"ChannelPair", AudioSource::deviceChannels(73, 3, 2, "Input 3-4"), "dev-73-c3x2"},
        KeyCase{"SingleChannel", AudioSource::deviceChannels(73, 5, 1, "Input 5"), "dev-73-c5x1"},
        KeyCase{"LargestDeviceID", AudioSource::device(4294967295u, "Mic"), "dev-4294967295"}),
    [](const auto& info) { return info.param.name; });

TEST(AudioSource, FactoriesFillTheirCase) {
    const auto app = AudioSource::app(812, "Tool", "pid.812");
    EXPECT_EQ(app.kind(), AudioSource::Kind::App);
    EXPECT_EQ(app.pid(), 812);
    EXPECT_EQ(app.name(), "Tool");
    EXPECT_EQ(app.bundleID(), "pid.812");

    const auto range = AudioSource::deviceChannels(73, 3, 2, "Input 3-4");
    EXPECT_EQ(range.kind(), AudioSource::Kind::DeviceChannels);
    EXPECT_EQ(range.deviceID(), 73u);
    EXPECT_EQ(range.first(), 3);
    EXPECT_EQ(range.count(), 2);
    EXPECT_EQ(range.name(), "Input 3-4");

    EXPECT_EQ(AudioSource::device(73, "Mic").kind(), AudioSource::Kind::Device);
}

// Pairs that are different sources although some of their values agree.
TEST(AudioSource, EqualityComparesTheCaseAndEveryField) {
    const auto app = AudioSource::app(4711, "Browser", "B");
    EXPECT_EQ(app, AudioSource::app(4711, "Browser", "B"));
    EXPECT_EQ(qHash(app), qHash(AudioSource::app(4711, "Browser", "B")));
    EXPECT_EQ(std::hash<AudioSource>{}(app),
              std::hash<AudioSource>{}(AudioSource::app(4711, "Browser", "B")));

    // Most pairs differ in a single argument, so a comparison that forgot that field would fail on
    // its own row. The last row has zero and empty values throughout, which leaves only the kind
    // to tell the two apart.
    const std::pair<AudioSource, AudioSource> different[] = {
        {app, AudioSource::app(4711, "Browser (2)", "B")}, // same key, other name
        {app, AudioSource::app(4712, "Browser", "B")},
        {app, AudioSource::app(4711, "Browser", "C")},
        {app, AudioSource::app(4711, "browser", "B")}, // no case folding
        {AudioSource::device(73, "Mic"), AudioSource::deviceChannels(73, 1, 2, "Mic")},
        {AudioSource::device(73, "Mic"), AudioSource::device(74, "Mic")},
        {AudioSource::deviceChannels(73, 1, 2, "In"), AudioSource::deviceChannels(73, 3, 2, "In")},
        {AudioSource::deviceChannels(73, 1, 2, "In"), AudioSource::deviceChannels(73, 1, 1, "In")},
        {AudioSource::device(0, ""), AudioSource::app(0, "", "")},
    };
    for (const auto& [a, b] : different) {
        EXPECT_NE(a, b) << a.id().toStdString() << " / " << b.id().toStdString();
        // Hashes may collide in general, but these pairs are required not to, which shows that the
        // hash takes in the fields that differ.
        EXPECT_NE(qHash(a), qHash(b)) << a.id().toStdString() << " / " << b.id().toStdString();
    }
    // The key ignores the name, so equal keys do not prove equal sources.
    EXPECT_EQ(app.id(), AudioSource::app(4711, "Browser (2)", "B").id());
}

// The same visible name is spelled once with a single code point for é and once as e plus a
// combining accent. Equality and hash must treat both alike, or equal sources would land in
// different buckets.
TEST(AudioSource, NamesThatDifferOnlyInCompositionAreTheSame) {
    const auto composedName = AudioSource::app(10, QString::fromUtf8("Caf\u00e9"), "b");
    const auto decomposedName = AudioSource::app(10, QString::fromUtf8("Cafe\u0301"), "b");
    EXPECT_EQ(composedName, decomposedName);
    EXPECT_EQ(qHash(composedName), qHash(decomposedName));
}

TEST(AudioSource, WorksAsAKeyInQtAndStandardContainers) {
    const auto a = AudioSource::app(4711, "Browser", "B");
    const auto renamed = AudioSource::app(4711, "Browser (2)", "B");
    const auto mic = AudioSource::deviceChannels(73, 1, 2, "Input 1-2");

    std::unordered_map<AudioSource, float> gains{{a, 0.5f}, {mic, 2.0f}};
    QHash<AudioSource, float> levels{{a, 0.1f}, {mic, 0.2f}};
    EXPECT_EQ(gains.at(AudioSource::app(4711, "Browser", "B")), 0.5f);
    EXPECT_EQ(levels.value(AudioSource::deviceChannels(73, 1, 2, "Input 1-2")), 0.2f);
    // A renamed application is a different key, so values stored under the old name are not found
    // under the new one.
    EXPECT_FALSE(gains.contains(renamed));
    EXPECT_FALSE(levels.contains(renamed));

    const QList<AudioSource> list{a, mic};
    EXPECT_TRUE(list.contains(AudioSource::deviceChannels(73, 1, 2, "Input 1-2")));
    EXPECT_FALSE(list.contains(renamed));

    const QVariant variant = QVariant::fromValue(mic);
    EXPECT_EQ(variant.value<AudioSource>(), mic);
    EXPECT_EQ(QVariant::fromValue(a), QVariant::fromValue(AudioSource::app(4711, "Browser", "B")));
}

TEST(InputDeviceInfo, IsAPlainComparableRecord) {
    const InputDeviceInfo fresh;
    EXPECT_EQ(fresh.deviceID, 0u);
    EXPECT_EQ(fresh.channels, 0);
    EXPECT_FALSE(fresh.isVirtual);

    const InputDeviceInfo mic{73, "Mic", 2, false};
    // The extra parentheses keep the commas inside the braces from being read as macro argument
    // separators.
    EXPECT_EQ(mic, (InputDeviceInfo{73, "Mic", 2, false}));
    EXPECT_NE(mic, (InputDeviceInfo{73, "Mic", 2, true}));
    EXPECT_EQ(QVariant::fromValue(mic).value<InputDeviceInfo>(), mic);
}

} // namespace
} // namespace velmora
