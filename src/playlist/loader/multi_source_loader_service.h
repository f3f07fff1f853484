#pragma once

#include "playlist/cache/playlist_cache_repository.h"
#include "content/sources/content_source_registry.h"
#include "content/playlists/local_playlist_repository.h"
#include "content/playlists/playlist_source.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace tesk {

class LazyPlaylistIndex;

// Turns the stored sources into one load: picks the active playlist, builds the
// profile its adapter needs (with what the cache knows of the last load) and runs the
// adapter registered for its kind, then hands the body the adapter downloaded to the
// index (handToIndex) and starts the load the adapter left to follow (a panel's
// export). An M3U list the server reports unchanged since the cached load, and that
// the index can still serve, is answered at once with "remote_unchanged" instead of
// being downloaded.
//
// Keeps no state between calls. UI thread.
class MultiSourceLoaderService {
public:
    struct Services {
        LazyPlaylistIndex *index = nullptr; // null: the process-wide index
        // Ids of the playlists blocked for the active profile; empty: none. A blocked
        // playlist counts as disabled: never active, never combined.
        std::function<QStringList()> blockedPlaylistIds;
        // Drops the active content library before a new list is indexed, so two large
        // catalogues are never held at once; empty while nothing holds one.
        std::function<void()> releaseActiveLibrary;
    };

    MultiSourceLoaderService(LocalPlaylistRepository repository, std::shared_ptr<const ContentSourceRegistry> registry,
                             PlaylistCacheRepository cache, Services services);
    MultiSourceLoaderService(LocalPlaylistRepository repository, std::shared_ptr<const ContentSourceRegistry> registry,
                             PlaylistCacheRepository cache);

    // The playlist the loader loads; none when there is none or on any failure.
    QCoro::Task<std::optional<PlaylistSource>> getActivePlaylist();
    // Its id; also tells the index the active source's name and id.
    QCoro::Task<std::optional<QString>> getActiveSourceId();
    QCoro::Task<PlaylistSourceList> loadAll();
    // Never fails: every outcome is a result.
    QCoro::Task<ContentSourceLoadResult> loadDefaultSource();
    // The server's HEAD answer matches the probe of the cached load; false whenever
    // that cannot be told.
    QCoro::Task<bool> isRemotePlaylistUnchanged(QString playlistId, QString address);

    const LocalPlaylistRepository &repository() const { return m_repository; }

    static ContentSourceProfile profileFrom(const PlaylistSource &source);
    // A stable name of a failure's kind for messages and logs (never its own text,
    // which may carry an address).
    static QString failureKind(std::exception_ptr failure);

private:
    LazyPlaylistIndex &index();
    // The stored sources with the blocked ones switched off.
    QCoro::Task<PlaylistSourceList> loadUsable();
    // The index is at `hash` already or can be brought back to it from disk.
    QCoro::Task<bool> indexCanServe(QString hash);

    LocalPlaylistRepository m_repository;
    std::shared_ptr<const ContentSourceRegistry> m_registry;
    PlaylistCacheRepository m_cache;
    Services m_services;
};

} // namespace tesk
