#pragma once

#include "playlist/loader/playlist_load_context.h"

namespace tesk {

class ActiveIndexFeed;
class BackgroundRefresh;
class CombinedPlaylistLoad;
class ListDataCleanup;
class PlaylistChangeProbes;

// Brings the active playlist's content into the program.
//
// `load()` climbs a ladder of ever dearer ways to show content and stops at the first
// that works: a combined list of several playlists, the cached preview library, the
// cached full library, the index manifest stored on disk, and only then a full load
// from the source. The cheap rungs finish the real work in the background and schedule
// the guide and the expiry check a little later. `loadFromSource` is that full load,
// which a refresh runs too; it follows the road its result takes (unchanged on the
// server, the same content, an indexed list or a library).
class ActivePlaylistLoad {
public:
    static constexpr qint64 kGuideAfterCacheMs = 12'000;
    static constexpr qint64 kExpiryAfterCacheMs = 20'000;
    static constexpr qint64 kGuideAfterUnchangedMs = 2'000;
    static constexpr qint64 kGuideAfterSameContentMs = 4'000;

    struct Parts {
        ActiveIndexFeed &feed;
        CombinedPlaylistLoad &combined;
        ListDataCleanup &cleanup;
        PlaylistChangeProbes &probes;
        BackgroundRefresh &backgroundRefresh;
    };

    ActivePlaylistLoad(PlaylistLoadContext &context, Parts parts) : m_context(context), m_parts(parts) {}

    // The ladder, as a new load; does nothing while a load runs.
    QCoro::Task<> load();
    // The full load of playlist `id` (none: no source) from its source adapter.
    QCoro::Task<> loadFromSource(std::optional<QString> id, bool hadRealContent, LoadToken token);

private:
    QCoro::Task<> runLadder(LoadToken token);
    QCoro::Task<> loadFullLibraryDeferred(QString id, LoadToken token);
    QCoro::Task<> scheduleGuideAndExpiryAfterCache(LoadToken token);
    // The roads of a full load's result.
    QCoro::Task<> followUnchangedRemote(std::optional<QString> id, bool hadRealContent,
                                        std::optional<HttpProbeResult> probe, LoadToken token);
    QCoro::Task<> keepSameContent(std::optional<QString> id, ContentSourceLoadResult result, LoadToken token);
    QCoro::Task<> activateIndexedResult(std::optional<QString> id, QString hash, ContentSourceLoadResult result,
                                        LoadToken token);
    QCoro::Task<> activateLibraryResult(std::optional<QString> id, QString hash, ContentSourceLoadResult result,
                                        LoadToken token);
    QCoro::Task<> announceNewContent(std::optional<QString> id, std::optional<QString> cachedHash, QString hash,
                                     ContentSourceLoadResult result, LoadToken token);

    PlaylistLoadContext &m_context;
    Parts m_parts;
};

} // namespace tesk
