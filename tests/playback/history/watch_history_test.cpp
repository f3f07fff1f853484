/*
 * Tests the watch history from the JSON of one entry up to the repository over its SQLite table.
 * Most tests act through the repository, then look at its entries in memory and, through the
 * sqlite command line, at the rows on disk. A second repository on the same path plays the next
 * start of the program. An entry's lastResumedAt runs through it all: it is stored as last_ms,
 * orders what is loaded, decides merges and picks what pruning removes. Further tests cover a full
 * disk, an unusable file and data in older forms.
 */
#include "playback/history/watch_history_repository.h"

#include "platform/notices/user_notices.h"
#include "support/full_disk.h"
#include "support/qstring_printer.h"
#include "support/scoped_language.h"
#include "support/sqlite_cli.h"
#include "support/unusable_database.h"
#include "support/wait.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tesk;
using namespace std::chrono_literals;
using tesk::testing::sqliteCli;

namespace {

// Both times get the same value, so `lastMs` alone places the entry in time. The default 30 s of
// 100 s is a position that can be resumed.
WatchHistoryEntry entryAt(
    const QString &id, qint64 lastMs, std::chrono::seconds position = 30s, std::chrono::seconds duration = 100s)
{
    WatchHistoryEntry entry;
    entry.entryId = id;
    entry.title = QStringLiteral("Title ") + id;
    entry.type = QStringLiteral("movie");
    entry.position = position;
    entry.duration = duration;
    entry.watchedAt = QDateTime::fromMSecsSinceEpoch(lastMs);
    entry.lastResumedAt = QDateTime::fromMSecsSinceEpoch(lastMs);
    return entry;
}

struct WatchHistoryTest : ::testing::Test {
    QTemporaryDir dir;
    // The initialiser reads `dir`, so it must stay below it. The tesk_cache folder does not exist
    // yet; opening the store has to make it.
    QString databasePath = dir.filePath(QStringLiteral("tesk_cache/tesk_watch_history.db"));
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};

    std::unique_ptr<WatchHistoryRepository> makeRepository()
    {
        // Reads databasePath at the call, so a test may point it at another file first. Each call
        // makes a new store on that file, with no memory of the one before, while the preferences
        // are shared.
        return std::make_unique<WatchHistoryRepository>(std::make_unique<WatchHistoryStore>(databasePath), &prefs);
    }

    // The rows of an earlier run: "movie_0".."movie_<count-1>", at 1,000 ms and later.
    void writeEarlierRows(int count)
    {
        // Local, so this store is gone before the test makes its repository. Times rise with the
        // index, which makes the last row the newest and the first to be loaded.
        WatchHistoryStore store(databasePath);
        QList<WatchHistoryEntry> rows;
        for (int i = 0; i < count; ++i)
            rows << entryAt(QStringLiteral("movie_%1").arg(i), 1'000 + i);
        ASSERT_TRUE(tesk::testing::waitFor(store.upsertAll(rows)));
    }
};

} // namespace

TEST(WatchHistoryEntryJson, MembersInTheirOrderWithOptionalTrackFields)
{
    WatchHistoryEntry entry = entryAt(QStringLiteral("movie_x"), 1'700'000'000'123, 30s, 100s);
    // The position holds milliseconds, but the JSON has whole seconds: 30.9 s is written as 30,
    // not rounded to 31.
    entry.position += 900ms; // whole seconds, cut down
    EXPECT_EQ(entry.toJson().dump(),
        R"({"entryId":"movie_x","title":"Title movie_x","imageUrl":"","type":"movie","positionSeconds":30,)"
        R"("durationSeconds":100,"watchedAtMs":1700000000123,"lastResumedAtMs":1700000000123})");
    entry.audioLang = QStringLiteral("spa");
    // Index 0 is a real track and must be written. The first dump shows that unset track fields
    // leave no member at all; reading gives a missing index as -1.
    entry.audioIdx = 0;
    entry.subTitle = QStringLiteral("Forced");
    entry.subIdx = 5;
    EXPECT_EQ(entry.toJson().dump(),
        R"({"entryId":"movie_x","title":"Title movie_x","imageUrl":"","type":"movie","positionSeconds":30,)"
        R"("durationSeconds":100,"watchedAtMs":1700000000123,"lastResumedAtMs":1700000000123,)"
        R"("audioLang":"spa","audioIdx":0,"subTitle":"Forced","subIdx":5})");
    const auto back = WatchHistoryEntry::fromJson(entry.toJson());
    ASSERT_TRUE(back.has_value());
    // Compared as JSON, because the 900 ms are lost on the way and the two positions differ.
    EXPECT_EQ(back->toJson(), entry.toJson());
}

TEST(WatchHistoryEntryJson, MissingMembersTakeDefaultsAndWrongKindsMakeItUnreadable)
{
    const auto bare = WatchHistoryEntry::fromJson(Json::parse(R"({"entryId":"a"})"));
    ASSERT_TRUE(bare.has_value());
    EXPECT_EQ(bare->title, QStringLiteral("Desconocido"));
    EXPECT_EQ(bare->type, QStringLiteral("movie"));
    EXPECT_EQ(bare->imageUrl, QString());
    EXPECT_EQ(bare->position, 0ms);
    EXPECT_EQ(bare->audioIdx, -1);
    EXPECT_EQ(bare->subIdx, -1);
    EXPECT_EQ(bare->lastResumedAt.toMSecsSinceEpoch(), 0);

    // Each text has one fault: a fraction, a number as a string, a null title, a float even though
    // it is whole (2.0), a time out of range on either side, or a value that is no object. The
    // missing entryId is not what fails them, since an entry without one can be read and gets an
    // empty id.
    for (const char *bad : {R"({"positionSeconds":1.5})", R"({"positionSeconds":"10"})", R"({"title":null})",
             R"({"audioIdx":2.0})", R"({"watchedAtMs":9000000000000000})", R"({"lastResumedAtMs":-9000000000000000})",
             R"([1,2])", R"("text")"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(WatchHistoryEntry::fromJson(Json::parse(bad)).has_value());
    }
}

TEST(WatchHistoryEntryProgress, WatchedResumableAndProgressFromWholeSeconds)
{
    struct Case {
        std::chrono::seconds position, duration;
        bool watched, resumable;
        double progress;
    };
    // With a length of 100 s, resuming is possible from 10 to 90 s, both included. A position
    // counts as watched from 96 s on, so 91 to 95 s is neither. Progress is capped at 1.0 (150 of
    // 100), and a zero length gives 0.0 instead of a division by zero.
    const Case cases[] = {
        {30s, 0s, true, false, 0.0}, // no length: any position counts as watched
        {0s, 0s, false, false, 0.0},
        {10s, 100s, false, true, 0.10},
        {90s, 100s, false, true, 0.90},
        {9s, 100s, false, false, 0.09},
        {91s, 100s, false, false, 0.91},
        {95s, 100s, false, false, 0.95},
        {96s, 100s, true, false, 0.96},
        {150s, 100s, true, false, 1.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.position.count()) + "/" + std::to_string(c.duration.count()));
        const WatchHistoryEntry entry = entryAt(QStringLiteral("x"), 0, c.position, c.duration);
        EXPECT_EQ(entry.isWatched(), c.watched);
        EXPECT_EQ(entry.canResume(), c.resumable);
        EXPECT_DOUBLE_EQ(entry.watchProgress(), c.progress);
    }
}

TEST_F(WatchHistoryTest, SavesGoToMemoryAtOnceAndToTheTableInTheirJsonForm)
{
    auto repository = makeRepository();
    // entryFor looks only at memory, so it finds nothing until something has loaded the table. The
    // first save below does that without a call to initialize().
    EXPECT_FALSE(repository->entryFor(QStringLiteral("movie_a")).has_value()); // before initialisation
    QSignalSpy changes(repository.get(), &WatchHistoryRepository::changed);
    tesk::testing::waitFor(repository->save(entryAt(QStringLiteral("movie_a"), 1'000)));
    tesk::testing::waitFor(repository->save(entryAt(QStringLiteral("movie_b"), 3'000)));
    tesk::testing::waitFor(repository->save(entryAt(QStringLiteral("movie_a"), 5'000, 40s)));
    EXPECT_EQ(changes.count(), 4); // the first load, then each save
    EXPECT_EQ(repository->entryFor(QStringLiteral("movie_a"))->position, 40s);
    // A replaced id keeps its place in memory.
    EXPECT_EQ(
        repository->entries().keys(), (std::vector<QString>{QStringLiteral("movie_a"), QStringLiteral("movie_b")}));

    // The table orders by time, not by first insertion: the second save moved movie_a from 1000 to
    // 5000, behind movie_b.
    EXPECT_EQ(sqliteCli(databasePath, QStringLiteral("SELECT entry_id, last_ms FROM watch_history ORDER BY last_ms")),
        QStringLiteral("movie_b|3000\nmovie_a|5000"));
    EXPECT_EQ(sqliteCli(databasePath, QStringLiteral("SELECT payload FROM watch_history WHERE entry_id='movie_a'")),
        QStringLiteral(R"({"entryId":"movie_a","title":"Title movie_a","imageUrl":"","type":"movie",)"
                       R"("positionSeconds":40,"durationSeconds":100,"watchedAtMs":5000,"lastResumedAtMs":5000})"));
    // SQLite keeps the text of each CREATE statement as it was written, so even a change of
    // spacing fails here. The index SQLite makes by itself for the primary key has no text, hence
    // the NULL filter.
    EXPECT_EQ(sqliteCli(databasePath, QStringLiteral("SELECT sql FROM sqlite_master WHERE sql IS NOT NULL ORDER BY name")),
        QStringLiteral("CREATE INDEX idx_wh_last ON watch_history(last_ms)\n"
                       "CREATE TABLE watch_history (entry_id TEXT PRIMARY KEY, "
                       "payload TEXT NOT NULL, "
                       "last_ms INTEGER NOT NULL DEFAULT 0)"));
    EXPECT_EQ(sqliteCli(databasePath, QStringLiteral("PRAGMA user_version")), QStringLiteral("1"));
    EXPECT_EQ(QFile::permissions(databasePath) & (QFile::ReadGroup | QFile::ReadOther), QFileDevice::Permissions());

    // A new start reads the table newest first; unreadable rows are skipped.
    sqliteCli(databasePath, QStringLiteral("INSERT INTO watch_history VALUES('bad', "
                                           "'{\"positionSeconds\":2.5}', 9000),"
                                           "('junk', 'not json', 9001), ('bare', '{\"entryId\":\"bare\"}', 1)"));
    auto restarted = makeRepository();
    // Unlike entryFor, getEntry loads the table itself, so this new repository needs no
    // initialize().
    const auto entry = tesk::testing::waitFor(restarted->getEntry(QStringLiteral("bare")));
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->title, QStringLiteral("Desconocido"));
    EXPECT_EQ(restarted->entries().keys(),
        (std::vector<QString>{QStringLiteral("movie_a"), QStringLiteral("movie_b"), QStringLiteral("bare")}));
}

TEST_F(WatchHistoryTest, PruningKeepsTheNewestTwentyThousandAndTheirTies)
{
    WatchHistoryStore store(databasePath);
    QList<WatchHistoryEntry> rows;
    for (int i = 0; i < 20'001; ++i)
        rows.append(entryAt(QStringLiteral("e%1").arg(i), 10'000 + i));
    ASSERT_TRUE(tesk::testing::waitFor(store.upsertAll(rows)));
    // There are 20,001 rows with distinct times, one over the limit, so just the oldest goes: e0
    // at 10,000. A second run finds nothing more to remove.
    EXPECT_EQ(tesk::testing::waitFor(store.pruneToLimit()), 1);
    EXPECT_EQ(sqliteCli(databasePath, QStringLiteral("SELECT COUNT(*) FROM watch_history")), QStringLiteral("20000"));
    EXPECT_EQ(sqliteCli(databasePath, QStringLiteral("SELECT COUNT(*) FROM watch_history WHERE entry_id='e0'")),
        QStringLiteral("0"));
    EXPECT_EQ(tesk::testing::waitFor(store.pruneToLimit()), 0);

    // The oldest two rows share the time of the 20,000th newest: nothing goes.
    WatchHistoryStore ties(dir.filePath(QStringLiteral("ties.db")));
    QList<WatchHistoryEntry> tied;
    // Rows 0 and 1 get 10,000, row 2 gets 10,001 and the last gets 29,999. The 20,000th newest is
    // thus one of the two at 10,000. Only rows older than that time are removed, so both stay and
    // the table holds one row over the limit.
    for (int i = 0; i < 20'001; ++i)
        tied.append(entryAt(QStringLiteral("t%1").arg(i), i < 2 ? 10'000 : 10'000 + i - 1));
    ASSERT_TRUE(tesk::testing::waitFor(ties.upsertAll(tied)));
    EXPECT_EQ(tesk::testing::waitFor(ties.pruneToLimit()), 0);
    EXPECT_EQ(sqliteCli(dir.filePath(QStringLiteral("ties.db")), QStringLiteral("SELECT COUNT(*) FROM watch_history")),
        QStringLiteral("20001"));
}

TEST_F(WatchHistoryTest, TheLegacyListIsMigratedOnceAndRemoved)
{
    // Two of the four items can be read. The broken JSON and the fractional position are passed
    // over without stopping the migration, and they go away with the list when it is removed.
    const QStringList legacy{
        QString::fromUtf8(json::dump(entryAt(QStringLiteral("movie_old"), 2'000).toJson())),
        QStringLiteral("{not json"),
        QStringLiteral(R"({"entryId":"movie_frac","positionSeconds":0.5})"),
        QString::fromUtf8(json::dump(entryAt(QStringLiteral("series_x_s1e2"), 4'000).toJson())),
    };
    prefs.setStringList(QStringLiteral("tesk_watch_history_v1"), legacy);
    auto repository = makeRepository();
    tesk::testing::waitFor(repository->initialize());
    EXPECT_FALSE(prefs.contains(QStringLiteral("tesk_watch_history_v1")));
    EXPECT_EQ(repository->entries().keys(),
        (std::vector<QString>{QStringLiteral("series_x_s1e2"), QStringLiteral("movie_old")}));
    EXPECT_EQ(sqliteCli(databasePath, QStringLiteral("SELECT COUNT(*) FROM watch_history")), QStringLiteral("2"));

    // Written again by an older version meanwhile? The next start merges only what
    // the list holds, and the table keeps its rows.
    prefs.setStringList(QStringLiteral("tesk_watch_history_v1"),
        {QString::fromUtf8(json::dump(entryAt(QStringLiteral("movie_again"), 3'000).toJson()))});
    auto restarted = makeRepository();
    tesk::testing::waitFor(restarted->initialize());
    EXPECT_FALSE(prefs.contains(QStringLiteral("tesk_watch_history_v1")));
    // Loaded newest first by their times: 4,000 from the table, the merged 3,000, then 2,000.
    EXPECT_EQ(restarted->entries().keys(), (std::vector<QString>{QStringLiteral("series_x_s1e2"),
                                               QStringLiteral("movie_again"), QStringLiteral("movie_old")}));
}

TEST_F(WatchHistoryTest, StoredIdsHoldingCredentialsMoveToTheirMaskedIds)
{
    // The mask has the same length whatever it replaces: the two-letter Ux and Px each become
    // sixteen repeats, so a masked id does not give away how long the credential was.
    const QString mask = QStringLiteral("%E2%80%A2").repeated(16);
    const QString maskedLive = QStringLiteral("http://p:8080/live/") + mask + QLatin1Char('/') + mask
                               + QStringLiteral("/42.ts?");
    {
        WatchHistoryStore store(databasePath);
        // The first two rows end up under one id, where the later time wins: 2,000 with 70 s over
        // 1,000 with 10 s. In the third the user and password before the host are taken out, not
        // masked. movie_a has nothing to hide and keeps its id.
        ASSERT_TRUE(tesk::testing::waitFor(store.upsertAll({
            entryAt(QStringLiteral("http://p:8080/live/Ux/Px/42.ts?"), 2'000, 70s),
            entryAt(maskedLive, 1'000, 10s), // an older row under the new id: the newer one stays
            entryAt(QStringLiteral("http://ux:px@h/v.ts?"), 3'000),
            entryAt(QStringLiteral("movie_a"), 500),
        })));
    }
    auto repository = makeRepository();
    tesk::testing::waitFor(repository->initialize());
    EXPECT_EQ(repository->entries().keys(),
        (std::vector<QString>{QStringLiteral("http://h/v.ts?"), maskedLive, QStringLiteral("movie_a")}));
    EXPECT_EQ(repository->entryFor(maskedLive)->position, 70s);
    EXPECT_EQ(sqliteCli(databasePath, QStringLiteral("SELECT entry_id, last_ms FROM watch_history ORDER BY last_ms")),
        QStringLiteral("movie_a|500\n") + maskedLive + QStringLiteral("|2000\nhttp://h/v.ts?|3000"));
    // The id is stored twice, as the key column and inside the payload. Both must change, or the
    // credentials would live on in the JSON.
    EXPECT_EQ(sqliteCli(databasePath, QStringLiteral("SELECT json_extract(payload, '$.entryId') FROM watch_history "
                                                     "ORDER BY last_ms")),
        QStringLiteral("movie_a\n") + maskedLive + QStringLiteral("\nhttp://h/v.ts?"));
}

// The history is the user's own: a file it cannot use would leave it empty and every
// new position unsaved for good. The file is kept aside, a new history starts and
// saves again, and the user is told once, in their language.
TEST_F(WatchHistoryTest, AnUnusableFileIsKeptAsideAndTheUserToldOnce)
{
    const tesk::testing::ScopedLanguage english(QStringLiteral("en"));
    for (const auto kind : tesk::testing::kUnusableDatabases) {
        SCOPED_TRACE(tesk::testing::nameOf(kind));
        // Notices are shared by the whole process. Without the reset, one left by an earlier kind
        // or test would be counted for this one.
        UserNotices::resetForTesting();
        QTemporaryDir home;
        const QString path = home.filePath(QStringLiteral("tesk_cache/tesk_watch_history.db"));
        ASSERT_TRUE(tesk::testing::writeUnusableDatabase(kind, path));
        {
            // The inner block ends this repository before the restart below, so what that one
            // shows has come from the file.
            WatchHistoryRepository repository(std::make_unique<WatchHistoryStore>(path), &prefs);
            tesk::testing::waitFor(repository.initialize());
            EXPECT_TRUE(repository.entries().isEmpty());
            tesk::testing::waitFor(repository.save(entryAt(QStringLiteral("movie_a"), 1'000)));
            tesk::testing::waitFor(repository.save(entryAt(QStringLiteral("movie_b"), 2'000)));
        }
        WatchHistoryRepository restarted(std::make_unique<WatchHistoryStore>(path), &prefs);
        tesk::testing::waitFor(restarted.initialize());
        EXPECT_EQ(restarted.entries().keys(),
                  (std::vector<QString>{QStringLiteral("movie_b"), QStringLiteral("movie_a")}));

        // Exactly one, although the path was opened twice: the restart found the new history
        // usable and set nothing aside.
        const QStringList kept = tesk::testing::keptAside(home.filePath(QStringLiteral("tesk_cache")),
                                                          QStringLiteral("tesk_watch_history.db"));
        ASSERT_EQ(kept.size(), 1);
        // For a schema newer than this program knows, the kept file is also checked to still be
        // that database, so its data is not lost.
        if (kind == tesk::testing::UnusableDatabase::NewerSchema) {
            EXPECT_TRUE(tesk::testing::isTheNewerDatabase(home.filePath(QStringLiteral("tesk_cache/") + kept.first())));
        }

        QStringList shown;
        // The notice was raised before any display existed, so it must have been held back.
        // Setting the display delivers it at once, which is why the list can be compared straight
        // after.
        UserNotices::setDisplay([&shown](const QString &text) {
            shown.append(text);
            return true;
        });
        EXPECT_EQ(shown, QStringList{QStringLiteral("Your watch history could not be read; a new one has been started.")});
        UserNotices::resetForTesting();
    }
}

// A history opened on a full disk is not a lost one: nothing is set aside, the saves
// made meanwhile stay in memory, and once there is room the next save lands them all
// and brings the rows written before back into memory.
TEST_F(WatchHistoryTest, OpenedOnAFullDiskItLosesNothingOnceThereIsRoom)
{
    writeEarlierRows(200);
    const QString folder = QFileInfo(databasePath).absolutePath();
    auto repository = makeRepository();
    {
        // The disk counts as full until this block ends. Neither call in it may fail towards the
        // caller: the load finds no rows, and the save reaches memory alone.
        tesk::testing::FullDisk full(folder);
        tesk::testing::waitFor(repository->initialize());
        tesk::testing::waitFor(repository->save(entryAt(QStringLiteral("during_the_full_disk"), 50'000)));
        EXPECT_TRUE(repository->entryFor(QStringLiteral("during_the_full_disk")).has_value());
    }
    tesk::testing::waitFor(repository->save(entryAt(QStringLiteral("after_the_full_disk"), 60'000)));
    // 200 earlier rows, one saved during the full disk and one after it. movie_0 shows that the
    // missed load was made up for by that last save.
    EXPECT_EQ(repository->entries().size(), 202);
    EXPECT_TRUE(repository->entryFor(QStringLiteral("movie_0")).has_value());
    EXPECT_EQ(sqliteCli(databasePath, QStringLiteral("SELECT COUNT(*) FROM watch_history")), QStringLiteral("202"));
    // The late write keeps the time the entry was saved with, not the time it reached the disk.
    EXPECT_EQ(sqliteCli(databasePath, QStringLiteral("SELECT last_ms FROM watch_history WHERE entry_id = "
                                                     "'during_the_full_disk'")),
              QStringLiteral("50000"));
    EXPECT_TRUE(tesk::testing::keptAside(folder, QStringLiteral("tesk_watch_history.db")).isEmpty());
    // The next start reads them all.
    auto restarted = makeRepository();
    tesk::testing::waitFor(restarted->initialize());
    EXPECT_EQ(restarted->entries().size(), 202);
}

// A history cleared after a start on a full disk (another account's comes in next)
// is cleared for good: the rows the load could not read go too, whether the clear
// finds the disk full or room again.
TEST_F(WatchHistoryTest, ClearedAfterAStartOnAFullDiskItStaysCleared)
{
    for (const bool clearedOnTheFullDisk : {true, false}) {
        SCOPED_TRACE(clearedOnTheFullDisk ? "cleared on the full disk" : "cleared once there is room");
        // Each case gets a folder and file of its own, so the rows of the first cannot pass for
        // those of the second. The repository must be made after this line.
        databasePath = dir.filePath(clearedOnTheFullDisk ? QStringLiteral("full/tesk_watch_history.db")
                                                         : QStringLiteral("room/tesk_watch_history.db"));
        writeEarlierRows(200);
        auto repository = makeRepository();
        {
            tesk::testing::FullDisk full(QFileInfo(databasePath).absolutePath());
            tesk::testing::waitFor(repository->initialize());
            if (clearedOnTheFullDisk)
                tesk::testing::waitFor(repository->removeAll());
        }
        if (!clearedOnTheFullDisk)
            tesk::testing::waitFor(repository->removeAll());
        EXPECT_EQ(repository->entries().size(), 0);
        // After a failed load getEntry would go back to the table, so this asks whether the clear
        // also covers rows that were never read. An empty memory alone would not show it.
        EXPECT_FALSE(tesk::testing::waitFor(repository->getEntry(QStringLiteral("movie_0"))).has_value());

        tesk::testing::waitFor(repository->save(entryAt(QStringLiteral("after_the_clear"), 60'000)));
        EXPECT_EQ(repository->entries().keys(), std::vector<QString>{QStringLiteral("after_the_clear")});
        // This save also catches up with the disk. It must not bring back any of the 200 old rows,
        // including when the clear itself ran while the disk was full.
        EXPECT_EQ(sqliteCli(databasePath, QStringLiteral("SELECT entry_id FROM watch_history")),
                  QStringLiteral("after_the_clear"));
        auto restarted = makeRepository();
        tesk::testing::waitFor(restarted->initialize());
        EXPECT_EQ(restarted->entries().keys(), std::vector<QString>{QStringLiteral("after_the_clear")});
    }
}

// Remote entries merged after a start on a full disk meet the rows the load could not
// read: one older than its row never replaces it, one newer does. Whether the merge
// runs on the full disk (the rows are read later) or once there is room.
TEST_F(WatchHistoryTest, AfterAStartOnAFullDiskAnOlderRemoteEntryNeverReplacesANewerRow)
{
    for (const bool mergedOnTheFullDisk : {true, false}) {
        SCOPED_TRACE(mergedOnTheFullDisk ? "merged on the full disk" : "merged once there is room");
        databasePath = dir.filePath(mergedOnTheFullDisk ? QStringLiteral("full/tesk_watch_history.db")
                                                        : QStringLiteral("room/tesk_watch_history.db"));
        {
            WatchHistoryStore store(databasePath);
            ASSERT_TRUE(tesk::testing::waitFor(store.upsertAll({entryAt(QStringLiteral("movie_kept"), 500'000, 40s),
                                                                entryAt(QStringLiteral("movie_taken"), 500'000, 40s)})));
        }
        Json payload = Json::object();
        // The rows on disk are at 500,000 ms. The remote movie_kept at 1,000 is older and must
        // lose, movie_taken at 900,000 must win, and movie_new has no row to meet.
        payload["movie_kept"] = entryAt(QStringLiteral("movie_kept"), 1'000, 10s).toJson();
        payload["movie_taken"] = entryAt(QStringLiteral("movie_taken"), 900'000, 70s).toJson();
        payload["movie_new"] = entryAt(QStringLiteral("movie_new"), 2'000, 20s).toJson();
        auto repository = makeRepository();
        {
            tesk::testing::FullDisk full(QFileInfo(databasePath).absolutePath());
            tesk::testing::waitFor(repository->initialize());
            if (mergedOnTheFullDisk)
                tesk::testing::waitFor(repository->applyRemoteEntries(payload));
        }
        // A merge on the full disk has no rows to compare with, so the choice between old and new
        // has to be made again when this save reads them.
        if (mergedOnTheFullDisk) // the next operation reads the rows
            tesk::testing::waitFor(repository->save(entryAt(QStringLiteral("after_the_full_disk"), 950'000)));
        else
            tesk::testing::waitFor(repository->applyRemoteEntries(payload));

        EXPECT_EQ(repository->entryFor(QStringLiteral("movie_kept"))->position, 40s);
        EXPECT_EQ(repository->entryFor(QStringLiteral("movie_taken"))->position, 70s);
        EXPECT_EQ(repository->entryFor(QStringLiteral("movie_new"))->position, 20s);
        // The pattern leaves out the extra entry saved in one of the two cases, so both can expect
        // the same rows.
        EXPECT_EQ(sqliteCli(databasePath, QStringLiteral("SELECT entry_id, last_ms FROM watch_history "
                                                         "WHERE entry_id LIKE 'movie_%' ORDER BY entry_id")),
                  QStringLiteral("movie_kept|500000\nmovie_new|2000\nmovie_taken|900000"));
    }
}

// Reading an entry after a start on a full disk reads the table again once there is room.
TEST_F(WatchHistoryTest, AfterAStartOnAFullDiskAnEntryIsReadFromTheTableOnceThereIsRoom)
{
    writeEarlierRows(3);
    auto repository = makeRepository();
    {
        tesk::testing::FullDisk full(QFileInfo(databasePath).absolutePath());
        tesk::testing::waitFor(repository->initialize());
        // With the disk still full the lookup answers with no entry instead of failing, and it
        // must not settle that answer for later calls.
        EXPECT_FALSE(tesk::testing::waitFor(repository->getEntry(QStringLiteral("movie_2"))).has_value());
    }
    const auto entry = tesk::testing::waitFor(repository->getEntry(QStringLiteral("movie_2")));
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->lastResumedAt, QDateTime::fromMSecsSinceEpoch(1'002));
    // The lookup brought the whole table into memory, not just the row that was asked for.
    EXPECT_EQ(repository->entries().size(), 3);
}

// The payload of an upload, or of the copy kept aside when another account signs in,
// holds the rows a start on a full disk could not read once there is room; memory alone
// would leave them out (and the clear that follows a copy kept aside would lose them).
TEST_F(WatchHistoryTest, AfterAStartOnAFullDiskThePayloadForTheCloudHoldsEveryRow)
{
    writeEarlierRows(3);
    auto repository = makeRepository();
    {
        tesk::testing::FullDisk full(QFileInfo(databasePath).absolutePath());
        tesk::testing::waitFor(repository->initialize());
        tesk::testing::waitFor(repository->save(entryAt(QStringLiteral("during_the_full_disk"), 50'000)));
    }
    // Waiting here lets the repository read the missed rows before the builder is handed out. The
    // builder itself then runs on a worker.
    const std::function<Json()> build = tesk::testing::waitFor(repository->exportPayloadBuilderAfterCatchUp());
    const Json payload = tesk::testing::waitFor(runInWorker(build));
    std::vector<std::string> ids;
    for (auto it = payload.begin(); it != payload.end(); ++it)
        ids.push_back(it.key());
    // The rows come newest first, and the entry held only in memory follows them, although its
    // time of 50,000 is the latest. The order is that of the merge, not of time.
    EXPECT_EQ(ids, (std::vector<std::string>{"movie_2", "movie_1", "movie_0", "during_the_full_disk"}));
}

// The history is the user's own record and nothing rebuilds it: every write reaches
// the disk before it completes, so a power cut right after takes no position.
TEST_F(WatchHistoryTest, EveryWriteIsSyncedToTheDisk)
{
    auto repository = makeRepository();
    tesk::testing::waitFor(repository->initialize());
    // Pruning runs on its own after the load. Unless it is finished first, its disk activity could
    // be counted as that of a write below.
    tesk::testing::waitFor(repository->waitForPrune());
    const tesk::testing::FileSyncs syncs(QFileInfo(databasePath).absolutePath());
    Json payload = Json::object();
    payload["movie_b"] = entryAt(QStringLiteral("movie_b"), 9'000).toJson();
    // The lambdas capture by reference, and the merge is itself a coroutine that uses its captures
    // after it is suspended. Keeping them all in `writes` keeps those captures alive until waitFor
    // returns. Saving the same id twice covers both a new row and a replaced one.
    const std::vector<std::pair<const char *, std::function<QCoro::Task<>()>>> writes{
        {"save", [&] { return repository->save(entryAt(QStringLiteral("movie_a"), 1'000)); }},
        {"save again", [&] { return repository->save(entryAt(QStringLiteral("movie_a"), 2'000)); }},
        {"merge", [&]() -> QCoro::Task<> { co_await repository->applyRemoteEntries(payload); }},
        {"clear", [&] { return repository->removeAll(); }},
    };
    int before = 0;
    for (const auto &[name, write] : writes) {
        SCOPED_TRACE(name);
        tesk::testing::waitFor(write());
        // SQLite puts a commit into the -wal file first, so that is the file whose syncs matter.
        // The count is a running total, so each write has to raise it above the value left by the
        // one before.
        const int after = syncs.of(QStringLiteral("tesk_watch_history.db-wal"));
        EXPECT_GT(after, before);
        before = after;
    }
}

TEST_F(WatchHistoryTest, ALegacyListIsKeptWhenTheTableCannotBeWritten)
{
    // A folder where the database file should be: the table never opens.
    QDir().mkpath(databasePath);
    const QStringList legacy{QString::fromUtf8(json::dump(entryAt(QStringLiteral("movie_old"), 2'000).toJson()))};
    prefs.setStringList(QStringLiteral("tesk_watch_history_v1"), legacy);
    auto repository = makeRepository();
    tesk::testing::waitFor(repository->initialize());
    // A table that cannot be opened does not block the start: the repository counts as
    // initialised, with no entries.
    EXPECT_TRUE(repository->isInitialized());
    EXPECT_EQ(repository->entries().size(), 0);
    // The list is removed only after its entries are in the table. Here it must stay unchanged, as
    // it is still the sole copy and a later start can try again.
    EXPECT_EQ(prefs.getStringList(QStringLiteral("tesk_watch_history_v1")), legacy);
    // Saves still reach memory.
    tesk::testing::waitFor(repository->save(entryAt(QStringLiteral("movie_new"), 5'000)));
    EXPECT_TRUE(repository->entryFor(QStringLiteral("movie_new")).has_value());
}

TEST_F(WatchHistoryTest, RemoteEntriesWinOnlyWhenStrictlyNewer)
{
    auto repository = makeRepository();
    tesk::testing::waitFor(repository->save(entryAt(QStringLiteral("movie_a"), 5'000, 10s)));
    tesk::testing::waitFor(repository->save(entryAt(QStringLiteral("movie_b"), 5'000, 10s)));
    QSignalSpy changes(repository.get(), &WatchHistoryRepository::changed);

    Json payload = Json::object();
    payload["movie_a"] = entryAt(QStringLiteral("movie_a"), 5'000, 50s).toJson(); // same time: local stays
    payload["movie_b"] = entryAt(QStringLiteral("movie_b"), 5'001, 60s).toJson(); // 1 ms newer: taken
    payload["x"] = "not an object";
    payload["y"] = Json::parse(R"({"entryId":"movie_y","positionSeconds":1.5})");
    payload["z"] = Json::parse(R"({"title":"No id","lastResumedAtMs":1})"); // stored under ""
    // The two taken are movie_b and the entry without an id. The string under "x" and the
    // fractional position under "y" are skipped without stopping the merge, and movie_a has the
    // same time, which is not newer.
    EXPECT_EQ(tesk::testing::waitFor(repository->applyRemoteEntries(payload)), 2);
    // One notification for the whole merge, not one for each entry taken.
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(repository->entryFor(QStringLiteral("movie_a"))->position, 10s);
    EXPECT_EQ(repository->entryFor(QStringLiteral("movie_b"))->position, 60s);
    EXPECT_EQ(repository->entryFor(QString())->title, QStringLiteral("No id"));
    EXPECT_FALSE(repository->entryFor(QStringLiteral("movie_y")).has_value());
    EXPECT_EQ(sqliteCli(databasePath, QStringLiteral("SELECT COUNT(*) FROM watch_history")), QStringLiteral("3"));

    // Nothing newer: no notification.
    EXPECT_EQ(tesk::testing::waitFor(repository->applyRemoteEntries(payload)), 0);
    EXPECT_EQ(changes.count(), 1);

    const Json exported = repository->exportPayload();
    EXPECT_EQ(exported.size(), 3u);
    EXPECT_EQ(exported.begin().key(), "movie_a");
    EXPECT_EQ(exported["movie_b"]["positionSeconds"], 60);
}

TEST_F(WatchHistoryTest, ALargeRemoteHistoryIsMergedInSlicesAndBuiltForUploadOffTheUiThreadAlike)
{
    auto repository = makeRepository();
    // Far later than the 1,000,017 its remote namesake gets below. The merge therefore takes 4,999
    // of 5,000, and the total is still 5,000.
    tesk::testing::waitFor(repository->save(entryAt(QStringLiteral("movie_17"), 9'000'000, 10s)));
    Json payload = Json::object();
    for (int i = 0; i < 5'000; ++i) {
        const QString id = QStringLiteral("movie_%1").arg(i);
        json::appendNewMember(payload, json::str(id), entryAt(id, 1'000'000 + i, 20s).toJson());
    }
    // The counter runs for the whole process, so only the difference belongs to this merge.
    const quint64 yieldsBefore = yieldCount();
    EXPECT_EQ(tesk::testing::waitFor(repository->applyRemoteEntries(std::move(payload))), 4'999);
    // The event loop ran between slices of the merge.
    EXPECT_GE(yieldCount() - yieldsBefore, 2u);
    EXPECT_EQ(repository->entries().size(), 5'000);
    EXPECT_EQ(repository->entryFor(QStringLiteral("movie_17"))->position, 10s); // the local one is newer
    EXPECT_EQ(repository->entryFor(QStringLiteral("movie_4999"))->position, 20s);

    // The payload built on a worker is the one exportPayload gives, in the same order,
    // as it stood when the builder was taken.
    const std::function<Json()> build = repository->exportPayloadBuilder();
    const QByteArray before = json::dump(repository->exportPayload());
    tesk::testing::waitFor(repository->save(entryAt(QStringLiteral("movie_later"), 9'500'000, 5s)));
    EXPECT_EQ(json::dump(tesk::testing::waitFor(runInWorker(build))), before);
    EXPECT_EQ(repository->exportPayload().size(), 5'001u);
    // Lets the background pruning finish before the repository and the fixture's folder go away.
    tesk::testing::waitFor(repository->waitForPrune());
}
