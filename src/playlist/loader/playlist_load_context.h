#pragma once

#include "playlist/cache/playlist_cache_repository.h"
#include "playlist/loader/load_token.h"
#include "playlist/loader/multi_source_loader_service.h"
#include "playlist/loader/playlist_load_status.h"

#include <QCoro/QCoroTask>

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace tesk {

class PlaylistExpiryService;
class LazyPlaylistIndex;

// The holder of the active content library; an empty function is skipped.
struct PlaylistLoaderLibraryHolder {
    std::function<void(ContentLibrary library, bool preview)> activatePlaylistLibrary;
    std::function<void()> resetToMock;
    // Empties the loaders' scratch map and trims memory before a library swap.
    std::function<void()> prepareForReload;
};

// Schedules the programme guide load of a playlist.
using PlaylistGuideScheduler = std::function<void(PlaylistSource playlist, qint64 delayMs,
                                                  std::optional<QString> discoveredEpgUrl,
                                                  std::optional<QString> m3uContent)>;

// The playlist loader's collaborators. A null pointer is the process-wide instance; an
// empty function is a service the program does not have yet, and is skipped.
struct PlaylistLoaderServices {
    LazyPlaylistIndex *index = nullptr;
    PlaylistExpiryService *expiry = nullptr;
    PlaylistLoaderLibraryHolder activeLibrary;
    PlaylistGuideScheduler scheduleGuideLoad;
    // Called as a switch of the active playlist begins: the guide of the list left
    // must not show for the next list's channels.
    std::function<void()> leaveGuide;
    std::function<void(QString scope)> setUserContentScope;
};

// What every part of the playlist loader shares: the sources, the cache repository,
// the collaborators, the load generations, the status and the playlist served, with
// the small steps they all take (say the status changed, run a step later for the
// playlist served, schedule the guide, read how far the index is).
//
// Owned by the loader; `owner` is the loader's object, the context of its timers.
class PlaylistLoadContext {
public:
    static constexpr qint64 kQueuedRefreshMs = 500;

    struct Hooks {
        // The status changed (not called once disposed).
        std::function<void()> changed;
        // A refresh of the active playlist, as the shell asks for it.
        std::function<QCoro::Task<>()> refresh;
    };

    PlaylistLoadContext(QObject &owner, std::shared_ptr<MultiSourceLoaderService> loader,
                        PlaylistLoaderServices services, Hooks hooks);

    QObject &owner() const { return m_owner; }
    MultiSourceLoaderService &sources() const { return *m_sources; }
    const std::shared_ptr<MultiSourceLoaderService> &sharedSources() const { return m_sources; }
    PlaylistCacheRepository &cache() { return m_cache; }
    const PlaylistLoaderServices &services() const { return m_services; }
    LazyPlaylistIndex &index() const;
    PlaylistExpiryService &expiry() const;

    PlaylistLoadStatus &status() { return m_status; }
    const PlaylistLoadStatus &status() const { return m_status; }
    void setState(PlaylistLoadState state, std::optional<QString> message = std::nullopt)
    {
        m_status.set(state, std::move(message));
    }
    // Says the status changed, unless disposed.
    void notify();

    // --- Loads ------------------------------------------------------------------
    LoadToken nextLoad() { return LoadToken(m_generations->loads.next(), m_generations); }
    LoadToken currentLoad() const { return LoadToken(m_generations->loads.current(), m_generations); }
    std::shared_ptr<const LoadGenerations> generations() const { return m_generations; }
    bool isDisposed() const { return m_generations->disposed; }
    // Ends every load: they see themselves superseded and the loader disposed.
    void dispose();

    // The playlist (or combined scope) whose content the last load activated; delayed
    // steps check it.
    const QString &servedPlaylistId() const { return m_servedPlaylistId; }
    void setServedPlaylistId(QString id) { m_servedPlaylistId = std::move(id); }
    // Runs `step` after `delayMs` unless the loader is disposed or `playlistId` is no
    // longer the one it serves.
    void later(qint64 delayMs, const QString &playlistId, std::function<void()> step);
    // A refresh queued while a load ran starts shortly after that load ended.
    void runQueuedRefreshLater();

    // --- The active index ----------------------------------------------------------
    bool indexReady() const;
    // The index has entries and can play them.
    bool indexUsable() const;
    qint64 indexEntryCount() const;
    QString indexReadyLine() const;

    // --- Seams ----------------------------------------------------------------------
    void scheduleGuide(const PlaylistSource &playlist, qint64 delayMs, std::optional<QString> discoveredEpgUrl = {},
                       std::optional<QString> m3uContent = {});
    void setUserContentScope(const QString &scope);
    void activateLibrary(const ContentLibrary &library, bool preview);
    // The preview of the library at once; the full library on the next turn of the
    // event loop only when the index cannot serve the screens.
    void activateTwoTier(const ContentLibrary &library);
    void resetToMock();
    void prepareForReload();
    QCoro::Task<> refreshPlaylistExpiry(PlaylistSource playlist, std::optional<QString> m3uContent = std::nullopt,
                                        std::optional<QString> m3uUrl = std::nullopt);

private:
    QObject &m_owner;
    std::shared_ptr<MultiSourceLoaderService> m_sources;
    PlaylistCacheRepository m_cache;
    PlaylistLoaderServices m_services;
    Hooks m_hooks;
    PlaylistLoadStatus m_status;
    std::shared_ptr<LoadGenerations> m_generations = std::make_shared<LoadGenerations>();
    QString m_servedPlaylistId;
};

// "true" or "false", as the timing lines write a flag.
QString loaderFlagText(bool value);

} // namespace tesk
