/*
 * Converts a language preference to and from a JSON object with short keys. Empty texts and
 * negative indexes are left out on writing. On reading, a missing key keeps the field's default,
 * while a single value of the wrong type or range rejects the whole preference.
 */
#include "features/player/language_pref.h"

#include <limits>

namespace tesk {

namespace {

bool readText(const Json &object, const char *key, QString &out)
{
    const auto it = object.find(key);
    if (it == object.end())
        return true;
    if (!it->is_string())
        return false;
    out = json::qstr(it->get<std::string>());
    return true;
}

bool readIndex(const Json &object, const char *key, int &out)
{
    const auto it = object.find(key);
    if (it == object.end())
        return true;
    // The range is checked before narrowing: 3,000,000,000 does not fit a 32-bit int and is
    // refused, not wrapped.
    const auto value = json::asInteger(*it, /*acceptIntegralDouble=*/false);
    if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max())
        return false;
    out = int(*value);
    return true;
}

} // namespace

Json LanguagePref::toJson() const
{
    Json out = Json::object();
    if (!audioLang.isEmpty())
        out["al"] = json::str(audioLang);
    if (!audioTitle.isEmpty())
        out["at"] = json::str(audioTitle);
    // 0 is a real index and is written; only negative ones count as unset.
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
    // The chain stops at the first bad field, and the partly filled `pref` is discarded.
    if (!readText(json, "al", pref.audioLang) || !readText(json, "at", pref.audioTitle)
        || !readIndex(json, "ai", pref.audioIndex) || !readText(json, "sl", pref.subLang)
        || !readText(json, "st", pref.subTitle) || !readIndex(json, "si", pref.subIndex))
        return std::nullopt;
    return pref;
}

} // namespace tesk
