#pragma once

#include "playlist/cache/playlist_cache_repository.h"
#include "content/sources/content_source_load_result.h"
#include "platform/async/async.h"
#include "playlist/loader/downloaded_body.h"
#include "playlist/loader/multi_source_loader_service.h"
#include "playlist/loader/playlist_update_check.h"

#include <QCoro/QCoroTask>

#include <QElapsedTimer>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace tesk {

class ClockTimer;
class PlaylistExpiryService;
class TeskPlaylistIndexProvider;

enum class PlaylistLoadState { idle, loading, success, empty, error };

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
// UI thread. Every change emits changed() until dispose().
class PlaylistLoaderProvider : public QObject {
    Q_OBJECT
    Q_PROPERTY(int state READ stateIndex NOTIFY changed)
    Q_PROPERTY(QString statusLabel READ statusLabel NOTIFY changed)
    Q_PROPERTY(bool playlistChanged READ playlistChanged NOTIFY changed)
    Q_PROPERTY(bool noSourceConfigured READ noSourceConfigured NOTIFY changed)
public:
    static constexpr qint64 kGuideAfterCacheMs = 12'000;
    static constexpr qint64 kExpiryAfterCacheMs = 20'000;
    static constexpr qint64 kGuideAfterUnchangedMs = 2'000;
    static constexpr qint64 kGuideAfterSameContentMs = 4'000;
    static constexpr qint64 kBackgroundRefreshMs = 120'000;
    static constexpr qint64 kQueuedRefreshMs = 500;
    static constexpr qint64 kFirstProbeMs = 45'000;
    static constexpr qint64 kProbeIntervalMs = 1'800'000;
    static constexpr int kRefreshImageCount = 20;
    static constexpr qint64 kRefreshImageBytes = 8'388'608;

    // The holder of the active content library; an empty function is skipped.
    struct ActiveLibraryHolder {
        std::function<void(ContentLibrary library, bool preview)> activatePlaylistLibrary;
        std::function<void()> resetToMock;
        // Empties the loaders' scratch map and trims memory before a library swap.
        std::function<void()> prepareForReload;
    };
    // Schedules the programme guide load of a playlist.
    using GuideScheduler = std::function<void(PlaylistSource playlist, qint64 delayMs,
                                              std::optional<QString> discoveredEpgUrl,
                                              std::optional<QString> m3uContent)>;

    // Collaborators. A null pointer is the process-wide instance; an empty function
    // is a service the program does not have yet, and is skipped.
    struct Services {
        TeskPlaylistIndexProvider *index = nullptr;
        PlaylistExpiryService *expiry = nullptr;
        ActiveLibraryHolder activeLibrary;
        GuideScheduler scheduleGuideLoad;
        // Called as a switch of the active playlist begins: the guide of the list left
        // must not show for the next list's channels.
        std::function<void()> leaveGuide;
        std::function<void(QString scope)> setUserContentScope;
    };

    PlaylistLoaderProvider(std::shared_ptr<MultiSourceLoaderService> loader, Services services,
                           QObject *parent = nullptr);
    ~PlaylistLoaderProvider() override;

    // --- State ----------------------------------------------------------------
    PlaylistLoadState state() const { return m_state; }
    int stateIndex() const { return int(m_state); }
    std::optional<QString> message() const { return m_message; }
    bool isRefreshing() const { return m_isRefreshing; }
    bool noSourceConfigured() const { return m_noSourceConfigured; }
    qint64 groupCount() const { return m_groupCount; }
    bool playlistChanged() const { return m_playlistChanged; }
    bool isDisposed() const { return m_disposed; }
    QString statusLabel() const;
    MultiSourceLoaderService &loader() { return *m_loader; }

    // --- Activation -------------------------------------------------------------
    // The ladder; does nothing while a load runs.
    QCoro::Task<> loadActivePlaylist();
    void dispose();

    // --- Refresh, probes, updates -------------------------------------------------
    QCoro::Task<> refreshPlaylist();
    QCoro::Task<> syncProbeBaselineFromHead();
    void clearPlaylistChangeFlag() { setChangeDetected(false); }
    QCoro::Task<> probePlaylistForChangesInBackground();
    QCoro::Task<PlaylistUpdateCheck> checkActivePlaylistForUpdates();
    QCoro::Task<> switchActivePlaylist();
    QCoro::Task<> reconcileAfterEnabledChange(std::optional<QString> previousActiveId);
    // The playlists blocked for the active profile changed: a blocked playlist counts
    // as disabled, so the active list or the combination follows as after an enable.
    QCoro::Task<> followBlockedPlaylists();
    QCoro::Task<std::optional<QString>> currentActiveSourceId();
    // Deletes what is kept for a deleted source: its cached library, meta record and
    // change baseline, and its index data unless another source still uses it.
    QCoro::Task<> forgetDeletedPlaylist(QString playlistId);

    // Whether the fresh probe shows the stored resource: true, false, or none when no
    // validator both carry decides it.
    static std::optional<bool> probeUnchanged(const HttpProbeResult &fresh, const HttpProbeResult &stored);
    // The stored change baseline of a playlist: when it was stored and its probe.
    struct Baseline {
        std::optional<QDateTime> at;
        HttpProbeResult probe;
    };
    static std::optional<Baseline> readRefreshBaseline(const QString &playlistId);
    static void storeRefreshBaseline(const QString &playlistId, const HttpProbeResult &probe);
    // The address of the playlist's M3U text: an M3U list's address, or an Xtream
    // Codes panel's export; none for every other kind (a media server's user and
    // password never go into an address).
    static std::optional<QString> m3uUrlFor(const PlaylistSource &playlist);

signals:
    void changed();

private:
    // The loads' generation, shared with the running loads: a provider deleted while a
    // load waits reads as disposed through the load's token instead of as freed memory.
    struct LoadGenerations {
        bool disposed = false;
        Generation loads;
    };
    struct Token {
        Generation::Token value = 0;
        std::shared_ptr<const LoadGenerations> generations;
    };
    Token nextLoad() { return Token{m_generations->loads.next(), m_generations}; }
    Token currentLoad() const { return Token{m_generations->loads.current(), m_generations}; }

    TeskPlaylistIndexProvider &index() const;
    PlaylistExpiryService &expiry() const;
    bool indexReady() const;
    bool indexUsable() const;
    qint64 indexEntryCount() const;
    QString indexReadyLine() const;
    // The load of `token` may still change state.
    static bool isCurrent(const Token &token)
    {
        return !token.generations->disposed && token.generations->loads.isCurrent(token.value);
    }
    void notify();
    void setState(PlaylistLoadState state, std::optional<QString> message = std::nullopt);
    void setChangeDetected(bool value);

    // The enabled lists to combine when combining is on and two or more can be; else none.
    QCoro::Task<std::optional<PlaylistSourceList>> playlistsToCombine();
    // Ladder steps.
    QCoro::Task<> runLadder(Token token);
    QCoro::Task<> bootstrapIndexFromCache(QString id, ContentLibrary library, bool isPreview, Token token);
    void activateTwoTier(const ContentLibrary &library);
    QCoro::Task<> loadFullLibraryDeferred(QString id, Token token);
    QCoro::Task<> scheduleGuideAndExpiryAfterCache(Token token);
    QCoro::Task<> ensureIndexFromActiveSource(Token token);
    QCoro::Task<> feedIndexFromActiveSource(Token token);
    QCoro::Task<> doLoad(std::optional<QString> id, bool hadRealContent, Token token);
    // The roads of a full load's result.
    QCoro::Task<> followUnchangedRemote(std::optional<QString> id, bool hadRealContent,
                                        std::optional<HttpProbeResult> probe, Token token);
    QCoro::Task<> keepSameContent(std::optional<QString> id, ContentSourceLoadResult result, Token token);
    QCoro::Task<> activateIndexedResult(std::optional<QString> id, QString hash, ContentSourceLoadResult result,
                                        Token token);
    QCoro::Task<> activateLibraryResult(std::optional<QString> id, QString hash, ContentSourceLoadResult result,
                                        Token token);
    QCoro::Task<> announceNewContent(std::optional<QString> id, std::optional<QString> cachedHash, QString hash,
                                     ContentSourceLoadResult result, Token token);
    QCoro::Task<> loadCombinedPlaylists(PlaylistSourceList playlists, bool asRefresh, Token token);
    QCoro::Task<> scheduleCombinedGuide(Token token);
    QCoro::Task<> refreshPlaylistExpiry(PlaylistSource playlist, std::optional<QString> m3uContent = std::nullopt,
                                        std::optional<QString> m3uUrl = std::nullopt);
    QCoro::Task<> backgroundRefresh(QString id, Token token);
    QCoro::Task<> reloadAfterSwitch(Token token);
    // A superseded load indexed its own list after all: the active playlist's cached
    // index takes its place again.
    QCoro::Task<> restoreActiveIndexAfterStaleLoad(ContentSourceLoadResult staleResult);
    // The previous content hash of a playlist lost its last user: its index data goes.
    QCoro::Task<> forgetReplacedHash(QString playlistId, QString oldHash, QString newHash);

    void scheduleGuide(const PlaylistSource &playlist, qint64 delayMs, std::optional<QString> discoveredEpgUrl = {},
                       std::optional<QString> m3uContent = {});
    // Runs `step` after `delayMs` unless the loader is disposed or `playlistId` is no
    // longer the one it serves.
    void later(qint64 delayMs, const QString &playlistId, std::function<void()> step);
    void prepareForReload();
    void startChangeProbes();
    void runQueuedRefreshLater();

    QCoro::Task<std::optional<PlaylistSectionDeltas>> sectionDeltasFromBody(DownloadedBody body);

    std::shared_ptr<MultiSourceLoaderService> m_loader;
    PlaylistCacheRepository m_cache;
    Services m_services;

    PlaylistLoadState m_state = PlaylistLoadState::idle;
    std::optional<QString> m_message;
    bool m_isRefreshing = false;
    bool m_refreshQueued = false;
    bool m_noSourceConfigured = false;
    qint64 m_groupCount = 0;
    bool m_backgroundRefreshRunning = false;
    bool m_disposed = false;
    bool m_playlistChanged = false;
    ClockTimer *m_probeTimer = nullptr;

    std::shared_ptr<LoadGenerations> m_generations = std::make_shared<LoadGenerations>();
    // The playlist whose content the last load activated; delayed steps check it.
    QString m_servedPlaylistId;
    // The index feed of the load `m_indexFeedLoad`, shared by that load's callers.
    SingleFlight<> m_indexFeed;
    Generation::Token m_indexFeedLoad = 0;
};

} // namespace tesk
