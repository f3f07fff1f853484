/*
 * Tests a key-value store kept in one JSON file: typed reads and writes, recovery from a damaged
 * file, failed writes and file permissions. Setters return whether the value was stored, and tests
 * open another store on the same path to see what really reached the disk.
 */
#include "core/platform/preferences.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tesk;

namespace {
// Google Test builds a new fixture for each test, so each has its own temporary folder, deleted
// afterwards. The prefs subfolder does not exist at first, so the store has to create it on its
// first write.
struct PreferencesTest : ::testing::Test {
    QTemporaryDir dir;
    QString path() const { return dir.path() + QStringLiteral("/prefs/preferences.json"); }
};
} // namespace

TEST_F(PreferencesTest, TypedValuesSurviveARestartUnderExactKeys)
{
    {
        Preferences prefs(path());
        // Key names are taken as they are: dots, bars, colons, pluses and case matter.
        EXPECT_TRUE(prefs.setString(QStringLiteral("tesk.device.mode"), QStringLiteral("tv")));
        EXPECT_TRUE(prefs.setInt(QStringLiteral("pf2|history.multi:a+b"), 7));
        EXPECT_TRUE(prefs.setBool(QStringLiteral("Flag"), true));
        EXPECT_TRUE(prefs.setStringList(QStringLiteral("list/with/slash"), {QStringLiteral("a"), QStringLiteral("ñ")}));
    }
    // The first store was destroyed with its block, so these values can only come from the file.
    Preferences reread(path());
    EXPECT_EQ(reread.getString(QStringLiteral("tesk.device.mode"), {}), QStringLiteral("tv"));
    EXPECT_EQ(reread.getInt(QStringLiteral("pf2|history.multi:a+b"), 0), 7);
    EXPECT_TRUE(reread.getBool(QStringLiteral("Flag"), false));
    EXPECT_FALSE(reread.contains(QStringLiteral("flag")));
    EXPECT_EQ(reread.getStringList(QStringLiteral("list/with/slash")).value(), (QStringList{QStringLiteral("a"), QStringLiteral("ñ")}));
    // The argument is a prefix: the keys that do not begin with it are left out.
    EXPECT_EQ(reread.keys(QStringLiteral("tesk.")), QStringList{QStringLiteral("tesk.device.mode")});
}

TEST_F(PreferencesTest, MistypedOrMissingValuesGiveTheDefault)
{
    Preferences prefs(path());
    prefs.setString(QStringLiteral("n"), QStringLiteral("12"));
    // The text "12" is not converted to a number; a value of another type counts as missing and
    // gives the default.
    EXPECT_EQ(prefs.getInt(QStringLiteral("n"), -1), -1);
    // Without a default the getter returns an optional, so an unusable value can be told from a
    // stored false.
    EXPECT_FALSE(prefs.getBool(QStringLiteral("n")).has_value());
    EXPECT_EQ(prefs.getString(QStringLiteral("missing"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_TRUE(prefs.remove(QStringLiteral("n")));
    EXPECT_FALSE(prefs.contains(QStringLiteral("n")));
    // Removing an absent key counts as success.
    EXPECT_TRUE(prefs.remove(QStringLiteral("never-there")));
}

TEST_F(PreferencesTest, CorruptFileStartsEmptyAndIsKeptAside)
{
    // QFile does not create folders, and no store has made this one yet.
    QDir().mkpath(QFileInfo(path()).absolutePath());
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{ not json");
    file.close();
    Preferences prefs(path());
    EXPECT_TRUE(prefs.keys().isEmpty());
    EXPECT_TRUE(QFile::exists(path() + QStringLiteral(".corrupt")));
    EXPECT_TRUE(prefs.setInt(QStringLiteral("k"), 1));
    // A second store reads the file while the first is still open, so the write must have reached
    // the disk before setInt returned.
    EXPECT_EQ(Preferences(path()).getInt(QStringLiteral("k"), 0), 1);
}

TEST_F(PreferencesTest, FailedWriteIsReportedAndNotKeptInMemory)
{
    // A path whose folder cannot be created: the parent is a regular file.
    QFile blocker(dir.path() + QStringLiteral("/blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Preferences prefs(dir.path() + QStringLiteral("/blocker/preferences.json"));
    QSignalSpy spy(&prefs, &Preferences::changed);
    EXPECT_FALSE(prefs.setString(QStringLiteral("k"), QStringLiteral("v")));
    // A value that could not be written must not be readable either, or it would vanish at the
    // next start; no change is signalled for it.
    EXPECT_FALSE(prefs.contains(QStringLiteral("k")));
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(PreferencesTest, WritesAreAtomicAndOwnerOnly)
{
    Preferences prefs(path());
    prefs.setString(QStringLiteral("a"), QStringLiteral("1"));
    const QFileInfo info(path());
    // The mask keeps just the group and other read bits, so an empty result means neither is set.
    EXPECT_EQ(info.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    // No temporary file is left beside the store.
    const QStringList left = QDir(info.absolutePath()).entryList(QDir::Files);
    EXPECT_EQ(left, QStringList{QStringLiteral("preferences.json")});
}
