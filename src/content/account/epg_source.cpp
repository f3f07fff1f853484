/*
 * Converts a guide source to JSON and back, storing the format by name. Reading refuses an entry
 * it could not use, but fills in defaults for a missing format or flag.
 */
#include "content/account/epg_source.h"

namespace tesk {

QString epgFormatName(EpgFormat format)
{
    return format == EpgFormat::jsonApi ? QStringLiteral("jsonApi") : QStringLiteral("xmltv");
}

Json EpgSource::toJson() const
{
    Json out = Json::object();
    out["playlistId"] = json::str(playlistId);
    out["url"] = json::str(url);
    out["format"] = json::str(epgFormatName(format));
    out["autoDetected"] = autoDetected;
    return out;
}

std::optional<EpgSource> EpgSource::fromJson(const Json &object)
{
    if (!object.is_object())
        return std::nullopt;
    const std::optional<QString> playlistId = json::optString(object, "playlistId");
    const std::optional<QString> url = json::optString(object, "url");
    if (!playlistId || !url || url->isEmpty())
        return std::nullopt;
    // Starts from the defaults, so an entry with only an id and an address is complete.
    EpgSource source{*playlistId, *url, EpgFormat::xmltv, true};
    if (const std::optional<QString> format = json::optString(object, "format"))
        source.format = *format == epgFormatName(EpgFormat::jsonApi) ? EpgFormat::jsonApi : EpgFormat::xmltv;
    // Null counts as absent and keeps true; a number such as 1 refuses the entire entry.
    if (auto it = object.find("autoDetected"); it != object.end() && !it->is_null()) {
        if (!it->is_boolean())
            return std::nullopt;
        source.autoDetected = it->get<bool>();
    }
    return source;
}

} // namespace tesk
