#pragma once

#include "platform/json/json.h"
#include "content/utils/replacement.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace tesk {

// The kind of a configured source. The order is the index order; the stored form is the name.
enum class PlaylistType { m3u, xtream, stalker, providerCode, xmltv, hdhomerun, jellyfin, emby, plex };

inline constexpr std::array<PlaylistType, 9> kAllPlaylistTypes{
    PlaylistType::m3u,       PlaylistType::xtream,   PlaylistType::stalker,
    PlaylistType::providerCode, PlaylistType::xmltv, PlaylistType::hdhomerun,
    PlaylistType::jellyfin,  PlaylistType::emby,     PlaylistType::plex};

QString playlistTypeName(PlaylistType type);
// The value whose name equals `text` exactly; any other text gives m3u.
PlaylistType playlistTypeFromString(const QString &text);

// What PlaylistSource::copyWith changes; absent members keep the field.
struct PlaylistSourceChanges {
    std::optional<QString> name;
    std::optional<PlaylistType> type;
    std::optional<QString> source;
    Replacement<QString> xtreamUsername;
    Replacement<QString> xtreamPassword;
    Replacement<QString> accessToken;
    Replacement<QString> epgUrl;
    std::optional<bool> enabled;
    std::optional<bool> isDefault;
};

// One source the user configured: an M3U address, an Xtream Codes panel, a media
// server or tuner, or a guide address. Entries carry passwords and access tokens, so
// the list lives in the secure store only. Immutable value; two entries are equal when
// their ids are.
struct PlaylistSource {
    QString id;
    QString name;
    PlaylistType type = PlaylistType::m3u;
    QString source; // the M3U, server or guide address, by type
    std::optional<QString> xtreamUsername;
    std::optional<QString> xtreamPassword;
    std::optional<QString> accessToken;
    std::optional<QString> epgUrl;
    bool enabled = true;
    bool isDefault = false;
    bool isProtected = false; // the built-in free catalogue entry
    QDateTime createdAt;      // local time, millisecond precision
    QDateTime updatedAt;

    // All thirteen keys in their fixed order; absent optionals as null, times as
    // milliseconds since the epoch.
    Json toJson() const;
    // nullopt when "id" or "name" is missing or not a string, or a key holds a value of
    // another JSON type. Null counts as absent.
    static std::optional<PlaylistSource> fromJson(const Json &object);

    // A new entry with `changes` applied; id, isProtected and createdAt are kept and
    // updatedAt is set to the current local time.
    PlaylistSource copyWith(const PlaylistSourceChanges &changes = {}) const;

    // Field-by-field comparison (operator== looks at the id only).
    bool sameFieldsAs(const PlaylistSource &other) const;

    bool operator==(const PlaylistSource &other) const { return id == other.id; }
};

using PlaylistSourceList = QList<PlaylistSource>;

// The entry the loader loads: among the enabled defaults, the first that is not the
// protected free catalogue entry, else the first; none without an enabled default.
std::optional<PlaylistSource> pickActivePlaylist(const PlaylistSourceList &sources);

// The entry that becomes the default when the default one goes (switched off, deleted
// or blocked): the first enabled entry that is not protected, else the first enabled
// one; -1 when none is enabled.
qsizetype nextUsableIndex(const PlaylistSourceList &sources);

} // namespace tesk
