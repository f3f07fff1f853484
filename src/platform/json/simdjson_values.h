#pragma once

#include <QString>

#include <simdjson.h>

#include <optional>
#include <string_view>

namespace tesk::simdjson_values {

// Readers of simdjson on-demand values for stored records: each gives false for a
// value of another type, so a malformed record fails as a whole.

inline QString fromView(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

inline bool isNull(simdjson::ondemand::value &value)
{
    simdjson::ondemand::json_type type;
    return !value.type().get(type) && type == simdjson::ondemand::json_type::null;
}

inline bool readText(simdjson::ondemand::value value, QString &out)
{
    std::string_view text;
    if (value.get_string().get(text))
        return false;
    out = fromView(text);
    return true;
}

inline bool readInt(simdjson::ondemand::value value, qint64 &out)
{
    int64_t number = 0;
    if (value.get_int64().get(number))
        return false;
    out = number;
    return true;
}

// Text, or null (none).
inline bool readOptionalText(simdjson::ondemand::value value, std::optional<QString> &out)
{
    if (isNull(value)) {
        out.reset();
        return true;
    }
    QString text;
    if (!readText(value, text))
        return false;
    out = std::move(text);
    return true;
}

} // namespace tesk::simdjson_values
