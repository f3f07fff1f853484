/*
 * Converts playlist sources to and from their stored JSON form, makes changed copies of them and
 * picks entries from a list. Reading is strict about JSON types but fills in absent members, so a
 * shorter entry still loads. The two selection functions share one preference, an unprotected
 * entry before a protected one, and differ in that pickActivePlaylist looks among the enabled
 * defaults and nextUsableIndex among all enabled entries.
 */
#include "content/playlists/playlist_source.h"

#include "platform/async/clock.h"

namespace tesk {

namespace {

// Reads an optional member of type `T`; null and absent give `fallback`. A member of
// another JSON type sets `failed`.
template <typename T, typename Check>
T member(const Json &object, const char *key, T fallback, Check isType, bool &failed)
{
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return fallback;
    // The type is tested before the conversion below. The fallback returned here never reaches a
    // caller of fromJson, which rejects the entry once `failed` is set.
    if (!isType(*it)) {
        failed = true;
        return fallback;
    }
    return it->get<T>();
}

std::optional<QString> optionalText(const Json &object, const char *key, bool &failed)
{
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string()) {
        failed = true;
        return std::nullopt;
    }
    return json::qstr(it->get<std::string>());
}

Json textOrNull(const std::optional<QString> &text)
{
    return text ? Json(json::str(*text)) : Json(nullptr);
}

QDateTime localFromMs(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
}

} // namespace

QString playlistTypeName(PlaylistType type)
{
    switch (type) {
    case PlaylistType::m3u: return QStringLiteral("m3u");
    case PlaylistType::xtream: return QStringLiteral("xtream");
    case PlaylistType::stalker: return QStringLiteral("stalker");
    case PlaylistType::providerCode: return QStringLiteral("providerCode");
    case PlaylistType::xmltv: return QStringLiteral("xmltv");
    case PlaylistType::hdhomerun: return QStringLiteral("hdhomerun");
    case PlaylistType::jellyfin: return QStringLiteral("jellyfin");
    case PlaylistType::emby: return QStringLiteral("emby");
    case PlaylistType::plex: return QStringLiteral("plex");
    }
    // Reached only for a value outside the enumerators; it matches the fallback of
    // playlistTypeFromString.
    return QStringLiteral("m3u");
}

PlaylistType playlistTypeFromString(const QString &text)
{
    // Searches kAllPlaylistTypes, so a new type must be added there as well as to the switch
    // above, or its stored name would be read back as m3u.
    for (PlaylistType type : kAllPlaylistTypes)
        if (playlistTypeName(type) == text)
            return type;
    return PlaylistType::m3u;
}

Json PlaylistSource::toJson() const
{
    Json out = Json::object();
    out["id"] = json::str(id);
    out["name"] = json::str(name);
    out["type"] = json::str(playlistTypeName(type));
    out["source"] = json::str(source);
    out["xtreamUsername"] = textOrNull(xtreamUsername);
    out["xtreamPassword"] = textOrNull(xtreamPassword);
    out["accessToken"] = textOrNull(accessToken);
    out["epgUrl"] = textOrNull(epgUrl);
    out["enabled"] = enabled;
    out["isDefault"] = isDefault;
    out["isProtected"] = isProtected;
    out["createdAt"] = createdAt.toMSecsSinceEpoch();
    out["updatedAt"] = updatedAt.toMSecsSinceEpoch();
    return out;
}

// Required members end the read at once, while type errors in the others are gathered in `failed`
// and checked at the end.
std::optional<PlaylistSource> PlaylistSource::fromJson(const Json &object)
{
    if (!object.is_object())
        return std::nullopt;
    const auto isInteger = [](const Json &v) { return v.is_number_integer(); };
    const auto isString = [](const Json &v) { return v.is_string(); };
    const auto isBool = [](const Json &v) { return v.is_boolean(); };

    bool failed = false;
    PlaylistSource source;
    // createdAt is read first because it is the fallback for updatedAt. An entry with createdAt
    // 5000 and no updatedAt gets 5000 for both; with neither, both become 0, the start of the
    // epoch.
    const qint64 created = member<qint64>(object, "createdAt", 0, isInteger, failed);
    const qint64 updated = member<qint64>(object, "updatedAt", created, isInteger, failed);
    source.createdAt = localFromMs(created);
    source.updatedAt = localFromMs(updated);

    auto id = object.find("id");
    auto name = object.find("name");
    // Unlike the other members, a null here is not replaced by a default: null is not a string, so
    // the entry is rejected.
    if (id == object.end() || !id->is_string() || name == object.end() || !name->is_string())
        return std::nullopt;
    source.id = json::qstr(id->get<std::string>());
    source.name = json::qstr(name->get<std::string>());

    // An unknown type name is read as m3u, but a type that is not a string, such as 3, fails the
    // entry.
    source.type = playlistTypeFromString(json::qstr(member<std::string>(object, "type", "m3u", isString, failed)));
    source.source = json::qstr(member<std::string>(object, "source", std::string(), isString, failed));
    source.xtreamUsername = optionalText(object, "xtreamUsername", failed);
    source.xtreamPassword = optionalText(object, "xtreamPassword", failed);
    source.accessToken = optionalText(object, "accessToken", failed);
    source.epgUrl = optionalText(object, "epgUrl", failed);
    source.enabled = member<bool>(object, "enabled", true, isBool, failed);
    source.isDefault = member<bool>(object, "isDefault", false, isBool, failed);
    source.isProtected = member<bool>(object, "isProtected", false, isBool, failed);
    if (failed)
        return std::nullopt;
    return source;
}

PlaylistSource PlaylistSource::copyWith(const PlaylistSourceChanges &changes) const
{
    PlaylistSource out = *this;
    if (changes.name)
        out.name = *changes.name;
    if (changes.type)
        out.type = *changes.type;
    if (changes.source)
        out.source = *changes.source;
    if (changes.xtreamUsername)
        out.xtreamUsername = *changes.xtreamUsername;
    if (changes.xtreamPassword)
        out.xtreamPassword = *changes.xtreamPassword;
    if (changes.accessToken)
        out.accessToken = *changes.accessToken;
    if (changes.epgUrl)
        out.epgUrl = *changes.epgUrl;
    if (changes.enabled)
        out.enabled = *changes.enabled;
    if (changes.isDefault)
        out.isDefault = *changes.isDefault;
    // Set even when `changes` is empty or repeats the present values, so each call yields a new
    // revision. Code that must keep the revision has to assign fields itself.
    out.updatedAt = Clock::instance().now().toLocalTime();
    return out;
}

bool PlaylistSource::sameFieldsAs(const PlaylistSource &other) const
{
    // An absent optional differs from an empty text here. Times are compared as milliseconds since
    // the epoch, the stored precision, so two forms of the same instant are equal.
    return id == other.id && name == other.name && type == other.type && source == other.source
        && xtreamUsername == other.xtreamUsername && xtreamPassword == other.xtreamPassword
        && accessToken == other.accessToken && epgUrl == other.epgUrl && enabled == other.enabled
        && isDefault == other.isDefault && isProtected == other.isProtected
        && createdAt.toMSecsSinceEpoch() == other.createdAt.toMSecsSinceEpoch()
        && updatedAt.toMSecsSinceEpoch() == other.updatedAt.toMSecsSinceEpoch();
}

std::optional<PlaylistSource> pickActivePlaylist(const PlaylistSourceList &sources)
{
    // Points into `sources`, which stays unchanged during the search; the entry is copied on
    // return.
    const PlaylistSource *firstKept = nullptr;
    for (const PlaylistSource &source : sources) {
        if (!source.isDefault || !source.enabled)
            continue;
        // An unprotected match ends the search, while a protected one is just remembered. For
        // protected P, disabled A and enabled B, all flagged default, the result is B; without B
        // it is P.
        if (!source.isProtected)
            return source;
        if (!firstKept)
            firstKept = &source;
    }
    if (firstKept)
        return *firstKept;
    return std::nullopt;
}

// For a disabled entry, an enabled protected one and an enabled unprotected one, in that order,
// the result is 2. Without the last it is 1, the remembered position.
qsizetype nextUsableIndex(const PlaylistSourceList &sources)
{
    qsizetype firstEnabled = -1;
    for (qsizetype i = 0; i < sources.size(); ++i) {
        if (!sources[i].enabled)
            continue;
        if (!sources[i].isProtected)
            return i;
        if (firstEnabled < 0)
            firstEnabled = i;
    }
    return firstEnabled;
}

} // namespace tesk
