#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <optional>

namespace tesk {

// Stored formats keep their member order: always ordered_json.
using Json = nlohmann::ordered_json;

namespace json {

inline std::string str(const QString &text)
{
    return text.toStdString();
}
inline QString qstr(const std::string &text)
{
    return QString::fromStdString(text);
}

// Parses without throwing; nullopt for malformed text.
inline std::optional<Json> parse(const QByteArray &bytes)
{
    auto parsed = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (parsed.is_discarded())
        return std::nullopt;
    return parsed;
}

inline QByteArray dump(const Json &value)
{
    return QByteArray::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// A member read as text; nullopt when missing or not a string.
inline std::optional<QString> optString(const Json &object, const char *key)
{
    auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return qstr(it->get<std::string>());
}

// An integral number (JSON integer, or a double with no fraction when `acceptIntegralDouble`).
// Non-integral numbers and other types give nullopt.
inline std::optional<qint64> asInteger(const Json &value, bool acceptIntegralDouble = true)
{
    if (value.is_number_integer())
        return value.get<qint64>();
    if (acceptIntegralDouble && value.is_number_float()) {
        const double d = value.get<double>();
        if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9.0e15)
            return qint64(d);
    }
    return std::nullopt;
}

inline std::optional<qint64> optInteger(const Json &object, const char *key)
{
    auto it = object.find(key);
    if (it == object.end())
        return std::nullopt;
    return asInteger(*it);
}

// Strict optional members of stored records: an absent member leaves `out` as it is and
// succeeds; a member of the wrong type (a non-integral number for an integer) fails.
inline bool readOptionalText(const Json &object, const char *key, QString &out)
{
    const auto it = object.find(key);
    if (it == object.end())
        return true;
    if (!it->is_string())
        return false;
    out = qstr(it->get<std::string>());
    return true;
}

inline bool readOptionalInteger(const Json &object, const char *key, qint64 &out)
{
    const auto it = object.find(key);
    if (it == object.end())
        return true;
    const auto value = asInteger(*it, /*acceptIntegralDouble=*/false);
    if (!value)
        return false;
    out = *value;
    return true;
}

// As readOptionalInteger, for a value that must also fit an int.
inline bool readOptionalInt(const Json &object, const char *key, int &out)
{
    qint64 value = out;
    if (!readOptionalInteger(object, key, value) || value < std::numeric_limits<int>::min()
        || value > std::numeric_limits<int>::max())
        return false;
    out = int(value);
    return true;
}

// Adds a member to an object that is known not to hold `key` yet (not checked):
// assigning through `object[key]` searches the members one by one, which makes building
// an object of many thousands of members quadratic.
inline void appendNewMember(Json &object, std::string key, Json value)
{
    object.get_ref<Json::object_t &>().emplace_back(std::move(key), std::move(value));
}

inline Json stringArray(const QStringList &list)
{
    Json array = Json::array();
    for (const QString &item : list)
        array.push_back(str(item));
    return array;
}

} // namespace json
} // namespace tesk
