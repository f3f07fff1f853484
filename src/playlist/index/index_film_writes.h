#pragma once

#include "content/models/m3u_entry.h"
#include "playlist/index/index_task_helpers.h"

#include <QCoro/QCoroTask>

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace tesk {

class CatalogEntryStore;

// The playlist index's writes to the catalogue store: the films of a loaded list,
// written after a delay so that the first screens fill first, and the move of a
// list's rows to the hash of its grown body, ordered against those writes. A delete
// of a hash's rows waits for the writes of that hash (waitForWritesOf) so that no
// batch lands after it.
//
// Lives on the UI thread, inside the index; work still pending when it is destroyed
// stops before it touches it.
class IndexFilmWrites : public QObject {
    Q_OBJECT
public:
    struct Services {
        // The catalogue store, looked up when it is first written to.
        std::function<CatalogEntryStore &()> catalogSql;
        // Whether the data of a hash was deleted meanwhile: its films are not written.
        std::function<bool(const QString &hash)> isDeleted;
        qint64 delayMs = 0;
        // The heap is trimmed this long after a write ends (its batches' rows).
        qint64 freedMemoryDelayMs = 0;
    };

    explicit IndexFilmWrites(Services services, QObject *parent = nullptr);

    // Writes the films of `hash` after the delay, unless the store holds them by then.
    QCoro::Task<> writeLater(QString hash, M3UEntryList entries);
    // Moves the rows of `oldHash` to `newHash` (with the films a grown body added),
    // after the writes of `oldHash` running now; no write of `oldHash` starts meanwhile.
    QCoro::Task<> moveRows(QString oldHash, QString newHash, M3UEntryList addedFilms);
    // Completes when the writes of `hash` running now have ended.
    QCoro::Task<> waitForWritesOf(QString hash);
    // Completes when every write asked for so far has ended, its delay included.
    QCoro::Task<> waitForAll();
    // Writes still waiting for their delay.
    int inDelay() const { return m_inDelay; }

private:
    QCoro::Task<> waitForRowMoves(QString hash);

    Services m_services;
    int m_inDelay = 0;
    // Writes in progress, by hash: a delete and a move of the hash's rows wait for them.
    QMultiHash<QString, std::shared_ptr<Completion>> m_writes;
    // Moves of a hash's rows to the grown body's hash in progress, by the old hash; a
    // write of that hash starts after.
    QHash<QString, std::shared_ptr<Completion>> m_rowMoves;
    // Every write not ended yet, from its delay on (tools wait for them).
    QList<std::shared_ptr<Completion>> m_pending;
};

} // namespace tesk
