#pragma once

#include "content/models/m3u_entry.h"

#include <QCoro/QCoroTask>

namespace tesk {

class FavoriteEntryCache;
class UserContentStateRepository;

// The one favourite toggle of channels and stations (live TV, radio, the live
// full-screen player): the entry's stream address goes in or out of the user's list,
// then the favourite-entry cache follows (the entry added, or its address removed), so
// the favourites rows show it before the section is read again. Completes with whether
// the entry is a favourite afterwards.
QCoro::Task<bool> toggleFavoriteEntry(M3UEntry entry, UserContentStateRepository &lists, FavoriteEntryCache &cache);

} // namespace tesk
