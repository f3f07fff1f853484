/*
 * Holds the shown guide and its lookup index as a pair: both are exchanged before changed is
 * emitted, so a slot never meets a new guide with an old index, and the replaced pair goes to a
 * worker to be freed.
 */
#include "content/epg/epg_cache.h"
#include "platform/async/worker_pool.h"

namespace tesk {

EpgCache &EpgCache::instance()
{
    static EpgCache *cache = new EpgCache(nullptr); // lives for the whole process
    return *cache;
}

EpgCache::EpgCache(QObject *parent) : QObject(parent) {}

void EpgCache::update(EpgLibrary library)
{
    // Built before the call below, since argument evaluation order is unspecified and the library
    // might already be moved from.
    EpgProgramsIndex index = EpgProgramsIndex::fromLibrary(library);
    update(std::move(library), std::move(index));
}

EpgCache::Indexed EpgCache::indexed(EpgLibrary library)
{
    EpgProgramsIndex index = EpgProgramsIndex::fromLibrary(library);
    return Indexed{std::move(library), std::move(index)};
}

void EpgCache::update(EpgLibrary library, EpgProgramsIndex index)
{
    EpgLibrary previous = std::exchange(m_library, std::move(library));
    EpgProgramsIndex previousIndex = std::exchange(m_index, std::move(index));
    emit changed();
    // Only the last holder frees the programmes; holders elsewhere keep theirs.
    auto release = [old = std::move(previous), oldIndex = std::move(previousIndex)]() mutable {
        // Emptied in the body, so the memory goes during the worker's run, wherever the closure
        // itself is destroyed.
        old = EpgLibrary();
        oldIndex = EpgProgramsIndex();
    };
    (void)startInWorker(std::move(release));
}

} // namespace tesk
