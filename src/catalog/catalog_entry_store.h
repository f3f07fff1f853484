#pragma once

#include "content/models/m3u_entry.h"
#include "platform/containers/ordered_map.h"
#include "platform/storage/sqlite_worker.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

namespace tesk {

// Parsed playlist entries in SQLite, keyed by the content hash of the playlist body
// and by section, so the movies screen can ask for the newest films, the films of
// some groups or the films behind content ids without parsing the playlist.
//
// Each operation runs its statements on the store's SQLite thread and never throws:
// a failure (a failed opening included) gives the operation's empty result. A file
// that is damaged or of another schema version is moved aside and the store starts
// empty (it is rebuilt from the lists); an opening that fails otherwise is not retried
// in this process. Writes go in batches, one transaction each,
// with a short pause after each batch so readers and the UI get their turn; a reader
// may see part of a section that is being written, which is why readers that need a
// whole section ask hasSection() first.
class CatalogEntryStore {
public:
    // The number rises whenever a stored row would be read differently: the content id
    // is made from the cleaned title, so a change of the title cleaner rebuilds the
    // store under a new name and the files of every earlier number are deleted.
    static constexpr const char *kFileName = "tesk_catalog_sql_v7.db";
    static constexpr int kWriteBatch = 800;
    static constexpr int kWritePauseMs = 8;
    static constexpr int kAppendBatch = 400;
    static constexpr int kAppendPauseMs = 4;
    static constexpr int kRecentLimit = 400;
    static constexpr int kPageLimit = 200000;
    static constexpr int kContentIdChunk = 500;

    // The creation statements of the file, in order.
    static const std::vector<std::string> &schemaStatements();

    // The store of the database file in `folder` (created when missing).
    explicit CatalogEntryStore(const QString &folder);
    // The process-wide store in privateCacheFolder().
    static CatalogEntryStore &instance();

    QString databasePath() const { return m_worker.path(); }
    // The store's SQLite thread (diagnostics and tests).
    SqliteWorker &worker() { return m_worker; }

    // Replaces the rows of (hash, section) with `entries` and marks the section present
    // once every batch is in. True when it is marked; false when the write failed.
    QCoro::Task<bool> writeSection(QString hash, ContentSection section, M3UEntryList entries);
    // Adds movie rows to a hash whose movies section is present; `ord` is the entry's
    // index as it is. The rows show all at once, after the last batch.
    QCoro::Task<> appendSection(QString hash, M3UEntryList entries);
    // Moves every row of `oldHash` to `newHash` in one transaction, replacing rows the
    // new hash already had, and adds `addedFilms` (as appendSection does) to the moved
    // films section when it is present. Both must be content hashes and differ. The
    // films are added in the move's transaction: a grown playlist's films section is
    // never present without its new films, even when the process dies half-way.
    QCoro::Task<> rehash(QString oldHash, QString newHash, M3UEntryList addedFilms = {});
    QCoro::Task<bool> hasSection(QString hash, ContentSection section);
    // Up to 400 films of the hashes, newest year first, then playlist position.
    QCoro::Task<M3UEntryList> recentByYearAll(QStringList hashes);
    // The films of the hashes in playlist position order, only those of `groups`
    // (exact group titles; duplicates ignored) when it is not empty.
    QCoro::Task<M3UEntryList> pageAll(QStringList hashes, QStringList groups);
    // The film behind each content id (the first row found for it), in the order ids
    // were first found.
    QCoro::Task<OrderedMap<QString, M3UEntry>> entriesByContentIds(QString hash, QStringList contentIds);
    // Deletes every row and section mark of one content hash. A text that is not a
    // content hash deletes nothing and gives false; true when the delete ran.
    QCoro::Task<bool> deleteForHash(QString hash);

private:
    // How a list of entries goes in: rows per batch, the pause after each batch, and
    // whether `ord` falls back to the position in the list for a negative index.
    struct Batching {
        qsizetype size;
        int pauseMs;
        bool positionFallsBack;
    };
    QCoro::Task<> insertInBatches(std::string hash, int section, M3UEntryList entries, Batching batching);
    // Inserts films to be added to `hash` where no reader sees them, in append batches.
    QCoro::Task<> putFilmsAside(std::string hash, M3UEntryList films);

    SqliteWorker m_worker;
    // Ends a write's pause between batches with the store (or the application object):
    // the write stops there, its section unmarked, as if the process had been killed.
    // Declared after the worker, so it goes first and the write never meets a gone worker.
    QObject m_lifetime;
};

} // namespace tesk
