/*
 * Keeps watch history entries in an SQLite table, one row per entry id, with the entry itself
 * stored as JSON. Each operation packs its SQL into a job that owns its data, hands it to the
 * single SqliteWorker and awaits the result. The batch writes all end in write, which runs its
 * deletes and inserts as one transaction. Exceptions from a job are caught and logged here, so a
 * caller learns of a failure from the result alone: false, zero, or no list.
 */
#include "playback/history/watch_history_store.h"

#include "platform/storage/cache_folder.h"
#include "platform/debug/debug_log.h"
#include "platform/i18n/app_strings.h"
#include "platform/notices/user_notices.h"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <QDir>

namespace tesk {

namespace {

// last_ms repeats the resume time held in the payload, so sorting and pruning need not parse any
// JSON; the index serves both.
SqliteSchema watchHistorySchema()
{
    return {1,
            {"CREATE TABLE watch_history (entry_id TEXT PRIMARY KEY, payload TEXT NOT NULL, "
             "last_ms INTEGER NOT NULL DEFAULT 0)",
             "CREATE INDEX idx_wh_last ON watch_history(last_ms)"}};
}

struct Row {
    std::string entryId;
    std::string payload;
    qint64 lastMs = 0;
};

// An entry without a valid resume time gets 0, so it sorts behind those resumed later and is among
// the first to be pruned.
Row rowOf(const WatchHistoryEntry &entry)
{
    return {json::str(entry.entryId), json::dump(entry.toJson()).toStdString(),
            entry.lastResumedAt.isValid() ? entry.lastResumedAt.toMSecsSinceEpoch() : 0};
}

void insertRow(SQLite::Database &db, const Row &row)
{
    // entry_id is the primary key, so REPLACE removes an existing row of that id first. When a
    // batch holds the same id twice, the later entry is the one that stays.
    SQLite::Statement insert(db, "INSERT OR REPLACE INTO watch_history(entry_id, payload, last_ms) VALUES(?, ?, ?)");
    insert.bind(1, row.entryId);
    insert.bind(2, row.payload);
    // qint64 and int64_t can be distinct types of the same width, so the cast settles which bind
    // overload is called.
    insert.bind(3, static_cast<int64_t>(row.lastMs));
    insert.exec();
}

void logFailure(const char *what, const std::exception &error)
{
    DebugLog::line(QStringLiteral("[WatchHistory]"),
                   QString::fromLatin1(what) + QStringLiteral(" failed: ") + QString::fromUtf8(error.what()));
}

} // namespace

WatchHistoryStore::WatchHistoryStore()
    : WatchHistoryStore(defaultDatabasePath())
{
}

WatchHistoryStore::WatchHistoryStore(QString databasePath)
{
    SqliteWorker::Options options;
    options.path = std::move(databasePath);
    options.schema = watchHistorySchema();
    options.openFailure = SqliteWorker::OpenFailure::Remember;
    // The last resume positions are what a power cut would take: nothing rebuilds them.
    options.syncEveryCommit = true;
    // The history is the user's own record, not a cache rebuilt from a list: losing it
    // is news to them. The old file is kept aside all the same.
    options.afterFreshStart = [](const SqliteFreshStart &) {
        UserNotices::post([] {
            return AppStrings::tr(
                    QStringLiteral("No se pudo leer tu historial de reproducción; se ha empezado uno nuevo."));
        });
    };
    m_worker = std::make_unique<SqliteWorker>(std::move(options));
}

WatchHistoryStore::~WatchHistoryStore() = default;

QString WatchHistoryStore::defaultDatabasePath()
{
    // Beside the catalogue databases: entry ids can hold a stream address, so the
    // file stays out of the documents folder, like theirs.
    return QDir(privateCacheFolder()).filePath(QStringLiteral("tesk_watch_history.db"));
}

QString WatchHistoryStore::databasePath() const
{
    return m_worker->path();
}

// Folds a failed read into an empty list. A caller that must tell failure from an empty history
// needs readAll.
QCoro::Task<QList<WatchHistoryEntry>> WatchHistoryStore::loadAll()
{
    std::optional<QList<WatchHistoryEntry>> rows = co_await readAll();
    co_return rows ? std::move(*rows) : QList<WatchHistoryEntry>();
}

QCoro::Task<std::optional<QList<WatchHistoryEntry>>> WatchHistoryStore::readAll()
{
    // Every job is a named local before it is awaited: GCC 12 mis-copies the
    // captures of a lambda written inside a co_await expression.
    auto job = [](SQLite::Database &db) {
        QList<WatchHistoryEntry> entries;
        SQLite::Statement query(db, "SELECT payload FROM watch_history ORDER BY last_ms DESC");
        while (query.executeStep()) {
            const std::string payload = query.getColumn(0).getString();
            const auto parsed = json::parse(QByteArray::fromStdString(payload));
            // A row that does not parse is left out of the result but stays in the table.
            if (!parsed)
                continue;
            if (auto entry = WatchHistoryEntry::fromJson(*parsed))
                entries.append(std::move(*entry));
        }
        return entries;
    };
    try {
        co_return co_await m_worker->run(std::move(job));
    } catch (const std::exception &error) {
        logFailure("load", error);
    }
    // Reached only after a failure: an empty table gives an empty list, not nullopt.
    co_return std::nullopt;
}

QCoro::Task<bool> WatchHistoryStore::upsert(WatchHistoryEntry entry)
{
    // rowOf runs while the capture is built, so a single entry is encoded on the caller's thread,
    // before the job is handed over.
    auto job = [row = rowOf(entry)](SQLite::Database &db) { insertRow(db, row); };
    try {
        co_await m_worker->run(std::move(job));
        co_return true;
    } catch (const std::exception &error) {
        logFailure("save", error);
    }
    co_return false;
}

QCoro::Task<bool> WatchHistoryStore::upsertAll(QList<WatchHistoryEntry> entries)
{
    co_return co_await replaceRows({}, std::move(entries));
}

// An id given both in deletedIds and in entries ends up present, because write deletes before it
// inserts.
QCoro::Task<bool> WatchHistoryStore::replaceRows(QStringList deletedIds, QList<WatchHistoryEntry> entries)
{
    Deleted deleted;
    deleted.ids.reserve(size_t(deletedIds.size()));
    for (const QString &id : deletedIds)
        deleted.ids.push_back(json::str(id));
    co_return co_await write(std::move(deleted), std::move(entries));
}

// With no entries this simply clears the table.
QCoro::Task<bool> WatchHistoryStore::replaceAll(QList<WatchHistoryEntry> entries)
{
    Deleted everyRow;
    everyRow.everyRow = true;
    co_return co_await write(std::move(everyRow), std::move(entries));
}

QCoro::Task<bool> WatchHistoryStore::write(Deleted deleted, QList<WatchHistoryEntry> entries)
{
    // The rows are encoded on the store's thread: a merge writes tens of thousands of
    // entries, and reading their local times asks the system's time zone each time.
    auto job = [deleted = std::move(deleted), entries = std::move(entries)](SQLite::Database &db) {
        std::vector<Row> rows;
        rows.reserve(size_t(entries.size()));
        for (const WatchHistoryEntry &entry : entries)
            rows.push_back(rowOf(entry));
        // Begun only after the rows are encoded, so the transaction does not stay open during that
        // work. If a statement below throws, the destructor rolls back and the table keeps its
        // earlier rows, even when every row had been deleted.
        SQLite::Transaction transaction(db);
        if (deleted.everyRow)
            db.exec("DELETE FROM watch_history");
        SQLite::Statement remove(db, "DELETE FROM watch_history WHERE entry_id = ?");
        for (const std::string &id : deleted.ids) {
            remove.bind(1, id);
            remove.exec();
            // SQLite refuses new bindings on a statement that has been stepped until it is reset.
            remove.reset();
        }
        for (const Row &row : rows)
            insertRow(db, row);
        transaction.commit();
    };
    try {
        co_await m_worker->run(std::move(job));
        co_return true;
    } catch (const std::exception &error) {
        logFailure("batch save", error);
    }
    co_return false;
}

QCoro::Task<qint64> WatchHistoryStore::pruneToLimit()
{
    auto job = [](SQLite::Database &db) -> qint64 {
        const qint64 count = db.execAndGet("SELECT COUNT(*) AS c FROM watch_history").getInt64();
        if (count <= kRowLimit)
            return 0;
        // Skipping kRowLimit - 1 = 19,999 rows lands on the 20,000th newest, whose time becomes
        // the cutoff.
        SQLite::Statement cutoff(db, "SELECT last_ms FROM watch_history ORDER BY last_ms DESC LIMIT 1 OFFSET ?");
        cutoff.bind(1, static_cast<int64_t>(kRowLimit - 1));
        if (!cutoff.executeStep())
            return 0;
        const int64_t oldestKept = cutoff.getColumn(0).getInt64();
        // Strictly older, so ties with the cutoff survive. With 20,003 rows where the 20,000th to
        // 20,002nd share one time, only the last row goes and the result is 1.
        SQLite::Statement remove(db, "DELETE FROM watch_history WHERE last_ms < ?");
        remove.bind(1, oldestKept);
        return remove.exec();
    };
    try {
        co_return co_await m_worker->run(std::move(job));
    } catch (const std::exception &error) {
        logFailure("prune", error);
    }
    co_return 0;
}

} // namespace tesk
