#pragma once

#include "content/playlists/playlist_expiry_info.h"
#include "content/playlists/playlist_source.h"

#include <QCoro/QCoroTask>

#include <QObject>

#include <optional>

namespace tesk {

// Keeps the subscription expiry of the playlist loaded last, as one record under
// "tesk_playlist_expiry_v1" (a new record replaces the old whatever playlist it
// belongs to). Nothing is held in memory. Process-wide; UI thread.
class PlaylistExpiryService : public QObject {
    Q_OBJECT
public:
    static QString preferenceKey() { return QStringLiteral("tesk_playlist_expiry_v1"); }

    // No default constructor: there is one process-wide instance.
    explicit PlaylistExpiryService(QObject *parent);
    static PlaylistExpiryService &instance();

    bool isInitialized() const { return m_initialized; }
    // Called once by the start-up sequence; later calls do nothing. Never fails.
    QCoro::Task<> init();
    // Resolves and stores the playlist's expiry; a failure leaves the stored record.
    QCoro::Task<> refreshForPlaylist(PlaylistSource playlist, std::optional<QString> m3uContent = std::nullopt,
                                     std::optional<QString> m3uUrl = std::nullopt);
    // Forgets the stored record (no source is configured).
    QCoro::Task<> clear();
    // The stored record, if any (diagnostics and tests).
    static std::optional<PlaylistExpiryInfo> stored();

signals:
    void changed();

private:
    bool m_initialized = false;
};

} // namespace tesk
