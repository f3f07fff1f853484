#include "platform/async/clock.h"
#include "platform/storage/sqlite_worker.h"
#include "support/full_disk.h"
#include "support/unusable_database.h"
#include "support/wait.h"

#include <SQLiteCpp/Statement.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>

using namespace tesk;
using namespace tesk::testing;


namespace {

SqliteSchema notesSchema(int version = 1)
{
    return {version, {"CREATE TABLE notes (id INTEGER NOT NULL, text TEXT NOT NULL)",
                      "CREATE INDEX idx_notes_id ON notes(id)"}};
}

SqliteWorker::Options optionsAt(const QString &path, SqliteWorker::OpenFailure onFailure = SqliteWorker::OpenFailure::Remember)
{
    SqliteWorker::Options options;
    options.path = path;
    options.schema = notesSchema();
    options.openFailure = onFailure;
    return options;
}

int userVersion(SqliteWorker &worker)
{
    return tesk::testing::waitFor(worker.run([](SQLite::Database &db) { return db.execAndGet("PRAGMA user_version").getInt(); }));
}

} // namespace

TEST(SqliteWorker, RunsJobsOnItsOwnThreadInQueueOrderAndResumesTheCaller)
{
    QTemporaryDir dir;
    SqliteWorker worker(optionsAt(dir.filePath(QStringLiteral("jobs.db"))));
    QThread *caller = QThread::currentThread();

    auto insert = [](SqliteWorker *w, int id, int delayMs, QThread *callerThread) -> QCoro::Task<bool> {
        auto job = [id, delayMs, callerThread](SQLite::Database &db) {
            // The first job takes longer: a later job must still wait for it.
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            SQLite::Statement insertRow(db, "INSERT INTO notes(id, text) VALUES(?, ?)");
            insertRow.bind(1, id);
            insertRow.bind(2, std::string("note"));
            insertRow.exec();
            return QThread::currentThread() != callerThread;
        };
        const bool offThread = co_await w->run(std::move(job));
        co_return offThread && QThread::currentThread() == callerThread;
    };
    auto first = insert(&worker, 1, 50, caller);
    auto second = insert(&worker, 2, 0, caller);
    auto third = insert(&worker, 3, 0, caller);
    EXPECT_TRUE(tesk::testing::waitFor(std::move(third)));
    EXPECT_TRUE(tesk::testing::waitFor(std::move(first)));
    EXPECT_TRUE(tesk::testing::waitFor(std::move(second)));

    const auto ids = tesk::testing::waitFor(worker.run([](SQLite::Database &db) {
        std::vector<int> out;
        SQLite::Statement query(db, "SELECT id FROM notes ORDER BY rowid");
        while (query.executeStep())
            out.push_back(query.getColumn(0).getInt());
        return out;
    }));
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3}));
}

TEST(SqliteWorker, AJobsFailureReachesItsCallerAndLaterJobsStillRun)
{
    QTemporaryDir dir;
    SqliteWorker worker(optionsAt(dir.filePath(QStringLiteral("fail.db"))));
    EXPECT_THROW(tesk::testing::waitFor(worker.run([](SQLite::Database &db) { db.exec("INSERT INTO missing VALUES(1)"); })),
                 SQLite::Exception);
    EXPECT_THROW(tesk::testing::waitFor(worker.run([](SQLite::Database &) -> int { throw std::logic_error("job failed"); })),
                 std::logic_error);
    EXPECT_EQ(userVersion(worker), 1);
}

TEST(SqliteWorker, CreatesThePrivateFolderTheFileAndTheSchemaOnce)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("nested/tesk_cache"));
    const QString path = folder + QStringLiteral("/notes.db");
    constexpr auto ownerOnlyDir = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    constexpr auto ownerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const auto everyone = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                          QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                          QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    {
        SqliteWorker worker(optionsAt(path));
        EXPECT_EQ(userVersion(worker), 1);
        tesk::testing::waitFor(worker.run([](SQLite::Database &db) { db.exec("INSERT INTO notes VALUES(7, 'kept')"); }));
        // The write-ahead log holds the same data while the connection is open.
        ASSERT_TRUE(QFile::exists(path + QStringLiteral("-wal")));
        EXPECT_EQ(QFile::permissions(path + QStringLiteral("-wal")) & everyone, ownerOnlyFile);
    }
    EXPECT_EQ(QFile::permissions(folder) & everyone, ownerOnlyDir);
    EXPECT_EQ(QFile::permissions(path) & everyone, ownerOnlyFile);

    // Reopening runs no creation statement again (they would fail on existing tables).
    SqliteWorker reopened(optionsAt(path));
    EXPECT_EQ(tesk::testing::waitFor(reopened.run([](SQLite::Database &db) {
                  return db.execAndGet("SELECT text FROM notes WHERE id = 7").getString();
              })),
              "kept");
    EXPECT_EQ(tesk::testing::waitFor(reopened.run([](SQLite::Database &db) {
                  return db.execAndGet("SELECT sql FROM sqlite_master WHERE name = 'idx_notes_id'").getString();
              })),
              "CREATE INDEX idx_notes_id ON notes(id)");
}

TEST(SqliteWorker, AFailedOpeningIsRememberedOrRetriedAsConfigured)
{
    QTemporaryDir dir;
    // A plain file where the folder should be makes the opening fail.
    const QString blocker = dir.filePath(QStringLiteral("blocked"));
    {
        QFile file(blocker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString path = blocker + QStringLiteral("/notes.db");
    auto versionQuery = [](SQLite::Database &db) { return db.execAndGet("PRAGMA user_version").getInt(); };

    SqliteWorker remembering(optionsAt(path, SqliteWorker::OpenFailure::Remember));
    SqliteWorker retrying(optionsAt(path, SqliteWorker::OpenFailure::Retry));
    EXPECT_THROW(tesk::testing::waitFor(remembering.run(versionQuery)), SqliteUnavailable);
    EXPECT_THROW(tesk::testing::waitFor(retrying.run(versionQuery)), SqliteUnavailable);
    EXPECT_TRUE(remembering.openFailed());
    EXPECT_FALSE(retrying.openFailed());

    ASSERT_TRUE(QFile::remove(blocker));
    EXPECT_THROW(tesk::testing::waitFor(remembering.run(versionQuery)), SqliteUnavailable);
    EXPECT_FALSE(QFile::exists(path)) << "a remembered failure must not touch the file again";
    EXPECT_EQ(tesk::testing::waitFor(retrying.run(versionQuery)), 1);
}

// A full disk is no damaged file and no lasting failure: nothing is set aside, the
// worker opens the file again at its next job, and once there is room the rows written
// before are all there and new ones land.
TEST(SqliteWorker, AFullDiskIsTriedAgainAtTheNextJobAndLosesNothing)
{
    for (const int rowsBefore : {0, 200}) {
        SCOPED_TRACE(rowsBefore == 0 ? "a new file" : "a file of 200 rows");
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("db"));
        const QString path = folder + QStringLiteral("/notes.db");
        if (rowsBefore > 0) {
            SqliteWorker filling(optionsAt(path));
            tesk::testing::waitFor(filling.run([rowsBefore](SQLite::Database &db) {
                for (int i = 0; i < rowsBefore; ++i)
                    db.exec("INSERT INTO notes VALUES(" + std::to_string(i) + ", 'kept')");
            }));
        }
        auto insertAndCount = [](SQLite::Database &db) {
            db.exec("INSERT INTO notes VALUES(1000, 'new')");
            return db.execAndGet("SELECT COUNT(*) FROM notes").getInt();
        };
        SqliteWorker worker(optionsAt(path, SqliteWorker::OpenFailure::Remember));
        {
            tesk::testing::FullDisk full(folder);
            EXPECT_ANY_THROW(tesk::testing::waitFor(worker.run(insertAndCount)));
            EXPECT_ANY_THROW(tesk::testing::waitFor(worker.run(insertAndCount)));
        }
        EXPECT_FALSE(worker.openFailed());
        EXPECT_EQ(tesk::testing::waitFor(worker.run(insertAndCount)), rowsBefore + 1);
        EXPECT_TRUE(keptAside(folder, QStringLiteral("notes.db")).isEmpty()) << "a full disk sets nothing aside";
    }
}

namespace {

// What a worker told its store of fresh starts (on its own thread, read after a job).
struct FreshStarts {
    std::mutex mutex;
    std::vector<SqliteFreshStart> told;
    std::function<void(const SqliteFreshStart &)> recorder()
    {
        return [this](const SqliteFreshStart &start) {
            std::lock_guard lock(mutex);
            told.push_back(start);
        };
    }
};

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString noteText(SqliteWorker &worker)
{
    return tesk::testing::waitFor(worker.run([](SQLite::Database &db) {
        db.exec("INSERT INTO notes VALUES(1, 'new')");
        return db.execAndGet("SELECT text FROM notes WHERE id = 1").getString();
    })).c_str();
}

} // namespace

// A file the store cannot use would keep it off for good. It is moved aside under a
// name of its own (".corrupt" or the other build's version, and the time), never
// overwritten, a new file takes its place at once, and the store hears of it once.
TEST(SqliteWorker, AnUnusableFileIsKeptAsideAndANewOneMade)
{
    ScopedManualClock clock; // 2026-01-01 12:00 UTC
    for (const UnusableDatabase kind : kUnusableDatabases) {
        SCOPED_TRACE(nameOf(kind));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("notes.db"));
        ASSERT_TRUE(writeUnusableDatabase(kind, path));
        const QByteArray before = bytesOf(path);
        FreshStarts starts;
        SqliteWorker::Options options = optionsAt(path);
        options.afterFreshStart = starts.recorder();
        {
            SqliteWorker worker(options);
            EXPECT_EQ(noteText(worker), "new");
            EXPECT_EQ(userVersion(worker), 1);
        }
        const bool newer = kind == UnusableDatabase::NewerSchema;
        const QStringList kept = keptAside(dir.path(), QStringLiteral("notes.db"));
        ASSERT_EQ(kept, QStringList{newer ? QStringLiteral("notes.db.v99-20260101-120000")
                                          : QStringLiteral("notes.db.corrupt-20260101-120000")});
        const QString keptPath = dir.filePath(kept.first());
        if (newer) {
            EXPECT_TRUE(isTheNewerDatabase(keptPath));
        } else {
            EXPECT_EQ(bytesOf(keptPath), before);
        }
        ASSERT_EQ(starts.told.size(), 1u);
        EXPECT_EQ(starts.told.front().keptAs, keptPath);
        EXPECT_EQ(starts.told.front().cause,
                  newer ? SqliteFreshStart::Cause::OtherLayout : SqliteFreshStart::Cause::Unreadable);

        // The new file is the store's from now on: nothing is moved aside again.
        SqliteWorker reopened(options);
        EXPECT_EQ(tesk::testing::waitFor(reopened.run([](SQLite::Database &db) {
                      return db.execAndGet("SELECT COUNT(*) FROM notes").getInt();
                  })),
                  1);
        EXPECT_EQ(keptAside(dir.path(), QStringLiteral("notes.db")).size(), 1);
        EXPECT_EQ(starts.told.size(), 1u);
    }
}

// Damage inside a file whose first page is sound shows only when a statement reads it:
// that job fails (a batch must not land half in the old file, half in a new one), the
// file is moved aside, and the next job works on a new file.
TEST(SqliteWorker, DamageAStatementMeetsSetsTheFileAsideForTheNextJob)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("notes.db"));
    {
        SqliteWorker worker(optionsAt(path));
        tesk::testing::waitFor(worker.run([](SQLite::Database &db) {
            SQLite::Statement insert(db, "INSERT INTO notes VALUES(?, ?)");
            for (int i = 0; i < 300; ++i) {
                insert.bind(1, i);
                insert.bind(2, std::string(400, 'n'));
                insert.exec();
                insert.reset();
            }
            db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
        }));
    }
    {
        // Every page after the first overwritten: the header and the schema still read.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.seek(4096));
        ASSERT_EQ(file.write(QByteArray(int(file.size() - 4096), '\x5a')), file.size() - 4096);
    }
    FreshStarts starts;
    SqliteWorker::Options options = optionsAt(path);
    options.afterFreshStart = starts.recorder();
    SqliteWorker worker(options);
    EXPECT_EQ(userVersion(worker), 1);
    EXPECT_THROW(tesk::testing::waitFor(worker.run([](SQLite::Database &db) {
                     return db.execAndGet("SELECT SUM(LENGTH(text)) FROM notes").getInt64();
                 })),
                 SQLite::Exception);
    EXPECT_EQ(keptAside(dir.path(), QStringLiteral("notes.db")).size(), 1);
    EXPECT_EQ(starts.told.size(), 1u);
    EXPECT_EQ(noteText(worker), "new");
}

// A second process on the same file (a developer tool) is waited for, not failed at once.
TEST(SqliteWorker, ConnectionsWaitForAnotherWriterBeforeFailingAsBusy)
{
    QTemporaryDir dir;
    SqliteWorker worker(optionsAt(dir.filePath(QStringLiteral("busy.db"))));
    EXPECT_EQ(tesk::testing::waitFor(worker.run([](SQLite::Database &db) {
                  return db.execAndGet("PRAGMA busy_timeout").getInt();
              })),
              5000);
}

TEST(SqliteWorker, BeforeOpenRunsOnceAheadOfTheFirstOpening)
{
    QTemporaryDir dir;
    const QString stale = dir.filePath(QStringLiteral("stale.db"));
    {
        QFile file(stale);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    auto calls = std::make_shared<std::atomic<int>>(0);
    SqliteWorker::Options options = optionsAt(dir.filePath(QStringLiteral("current.db")));
    options.beforeOpen = [stale, calls] {
        ++*calls;
        QFile::remove(stale);
    };
    SqliteWorker worker(options);
    EXPECT_EQ(userVersion(worker), 1);
    EXPECT_EQ(userVersion(worker), 1);
    EXPECT_EQ(calls->load(), 1);
    EXPECT_FALSE(QFile::exists(stale));
}

TEST(SqliteWorker, PlaceholderLists)
{
    EXPECT_EQ(SqliteWorker::placeholders(0), "");
    EXPECT_EQ(SqliteWorker::placeholders(1), "?");
    EXPECT_EQ(SqliteWorker::placeholders(3), "?,?,?");
}

TEST(SqliteWorker, JobsOwnTheValuesTheyCapture)
{
    QTemporaryDir dir;
    SqliteWorker worker(optionsAt(dir.filePath(QStringLiteral("captures.db"))));
    const std::string sql = "SELECT 'a long enough text to live on the heap'";
    EXPECT_EQ(tesk::testing::waitFor(worker.run([sql](SQLite::Database &db) { return db.execAndGet(sql).getString(); })),
              "a long enough text to live on the heap");
}

namespace {

// Counts the copies made of it; moves are free.
struct CopyCounted {
    static inline std::atomic<int> copies{0};
    std::string text;
    CopyCounted() = default;
    CopyCounted(const CopyCounted &other) : text(other.text) { ++copies; }
    CopyCounted(CopyCounted &&) noexcept = default;
    CopyCounted &operator=(const CopyCounted &other)
    {
        text = other.text;
        ++copies;
        return *this;
    }
    CopyCounted &operator=(CopyCounted &&) noexcept = default;
};

} // namespace

// A job's result is handed over, never copied: a copy of a large one (a cached library)
// would be made and freed on the caller's thread.
TEST(SqliteWorker, AResultReachesTheCallerWithoutACopy)
{
    QTemporaryDir dir;
    SqliteWorker worker(optionsAt(dir.filePath(QStringLiteral("moves.db"))));
    CopyCounted::copies = 0;
    const CopyCounted got = tesk::testing::waitFor(worker.run([](SQLite::Database &db) {
        CopyCounted value;
        value.text = db.execAndGet("SELECT 'kept'").getString();
        return value;
    }));
    EXPECT_EQ(got.text, "kept");
    EXPECT_EQ(CopyCounted::copies.load(), 0);
}
