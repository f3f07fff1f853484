#pragma once

#include "platform/json/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace tesk {

// Where an expiry date came from (stored by name).
enum class PlaylistExpirySource { xtreamApi, m3uUrl, m3uHeader, cached, unknown };

QString playlistExpirySourceName(PlaylistExpirySource source);
// The value of that exact name; anything else gives unknown.
PlaylistExpirySource playlistExpirySourceFromName(const QString &name);

// The provider-account expiry record of a playlist. Immutable value.
struct PlaylistExpiryInfo {
    QString playlistId;
    QString playlistName;
    std::optional<QDateTime> expiresAt; // local; absent when the provider gives no date
    PlaylistExpirySource source = PlaylistExpirySource::unknown;
    std::optional<QString> accountStatus;
    QDateTime checkedAt;

    // Six keys in their fixed order; times as ISO-8601 text, absent ones as null.
    Json toJson() const;
    // Never fails on content: unreadable times give absent (expiresAt) or the current
    // time (checkedAt). Only a value of the wrong JSON type under a key gives nullopt.
    static std::optional<PlaylistExpiryInfo> fromJson(const Json &object);
};

} // namespace tesk
