#pragma once

#include "playlist/loader/playlist_load_context.h"

namespace tesk {

class ActiveIndexFeed;
class ActivePlaylistLoad;
class CombinedPlaylistLoad;
class PlaylistChangeProbes;

// The refresh the shell asks for. A refresh asked for while a load runs waits for its
// end; an M3U list the server reports unchanged is kept as it is; anything else is
// loaded again from its source, with decoded images held to a small budget meanwhile.
class PlaylistRefresh {
public:
    static constexpr int kImageCount = 20;
    static constexpr qint64 kImageBytes = 8'388'608;

    struct Parts {
        ActiveIndexFeed &feed;
        CombinedPlaylistLoad &combined;
        ActivePlaylistLoad &activeLoad;
        PlaylistChangeProbes &probes;
    };

    PlaylistRefresh(PlaylistLoadContext &context, Parts parts) : m_context(context), m_parts(parts) {}

    QCoro::Task<> refresh();

private:
    PlaylistLoadContext &m_context;
    Parts m_parts;
};

} // namespace tesk
