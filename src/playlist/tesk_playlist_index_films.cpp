// The films of a loaded list written to the catalogue store after a delay, and the
// move of a list's rows to its grown hash, ordered against those writes.
#include "playlist/tesk_playlist_index_provider.h"

#include "catalog/catalog_entry_store.h"
#include "platform/debug/perf_log.h"
#include "platform/async/clock.h"
#include "platform/memory/return_freed_memory.h"

#include <QPointer>

namespace tesk {

QCoro::Task<> TeskPlaylistIndexProvider::moveCatalogRows(QString oldHash, QString newHash, M3UEntryList addedFilms)
{
    // A films write of the old hash still running would go on adding batches under
    // the old hash after the move, and then mark that hash's films section whole
    // with only the batches after the move in it. One that has not started yet
    // starts after the move, finds the rows gone and writes them whole.
    const QPointer<TeskPlaylistIndexProvider> self(this);
    const auto moved = std::make_shared<Completion>();
    m_rowMoves.insert(oldHash, moved);
    co_await waitForFilmWritesOf(oldHash);
    // The new films join the moved films section in the move itself: moved first
    // and appended after, a process ending in between would leave the section
    // taken for whole without them.
    if (self)
        co_await catalogSql().rehash(oldHash, newHash, std::move(addedFilms));
    if (self && m_rowMoves.value(oldHash) == moved)
        m_rowMoves.remove(oldHash);
    moved->complete();
}

QCoro::Task<> TeskPlaylistIndexProvider::waitForFilmWritesOf(QString hash)
{
    const QPointer<TeskPlaylistIndexProvider> self(this);
    const QList<std::shared_ptr<Completion>> writes = m_filmWrites.values(hash);
    for (const std::shared_ptr<Completion> &write : writes) {
        co_await *write;
        if (!self)
            co_return;
    }
}

QCoro::Task<> TeskPlaylistIndexProvider::waitForRowMoves(QString hash)
{
    const QPointer<TeskPlaylistIndexProvider> self(this);
    while (self) {
        const std::shared_ptr<Completion> moving = m_rowMoves.value(hash);
        if (!moving)
            co_return;
        co_await *moving;
    }
}

QCoro::Task<> TeskPlaylistIndexProvider::waitForFilmWrites()
{
    const QList<std::shared_ptr<Completion>> pending = m_pendingFilmTasks;
    for (const std::shared_ptr<Completion> &task : pending)
        co_await *task;
}

QCoro::Task<> TeskPlaylistIndexProvider::indexMoviesToSqlLater(QString hash, M3UEntryList entries)
{
    const QPointer<TeskPlaylistIndexProvider> self(this);
    const auto finished = std::make_shared<Completion>();
    m_pendingFilmTasks.append(finished);
    ++m_filmWritesInDelay;
    // Ends early, writing nothing, when the index or the application goes first.
    const bool waited = co_await Clock::instance().sleepUnlessGoneMs(this, kMoviesToSqlDelayMs);
    if (self)
        --m_filmWritesInDelay;
    if (waited && self && !m_deletedHashes.contains(hash)) {
        try {
            // Rows being moved to a grown body's hash are not written meanwhile; the
            // check and the start of the write below are one step, with no move between.
            bool stored = false;
            do {
                co_await waitForRowMoves(hash);
                if (!self)
                    break;
                stored = co_await catalogSql().hasSection(hash, ContentSection::movies);
            } while (self && m_rowMoves.contains(hash));
            if (!stored && self && !m_deletedHashes.contains(hash)) {
                const auto done = std::make_shared<Completion>();
                m_filmWrites.insert(hash, done);
                bool written = false;
                try {
                    written = co_await catalogSql().writeSection(hash, ContentSection::movies, entries);
                } catch (...) {
                }
                PerfLog::_emit((written ? QStringLiteral("FILMS stored n=") : QStringLiteral("FILMS store failed n="))
                                + QString::number(entries.size()));
                if (self)
                    m_filmWrites.remove(hash, done);
                done->complete();
                // The store's write cache and the batches' rows (see kFreedMemoryDelayMs).
                returnFreedMemoryAfter(kFreedMemoryDelayMs);
            }
        } catch (...) {
        }
    }
    // The index may have let go of these films meanwhile: this can be the last
    // copy of a large section.
    releaseInWorker(std::move(entries));
    if (self)
        m_pendingFilmTasks.removeOne(finished);
    finished->complete();
}

} // namespace tesk
