#pragma once

#include "content/playlists/local_playlist_repository.h"
#include "content/playlists/playlist_source.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace tesk {

// The source kinds of the add and edit form. The form lists the first seven in this
// order; providerCode is only ever shown as coming soon.
enum class PlaylistFormMode { m3u, xtream, xmltv, hdhomerun, jellyfin, emby, plex, providerCode };
inline constexpr int kListedFormModes = 7;
// "PlaylistFormMode." followed by the value's name.
QString playlistFormModeText(PlaylistFormMode mode);
PlaylistType playlistTypeOf(PlaylistFormMode mode);

// The actions of the action panel; a row's index in the panel is the value's index.
// (`delete` is a C++ keyword, hence the trailing underscore.)
enum class PlaylistAction { edit, toggleEnabled, setDefault, delete_, cancel };
// "PlaylistAction." followed by the value's name.
QString playlistActionText(PlaylistAction action);

// What the user asks to add. Absent and empty texts mean the same to the checks.
struct NewPlaylistRequest {
    QString name;
    QString source;
    PlaylistType type = PlaylistType::m3u;
    std::optional<QString> accessToken;
    std::optional<QString> epgUrl;
    std::optional<QString> xtreamUsername;
    std::optional<QString> xtreamPassword;
};

// How an add went: an error text, or stored (possibly disabled because three lists
// were already enabled).
struct AddPlaylistOutcome {
    std::optional<QString> error;
    bool storedDisabled = false;
};

// Checks a user's request to add or change a configured source before it reaches the
// stored list: fields per kind, duplicates, the limits of five own lists and three
// enabled lists, ids, timestamps, the guide address and the first default. The checks
// against the stored list and the write run as one step of the repository's queue, so
// no other writer (the seeder, the guide bootstrap, a second page) can slip a change in
// between. Holds nothing but the repository. UI thread.
class PlaylistService {
public:
    static constexpr int kMaxOwnLists = 5;
    static constexpr int kMaxEnabledLists = 3;
    static constexpr int kMaxNameLength = 60;

    explicit PlaylistService(LocalPlaylistRepository repository = {}) : m_repository(repository) {}

    // Shown when the secure store did not take a change.
    static QString storeFailureMessage() { return QStringLiteral("Could not save the source in the secure store."); }

    QCoro::Task<PlaylistSourceList> loadAll() const;
    QCoro::Task<AddPlaylistOutcome> addPlaylist(NewPlaylistRequest request) const;
    // `source` carries the id of a stored entry; an id that matches none changes nothing.
    QCoro::Task<std::optional<QString>> updatePlaylist(PlaylistSource source) const;
    // These three return whether the change was stored.
    QCoro::Task<bool> deletePlaylist(QString id) const;
    QCoro::Task<bool> setDefault(QString id) const;
    QCoro::Task<bool> setEnabled(QString id, bool enabled) const;

    static PlaylistSourceList userPlaylists(const PlaylistSourceList &list);
    static bool canAddPlaylist(const PlaylistSourceList &list);
    static QString listLimitMessage();
    static int activeCount(const PlaylistSourceList &list);
    static bool canEnable(const PlaylistSourceList &list, const PlaylistSource &source);
    static QString activeLimitMessage();

    // The guide address a source gets without a typed one: an XMLTV source's own
    // address, or a panel's XMLTV export built from its credentials.
    static std::optional<QString> resolveEpgUrl(const QString &source, PlaylistType type,
                                                const std::optional<QString> &xtreamPassword,
                                                const std::optional<QString> &xtreamUsername,
                                                const std::optional<QString> &manualEpg = std::nullopt);

private:
    LocalPlaylistRepository m_repository;
};

} // namespace tesk
