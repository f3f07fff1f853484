#include "playlist/index/index_film_writes.h"

#include "catalog/catalog_entry_store.h"
#include "platform/async/clock.h"
#include "platform/debug/perf_log.h"
#include "platform/memory/release_in_worker.h"
#include "platform/memory/return_freed_memory.h"

#include <QPointer>

namespace tesk {

IndexFilmWrites::IndexFilmWrites(Services services, QObject *parent)
    : QObject(parent), m_services(std::move(services))
{
}

QCoro::Task<> IndexFilmWrites::moveRows(QString oldHash, QString newHash, M3UEntryList addedFilms)
{
    // A films write of the old hash still running would go on adding batches under
    // the old hash after the move, and then mark that hash's films section whole
    // with only the batches after the move in it. One that has not started yet
    // starts after the move, finds the rows gone and writes them whole.
    const QPointer<IndexFilmWrites> self(this);
    const auto moved = std::make_shared<Completion>();
    m_rowMoves.insert(oldHash, moved);
    co_await waitForWritesOf(oldHash);
    // The new films join the moved films section in the move itself: moved first
    // and appended after, a process ending in between would leave the section
    // taken for whole without them.
    if (self)
        co_await m_services.catalogSql().rehash(oldHash, newHash, std::move(addedFilms));
    if (self && m_rowMoves.value(oldHash) == moved)
        m_rowMoves.remove(oldHash);
    moved->complete();
}

QCoro::Task<> IndexFilmWrites::waitForWritesOf(QString hash)
{
    const QPointer<IndexFilmWrites> self(this);
    const QList<std::shared_ptr<Completion>> writes = m_writes.values(hash);
    for (const std::shared_ptr<Completion> &write : writes) {
        co_await *write;
        if (!self)
            co_return;
    }
}

QCoro::Task<> IndexFilmWrites::waitForRowMoves(QString hash)
{
    const QPointer<IndexFilmWrites> self(this);
    while (self) {
        const std::shared_ptr<Completion> moving = m_rowMoves.value(hash);
        if (!moving)
            co_return;
        co_await *moving;
    }
}

QCoro::Task<> IndexFilmWrites::waitForAll()
{
    const QList<std::shared_ptr<Completion>> pending = m_pending;
    for (const std::shared_ptr<Completion> &task : pending)
        co_await *task;
}

QCoro::Task<> IndexFilmWrites::writeLater(QString hash, M3UEntryList entries)
{
    const QPointer<IndexFilmWrites> self(this);
    // Read before the waits: the writes may be gone when a wait ends.
    const qint64 freedMemoryDelayMs = m_services.freedMemoryDelayMs;
    const auto finished = std::make_shared<Completion>();
    m_pending.append(finished);
    ++m_inDelay;
    // Ends early, writing nothing, when the index or the application goes first.
    const bool waited = co_await Clock::instance().sleepUnlessGoneMs(this, m_services.delayMs);
    if (self)
        --m_inDelay;
    if (waited && self && !m_services.isDeleted(hash)) {
        try {
            // Rows being moved to a grown body's hash are not written meanwhile; the
            // check and the start of the write below are one step, with no move between.
            bool stored = false;
            do {
                co_await waitForRowMoves(hash);
                if (!self)
                    break;
                stored = co_await m_services.catalogSql().hasSection(hash, ContentSection::movies);
            } while (self && m_rowMoves.contains(hash));
            if (!stored && self && !m_services.isDeleted(hash)) {
                const auto done = std::make_shared<Completion>();
                m_writes.insert(hash, done);
                bool written = false;
                try {
                    written = co_await m_services.catalogSql().writeSection(hash, ContentSection::movies, entries);
                } catch (...) {
                }
                PerfLog::_emit((written ? QStringLiteral("FILMS stored n=") : QStringLiteral("FILMS store failed n="))
                                + QString::number(entries.size()));
                if (self)
                    m_writes.remove(hash, done);
                done->complete();
                returnFreedMemoryAfter(freedMemoryDelayMs);
            }
        } catch (...) {
        }
    }
    // The index may have let go of these films meanwhile: this can be the last
    // copy of a large section.
    releaseInWorker(std::move(entries));
    if (self)
        m_pending.removeOne(finished);
    finished->complete();
}

} // namespace tesk
