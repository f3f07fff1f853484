/*
 * Converts a remembered track choice to a compact JSON object and back. Members that toJson()
 * leaves out are the unset ones, which fromJson() fills from the struct's defaults.
 */
#include "playback/tracks/language_pref.h"

#include <limits>

namespace tesk {


Json LanguagePref::toJson() const
{
    Json out = Json::object();
    if (!audioLang.isEmpty())
        out["al"] = json::str(audioLang);
    if (!audioTitle.isEmpty())
        out["at"] = json::str(audioTitle);
    // Zero is a real position and is written, while -1 is left out.
    if (audioIndex >= 0)
        out["ai"] = audioIndex;
    if (!subLang.isEmpty())
        out["sl"] = json::str(subLang);
    if (!subTitle.isEmpty())
        out["st"] = json::str(subTitle);
    if (subIndex >= 0)
        out["si"] = subIndex;
    return out;
}

std::optional<LanguagePref> LanguagePref::fromJson(const Json &json)
{
    if (!json.is_object())
        return std::nullopt;
    LanguagePref pref;
    // Reading stops at the first bad member, and the half-filled local is discarded rather than
    // returned.
    if (!json::readOptionalText(json, "al", pref.audioLang) || !json::readOptionalText(json, "at", pref.audioTitle)
        || !json::readOptionalInt(json, "ai", pref.audioIndex) || !json::readOptionalText(json, "sl", pref.subLang)
        || !json::readOptionalText(json, "st", pref.subTitle) || !json::readOptionalInt(json, "si", pref.subIndex))
        return std::nullopt;
    return pref;
}

} // namespace tesk
