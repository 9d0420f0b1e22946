/*
 * Exercises the settings store through its file: values are written by one UserDefaults, then read
 * back by a second one or straight from the disk. Typed getters give nullopt for an absent key and
 * for a value of another type. A file that cannot be parsed is copied aside before it is replaced,
 * and a notice handler is told about such copies and about failed writes. Changes are visible to
 * readers at once but are written at intervals, so tests end the instance, call flush() or run the
 * event loop before they look at the file.
 */
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

namespace velmora {
namespace {

class UserDefaultsTest : public ::testing::Test {
protected:
    QString path() const { return dir.filePath("settings.json"); }

    // The file closes when the helper returns, so the bytes are on disk before a UserDefaults
    // opens the path. A failed ASSERT leaves this helper, not the calling test.
    void writeFile(const QByteArray& bytes) const {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QByteArray readFile(const QString& name) const {
        QFile file(name);
        // A missing file reads as empty bytes, so a comparison with an empty result could not tell
        // the two apart.
        if (!file.open(QIODevice::ReadOnly)) return {};
        return file.readAll();
    }

    // The number stored under `key` in the file itself, not through QSettings
    // (whose instances share unwritten changes within the process).
    std::optional<double> numberOnDisk(const QString& key) const {
        // A missing or malformed file parses to an empty object, which ends as nullopt; a stored
        // value that is not a number would read as 0.
        const QJsonObject o = QJsonDocument::fromJson(readFile(path())).object();
        return o.contains(key) ? std::optional(o.value(key).toDouble()) : std::nullopt;
    }

    QTemporaryDir dir;
};

TEST_F(UserDefaultsTest, EveryTypeSurvivesAFreshReadOfTheFile) {
    // The length is given because the bytes start with a zero, where a plain C string would end.
    // The content also holds a byte that is not valid UTF-8 and text shaped like a tag.
    const QByteArray binary("\x00\x01\xff@data:\n", 10);
    const QVariantMap nested{{"gain", 0.5}, {"muted", true}, {"name", "@odd"}, {"raw", binary}};
    const QVariantMap dictionary{
        {"app-org.example.Player-812", 0.25}, {"dev-73", 2.0}, {"inner", nested}, {"flag", false}};
    {
        // The inner scope ends this instance, which writes out whatever is still waiting, so the
        // second one below has to take its values from the file.
        UserDefaults defaults(path());
        EXPECT_EQ(defaults.fileName(), path());
        defaults.setNumber("streamVolume", 0.75);
        // A whole number has to come back as the double 3.0, not as another type.
        defaults.setNumber("whole", 3);
        defaults.setNumber("sourceGain.premute.dev-73", -1e-3);
        defaults.setBoolean("dawMode.enabled", true);
        defaults.setBoolean("off", false);
        defaults.setString("language", "fr");
        defaults.setString("empty", "");
        defaults.setString("accents", QString::fromUtf8("Écouteurs · 🎧"));
        // Strings that begin with @ must come back letter for letter and still as strings, even
        // when they look like tagged data.
        defaults.setString("at", "@");
        defaults.setString("tagLookalike", "@data:AAAA");
        defaults.setString("doubleAt", "@@x");
        defaults.setData("sourceFX", QByteArray("{\"dev-73\":{}}"));
        defaults.setData("binary", binary);
        // Empty bytes, like the empty string and the empty map, are stored values: reading them
        // gives an empty value and not nullopt.
        defaults.setData("noBytes", QByteArray());
        defaults.setDictionary("sourceGains", dictionary);
        defaults.setDictionary("emptyMap", {});
    }
    UserDefaults defaults(path());
    EXPECT_EQ(defaults.number("streamVolume"), 0.75);
    EXPECT_EQ(defaults.number("whole"), 3.0);
    EXPECT_EQ(defaults.number("sourceGain.premute.dev-73"), -1e-3);
    EXPECT_EQ(defaults.boolean("dawMode.enabled"), true);
    EXPECT_EQ(defaults.boolean("off"), false);
    EXPECT_EQ(defaults.string("language"), "fr");
    EXPECT_EQ(defaults.string("empty"), "");
    EXPECT_EQ(defaults.string("accents"), QString::fromUtf8("Écouteurs · 🎧"));
    EXPECT_EQ(defaults.string("at"), "@");
    EXPECT_EQ(defaults.string("tagLookalike"), "@data:AAAA");
    EXPECT_EQ(defaults.string("doubleAt"), "@@x");
    EXPECT_EQ(defaults.data("sourceFX"), QByteArray("{\"dev-73\":{}}"));
    EXPECT_EQ(defaults.data("binary"), binary);
    EXPECT_EQ(defaults.data("noBytes"), QByteArray());
    EXPECT_EQ(defaults.dictionary("sourceGains"), dictionary);
    EXPECT_EQ(defaults.dictionary("emptyMap"), QVariantMap());
}

TEST_F(UserDefaultsTest, AbsentAndWrongTypeAreToldApart) {
    UserDefaults defaults(path());
    defaults.setString("headphoneVolume", "loud");
    defaults.setNumber("language", 1);
    defaults.setBoolean("sourceGains", true);
    defaults.setDictionary("dawMode.enabled", {{"a", 1}});
    defaults.setString("sourceFX", "not data");

    // For an absent key contains() is false and value() is invalid. The keys in the table below
    // exist, so there contains() is true and a getter that does not fit gives nullopt.
    EXPECT_FALSE(defaults.contains("streamVolume"));
    EXPECT_FALSE(defaults.value("streamVolume").isValid());
    EXPECT_FALSE(defaults.number("streamVolume"));

    struct Case {
        const char* key;
        bool number, boolean, string, data, dictionary;
    };
    // Each row has exactly one getter that gives a value, which shows that nothing is converted:
    // the number 1 is not a boolean, and a string is not data.
    const Case cases[] = {
        {"headphoneVolume", false, false, true, false, false},
        {"language", true, false, false, false, false},
        {"sourceGains", false, true, false, false, false},
        {"dawMode.enabled", false, false, false, false, true},
        {"sourceFX", false, false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_TRUE(defaults.contains(c.key));
        EXPECT_EQ(defaults.number(c.key).has_value(), c.number);
        EXPECT_EQ(defaults.boolean(c.key).has_value(), c.boolean);
        EXPECT_EQ(defaults.string(c.key).has_value(), c.string);
        EXPECT_EQ(defaults.data(c.key).has_value(), c.data);
        EXPECT_EQ(defaults.dictionary(c.key).has_value(), c.dictionary);
    }
}

TEST_F(UserDefaultsTest, RemoveAndOverwriteReachTheFile) {
    {
        UserDefaults defaults(path());
        defaults.setString("dawMode.interfaceUID", "usb-1");
        defaults.setNumber("streamVolume", 0.5);
        defaults.remove("dawMode.interfaceUID");
        // An overwrite may change the type. The number 0.5 is replaced as a whole, so number()
        // finds nothing afterwards.
        defaults.setBoolean("streamVolume", true);
        // Removing a key that was never set is allowed and has no effect on the others.
        defaults.remove("neverThere");
    }
    UserDefaults defaults(path());
    EXPECT_FALSE(defaults.contains("dawMode.interfaceUID"));
    EXPECT_EQ(defaults.boolean("streamVolume"), true);
    EXPECT_FALSE(defaults.number("streamVolume"));
}

TEST_F(UserDefaultsTest, AHandWrittenFileIsReadWithItsTypes) {
    // Dots are part of the key and do not nest: "dawMode.enabled" is one name at the top level.
    writeFile(R"({"streamVolume": 0.5, "dawMode.enabled": false, "language": "en",
                  "sourceMuteDirect": {"dev-73": true}, "list": [1, 2]})");
    UserDefaults defaults(path());
    EXPECT_EQ(defaults.number("streamVolume"), 0.5);
    EXPECT_EQ(defaults.boolean("dawMode.enabled"), false);
    EXPECT_EQ(defaults.string("language"), "en");
    EXPECT_EQ(defaults.dictionary("sourceMuteDirect"), (QVariantMap{{"dev-73", true}}));
    // An array fits none of the typed setters used here, yet the key counts as present;
    // dictionary() just does not accept it.
    EXPECT_TRUE(defaults.contains("list"));
    EXPECT_FALSE(defaults.dictionary("list"));
}

TEST_F(UserDefaultsTest, AnUnreadableFileIsKeptAsideTellsAndIsReplaced) {
    using Notice = UserDefaults::Notice;
    // Three ways to be unreadable: JSON cut off in the middle, valid JSON whose top level is not
    // an object, and bytes that are not text.
    const QByteArray cases[] = {"{\"streamVolume\": 0.5,", "[1, 2, 3]", "\xff\xfe garbage"};
    const QString aside = path() + ".unreadable";
    for (const QByteArray& corrupt : cases) {
        SCOPED_TRACE(corrupt.constData());
        // Without this the copy from the previous round would still hold the name, and the next
        // one would go to a numbered file.
        QFile::remove(aside);
        writeFile(corrupt);
        {
            UserDefaults defaults(path());
            EXPECT_FALSE(defaults.contains("streamVolume"));
            // The copy is made by the constructor, before any change could overwrite the original.
            EXPECT_EQ(readFile(aside), corrupt);
            std::vector<Notice> told;
            // The copy was made before a handler existed, so the notice is held back and delivered
            // as soon as one is set.
            defaults.setNoticeHandler([&](const Notice& n) { told.push_back(n); });
            EXPECT_EQ(told, (std::vector<Notice>{{Notice::Kind::setAside, aside}}));
            // The first change writes a fresh file and leaves the copy alone.
            defaults.setNumber("headphoneVolume", 0.25);
            EXPECT_EQ(told.size(), 1u);
        }
        EXPECT_EQ(readFile(aside), corrupt);
        UserDefaults reopened(path());
        EXPECT_EQ(reopened.number("headphoneVolume"), 0.25);
        EXPECT_FALSE(reopened.contains("streamVolume"));
    }
}

TEST_F(UserDefaultsTest, ALaterCopyNeverOverwritesAnEarlierOne) {
    writeFile("first garbage");
    // A temporary is enough, since constructing the defaults already makes the copy. The first
    // goes to ".unreadable" and the second, with other bytes, to ".unreadable.2".
    UserDefaults{path()};
    writeFile("second garbage");
    UserDefaults{path()};
    writeFile("second garbage");
    UserDefaults{path()}; // the same bytes again: the copy already holds them
    EXPECT_EQ(readFile(path() + ".unreadable"), "first garbage");
    EXPECT_EQ(readFile(path() + ".unreadable.2"), "second garbage");
    EXPECT_FALSE(QFile::exists(path() + ".unreadable.3"));
}

TEST_F(UserDefaultsTest, KeepAsideCopiesTheStoredFormOfOneKey) {
    using Notice = UserDefaults::Notice;
    UserDefaults defaults(path());
    std::vector<Notice> told;
    defaults.setNoticeHandler([&](const Notice& n) { told.push_back(n); });
    const QString aside = path() + ".presets.unreadable";

    // The \xff is not valid UTF-8, so the copy matches only if it holds the raw bytes rather than
    // a text version of them.
    defaults.setData("presets", "[{\"name\": \"\xff\"}]");
    ASSERT_TRUE(defaults.keepAside("presets"));
    EXPECT_EQ(readFile(aside), "[{\"name\": \"\xff\"}]");
    // The key now holds a string where data is expected. It is kept aside too, under the next free
    // name, because the first copy has other content.
    defaults.setString("presets", "text where data belongs");
    ASSERT_TRUE(defaults.keepAside("presets"));
    EXPECT_TRUE(readFile(aside + ".2").contains("text where data belongs"));
    EXPECT_EQ(told, (std::vector<Notice>{{Notice::Kind::setAside, aside},
                                         {Notice::Kind::setAside, aside + ".2"}}));
}

TEST_F(UserDefaultsTest, AFolderThatCannotBeWrittenIsToldOnceAndTheRunGoesOn) {
    using Notice = UserDefaults::Notice;
    // A plain file where the folder should be: no one, not even root, can
    // create the settings file under it.
    QFile blocker(dir.filePath("not-a-folder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString unwritable = dir.filePath("not-a-folder/settings.json");

    UserDefaults defaults(unwritable);
    std::vector<Notice> told;
    defaults.setNoticeHandler([&](const Notice& n) { told.push_back(n); });
    // Three changes fail to reach the disk, yet a single notice is expected for them.
    defaults.setNumber("streamVolume", 0.5);
    defaults.setString("language", "en");
    defaults.remove("language");
    EXPECT_EQ(told, (std::vector<Notice>{{Notice::Kind::notWritable, unwritable}}));
    EXPECT_EQ(defaults.number("streamVolume"), 0.5) << "the change lasts the run";
    // The copy would go beside the settings file, where nothing can be created, so the caller is
    // told that it was not made.
    EXPECT_FALSE(defaults.keepAside("streamVolume"));
}

TEST_F(UserDefaultsTest, AReadOnlyFileIsToldOnceAndKeepsItsContent) {
    using Notice = UserDefaults::Notice;
    if (geteuid() == 0) GTEST_SKIP() << "root writes read-only files";
    writeFile(R"({"streamVolume": 0.5})");
    // Only the file is made read-only. Its folder stays writable, so a save that renamed a new
    // file over the old one could still succeed; the last check requires the old content to stay.
    QFile::setPermissions(path(), QFile::ReadOwner);
    UserDefaults defaults(path());
    std::vector<Notice> told;
    defaults.setNoticeHandler([&](const Notice& n) { told.push_back(n); });
    defaults.setNumber("streamVolume", 0.25);
    defaults.setNumber("headphoneVolume", 0.75);
    EXPECT_EQ(told, (std::vector<Notice>{{Notice::Kind::notWritable, path()}}));
    EXPECT_EQ(defaults.number("streamVolume"), 0.25) << "the change lasts the run";
    EXPECT_EQ(readFile(path()), R"({"streamVolume": 0.5})");
}

TEST_F(UserDefaultsTest, ChangesInQuickSuccessionAreWrittenTogetherAndTheLastIsKept) {
    UserDefaults defaults(path());
    defaults.setNumber("streamVolume", 0.1);
    EXPECT_EQ(numberOnDisk("streamVolume"), 0.1) << "a change after a quiet time is written at once";

    // A drag: many changes, the file rewritten at most once per interval.
    QElapsedTimer sinceFirst;
    sinceFirst.start();
    // The values climb from 0.101 to 0.1 + 100/1000 = 0.2, so 0.2 is the one that must end up in
    // the file.
    for (int i = 1; i <= 100; ++i)
        defaults.setNumber("streamVolume", 0.1 + i / 1000.0);
    const std::optional<double> early = numberOnDisk("streamVolume");
    // The file is read before the clock, so a run slow enough to pass the interval skips this
    // check instead of failing it.
    if (sinceFirst.elapsed() < UserDefaults::kWriteIntervalMs) {
        EXPECT_EQ(early, 0.1) << "too soon after the last write";
    }
    EXPECT_EQ(defaults.number("streamVolume"), 0.2) << "readers see the change at once";
    const QDeadlineTimer deadline(5000);
    // The delayed write needs a running event loop. Each pass waits at most 50 ms, and the whole
    // loop gives up after five seconds.
    while (numberOnDisk("streamVolume") != 0.2 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(numberOnDisk("streamVolume"), 0.2) << "the last change reaches the file by itself";

    // flush() and the end of the defaults write what is waiting.
    defaults.setNumber("streamVolume", 0.3);
    // This change may still be waiting after the one just before it; flush() has to write it
    // without help from the event loop.
    defaults.setNumber("streamVolume", 0.4);
    defaults.flush();
    EXPECT_EQ(numberOnDisk("streamVolume"), 0.4);
    {
        UserDefaults last(path());
        last.setNumber("headphoneVolume", 0.5);
        // The second change follows at once and would normally wait for the interval; leaving the
        // scope must write it.
        last.setNumber("headphoneVolume", 0.6);
    }
    EXPECT_EQ(numberOnDisk("headphoneVolume"), 0.6);
}

TEST_F(UserDefaultsTest, AnEmptyOrMissingFileIsNotUnreadable) {
    // The first round runs with no file at all, the second with one of zero bytes. Both mean empty
    // settings, so no copy is made.
    for (bool exists : {false, true}) {
        if (exists) writeFile("");
        UserDefaults defaults(path());
        EXPECT_FALSE(defaults.contains("streamVolume"));
        EXPECT_FALSE(QFile::exists(path() + ".unreadable"));
    }
}

} // namespace
} // namespace velmora
