#pragma once

#include "content/playlists/local_playlist_repository.h"
#include "content/playlists/playlist_source.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <chrono>
#include <optional>

namespace tesk {

class EpgLoadCoordinator;
class LiveEpgService;
class PlaylistAccountStore;

// Prepares a playlist for its guide (uses an address found while loading it,
// detects the Xtream Codes account, resolves the guide address and tells the live
// guide provider and the account provider, which keeps it as the playlist's found
// guide source) and schedules the guide load. The playlist record itself is never
// written: its guide address is only the one the user typed.
//
// Callers: the playlist loader calls scheduleLoad after each load, refresh or switch
// of the active playlist (with the header sample and the discovered address of the
// load result where it has them) and leaveActivePlaylist when a switch begins; the
// shell calls syncFromStoredPlaylists once at start. UI thread only; never fails.
class EpgBootstrapService {
public:
    struct Services {
        EpgLoadCoordinator *coordinator = nullptr; // null: the process-wide ones
        LiveEpgService *liveGuide = nullptr;
        PlaylistAccountStore *accounts = nullptr;
    };

    static EpgBootstrapService &instance();
    EpgBootstrapService();
    explicit EpgBootstrapService(Services services);

    // Prepares the active stored playlist, refreshes the live guide provider's address
    // and schedules its guide load at once.
    QCoro::Task<> syncFromStoredPlaylists();
    // Runs after `delay` (a zero delay still waits for the next event-loop turn):
    // prepares the playlist, starts its guide load and refreshes the live provider.
    void scheduleLoad(PlaylistSource source, std::chrono::milliseconds delay = std::chrono::milliseconds(0),
                      std::optional<QString> discoveredEpgUrl = std::nullopt,
                      std::optional<QString> m3uContent = std::nullopt);
    // The start sync waits while held. The program holds it from its start until the
    // first list load of the session has ended: a cold load downloads and indexes the
    // whole list and would otherwise share the machine with a guide download and
    // parse, and a guide load scheduled meanwhile (after new content, with the
    // address the list's header names) stands in for the held sync.
    void holdStartSync();
    void releaseStartSync();

    // The active playlist is being left (a switch begins): neither the shared guide nor
    // the live provider's own download of the list left answers for the next list.
    void leaveActivePlaylist();
    // The playlist, with the found address as its guide address where it had none
    // (in the returned value only).
    QCoro::Task<PlaylistSource> preparePlaylist(PlaylistSource source,
                                                std::optional<QString> discoveredEpgUrl = std::nullopt,
                                                std::optional<QString> m3uContent = std::nullopt);

private:
    QCoro::Task<> runScheduled(PlaylistSource source, std::chrono::milliseconds delay,
                               std::optional<QString> discoveredEpgUrl, std::optional<QString> m3uContent);
    QCoro::Task<> detectXtreamAccount(PlaylistSource source, QDateTime revision);

    EpgLoadCoordinator &coordinator() const;
    LiveEpgService &liveGuide() const;
    PlaylistAccountStore &accounts() const;

    Services m_services;
    LocalPlaylistRepository m_repository;
    bool m_startSyncHeld = false;
    bool m_startSyncWaiting = false;
    // Ends a scheduled run's delay with this service (or the application object).
    QObject m_lifetime;
};

} // namespace tesk
