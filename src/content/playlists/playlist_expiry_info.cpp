/*
 * Converts playlist expiry records to and from JSON, with the origin of the date stored as a name.
 * Reading collects type errors in one flag that the field helper sets, and the record is rejected
 * at the end if any field raised it.
 */
#include "content/playlists/playlist_expiry_info.h"

#include "platform/async/clock.h"
#include "content/utils/iso_date_time.h"

#include <array>

namespace tesk {

namespace {

// Reading a name searches this array, so it must hold each enumerator: one left out would still be
// written by name but read back as unknown.
constexpr std::array<PlaylistExpirySource, 5> kAllSources{PlaylistExpirySource::xtreamApi, PlaylistExpirySource::m3uUrl,
                                                           PlaylistExpirySource::m3uHeader, PlaylistExpirySource::cached,
                                                           PlaylistExpirySource::unknown};

// An optional string member; null and absent give nullopt, another type sets `failed`.
std::optional<QString> optionalTextField(const Json &object, const char *key, bool &failed)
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

} // namespace

QString playlistExpirySourceName(PlaylistExpirySource source)
{
    switch (source) {
    case PlaylistExpirySource::xtreamApi: return QStringLiteral("xtreamApi");
    case PlaylistExpirySource::m3uUrl: return QStringLiteral("m3uUrl");
    case PlaylistExpirySource::m3uHeader: return QStringLiteral("m3uHeader");
    case PlaylistExpirySource::cached: return QStringLiteral("cached");
    case PlaylistExpirySource::unknown: return QStringLiteral("unknown");
    }
    // Reached only for a value outside the enumerators, such as one made by a cast.
    return QStringLiteral("unknown");
}

PlaylistExpirySource playlistExpirySourceFromName(const QString &name)
{
    // Compares with the names the writer uses, so both directions share one table.
    for (PlaylistExpirySource source : kAllSources)
        if (playlistExpirySourceName(source) == name)
            return source;
    return PlaylistExpirySource::unknown;
}

Json PlaylistExpiryInfo::toJson() const
{
    Json out = Json::object();
    out["playlistId"] = json::str(playlistId);
    out["playlistName"] = json::str(playlistName);
    out["expiresAt"] = expiresAt ? Json(json::str(IsoDateTime::format(*expiresAt))) : Json(nullptr);
    out["source"] = json::str(playlistExpirySourceName(source));
    out["accountStatus"] = accountStatus ? Json(json::str(*accountStatus)) : Json(nullptr);
    out["checkedAt"] = json::str(IsoDateTime::format(checkedAt));
    return out;
}

std::optional<PlaylistExpiryInfo> PlaylistExpiryInfo::fromJson(const Json &object)
{
    if (!object.is_object())
        return std::nullopt;
    bool failed = false;
    PlaylistExpiryInfo info;
    info.playlistId = optionalTextField(object, "playlistId", failed).value_or(QString());
    info.playlistName = optionalTextField(object, "playlistName", failed).value_or(QString());
    // A number under "expiresAt" sets `failed` and rejects the record, while text that does not
    // parse as a time just leaves the date absent.
    if (const auto expires = optionalTextField(object, "expiresAt", failed))
        info.expiresAt = IsoDateTime::parse(*expires);
    // The source is matched by name whatever its JSON type; anything unknown is `unknown`.
    if (auto it = object.find("source"); it != object.end() && it->is_string())
        info.source = playlistExpirySourceFromName(json::qstr(it->get<std::string>()));
    info.accountStatus = optionalTextField(object, "accountStatus", failed);
    const std::optional<QString> checked = optionalTextField(object, "checkedAt", failed);
    const std::optional<QDateTime> checkedAt = checked ? IsoDateTime::parse(*checked) : std::nullopt;
    // A missing, null or unparsable check time is replaced by the current time, so such a record
    // looks freshly checked.
    info.checkedAt = checkedAt.value_or(Clock::instance().now().toLocalTime());
    // Tested after the last field, since an earlier test would miss type errors in the fields read
    // later.
    if (failed)
        return std::nullopt;
    return info;
}

} // namespace tesk
