#pragma once

#include "playlist/manager/playlist_service.h"

#include <QObject>

namespace tesk {

// The list of configured sources as last read, for the playlist manager: forwards each
// user operation to the service, rereads the list after it and notifies. It never
// starts a download; the page tells the playlist loader what to do after each change.
// The root offers one (never loaded); the manager page makes its own. UI thread.
class ConfiguredPlaylists : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
public:
    explicit ConfiguredPlaylists(PlaylistService service, QObject *parent = nullptr);

    // A copy: later changes never reach a caller that keeps it.
    PlaylistSourceList playlists() const { return m_playlists; }
    bool isLoading() const { return m_isLoading; }

    QCoro::Task<> loadPlaylists();
    QCoro::Task<AddPlaylistOutcome> addPlaylist(NewPlaylistRequest request);
    QCoro::Task<std::optional<QString>> updatePlaylist(PlaylistSource source);
    // These return whether the change was stored; a refused write leaves the list as read.
    // A stored delete also forgets the playlist's provider account and guide source.
    QCoro::Task<bool> deletePlaylist(QString id);
    QCoro::Task<bool> setDefault(QString id);
    QCoro::Task<bool> setEnabled(QString id, bool enabled);

signals:
    void changed();

private:
    QCoro::Task<> reload();

    PlaylistService m_service;
    PlaylistSourceList m_playlists;
    bool m_isLoading = false;
};

} // namespace tesk
