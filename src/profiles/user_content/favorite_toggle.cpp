/*
 * Flips an entry's address in the user's list, then asks the list where it ended up, and adds the
 * entry to or removes it from the favourite-entry cache to match.
 */
#include "profiles/user_content/favorite_toggle.h"

#include "profiles/user_content/favorite_entry_cache.h"
#include "profiles/user_content/user_content_state_repository.h"

namespace tesk {

QCoro::Task<bool> toggleFavoriteEntry(M3UEntry entry, UserContentStateRepository &lists, FavoriteEntryCache &cache)
{
    co_await lists.toggleMyList(entry.url);
    // Read back, not assumed: the toggle changes nothing when the lists cannot be loaded.
    const bool favorite = lists.isInMyList(entry.url);
    co_await cache.load();
    if (favorite)
        co_await cache.add(entry);
    else
        co_await cache.remove(entry.url);
    co_return favorite;
}

} // namespace tesk
