#pragma once

#include "platform/json/json.h"

#include <QColor>
#include <QString>

#include <optional>

namespace tesk {

// One viewer of the installation. Immutable value.
struct LocalProfile {
    static constexpr quint32 kDefaultColor = 0xFF4F8EF7;

    QString id;   // "default", or the creation time in epoch milliseconds
    QString name; // trimmed
    quint32 color = kDefaultColor; // ARGB
    std::optional<QString> locale; // "en", "es", "pt" or "fr" once chosen

    static LocalProfile defaultProfile();

    // First character of the trimmed name in upper case, "?" when empty.
    QString initial() const;
    QColor qcolor() const { return QColor::fromRgba(color); }

    LocalProfile copyWith(std::optional<QString> newName, std::optional<QString> newLocale = std::nullopt) const;

    // {"id", "name", "color"[, "locale"]}.
    Json toJson() const;
    // nullopt when `value` is not an object with a text "id" (or a member has the wrong type).
    static std::optional<LocalProfile> fromJson(const Json &value);
};

} // namespace tesk
