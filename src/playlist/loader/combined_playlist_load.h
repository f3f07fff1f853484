#pragma once

#include "playlist/loader/playlist_load_context.h"

namespace tesk {

// The load of several enabled lists as one, when combining is on: from the combined
// index stored on disk when it is there, else downloaded, merged and indexed again.
class CombinedPlaylistLoad {
public:
    explicit CombinedPlaylistLoad(PlaylistLoadContext &context) : m_context(context) {}

    // The enabled lists to combine when combining is on and two or more can be; else none.
    QCoro::Task<std::optional<PlaylistSourceList>> playlistsToCombine();
    // Loads `playlists` as one list for the load of `token`; `asRefresh` downloads them
    // even when their combined index is stored.
    QCoro::Task<> load(PlaylistSourceList playlists, bool asRefresh, LoadToken token);

private:
    QCoro::Task<> scheduleGuide(LoadToken token);

    PlaylistLoadContext &m_context;
};

} // namespace tesk
