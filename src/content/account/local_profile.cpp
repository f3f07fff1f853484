/*
 * Builds, copies and serialises a viewer profile. Changes go through copyWith, which returns a new
 * value, and fromJson fills in defaults for a missing name or colour but refuses wrong types.
 */
#include "content/account/local_profile.h"

namespace tesk {

LocalProfile LocalProfile::defaultProfile()
{
    return LocalProfile{QStringLiteral("default"), QStringLiteral("TESK"), kDefaultColor, std::nullopt};
}

QString LocalProfile::initial() const
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("?");
    // A character outside the basic plane is two code units: keep both.
    const int length = trimmed.at(0).isHighSurrogate() && trimmed.size() > 1 ? 2 : 1;
    // "ann" gives "A"; upper-casing can lengthen the text, as "ß" becomes "SS".
    return trimmed.left(length).toUpper();
}

// nullopt means "keep", so a locale once set cannot be cleared through this method.
LocalProfile LocalProfile::copyWith(std::optional<QString> newName, std::optional<QString> newLocale) const
{
    LocalProfile copy = *this;
    if (newName)
        copy.name = *newName;
    if (newLocale)
        copy.locale = *newLocale;
    return copy;
}

Json LocalProfile::toJson() const
{
    Json object = Json::object();
    object["id"] = json::str(id);
    object["name"] = json::str(name);
    // Widened because an opaque ARGB value exceeds a signed 32-bit integer: 0xFF4F8EF7 is written
    // as 4283404023.
    object["color"] = qint64(color);
    if (locale)
        object["locale"] = json::str(*locale);
    return object;
}

std::optional<LocalProfile> LocalProfile::fromJson(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    const auto id = json::optString(value, "id");
    if (!id)
        return std::nullopt;
    LocalProfile profile;
    profile.id = *id;
    profile.name = QStringLiteral("Perfil");
    qint64 color = kDefaultColor;
    if (!json::readOptionalText(value, "name", profile.name) || !json::readOptionalInteger(value, "color", color))
        return std::nullopt;
    // Keeps the low 32 bits, so a stored -1 reads as 0xFFFFFFFF.
    profile.color = quint32(color);
    if (value.contains("locale")) {
        const auto locale = json::optString(value, "locale");
        // A null locale reads as not chosen; other non-text values refuse the profile.
        if (!locale && !value["locale"].is_null())
            return std::nullopt;
        profile.locale = locale;
    }
    return profile;
}

} // namespace tesk
