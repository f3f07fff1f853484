#pragma once

#include "platform/json/json.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace tesk {

// The enriched data of one film or series, under its content id. Also the format of the
// metadata files on disk: one JSON object with every field below as a key, in this
// order, always present (null when none).
struct VisualMetadata {
    QString contentId;
    std::optional<QString> title;
    std::optional<QString> originalTitle;
    std::optional<QString> overview;
    std::optional<QString> posterUrl;
    std::optional<QString> backdropUrl;
    std::optional<QString> fanartPosterUrl;
    std::optional<QString> fanartBackdropUrl;
    std::optional<QString> logoUrl;
    std::optional<QString> clearLogoUrl;
    std::optional<QString> releaseDate;
    std::optional<QString> year;
    std::optional<qint64> runtimeMinutes;
    std::optional<double> rating;
    QStringList genres;
    QStringList actors;
    QStringList directors;
    std::optional<QString> trailerUrl;
    std::optional<QString> tmdbId;
    std::optional<QString> fanartId;
    std::optional<QString> omdbId;
    QString metadataSource = QStringLiteral("tmdb");
    QDateTime fetchedAt; // local time

    Json toJson() const;
    QByteArray toJsonString() const;
    // Strict: none when `contentId` is not a string, a field has the wrong JSON type, or
    // `fetchedAt` is missing or not an ISO 8601 date and time.
    static std::optional<VisualMetadata> fromJson(const Json &object);
    static std::optional<VisualMetadata> fromJsonString(const QByteArray &text);

    // "2026-12-13T20:12:59.123": local, no zone, milliseconds.
    static QString formatTimestamp(const QDateTime &local);
    // Also takes up to 6 fraction digits and an optional zone (then turned local).
    static std::optional<QDateTime> parseTimestamp(const QString &text);

    bool operator==(const VisualMetadata &) const = default;
};

} // namespace tesk
