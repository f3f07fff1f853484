#pragma once

#include "platform/storage/sqlite_worker.h"
#include "playback/history/watch_history_entry.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace tesk {

// The table that keeps the watch history across starts, capped at 20,000 rows.
// Statements run on the database's own worker thread. No operation throws: a failed
// load gives an empty list, failed writes and prunes are dropped (and reported by
// their result for callers that must know). A file that is damaged or of another
// schema version is kept aside and a new history is started, which the user is told
// once (UserNotices). A full disk is neither: nothing is set aside, and the file is
// opened again at the next operation. A database that fails to open for another
// reason (no folder, no permission) is not tried again for the rest of the process.
class WatchHistoryStore {
public:
    static constexpr qint64 kRowLimit = 20'000;

    // The database in the application's data folder.
    WatchHistoryStore();
    // The database at `databasePath` (tests).
    explicit WatchHistoryStore(QString databasePath);
    ~WatchHistoryStore();

    static QString defaultDatabasePath();
    QString databasePath() const;

    // Every readable row, newest last_ms first; unreadable rows are skipped.
    QCoro::Task<QList<WatchHistoryEntry>> loadAll();
    // The same, or none when the table could not be read at all (a full disk, say).
    QCoro::Task<std::optional<QList<WatchHistoryEntry>>> readAll();
    // Inserts or replaces the row of the entry's id. True when written.
    QCoro::Task<bool> upsert(WatchHistoryEntry entry);
    // The same for all entries in one transaction. True when committed.
    QCoro::Task<bool> upsertAll(QList<WatchHistoryEntry> entries);
    // Deletes the rows of `deletedIds` and writes `entries`, in one transaction. True
    // when committed.
    QCoro::Task<bool> replaceRows(QStringList deletedIds, QList<WatchHistoryEntry> entries);
    // Deletes every row and writes `entries`, in one transaction. True when committed.
    QCoro::Task<bool> replaceAll(QList<WatchHistoryEntry> entries);
    // Keeps the newest 20,000 rows and any further rows that share the time of the
    // 20,000th; returns how many rows were deleted (0 on failure).
    QCoro::Task<qint64> pruneToLimit();

private:
    // Rows to delete before a batch is written: those of some ids, or every row.
    struct Deleted {
        std::vector<std::string> ids;
        bool everyRow = false;
    };
    QCoro::Task<bool> write(Deleted deleted, QList<WatchHistoryEntry> entries);

    std::unique_ptr<SqliteWorker> m_worker;
};

} // namespace tesk
