#pragma once

// The names the sync engine stores its own records under, and the scopes it knows by
// name: shared by the engine's files (the session and scopes in one, the reads and
// uploads in the other).
#include <QString>
#include <QStringList>

namespace tesk::cloud_sync_keys {

inline const QString kTimePrefix = QStringLiteral("tesk.sync.ts.");
inline const QString kChangedPrefix = QStringLiteral("tesk.sync.changed.");
// Digest of the payload last seen, so a notification that changed nothing is no change.
inline const QString kSeenPrefix = QStringLiteral("tesk.sync.seen.");
inline const QString kUserKey = QStringLiteral("tesk.sync.uid");
// The later-change-wins scopes whose local state came with the device from another
// account: not uploaded for this one until it changed them or merged a row of them.
inline const QString kInheritedKey = QStringLiteral("tesk.sync.inherited");
inline const QString kWatchHistory = QStringLiteral("watch_history");
inline const QString kPlaybackLang = QStringLiteral("playback_lang");
inline const QString kWeatherPlaces = QStringLiteral("weather_places");
inline const QString kAppSettings = QStringLiteral("app_settings");
inline const QString kUserContentPrefix = QStringLiteral("user_content.");
inline const QStringList kLaterChangeWins = {kPlaybackLang, kWeatherPlaces, kAppSettings};
// The engine's own records of an account's scopes, kept and brought back with its data.
inline const QStringList kRecordPrefixes = {kTimePrefix, kChangedPrefix, kSeenPrefix};

} // namespace tesk::cloud_sync_keys
