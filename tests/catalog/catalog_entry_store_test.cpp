/*
 * Tests the SQLite store of playlist entries through its own calls and through SQL on its
 * connection. A write clears the section, inserts rows in batches with a pause after each, and
 * marks the section in `sec_meta` at the end; without that mark a section does not count as
 * present. The pauses run on a clock the tests move by hand, so a test can stop between two
 * batches, look at the file and go on. Appends and moves to another hash add their films so that
 * other connections see the old state until all are in.
 */
#include "catalog/catalog_entry_store.h"
#include "support/full_disk.h"
#include "support/unusable_database.h"
#include "catalog/cache/m3u_entry_codec.h"
#include "platform/async/clock.h"
#include "platform/async/worker_pool.h"
#include "support/wait.h"

#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <mutex>

using namespace tesk;

namespace {

// The store accepts 40 lower-case hexadecimal digits as a content hash when it moves or deletes.
// These three have that form, and tests derive the refused texts from them.
const QString kStoreHashA = QString(40, QLatin1Char('a'));
const QString kStoreHashB = QStringLiteral("0123456789abcdef0123456789abcdef01234567");
const QString kStoreHashC = QString(40, QLatin1Char('c'));

// The store's work on whole sections takes minutes under the sanitizers: a wait lasts as
// long as it does (the largest delay a timer takes), and ctest's limit ends a hang.
template <typename T>
T waitForStore(QCoro::Task<T> task)
{
    return tesk::testing::waitFor(std::move(task), std::numeric_limits<int>::max());
}

// An index of -1 means the entry has no position of its own; a section write then uses its place
// in the list.
M3UEntry storedFilm(const QString &name, const QString &group = QStringLiteral("Cine"), qint64 index = -1,
              std::optional<int> year = std::nullopt)
{
    M3UEntry entry;
    entry.name = name;
    entry.group = group;
    entry.url = QStringLiteral("http://h/u/p/") + name + QStringLiteral(".mp4");
    entry.section = ContentSection::movies;
    entry.index = index;
    entry.year = year;
    return entry;
}

// Names count from 0, so `Film 400` is the 401st film. The batch tests rely on this.
M3UEntryList films(int count, const QString &prefix = QStringLiteral("Film"))
{
    M3UEntryList list;
    for (int i = 0; i < count; ++i)
        list.append(storedFilm(prefix + QStringLiteral(" %1").arg(i)));
    return list;
}

QStringList namesOf(const M3UEntryList &entries)
{
    QStringList names;
    for (const M3UEntry &entry : entries)
        names.append(entry.name);
    return names;
}

// Every statement the connection starts, as its SQL text with placeholders.
class StatementLog {
public:
    // Set on the store's thread, which owns the connection. SQLite keeps the bare `this`, so the
    // log has to outlive the connection it is installed on.
    void install(SqliteWorker &worker)
    {
        waitForStore(worker.run([this](SQLite::Database &db) {
            sqlite3_trace_v2(db.getHandle(), SQLITE_TRACE_STMT, &StatementLog::onStatement, this);
        }));
    }
    // Hands over the statements and leaves the log empty, so the next call gives only what ran in
    // between.
    std::vector<std::string> take()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_statements, {});
    }
    // The statements that start with `prefix`.
    std::vector<std::string> starting(const std::string &prefix)
    {
        std::vector<std::string> found;
        // `take()` empties the log, so statements that do not match the prefix are gone as well
        // after this call.
        for (const std::string &sql : take())
            if (sql.rfind(prefix, 0) == 0)
                found.push_back(sql);
        return found;
    }

private:
    // Called by SQLite on the store's thread while a test may be in `take()`, hence the lock. For
    // this trace event the last argument is the SQL text; it is copied because SQLite owns it.
    static int onStatement(unsigned, void *context, void *, void *sql)
    {
        auto *log = static_cast<StatementLog *>(context);
        std::lock_guard lock(log->m_mutex);
        log->m_statements.emplace_back(static_cast<const char *>(sql));
        return 0;
    }

    std::mutex m_mutex;
    std::vector<std::string> m_statements;
};

// Counts every placeholder, also those for the hash and the section, which callers have to
// subtract.
qsizetype placeholderCount(const std::string &sql)
{
    return qsizetype(std::count(sql.begin(), sql.end(), '?'));
}

// Polls until `done`, however long the store's thread takes (a large section written under
// the sanitizers takes minutes): a store that never gets there is ended by ctest's limit.
void pumpUntil(const std::function<bool()> &done)
{
    // The condition is called once before the first turn and again after each one, so callers can
    // move the clock inside it. The event loop has to run in between for a waiting write to resume
    // on this thread.
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1); // the step of the poll: the store's thread posts nothing to wait on
    }
}

class CatalogSqlStoreTest : public ::testing::Test {
protected:
    // Runs `sql` on the store's connection and gives the first column of each row as text.
    QStringList column(const std::string &sql)
    {
        return waitForStore(store->worker().run([sql](SQLite::Database &db) {
            QStringList values;
            SQLite::Statement query(db, sql);
            while (query.executeStep())
                values.append(QString::fromUtf8(query.getColumn(0).getText()));
            return values;
        }));
    }
    // Counts the rows of a hash in all sections, whether marked or not. This is how tests see the
    // rows of an unfinished write, which `hasSection` does not report.
    int rowCount(const QString &hash)
    {
        return int(column("SELECT hash FROM entries WHERE hash = '" + hash.toStdString() + "'").size());
    }
    // Runs a section write to its end. It also returns when the store could not write, so a test
    // that needs the rows has to check for them.
    void write(const QString &hash, const M3UEntryList &entries, ContentSection section = ContentSection::movies)
    {
        ScopedManualClock clock;
        auto task = store->writeSection(hash, section, entries);
        // Let every batch pause run out on virtual time.
        pumpUntil([&] {
            // Each turn moves on by one whole pause, so the number of batches does not matter.
            // With no pause waiting, only virtual time passes.
            clock->advance(CatalogEntryStore::kWritePauseMs);
            return task.isReady();
        });
        waitForStore(std::move(task));
    }
    // Waits for `task`, letting every pause between append batches run out on virtual time.
    void finishOnVirtualTime(QCoro::Task<> task)
    {
        ScopedManualClock clock;
        pumpUntil([&] {
            clock->advance(CatalogEntryStore::kAppendPauseMs);
            return task.isReady();
        });
        waitForStore(std::move(task));
    }

    // Members are destroyed from the last to the first: the store closes its connection, then the
    // log goes that its trace writes to, and then the directory with the file.
    QTemporaryDir dir;
    StatementLog log;
    std::unique_ptr<CatalogEntryStore> store = std::make_unique<CatalogEntryStore>(dir.path());
};

} // namespace

TEST_F(CatalogSqlStoreTest, CreatesTheFileAtVersionOneWithTheExactIndexesAndDropsOldLayouts)
{
    // Empty files under the names of the six older layouts are enough, since they are to be
    // deleted and not read.
    for (int version = 1; version <= 6; ++version) {
        QFile old(dir.filePath(QStringLiteral("tesk_catalog_sql_v%1.db").arg(version)));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    }
    // Building the store does not open the file; this first question does, and the old files are
    // removed along with it.
    EXPECT_FALSE(waitForStore(store->hasSection(kStoreHashA, ContentSection::movies)));

    EXPECT_EQ(store->databasePath(), dir.filePath(QStringLiteral("tesk_catalog_sql_v7.db")));
    EXPECT_EQ(column("PRAGMA user_version"), QStringList{QStringLiteral("1")});
    // SQLite lists the indexes it makes for keys without any SQL text, so the filter leaves those
    // the store creates, in the order of their creation.
    EXPECT_EQ(column("SELECT sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY rowid"),
              (QStringList{
                  QStringLiteral("CREATE INDEX idx_entries_grp ON entries(hash, section, grp, ord)"),
                  QStringLiteral("CREATE INDEX idx_entries_sec ON entries(hash, section, ord)"),
                  QStringLiteral("CREATE INDEX idx_entries_name ON entries(hash, section, name)"),
                  QStringLiteral("CREATE INDEX idx_entries_cid ON entries(hash, section, content_id)"),
                  QStringLiteral("CREATE INDEX idx_entries_recent ON entries(hash, section, yr DESC, ord ASC)"),
              }));
    EXPECT_EQ(column("SELECT name FROM pragma_table_info('entries') ORDER BY cid"),
              (QStringList{QStringLiteral("hash"), QStringLiteral("section"), QStringLiteral("grp"),
                           QStringLiteral("ord"), QStringLiteral("yr"), QStringLiteral("name"),
                           QStringLiteral("content_id"), QStringLiteral("payload")}));
    for (int version = 1; version <= 6; ++version)
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("tesk_catalog_sql_v%1.db").arg(version))));
}

// The first load writes its films while it holds the most memory: the write keeps
// the connection's 8 MiB page cache instead of raising it.
TEST_F(CatalogSqlStoreTest, AWriteKeepsTheEightMebibyteCache)
{
    ScopedManualClock clock;
    // 1601 films make batches of 800, 800 and 1, so there are three pauses to look into.
    auto task = store->writeSection(kStoreHashB, ContentSection::movies, films(1601));
    for (int pause = 0; pause < 3; ++pause) {
        // One waiter on the clock means that the batch is in and the write is in its pause, which
        // leaves the connection free to answer.
        pumpUntil([&] { return clock->pendingCount() == 1; });
        // A negative cache size counts in KiB: -8192 is 8 MiB.
        EXPECT_EQ(column("PRAGMA cache_size"), QStringList{QStringLiteral("-8192")}) << "in pause " << pause;
        clock->advance(CatalogEntryStore::kWritePauseMs);
    }
    waitForStore(std::move(task));
    EXPECT_EQ(column("PRAGMA cache_size"), QStringList{QStringLiteral("-8192")});
}

TEST_F(CatalogSqlStoreTest, WritesASectionInBatchesOf800WithAPauseAfterEachAndMarksItLast)
{
    log.install(store->worker());
    ScopedManualClock clock;
    auto task = store->writeSection(kStoreHashA, ContentSection::movies, films(1601));
    // There is a pause after the last batch of one film too, before the mark is set. All 1601 rows
    // are therefore in while the section still does not count as present.
    for (int rowsSoFar : {800, 1600, 1601}) {
        pumpUntil([&] { return clock->pendingCount() == 1; });
        EXPECT_EQ(rowCount(kStoreHashA), rowsSoFar);
        EXPECT_FALSE(waitForStore(store->hasSection(kStoreHashA, ContentSection::movies)));
        // Seven of the eight milliseconds: the write must still be waiting.
        clock->advance(CatalogEntryStore::kWritePauseMs - 1);
        EXPECT_EQ(clock->pendingCount(), 1) << "the pause lasts the whole 8 ms";
        clock->advance(1);
    }
    waitForStore(std::move(task));
    EXPECT_TRUE(waitForStore(store->hasSection(kStoreHashA, ContentSection::movies)));
    // A mark belongs to one section of a hash, so the series stay absent.
    EXPECT_FALSE(waitForStore(store->hasSection(kStoreHashA, ContentSection::series)));

    // Each batch is one transaction of plain inserts.
    std::vector<int> batchSizes;
    // -1 stands for outside a batch, 0 and up for the inserts since the last BEGIN. A transaction
    // without inserts, such as one that clears or marks, commits at 0 and is not recorded.
    int open = -1;
    for (const std::string &sql : log.take()) {
        if (sql.rfind("BEGIN", 0) == 0)
            open = 0;
        else if (sql.rfind("INSERT INTO entries", 0) == 0 && open >= 0)
            ++open;
        else if (sql.rfind("COMMIT", 0) == 0 && open > 0)
            batchSizes.push_back(std::exchange(open, -1));
    }
    EXPECT_EQ(batchSizes, (std::vector<int>{800, 800, 1}));
}

// The store closed during a pause between batches (the program ending): the write ends
// there, leaving nothing parked on the clock, and the section it did not finish is not
// taken for whole by the next opening.
TEST_F(CatalogSqlStoreTest, AWriteCutShortByTheStoreClosingEndsAndLeavesItsSectionUnmarked)
{
    ScopedManualClock clock;
    auto task = store->writeSection(kStoreHashA, ContentSection::movies, films(1601));
    pumpUntil([&] { return clock->pendingCount() == 1; });
    ASSERT_EQ(rowCount(kStoreHashA), 800);
    // Destroys the store while the write is in its first pause. Nothing runs the event loop before
    // the next check, so the write has to end within the destructor.
    store.reset();
    EXPECT_TRUE(task.isReady());
    EXPECT_EQ(clock->pendingCount(), 0);

    // A new store on the same directory sees the file as a restart would: 800 rows, but no mark,
    // so the section is to be written again.
    store = std::make_unique<CatalogEntryStore>(dir.path());
    EXPECT_FALSE(waitForStore(store->hasSection(kStoreHashA, ContentSection::movies)));
    EXPECT_EQ(rowCount(kStoreHashA), 800) << "no batch went in after the close";
}

TEST_F(CatalogSqlStoreTest, AWrittenSectionLeavesNoWriteAheadLogBehind)
{
    // SQLite keeps this file beside the database in write-ahead mode and collects commits in it
    // until they are moved over.
    const QString wal = dir.path() + QStringLiteral("/tesk_catalog_sql_v7.db-wal");
    ScopedManualClock clock;
    // 801 films are the fewest that need a second batch, so the first pause comes while the write
    // is still under way.
    auto task = store->writeSection(kStoreHashA, ContentSection::movies, films(801));
    pumpUntil([&] { return clock->pendingCount() == 1; });
    EXPECT_GT(QFileInfo(wal).size(), 0) << "the first batch is in the log";
    pumpUntil([&] {
        clock->advance(CatalogEntryStore::kWritePauseMs);
        return task.isReady();
    });
    waitForStore(std::move(task));

    // `QFileInfo` gives 0 for a file that does not exist, so the check holds whether the log was
    // emptied or removed.
    EXPECT_EQ(QFileInfo(wal).size(), 0) << "a finished section write gives the log's disk space back";
    EXPECT_TRUE(waitForStore(store->hasSection(kStoreHashA, ContentSection::movies)));
    EXPECT_EQ(rowCount(kStoreHashA), 801);
}

TEST_F(CatalogSqlStoreTest, RewritingASectionReplacesItsRowsAndUnmarksItUntilDone)
{
    write(kStoreHashA, films(3, QStringLiteral("Old")));
    write(kStoreHashA, films(2, QStringLiteral("Series")), ContentSection::series);

    ScopedManualClock clock;
    auto task = store->writeSection(kStoreHashA, ContentSection::movies, films(2, QStringLiteral("New")));
    // At this pause the two new films are in and the old three are gone, but the mark is missing.
    pumpUntil([&] { return clock->pendingCount() == 1; });
    EXPECT_FALSE(waitForStore(store->hasSection(kStoreHashA, ContentSection::movies))) << "a half-written section is not present";
    clock->advance(CatalogEntryStore::kWritePauseMs);
    waitForStore(std::move(task));

    EXPECT_TRUE(waitForStore(store->hasSection(kStoreHashA, ContentSection::movies)));
    EXPECT_EQ(namesOf(waitForStore(store->pageAll({kStoreHashA}, {}))), (QStringList{QStringLiteral("New 0"), QStringLiteral("New 1")}));
    // Section 1 is the series, written under the same hash; clearing the films must not touch its
    // two rows.
    EXPECT_EQ(column("SELECT name FROM entries WHERE section = 1").size(), 2) << "other sections stay";

    // An empty list is a complete section: it is marked and has no films, which differs from one
    // that was never written.
    write(kStoreHashA, {});
    EXPECT_TRUE(waitForStore(store->hasSection(kStoreHashA, ContentSection::movies)));
    EXPECT_TRUE(waitForStore(store->pageAll({kStoreHashA}, {})).isEmpty());
}

TEST_F(CatalogSqlStoreTest, ComputesYearPositionNameAndContentIdAtWriteTime)
{
    // Has its own year, index and id, which take precedence over what would be worked out from the
    // name and the place in the list.
    M3UEntry tmdb = storedFilm(QStringLiteral("Con Id"), QStringLiteral("Cine"), 17, 2005);
    tmdb.id = QStringLiteral("tmdb-0042");
    const M3UEntryList entries = {
        storedFilm(QStringLiteral("Matrix (1999)")),
        storedFilm(QStringLiteral("Sin Año"), QStringLiteral("Estrenos 2023 y 2024")),
        storedFilm(QStringLiteral("Nada")),
        tmdb,
        storedFilm(QStringLiteral("Quinta")),
    };
    write(kStoreHashA, entries);
    // The year comes from the entry, else from the name (`(1999)`), else from the group, where
    // 2024 is taken and not 2023; 0 means none. The position is the index, else the place in the
    // list, so `Quinta`, the fifth, gets 4. The content id joins the name and year, with other
    // characters as underscores; a year found only in the group does not enter it, hence
    // `sin_a_o_0`.
    EXPECT_EQ(column("SELECT yr || '|' || ord || '|' || name || '|' || content_id FROM entries ORDER BY rowid"),
              (QStringList{
                  QStringLiteral("1999|0|matrix (1999)|matrix_1999"),
                  QStringLiteral("2024|1|sin año|sin_a_o_0"),
                  QStringLiteral("0|2|nada|nada_0"),
                  QStringLiteral("2005|17|con id|tmdb_42"),
                  QStringLiteral("0|4|quinta|quinta_0"),
              }));

    // Appended rows are films and keep the index as it is, also when it is negative.
    M3UEntry appended = storedFilm(QStringLiteral("Nueva (2025)"));
    // Marked as a series on purpose: the row must still land in section 2, the films. A section
    // write would have given it position 0 instead of -1.
    appended.section = ContentSection::series;
    ScopedManualClock clock;
    auto task = store->appendSection(kStoreHashA, {appended});
    pumpUntil([&] { return clock->pendingCount() == 1; });
    clock->advance(CatalogEntryStore::kAppendPauseMs);
    waitForStore(std::move(task));
    EXPECT_EQ(column("SELECT section || '|' || ord || '|' || yr FROM entries WHERE name = 'nueva (2025)'"),
              QStringList{QStringLiteral("2|-1|2025")});
}

TEST_F(CatalogSqlStoreTest, RowValuesAreWorkedOutOnAWorkerWhileTheSqliteThreadWaits)
{
    // Every worker of the program's pool is held: a batch whose values are worked out
    // there cannot reach the SQLite thread.
    QThreadPool *pool = &workerPool();
    QSemaphore held;
    QList<QFuture<void>> holders;
    // One blocked job for each thread of the pool, started before the write, so that no thread is
    // left to work out the row values.
    for (int i = 0; i < pool->maxThreadCount(); ++i)
        holders.append(QtConcurrent::run(pool, [&held] { held.acquire(); }));

    ScopedManualClock clock;
    auto task = store->writeSection(kStoreHashA, ContentSection::movies, films(3));
    // Queued behind the section's clearing: once its answer is in, the write has
    // resumed after the clearing and handed on whatever it had ready.
    EXPECT_FALSE(waitForStore(store->hasSection(kStoreHashA, ContentSection::movies)));
    EXPECT_EQ(rowCount(kStoreHashA), 0) << "row values were not worked out on the calling or SQLite thread";
    EXPECT_FALSE(task.isReady());

    // One permit for each job. All of them are waited for, because they refer to the semaphore in
    // this frame.
    held.release(int(holders.size()));
    for (QFuture<void> &holder : holders)
        holder.waitForFinished();
    pumpUntil([&] {
        clock->advance(CatalogEntryStore::kWritePauseMs);
        return task.isReady();
    });
    waitForStore(std::move(task));
    EXPECT_EQ(rowCount(kStoreHashA), 3);
    EXPECT_EQ(column("SELECT content_id FROM entries ORDER BY ord"),
              (QStringList{QStringLiteral("film_0_0"), QStringLiteral("film_1_0"), QStringLiteral("film_2_0")}));
}

TEST_F(CatalogSqlStoreTest, AppendsInBatchesOf400WithoutTouchingTheSectionMark)
{
    write(kStoreHashA, films(1));
    log.install(store->worker());
    ScopedManualClock clock;
    // 401 films make one full batch of 400 and one of a single film, so there are two pauses.
    auto task = store->appendSection(kStoreHashA, films(401, QStringLiteral("More")));
    // A second connection to the file reads what a player started at that moment would.
    CatalogEntryStore restarted(dir.path());
    for (int batch = 0; batch < 2; ++batch) {
        pumpUntil([&] { return clock->pendingCount() == 1; });
        // The films added so far do not show yet: the section is still the whole old one.
        EXPECT_EQ(namesOf(waitForStore(restarted.pageAll({kStoreHashA}, {}))), QStringList{QStringLiteral("Film 0")});
        EXPECT_TRUE(waitForStore(restarted.hasSection(kStoreHashA, ContentSection::movies)));
        // Stops one millisecond short of the pause to show that the write waits for the whole of
        // it.
        clock->advance(CatalogEntryStore::kAppendPauseMs - 1);
        EXPECT_EQ(clock->pendingCount(), 1);
        clock->advance(1);
    }
    waitForStore(std::move(task));
    EXPECT_EQ(log.starting("INSERT INTO entries").size(), 401u);
    EXPECT_TRUE(log.starting("DELETE FROM sec_meta").empty());
    EXPECT_TRUE(log.starting("INSERT OR REPLACE INTO sec_meta").empty());
    const M3UEntryList all = waitForStore(restarted.pageAll({kStoreHashA}, {}));
    // The one film from before and the 401 new ones, seen by the second connection as soon as the
    // append has ended.
    EXPECT_EQ(all.size(), 402);
    EXPECT_EQ(namesOf(all).filter(QStringLiteral("More ")).size(), 401);

    // An empty append does not even open the database.
    CatalogEntryStore untouched(dir.filePath(QStringLiteral("never")));
    waitForStore(untouched.appendSection(kStoreHashA, {}));
    EXPECT_FALSE(QFile::exists(untouched.databasePath()));
}

TEST_F(CatalogSqlStoreTest, AddingFilmsThatFailsHalfWayAddsNothingAndATryAgainAddsEachOnce)
{
    // Films are added by an append, and by the move of a grown playlist's rows.
    for (const bool moving : {false, true}) {
        SCOPED_TRACE(moving ? "rehash" : "appendSection");
        // Both hashes are emptied first, so the second round starts from the same state and the
        // count of the whole table at the end holds for it too.
        waitForStore(store->deleteForHash(kStoreHashA));
        waitForStore(store->deleteForHash(kStoreHashB));
        write(kStoreHashA, films(2));
        // The disk gives out at the second batch (the 401st film).
        column("CREATE TRIGGER failing BEFORE INSERT ON entries WHEN NEW.name = 'more 400' "
               "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
        // Run twice, once against the trigger and once without it, with the same 402 films. `More
        // 400` opens the second batch, so 400 films have gone through when the insert fails. The
        // trigger compares with `more 400` because names are stored in lower case.
        const auto add = [&] {
            const M3UEntryList more = films(402, QStringLiteral("More"));
            return moving ? store->rehash(kStoreHashA, kStoreHashB, more) : store->appendSection(kStoreHashA, more);
        };
        // The failure does not come out of the task; it shows only in what the store holds
        // afterwards.
        finishOnVirtualTime(add());
        EXPECT_EQ(namesOf(waitForStore(store->pageAll({kStoreHashA}, {}))), namesOf(films(2)));
        EXPECT_TRUE(waitForStore(store->hasSection(kStoreHashA, ContentSection::movies)));
        EXPECT_FALSE(waitForStore(store->hasSection(kStoreHashB, ContentSection::movies)));

        // Tried again, the films go in once each, without the rows of the failed try.
        column("DROP TRIGGER failing");
        finishOnVirtualTime(add());
        // After a move the films are under the new hash, after an append under the old one: 2 +
        // 402 = 404 in both cases.
        QStringList names = namesOf(waitForStore(store->pageAll({moving ? kStoreHashB : kStoreHashA}, {})));
        EXPECT_EQ(names.size(), 404);
        names.removeDuplicates();
        EXPECT_EQ(names.size(), 404);
        // Counts the table without regard to hash or section, so rows the failed try had left
        // anywhere would show up here.
        EXPECT_EQ(column("SELECT count(*) FROM entries"), QStringList{QStringLiteral("404")});
    }
}

TEST_F(CatalogSqlStoreTest, RehashAddsFilmsInTheMoveAndOnlyToAWholeFilmsSection)
{
    write(kStoreHashA, films(2, QStringLiteral("Old")));
    ScopedManualClock clock;
    auto task = store->rehash(kStoreHashA, kStoreHashB, films(401, QStringLiteral("New")));
    // A second connection to the file reads what a player started at that moment would.
    CatalogEntryStore restarted(dir.path());
    for (int batch = 0; batch < 2; ++batch) {
        pumpUntil([&] { return clock->pendingCount() == 1; });
        // Until the last batch is in, a reader finds the old hash complete and the new one absent,
        // so it never meets a half-moved playlist.
        EXPECT_EQ(namesOf(waitForStore(restarted.pageAll({kStoreHashA}, {}))), namesOf(films(2, QStringLiteral("Old"))));
        EXPECT_TRUE(waitForStore(restarted.hasSection(kStoreHashA, ContentSection::movies)));
        EXPECT_FALSE(waitForStore(restarted.hasSection(kStoreHashB, ContentSection::movies)));
        EXPECT_TRUE(waitForStore(restarted.pageAll({kStoreHashB}, {})).isEmpty());
        clock->advance(CatalogEntryStore::kAppendPauseMs);
    }
    waitForStore(std::move(task));
    QStringList moved = namesOf(waitForStore(restarted.pageAll({kStoreHashB}, {})));
    QStringList expected = namesOf(films(2, QStringLiteral("Old")) + films(401, QStringLiteral("New")));
    // Sorted on both sides because the check is about which films arrive, not in what order.
    moved.sort();
    expected.sort();
    EXPECT_EQ(moved, expected);
    EXPECT_TRUE(waitForStore(restarted.hasSection(kStoreHashB, ContentSection::movies)));
    EXPECT_EQ(rowCount(kStoreHashA), 0);

    // A hash without a whole films section gets no films by a move.
    write(kStoreHashC, films(1, QStringLiteral("Episode")), ContentSection::series);
    // This hash has a series section but no films section. Its episode moves, and the three films
    // are dropped.
    auto partial = store->rehash(kStoreHashC, kStoreHashA, films(3, QStringLiteral("Lost")));
    pumpUntil([&] {
        clock->advance(CatalogEntryStore::kAppendPauseMs);
        return partial.isReady();
    });
    waitForStore(std::move(partial));
    // The one row is the episode.
    EXPECT_EQ(rowCount(kStoreHashA), 1);
    EXPECT_TRUE(waitForStore(store->pageAll({kStoreHashA}, {})).isEmpty());
    EXPECT_FALSE(waitForStore(store->hasSection(kStoreHashA, ContentSection::movies)));
    EXPECT_TRUE(waitForStore(store->hasSection(kStoreHashA, ContentSection::series)));
}

TEST_F(CatalogSqlStoreTest, RecentFilmsOfSeveralHashesAreNewestFirstAndCapped)
{
    // Two lists of 250 films whose years overlap: 1900 to 1999 here and 1950 to 2049 in the
    // second. The newest must come from both in one order, and there are more than the limit lets
    // through.
    M3UEntryList a;
    for (int i = 0; i < 250; ++i)
        a.append(storedFilm(QStringLiteral("A%1").arg(i), QStringLiteral("Cine"), i, 1900 + i % 100));
    M3UEntryList b;
    for (int i = 0; i < 250; ++i)
        b.append(storedFilm(QStringLiteral("B%1").arg(i), QStringLiteral("Cine"), i, 1950 + i % 100));
    write(kStoreHashA, a);
    write(kStoreHashB, b);
    // Two rows that must stay out: this one has a hash that is not asked for, the next the right
    // hash but the wrong section.
    write(kStoreHashC, {storedFilm(QStringLiteral("Other hash"), QStringLiteral("Cine"), 0, 2030)});
    write(kStoreHashA, {storedFilm(QStringLiteral("A series (2030)"))}, ContentSection::series);

    log.install(store->worker());
    const M3UEntryList recent = waitForStore(store->recentByYearAll({kStoreHashA, kStoreHashB}));
    const auto queries = log.starting("SELECT payload");
    // Both hashes go into a single query, so the database does the ordering and the cut over all
    // films together.
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_NE(queries[0].find("hash IN (?,?) AND section = ?"), std::string::npos) << queries[0];

    ASSERT_EQ(recent.size(), CatalogEntryStore::kRecentLimit);
    for (qsizetype i = 1; i < recent.size(); ++i) {
        // The year is negated so that one ascending comparison covers both rules: newest year
        // first, and lower index first within a year.
        const auto before = std::make_pair(-*recent[i - 1].year, recent[i - 1].index);
        const auto after = std::make_pair(-*recent[i].year, recent[i].index);
        ASSERT_LE(before, after) << "at " << i;
    }
    // The second list reaches 1950 + 99 = 2049, the first only 1999.
    EXPECT_EQ(recent.first().year, 2049);
    EXPECT_FALSE(namesOf(recent).contains(QStringLiteral("Other hash")));
    EXPECT_FALSE(namesOf(recent).contains(QStringLiteral("A series (2030)")));

    waitForStore(store->recentByYearAll({kStoreHashC}));
    // A single hash is compared with `=` and not with a list. The log was emptied by the earlier
    // call, so the first statement is that of this query.
    EXPECT_NE(log.starting("SELECT payload").at(0).find("WHERE hash = ? AND"), std::string::npos);
    EXPECT_TRUE(waitForStore(store->recentByYearAll({})).isEmpty());
}

TEST_F(CatalogSqlStoreTest, PagesFilmsInPlaylistOrderOptionallyByGroup)
{
    // The indexes 0 to 4 are spread over the two hashes and written out of order, so the expected
    // order can only come from sorting by index across both.
    write(kStoreHashA, {storedFilm(QStringLiteral("A2"), QStringLiteral("Drama"), 2), storedFilm(QStringLiteral("A0"), QStringLiteral("Terror"), 0),
                   storedFilm(QStringLiteral("A4"), QStringLiteral("Comedia"), 4)});
    write(kStoreHashB, {storedFilm(QStringLiteral("B1"), QStringLiteral("Drama"), 1), storedFilm(QStringLiteral("B3"), QStringLiteral("Comedia"), 3)});

    EXPECT_EQ(namesOf(waitForStore(store->pageAll({kStoreHashA, kStoreHashB}, {}))),
              (QStringList{QStringLiteral("A0"), QStringLiteral("B1"), QStringLiteral("A2"), QStringLiteral("B3"),
                           QStringLiteral("A4")}));
    // `Drama` is asked for twice, but its films come once. The order stays that of the playlist,
    // not that of the groups asked for.
    EXPECT_EQ(namesOf(waitForStore(store->pageAll({kStoreHashA, kStoreHashB}, {QStringLiteral("Drama"), QStringLiteral("Comedia"),
                                                             QStringLiteral("Drama")}))),
              (QStringList{QStringLiteral("B1"), QStringLiteral("A2"), QStringLiteral("B3"), QStringLiteral("A4")}));
    EXPECT_EQ(namesOf(waitForStore(store->pageAll({kStoreHashA}, {QStringLiteral("drama")}))), QStringList{}) << "titles match exactly";
    EXPECT_TRUE(waitForStore(store->pageAll({}, {QStringLiteral("Drama")})).isEmpty());
}

TEST_F(CatalogSqlStoreTest, LooksUpContentIdsInChunksOf500AndKeepsTheFirstRow)
{
    M3UEntryList entries;
    // Both copies have the same name and year and so the content id `dup_2001`; only the address
    // tells them apart. The one with index 0 has to win.
    M3UEntry first = storedFilm(QStringLiteral("Dup (2001)"), QStringLiteral("Cine"), 0);
    first.url = QStringLiteral("http://h/first.mp4");
    M3UEntry second = first;
    second.url = QStringLiteral("http://h/second.mp4");
    second.index = 1;
    entries << first << second << storedFilm(QStringLiteral("Solo (1990)"), QStringLiteral("Cine"), 2);
    write(kStoreHashA, entries);

    // 1198 unknown ids and two known ones make 1200, that is 500, 500 and 200. The known ones come
    // last, so the result is right only if the final chunk is looked up as well.
    QStringList ids;
    for (int i = 0; i < 1198; ++i)
        ids.append(QStringLiteral("missing_%1").arg(i));
    ids.append(QStringLiteral("solo_1990"));
    ids.append(QStringLiteral("dup_2001"));

    log.install(store->worker());
    const auto found = waitForStore(store->entriesByContentIds(kStoreHashA, ids));
    // Each query has two more placeholders than ids, for the hash and the section, hence the 2
    // taken off.
    std::vector<qsizetype> chunkSizes;
    for (const std::string &sql : log.starting("SELECT content_id, payload"))
        chunkSizes.push_back(placeholderCount(sql) - 2);
    EXPECT_EQ(chunkSizes, (std::vector<qsizetype>{500, 500, 200}));

    ASSERT_EQ(found.size(), 2);
    EXPECT_TRUE(found.contains(QStringLiteral("solo_1990")));
    EXPECT_EQ(found.find(QStringLiteral("dup_2001"))->url, QStringLiteral("http://h/first.mp4"));
    EXPECT_TRUE(waitForStore(store->entriesByContentIds(kStoreHashB, ids)).isEmpty());
    EXPECT_TRUE(waitForStore(store->entriesByContentIds(kStoreHashA, {})).isEmpty());
}

TEST_F(CatalogSqlStoreTest, StoredEntriesComeBackWithoutTheirEpisodeTitle)
{
    M3UEntry entry = storedFilm(QStringLiteral("Show S01E02 Piloto"), QStringLiteral("Cine"), 3, 2020);
    entry.id = QStringLiteral("show.1");
    entry.logo = QStringLiteral("http://h/l.png");
    entry.seriesTitle = QStringLiteral("Show");
    entry.season = 1;
    entry.episode = 2;
    entry.episodeTitle = QStringLiteral("Piloto");
    entry.subtitle = QStringLiteral("http://h/s.srt");
    write(kStoreHashA, {entry});

    const M3UEntryList read = waitForStore(store->pageAll({kStoreHashA}, {}));
    ASSERT_EQ(read.size(), 1);
    EXPECT_FALSE(read[0].episodeTitle.has_value());
    // The entry as read equals the one written without its episode title, so nothing else was lost
    // on the way.
    EXPECT_EQ(entryToJson(read[0], true), entryToJson(entry, false));
}

TEST_F(CatalogSqlStoreTest, OneUnreadablePayloadEmptiesTheWholeResult)
{
    write(kStoreHashA, {storedFilm(QStringLiteral("Good (2001)"), QStringLiteral("Cine"), 0), storedFilm(QStringLiteral("Bad (2002)"), QStringLiteral("Cine"), 1)});
    waitForStore(store->worker().run([](SQLite::Database &db) {
        // The name is a number in this payload, which the codec refuses. The row is found by its
        // stored lower-case name.
        db.exec("UPDATE entries SET payload = '{\"n\":1}' WHERE name = 'bad (2002)'");
    }));
    EXPECT_TRUE(waitForStore(store->pageAll({kStoreHashA}, {})).isEmpty());
    EXPECT_TRUE(waitForStore(store->recentByYearAll({kStoreHashA})).isEmpty());
    EXPECT_TRUE(waitForStore(store->entriesByContentIds(kStoreHashA, {QStringLiteral("good_2001"), QStringLiteral("bad_2002")})).isEmpty());
    // The unreadable row is not among those asked for, so it does no harm here.
    EXPECT_EQ(waitForStore(store->entriesByContentIds(kStoreHashA, {QStringLiteral("good_2001")})).size(), 1);
}

TEST_F(CatalogSqlStoreTest, AFailedOpeningGivesEmptyResultsAndIsNotRetried)
{
    // A plain file where the store expects its directory, so no database can be opened below it.
    const QString blocker = dir.filePath(QStringLiteral("blocked"));
    {
        QFile file(blocker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    CatalogEntryStore broken(blocker);
    waitForStore(broken.writeSection(kStoreHashA, ContentSection::movies, films(2)));
    EXPECT_FALSE(waitForStore(broken.hasSection(kStoreHashA, ContentSection::movies)));
    EXPECT_TRUE(broken.worker().openFailed());

    // The obstacle is gone, yet the same store stays off: it remembers the failed opening, and the
    // calls below do nothing and return at once empty.
    ASSERT_TRUE(QFile::remove(blocker));
    waitForStore(broken.writeSection(kStoreHashA, ContentSection::movies, films(2)));
    waitForStore(broken.rehash(kStoreHashA, kStoreHashB));
    EXPECT_FALSE(waitForStore(broken.hasSection(kStoreHashA, ContentSection::movies)));
    EXPECT_TRUE(waitForStore(broken.pageAll({kStoreHashA}, {})).isEmpty());
    EXPECT_TRUE(waitForStore(broken.recentByYearAll({kStoreHashA})).isEmpty());
    EXPECT_TRUE(waitForStore(broken.entriesByContentIds(kStoreHashA, {QStringLiteral("film_0")})).isEmpty());
    // False although the hash is well formed, because nothing could be deleted.
    EXPECT_FALSE(waitForStore(broken.deleteForHash(kStoreHashA)));
    EXPECT_FALSE(QFile::exists(broken.databasePath()));
}

// A store opened on a full disk is not off for good, and nothing is set aside: the
// sections written before are still there once there is room, and new ones land.
TEST_F(CatalogSqlStoreTest, AFullDiskIsTriedAgainAndLosesNothing)
{
    write(kStoreHashB, films(2, QStringLiteral("Before")));
    // Closed before the disk fills up, so that the next store has to do its opening without room.
    store.reset();
    {
        // The disk counts as full until the end of this block.
        tesk::testing::FullDisk full(dir.path());
        store = std::make_unique<CatalogEntryStore>(dir.path());
        write(kStoreHashA, films(3));
        EXPECT_FALSE(waitForStore(store->hasSection(kStoreHashA, ContentSection::movies)));
    }
    // Unlike the blocked directory above, a full disk is not remembered as a failed opening, so
    // the same store object can write below.
    EXPECT_FALSE(store->worker().openFailed());
    write(kStoreHashA, films(3));
    EXPECT_TRUE(waitForStore(store->hasSection(kStoreHashA, ContentSection::movies)));
    EXPECT_EQ(rowCount(kStoreHashA), 3);
    EXPECT_TRUE(waitForStore(store->hasSection(kStoreHashB, ContentSection::movies)));
    EXPECT_EQ(rowCount(kStoreHashB), 2);
    EXPECT_TRUE(tesk::testing::keptAside(dir.path(), QStringLiteral("tesk_catalog_sql_v7.db")).isEmpty());
}

TEST_F(CatalogSqlStoreTest, RehashMovesRowsAndMarksTogetherReplacingTheTargetsRows)
{
    write(kStoreHashA, films(3, QStringLiteral("Current")));
    // The new hash already has a marked section: moving the old mark onto it clashes
    // with the primary key unless the target's rows go first.
    write(kStoreHashB, films(2, QStringLiteral("Stale")));
    write(kStoreHashC, films(1, QStringLiteral("Untouched")));

    waitForStore(store->rehash(kStoreHashA, kStoreHashB));
    EXPECT_EQ(namesOf(waitForStore(store->pageAll({kStoreHashB}, {}))),
              (QStringList{QStringLiteral("Current 0"), QStringLiteral("Current 1"), QStringLiteral("Current 2")}));
    EXPECT_TRUE(waitForStore(store->hasSection(kStoreHashB, ContentSection::movies)));
    EXPECT_FALSE(waitForStore(store->hasSection(kStoreHashA, ContentSection::movies)));
    EXPECT_EQ(rowCount(kStoreHashA), 0);
    // One mark for the moved films and one for the third hash. The mark of the old hash and the
    // stale one of the target are gone.
    EXPECT_EQ(column("SELECT count(*) FROM sec_meta"), QStringList{QStringLiteral("2")});
    EXPECT_EQ(rowCount(kStoreHashC), 1);

    // Texts that are not two different content hashes move nothing.
    for (const auto &[from, to] : {std::pair{kStoreHashB, kStoreHashB}, std::pair{kStoreHashB, QString()},
                                   std::pair{kStoreHashB, kStoreHashA.toUpper()}, std::pair{QStringLiteral("%"), kStoreHashA}}) {
        // The pairs are the same hash twice, an empty target, an upper-case one, and a `%`, which
        // would match everything in a LIKE pattern. The three rows and their mark must stay each
        // time.
        waitForStore(store->rehash(from, to));
        EXPECT_EQ(rowCount(kStoreHashB), 3);
        EXPECT_TRUE(waitForStore(store->hasSection(kStoreHashB, ContentSection::movies)));
    }
}

TEST_F(CatalogSqlStoreTest, DeletesEverythingOfOneHashAndNothingForOtherTexts)
{
    write(kStoreHashA, films(2));
    write(kStoreHashA, films(1), ContentSection::series);
    write(kStoreHashB, films(2));
    write(QString(), films(1)); // rows under an empty hash must survive deletes of bad texts

    // Each text misses the form of a hash in one way: empty, a wildcard, upper case, 39 digits, 41
    // digits, and 40 letters outside the hexadecimal range.
    for (const QString &bad : {QString(), QStringLiteral("%"), kStoreHashA.toUpper(), kStoreHashA.left(39), kStoreHashA + QLatin1Char('0'),
                               QString(40, QLatin1Char('g'))}) {
        EXPECT_FALSE(waitForStore(store->deleteForHash(bad))) << bad.toStdString();
    }
    // 2 films, 1 series row, 2 films of the second hash and 1 row under the empty one make 6.
    EXPECT_EQ(column("SELECT count(*) FROM entries"), QStringList{QStringLiteral("6")});

    EXPECT_TRUE(waitForStore(store->deleteForHash(kStoreHashA)));
    EXPECT_EQ(rowCount(kStoreHashA), 0);
    EXPECT_FALSE(waitForStore(store->hasSection(kStoreHashA, ContentSection::movies)));
    EXPECT_FALSE(waitForStore(store->hasSection(kStoreHashA, ContentSection::series)));
    EXPECT_EQ(rowCount(kStoreHashB), 2);
    EXPECT_TRUE(waitForStore(store->hasSection(kStoreHashB, ContentSection::movies)));
    EXPECT_EQ(rowCount(QString()), 1);
}

TEST_F(CatalogSqlStoreTest, GivesBackTheLargerPageCacheOfAWriteOnceItsBatchesAreIn)
{
    // Long names fill the table and the name index: well over the browsing cache.
    M3UEntryList many;
    for (int i = 0; i < 24000; ++i)
        many.append(storedFilm(QStringLiteral("Film %1 %2").arg(i).arg(QString(200, QLatin1Char('x'))),
                         QStringLiteral("Group %1").arg(i % 50)));
    write(kStoreHashA, many);
    // Pages times page size is the size of the database. Below 12 MiB a cache kept too large might
    // not show, so the test insists on more.
    const QStringList pages = column("PRAGMA page_count");
    const QStringList pageSize = column("PRAGMA page_size");
    ASSERT_GT(pages.value(0).toLongLong() * pageSize.value(0).toLongLong(), 12LL * 1024 * 1024)
            << "the section must outgrow the browsing cache";
    // Asks the connection for the bytes its page cache holds now. It runs on the store's thread,
    // between other work.
    const auto cacheUsed = [this] {
        return waitForStore(store->worker().run([](SQLite::Database &db) {
            int current = 0;
            int highest = 0;
            sqlite3_db_status(db.getHandle(), SQLITE_DBSTATUS_CACHE_USED, &current, &highest, 0);
            return current;
        }));
    };
    EXPECT_LE(cacheUsed(), 8 * 1024 * 1024) << "a written section's pages stay cached";
    EXPECT_EQ(column("PRAGMA cache_size"), QStringList{QStringLiteral("-8192")});

    // Browsing reads fill it again up to 8 MiB and no further.
    EXPECT_EQ(waitForStore(store->pageAll({kStoreHashA}, {})).size(), 24000);
    // The 256 KiB are leeway over the 8 MiB limit. Reading all 24000 films goes through more data
    // than the cache may keep.
    EXPECT_LE(cacheUsed(), 8 * 1024 * 1024 + 256 * 1024);
}
