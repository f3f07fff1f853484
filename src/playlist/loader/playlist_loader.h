#pragma once

#include "content/sources/content_source_load_result.h"
#include "playlist/loader/active_index_feed.h"
#include "playlist/loader/active_playlist_load.h"
#include "playlist/loader/background_refresh.h"
#include "playlist/loader/combined_playlist_load.h"
#include "playlist/loader/list_data_cleanup.h"
#include "playlist/loader/multi_source_loader_service.h"
#include "playlist/loader/playlist_change_probes.h"
#include "playlist/loader/playlist_load_context.h"
#include "playlist/loader/playlist_load_status.h"
#include "playlist/loader/playlist_refresh.h"
#include "playlist/loader/playlist_update_check.h"
#include "playlist/loader/playlist_update_checker.h"

#include <QCoro/QCoroTask>

#include <QObject>

#include <memory>
#include <optional>

namespace tesk {

class PlaylistExpiryService;
class LazyPlaylistIndex;

// Brings the active playlist's content into the program and says how that went.
//
// On start it climbs a ladder of ever dearer ways to show content and stops at the
// first that works: a combined list of several playlists, the cached preview library,
// the cached full library, the index manifest stored on disk, and only then a full
// download. The cheap rungs finish the real work in the background and schedule the
// guide and the expiry check a little later. After that it refreshes on demand,
// watches the active M3U list on the server with HEAD probes, answers update checks
// and follows switches of the active playlist.
//
// A switch, a reconcile and a combined load supersede the load that is running: that
// load then changes nothing (its generation is no longer current). Delayed steps
// check that they still serve the playlist they were scheduled for.
//
// The work is done by its parts (src/playlist/loader), which share one
// PlaylistLoadContext: ActivePlaylistLoad (the ladder and the full load),
// CombinedPlaylistLoad, ActiveIndexFeed, PlaylistRefresh and BackgroundRefresh,
// PlaylistChangeProbes, PlaylistUpdateChecker and ListDataCleanup. This class owns
// them, keeps the status the shell reads and follows switches of the active playlist.
//
// UI thread. Every change emits changed() until dispose().
class PlaylistLoader : public QObject {
    Q_OBJECT
    Q_PROPERTY(int state READ stateIndex NOTIFY changed)
    Q_PROPERTY(QString statusLabel READ statusLabel NOTIFY changed)
    Q_PROPERTY(bool playlistChanged READ playlistChanged NOTIFY changed)
    Q_PROPERTY(bool noSourceConfigured READ noSourceConfigured NOTIFY changed)
public:
    static constexpr qint64 kGuideAfterCacheMs = ActivePlaylistLoad::kGuideAfterCacheMs;
    static constexpr qint64 kExpiryAfterCacheMs = ActivePlaylistLoad::kExpiryAfterCacheMs;
    static constexpr qint64 kGuideAfterUnchangedMs = ActivePlaylistLoad::kGuideAfterUnchangedMs;
    static constexpr qint64 kGuideAfterSameContentMs = ActivePlaylistLoad::kGuideAfterSameContentMs;
    static constexpr qint64 kBackgroundRefreshMs = BackgroundRefresh::kDelayMs;
    static constexpr qint64 kQueuedRefreshMs = PlaylistLoadContext::kQueuedRefreshMs;
    static constexpr qint64 kFirstProbeMs = PlaylistChangeProbes::kFirstProbeMs;
    static constexpr qint64 kProbeIntervalMs = PlaylistChangeProbes::kProbeIntervalMs;
    static constexpr int kRefreshImageCount = PlaylistRefresh::kImageCount;
    static constexpr qint64 kRefreshImageBytes = PlaylistRefresh::kImageBytes;

    // The holder of the active content library; an empty function is skipped.
    using ActiveLibraryHolder = PlaylistLoaderLibraryHolder;
    // Schedules the programme guide load of a playlist.
    using GuideScheduler = PlaylistGuideScheduler;
    // Collaborators. A null pointer is the process-wide instance; an empty function
    // is a service the program does not have yet, and is skipped.
    using Services = PlaylistLoaderServices;

    PlaylistLoader(std::shared_ptr<MultiSourceLoaderService> loader, Services services,
                           QObject *parent = nullptr);
    ~PlaylistLoader() override;

    // --- State ----------------------------------------------------------------
    PlaylistLoadState state() const { return m_context.status().state(); }
    int stateIndex() const { return int(state()); }
    std::optional<QString> message() const { return m_context.status().message(); }
    bool isRefreshing() const { return m_context.status().isRefreshing(); }
    bool noSourceConfigured() const { return m_context.status().noSourceConfigured(); }
    qint64 groupCount() const { return m_context.status().groupCount(); }
    bool playlistChanged() const { return m_context.status().playlistChanged(); }
    bool isDisposed() const { return m_context.isDisposed(); }
    QString statusLabel() const { return m_context.status().label(); }
    MultiSourceLoaderService &loader() { return m_context.sources(); }

    // --- Activation -------------------------------------------------------------
    // The ladder; does nothing while a load runs.
    QCoro::Task<> loadActivePlaylist() { return m_activeLoad.load(); }
    void dispose();

    // --- Refresh, probes, updates -------------------------------------------------
    QCoro::Task<> refreshPlaylist() { return m_refresh.refresh(); }
    QCoro::Task<> syncProbeBaselineFromHead() { return m_probes.syncBaselineFromHead(); }
    void clearPlaylistChangeFlag() { m_probes.setChangeDetected(false); }
    QCoro::Task<> probePlaylistForChangesInBackground() { return m_probes.probeInBackground(); }
    QCoro::Task<PlaylistUpdateCheck> checkActivePlaylistForUpdates() { return m_updates.check(); }
    QCoro::Task<> switchActivePlaylist();
    QCoro::Task<> reconcileAfterEnabledChange(std::optional<QString> previousActiveId);
    // The playlists blocked for the active profile changed: a blocked playlist counts
    // as disabled, so the active list or the combination follows as after an enable.
    QCoro::Task<> followBlockedPlaylists();
    QCoro::Task<std::optional<QString>> currentActiveSourceId();
    // Deletes what is kept for a deleted source: its cached library, meta record and
    // change baseline, and its index data unless another source still uses it.
    QCoro::Task<> forgetDeletedPlaylist(QString playlistId) { return m_cleanup.forgetDeletedPlaylist(std::move(playlistId)); }

    // Whether the fresh probe shows the stored resource: true, false, or none when no
    // validator both carry decides it.
    static std::optional<bool> probeUnchanged(const HttpProbeResult &fresh, const HttpProbeResult &stored)
    {
        return PlaylistChangeProbes::probeUnchanged(fresh, stored);
    }
    // The stored change baseline of a playlist: when it was stored and its probe.
    using Baseline = PlaylistChangeProbes::Baseline;
    static std::optional<Baseline> readRefreshBaseline(const QString &playlistId)
    {
        return PlaylistChangeProbes::readBaseline(playlistId);
    }
    static void storeRefreshBaseline(const QString &playlistId, const HttpProbeResult &probe)
    {
        PlaylistChangeProbes::storeBaseline(playlistId, probe);
    }
    // The address of the playlist's M3U text: an M3U list's address, or an Xtream
    // Codes panel's export; none for every other kind (a media server's user and
    // password never go into an address).
    static std::optional<QString> m3uUrlFor(const PlaylistSource &playlist);

signals:
    void changed();

private:
    // In the order they are made: each part is given the ones made before it.
    PlaylistLoadContext m_context;
    ActiveIndexFeed m_feed;
    ListDataCleanup m_cleanup;
    CombinedPlaylistLoad m_combined;
    PlaylistChangeProbes m_probes;
    BackgroundRefresh m_backgroundRefresh;
    ActivePlaylistLoad m_activeLoad;
    PlaylistRefresh m_refresh;
    PlaylistUpdateChecker m_updates;
};

} // namespace tesk
