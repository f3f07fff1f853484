/*
 * Toggles an entry's address in the user's list and brings the favourite-entry cache in line with
 * the result, loading the cache's current scope before changing it.
 */
#include "profiles/user_content/favourite_toggle.h"

#include "profiles/user_content/favorite_entry_cache.h"
#include "profiles/user_content/user_content_state_repository.h"

namespace tesk {

QCoro::Task<bool> toggleFavourite(M3UEntry entry, UserContentStateRepository &lists, FavoriteEntryCache &cache)
{
    co_await lists.toggleMyList(entry.url);
    // Asked after the toggle, which leaves the list alone when its scope cannot be read.
    const bool favourite = lists.isInMyList(entry.url);
    co_await cache.load();
    if (favourite)
        co_await cache.add(entry);
    else
        co_await cache.remove(entry.url);
    co_return favourite;
}

} // namespace tesk
