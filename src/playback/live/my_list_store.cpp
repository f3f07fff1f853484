/*
 * Chooses the process-wide favourites store and implements the in-memory one, a set of stream
 * addresses.
 */
#include "playback/live/my_list_store.h"

namespace tesk {

namespace {
MyListStore *g_store = nullptr;
}

MyListStore &MyListStore::instance()
{
    static InMemoryMyList fallback;
    return g_store ? *g_store : fallback;
}

void MyListStore::setInstance(MyListStore *store)
{
    // The pointer is not owned; null brings back the in-memory list with what it held.
    g_store = store;
}

QCoro::Task<bool> InMemoryMyList::toggleFavoriteEntry(M3UEntry entry)
{
    // remove() tells whether the address was present, so one call both tests and deletes.
    if (m_ids.remove(entry.url))
        co_return false;
    m_ids.insert(entry.url);
    co_return true;
}

} // namespace tesk
