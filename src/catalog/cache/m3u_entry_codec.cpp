/*
 * Turns a playlist entry into a compact JSON object and back. Writing leaves out empty or absent
 * values, and reading puts the matching defaults back. The readers return false on a value of the
 * wrong type or range, and a single false discards the whole entry, so a caller never gets a
 * half-filled one.
 */
#include "catalog/cache/m3u_entry_codec.h"

#include <limits>

namespace tesk {

Json entryToJson(const M3UEntry &entry, bool includeEpisodeTitle)
{
    Json object = Json::object();
    object["n"] = json::str(entry.name);
    object["u"] = json::str(entry.url);
    object["g"] = json::str(entry.group);
    object["s"] = int(entry.section);
    if (!entry.id.isEmpty())
        object["i"] = json::str(entry.id);
    if (!entry.logo.isEmpty())
        object["l"] = json::str(entry.logo);
    if (entry.seriesTitle)
        object["st"] = json::str(*entry.seriesTitle);
    if (entry.season)
        object["se"] = *entry.season;
    if (entry.episode)
        object["ep"] = *entry.episode;
    if (includeEpisodeTitle && entry.episodeTitle)
        object["et"] = json::str(*entry.episodeTitle);
    if (entry.year)
        object["y"] = *entry.year;
    // A negative index means none and is not written; it reads back as -1.
    if (entry.index >= 0)
        object["x"] = entry.index;
    if (!entry.subtitle.isEmpty())
        object["sub"] = json::str(entry.subtitle);
    return object;
}

namespace {


// The pointer refers into `object` and is valid only while that object lives unchanged; null means
// the key is absent.
const Json *member(const Json &object, const char *key)
{
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// A JSON integer within [low, high]; anything else is a wrong type.
bool readInteger(const Json &value, qint64 low, qint64 high, qint64 &out)
{
    // Tested first because the library's is_number_integer() is also true for unsigned numbers,
    // and reading a large one as signed would wrap.
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        // 9223372036854775808 is one above the largest qint64 and is refused here, before the cast
        // could make it negative.
        if (u > std::uint64_t(std::numeric_limits<qint64>::max()))
            return false;
        out = qint64(u);
    } else if (value.is_number_integer()) {
        out = value.get<qint64>();
    } else {
        return false;
    }
    return out >= low && out <= high;
}

// `Text`: QString, or EntryAddress for the entry's addresses.
template <typename Text>
bool readRequiredString(const Json &object, const char *key, Text &out)
{
    const Json *value = member(object, key);
    if (!value || !value->is_string())
        return false;
    out = json::qstr(value->get_ref<const std::string &>());
    return true;
}

// Absent or null leaves `out` as it is. `Optional`: std::optional<QString> or OptionalText.
template <typename Optional>
bool readOptionalString(const Json &object, const char *key, Optional &out)
{
    const Json *value = member(object, key);
    if (!value || value->is_null())
        return true;
    if (!value->is_string())
        return false;
    out = json::qstr(value->get_ref<const std::string &>());
    return true;
}

// Absent and null both end as empty text, so the result does not depend on what `out` held before.
template <typename Text>
bool readTextOrEmpty(const Json &object, const char *key, Text &out)
{
    std::optional<QString> value;
    if (!readOptionalString(object, key, value))
        return false;
    out = value.value_or(QString());
    return true;
}

// The number is checked against the range of int before it is narrowed: 3000000000 fails the read
// instead of turning into another value.
bool readOptionalInt(const Json &object, const char *key, CompactOptionalInt &out)
{
    const Json *value = member(object, key);
    if (!value || value->is_null())
        return true;
    qint64 number = 0;
    if (!readInteger(*value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), number))
        return false;
    out = int(number);
    return true;
}

} // namespace

std::optional<M3UEntry> entryFromJson(const Json &object)
{
    if (!object.is_object())
        return std::nullopt;
    M3UEntry entry;
    if (!readRequiredString(object, "n", entry.name) || !readRequiredString(object, "u", entry.url) ||
        !readRequiredString(object, "g", entry.group))
        return std::nullopt;
    const Json *section = member(object, "s");
    qint64 sectionIndex = 0;
    // The range check must precede the cast below, which would accept a number that names no
    // section; 5 rejects the entry.
    if (!section || !readInteger(*section, 0, 4, sectionIndex))
        return std::nullopt;
    entry.section = ContentSection(int(sectionIndex));

    if (!readTextOrEmpty(object, "i", entry.id) || !readTextOrEmpty(object, "l", entry.logo) ||
        !readOptionalString(object, "st", entry.seriesTitle) || !readOptionalInt(object, "se", entry.season) ||
        !readOptionalInt(object, "ep", entry.episode) || !readOptionalString(object, "et", entry.episodeTitle) ||
        !readOptionalInt(object, "y", entry.year) || !readTextOrEmpty(object, "sub", entry.subtitle))
        return std::nullopt;

    entry.index = -1;
    if (const Json *index = member(object, "x"); index && !index->is_null()) {
        // The full qint64 range is allowed, so a stored negative index is kept as it stands.
        if (!readInteger(*index, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(), entry.index))
            return std::nullopt;
    }
    return entry;
}

} // namespace tesk
