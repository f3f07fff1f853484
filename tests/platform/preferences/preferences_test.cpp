#include "platform/async/clock.h"
#include "platform/preferences/preferences.h"
#include "platform/storage/safe_file.h"
#include "platform/notices/user_notices.h"
#include "support/full_disk_write.h"
#include "support/left_behind_files.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <thread>

using namespace tesk;

namespace {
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
    Preferences reread(path());
    EXPECT_EQ(reread.getString(QStringLiteral("tesk.device.mode"), {}), QStringLiteral("tv"));
    EXPECT_EQ(reread.getInt(QStringLiteral("pf2|history.multi:a+b"), 0), 7);
    EXPECT_TRUE(reread.getBool(QStringLiteral("Flag"), false));
    EXPECT_FALSE(reread.contains(QStringLiteral("flag")));
    EXPECT_EQ(reread.getStringList(QStringLiteral("list/with/slash")).value(), (QStringList{QStringLiteral("a"), QStringLiteral("ñ")}));
    EXPECT_EQ(reread.keys(QStringLiteral("tesk.")), QStringList{QStringLiteral("tesk.device.mode")});
}

TEST_F(PreferencesTest, MistypedOrMissingValuesGiveTheDefault)
{
    Preferences prefs(path());
    prefs.setString(QStringLiteral("n"), QStringLiteral("12"));
    EXPECT_EQ(prefs.getInt(QStringLiteral("n"), -1), -1);
    EXPECT_FALSE(prefs.getBool(QStringLiteral("n")).has_value());
    EXPECT_EQ(prefs.getString(QStringLiteral("missing"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_TRUE(prefs.remove(QStringLiteral("n")));
    EXPECT_FALSE(prefs.contains(QStringLiteral("n")));
    EXPECT_TRUE(prefs.remove(QStringLiteral("never-there")));
}

TEST_F(PreferencesTest, CorruptFileStartsEmptyAndIsKeptAside)
{
    QDir().mkpath(QFileInfo(path()).absolutePath());
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{ not json");
    file.close();
    Preferences prefs(path());
    EXPECT_TRUE(prefs.keys().isEmpty());
    EXPECT_TRUE(QFile::exists(path() + QStringLiteral(".corrupt")));
    EXPECT_TRUE(prefs.setInt(QStringLiteral("k"), 1));
    EXPECT_EQ(Preferences(path()).getInt(QStringLiteral("k"), 0), 1);
}

// Each write of the file goes through "preferences.json.XXXXXX"; a process killed
// mid-write leaves that temporary behind, one more for every kill. The store removes
// those no write has touched for an hour as it starts; a write under way keeps its own.
TEST_F(PreferencesTest, TemporariesOfKilledWritesGoAsTheStoreStarts)
{
    ScopedManualClock clock;
    const QDateTime now = Clock::instance().now();
    const QString folder = QFileInfo(path()).absolutePath();
    QDir().mkpath(folder);
    ASSERT_TRUE(tesk::testing::leaveFile(folder + QStringLiteral("/preferences.json.k1LLed"), now.addSecs(-2 * 3600)));
    ASSERT_TRUE(tesk::testing::leaveFile(folder + QStringLiteral("/preferences.json.Wr1tes"), now.addSecs(-60)));
    // Not the store's: another file's temporary, and a name that only looks like one.
    ASSERT_TRUE(tesk::testing::leaveFile(folder + QStringLiteral("/notes.json.a1b2c3"), now.addSecs(-2 * 3600)));
    ASSERT_TRUE(tesk::testing::leaveFile(folder + QStringLiteral("/preferences.json.corrupt"), now.addSecs(-2 * 3600)));
    Preferences prefs(path());
    EXPECT_EQ(tesk::testing::fileNamesIn(folder),
              (QStringList{QStringLiteral("notes.json.a1b2c3"), QStringLiteral("preferences.json.Wr1tes"),
                           QStringLiteral("preferences.json.corrupt")}));
}

// Keys that pile up (the episode titles of every season looked at) make a large object,
// read whole at every start, on the UI thread. A parse that looks every key up among
// the ones before it would take some ten minutes over this file (ctest's limit ends
// it); read in time linear in its size, it takes a moment.
TEST_F(PreferencesTest, AFileOfManyKeysIsReadInLinearTime)
{
    constexpr int kKeys = 400'000;
    QByteArray text = "{";
    for (int i = 0; i < kKeys; ++i)
        text += "\"tesk.tmdb.season." + QByteArray::number(i) + "|1\":\"v" + QByteArray::number(i) + "\",";
    // A repeated key keeps its first place and takes its last value.
    text += "\"tesk.tmdb.season.0|1\":\"again\"}";
    QDir().mkpath(QFileInfo(path()).absolutePath());
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(text), text.size());
    file.close();

    Preferences prefs(path());
    const QStringList keys = prefs.keys(QStringLiteral("tesk.tmdb.season."));
    ASSERT_EQ(keys.size(), kKeys);
    EXPECT_EQ(keys.first(), QStringLiteral("tesk.tmdb.season.0|1"));
    EXPECT_EQ(prefs.getString(keys.first()), QStringLiteral("again"));
    EXPECT_EQ(prefs.getString(keys.last()), QStringLiteral("v399999"));
}

TEST(SafeFileTemporaries, TheFinalNameOfEachKindOfTemporary)
{
    const struct {
        const char *name;
        const char *finalName;
    } cases[] = {
        {"preferences.json.aB3xYz", "preferences.json"},           // written whole
        {"tesk_section_v3_h_movies.json.Q1w2E3", "tesk_section_v3_h_movies.json"}, // streamed
        {"0a1b.img.zZ9yY8.part", "0a1b.img"},                      // written replaceable
        {"preferences.json", ""},
        {"preferences.json.corrupt", ""},
        {"0a1b.img.part", ""},
        {"notes.json.ab-c12", ""},
        {".aB3xYz", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SafeFile::finalNameOfTemporary(QString::fromLatin1(c.name)), QString::fromLatin1(c.finalName)) << c.name;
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
    EXPECT_FALSE(prefs.contains(QStringLiteral("k")));
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(PreferencesTest, WritesAreAtomicAndOwnerOnly)
{
    Preferences prefs(path());
    prefs.setString(QStringLiteral("a"), QStringLiteral("1"));
    ASSERT_TRUE(tesk::testing::waitFor(prefs.flush()));
    const QFileInfo info(path());
    EXPECT_EQ(info.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    // No temporary file is left beside the store.
    const QStringList left = QDir(info.absolutePath()).entryList(QDir::Files);
    EXPECT_EQ(left, QStringList{QStringLiteral("preferences.json")});
}

TEST_F(PreferencesTest, QuickChangesAreWrittenTogetherOffTheCallingThread)
{
    Preferences prefs(path());
    std::mutex mutex;
    QList<QThread *> writingThreads;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    PreferenceWriter::setBeforeWriteForTesting([&](const QString &) {
        {
            std::lock_guard lock(mutex);
            writingThreads << QThread::currentThread();
        }
        released.wait();
    });

    // The first write is held until all changes are made: they must neither wait for
    // it nor each make a write of their own.
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(prefs.setInt(QStringLiteral("volume"), i));
    EXPECT_EQ(prefs.getInt(QStringLiteral("volume"), -1), 999);
    release.set_value();
    EXPECT_TRUE(tesk::testing::waitFor(prefs.flush()));
    PreferenceWriter::setBeforeWriteForTesting({});

    EXPECT_EQ(Preferences(path()).getInt(QStringLiteral("volume"), -1), 999);
    std::lock_guard lock(mutex);
    EXPECT_GE(writingThreads.size(), 1);
    EXPECT_LE(writingThreads.size(), 2);
    for (QThread *thread : writingThreads)
        EXPECT_NE(thread, QThread::currentThread());
}

TEST_F(PreferencesTest, AFailedWriteIsReportedAndChangesAreRefusedUntilTheFileCanBeWrittenAgain)
{
    const QString folder = dir.path() + QStringLiteral("/later");
    const QString file = folder + QStringLiteral("/preferences.json");
    PreferenceWriter::setRetryDelayForTesting(std::chrono::milliseconds(20));
    const auto restore =
            qScopeGuard([] { PreferenceWriter::setRetryDelayForTesting(PreferenceWriter::kRetryDelay); });
    Preferences prefs(file);
    // The folder is taken by a regular file after the store started.
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    EXPECT_TRUE(prefs.setString(QStringLiteral("accepted"), QStringLiteral("1")));
    EXPECT_FALSE(tesk::testing::waitFor(prefs.flush()));
    // Known to fail now: refused, not kept, not announced.
    QSignalSpy spy(&prefs, &Preferences::changed);
    EXPECT_FALSE(prefs.setString(QStringLiteral("refused"), QStringLiteral("2")));
    EXPECT_FALSE(prefs.contains(QStringLiteral("refused")));
    EXPECT_EQ(spy.count(), 0);
    EXPECT_FALSE(tesk::testing::waitFor(prefs.flush()));

    ASSERT_TRUE(QFile::remove(folder));
    // The refused change tries the file again; once that lands changes are taken again.
    EXPECT_FALSE(prefs.setString(QStringLiteral("refused"), QStringLiteral("2")));
    EXPECT_TRUE(tesk::testing::waitFor(prefs.flush()));
    EXPECT_TRUE(prefs.setString(QStringLiteral("after"), QStringLiteral("3")));
    EXPECT_TRUE(tesk::testing::waitFor(prefs.flush()));

    Preferences reread(file);
    EXPECT_EQ(reread.keys(), (QStringList{QStringLiteral("accepted"), QStringLiteral("after")}));
}

// A full disk is no reason to lose what the user set up: the file keeps its last whole
// content, every change stays in memory and goes out with the first write that finds
// room (the writer tries again on its own), and the user hears of it once per spell.
TEST_F(PreferencesTest, AFullDiskKeepsEveryChangeTellsTheUserOnceAndWritesThemAllOnceThereIsRoom)
{
    QStringList told;
    UserNotices::resetForTesting();
    UserNotices::setDisplay([&told](const QString &text) {
        told << text;
        return true;
    });
    PreferenceWriter::setDiskFullNotice([] { return QStringLiteral("settings cannot be saved: the disk is full"); });
    PreferenceWriter::setRetryDelayForTesting(std::chrono::milliseconds(20));
    const auto restore = qScopeGuard([] {
        PreferenceWriter::setRetryDelayForTesting(PreferenceWriter::kRetryDelay);
        PreferenceWriter::setDiskFullNotice({});
        UserNotices::resetForTesting();
    });
    const QString folder = QFileInfo(path()).absolutePath();
    Preferences prefs(path());
    ASSERT_TRUE(prefs.setString(QStringLiteral("tesk_security_pin_v1"), QStringLiteral("pbkdf2-sha256$1$c2FsdA==$ZA==")));
    ASSERT_TRUE(prefs.setStringList(QStringLiteral("tesk.user.my_list"), {QStringLiteral("a"), QStringLiteral("b")}));
    ASSERT_TRUE(tesk::testing::waitFor(prefs.flush()));
    const QMap<QString, QByteArray> before = tesk::testing::filesUnder(folder);

    {
        tesk::testing::FullDisk full(folder);
        EXPECT_TRUE(prefs.setInt(QStringLiteral("volume"), 3)) << "a full disk refuses no change";
        EXPECT_FALSE(tesk::testing::waitFor(prefs.flush()));
        EXPECT_TRUE(prefs.setString(QStringLiteral("app_language"), QStringLiteral("fr")));
        EXPECT_TRUE(prefs.remove(QStringLiteral("tesk.user.my_list")));
        EXPECT_FALSE(tesk::testing::waitFor(prefs.flush()));
        EXPECT_EQ(tesk::testing::filesUnder(folder), before) << "the old file, byte for byte, and no temporary";
        EXPECT_EQ(prefs.getInt(QStringLiteral("volume"), 0), 3);
        ASSERT_TRUE(tesk::testing::deliverPostedEvents());
        EXPECT_EQ(told, QStringList{QStringLiteral("settings cannot be saved: the disk is full")});
    }

    // Room again, and no further change: the writer's own retry lands all of them.
    const auto holdsEveryChange = [&] {
        const QByteArray stored = tesk::testing::fileBytes(path());
        return stored.contains("\"volume\"") && stored.contains("\"app_language\"") && !stored.contains("my_list");
    };
    EXPECT_TRUE(tesk::testing::pumpUntil(holdsEveryChange));
    Preferences reread(path());
    EXPECT_EQ(reread.keys(), (QStringList{QStringLiteral("tesk_security_pin_v1"), QStringLiteral("volume"),
                                          QStringLiteral("app_language")}));
    EXPECT_EQ(reread.getString(QStringLiteral("app_language"), {}), QStringLiteral("fr"));
    EXPECT_TRUE(tesk::testing::waitFor(prefs.flush()));
    ASSERT_TRUE(tesk::testing::deliverPostedEvents());
    EXPECT_EQ(told.size(), 1) << "told once";

    // A later spell of full disk is news again.
    {
        tesk::testing::FullDisk full(folder);
        EXPECT_TRUE(prefs.setInt(QStringLiteral("volume"), 4));
        EXPECT_FALSE(tesk::testing::waitFor(prefs.flush()));
        ASSERT_TRUE(tesk::testing::deliverPostedEvents());
        EXPECT_EQ(told.size(), 2);
    }
    EXPECT_TRUE(prefs.setInt(QStringLiteral("volume"), 5));
    EXPECT_TRUE(tesk::testing::waitFor(prefs.flush()));
    EXPECT_EQ(Preferences(path()).getInt(QStringLiteral("volume"), 0), 5);
}

TEST_F(PreferencesTest, ReadersOfTheFileSeeEveryChangeAskedBefore)
{
    Preferences prefs(path());
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    PreferenceWriter::setBeforeWriteForTesting([released](const QString &) { released.wait(); });
    prefs.setString(QStringLiteral("a"), QStringLiteral("1"));
    // The held write ends a moment later, on its own thread.
    std::thread releaser([&release] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        release.set_value();
    });
    // A second store over the file waits for it; so does asking for the path.
    EXPECT_EQ(Preferences(path()).getString(QStringLiteral("a"), {}), QStringLiteral("1"));
    releaser.join();
    PreferenceWriter::setBeforeWriteForTesting({});
    prefs.setString(QStringLiteral("b"), QStringLiteral("2"));
    QFile stored(prefs.filePath());
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_TRUE(stored.readAll().contains("\"b\""));
}
