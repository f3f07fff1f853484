#pragma once

#include "playlist/loader/playlist_load_context.h"

namespace tesk {

// Deletes what no source uses any more: a deleted playlist's cache and index data, the
// index data of a content hash a new list replaced, and puts the active playlist's
// index back when a superseded load indexed its own list after all.
class ListDataCleanup {
public:
    explicit ListDataCleanup(PlaylistLoadContext &context) : m_context(context) {}

    // Deletes what is kept for a deleted source: its cached library, meta record and
    // change baseline, and its index data unless another source still uses it.
    QCoro::Task<> forgetDeletedPlaylist(QString playlistId);
    // The previous content hash of a playlist lost its last user: its index data goes.
    QCoro::Task<> forgetReplacedHash(QString playlistId, QString oldHash, QString newHash);
    // A superseded load indexed its own list after all: the active playlist's cached
    // index takes its place again.
    QCoro::Task<> restoreActiveIndexAfterStaleLoad(ContentSourceLoadResult staleResult);

private:
    PlaylistLoadContext &m_context;
};

} // namespace tesk
