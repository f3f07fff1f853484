/*
 * Picks out the playlist kinds that have an M3U address, M3U lists and Xtream panels, and
 * delegates building it.
 */
#include "playlist/loader/playlist_m3u_address.h"

#include "playlist/loader/multi_list_combiner.h"

namespace tesk {

std::optional<QString> PlaylistM3uAddress::of(const PlaylistSource &playlist)
{
    if (playlist.type != PlaylistType::m3u && playlist.type != PlaylistType::xtream)
        return std::nullopt;
    return MultiListCombiner::m3uUrlFor(playlist);
}

} // namespace tesk
