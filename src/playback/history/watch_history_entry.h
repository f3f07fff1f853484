#pragma once

#include "platform/json/json.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <optional>

namespace tesk {

// How far the user got in one film or episode. Immutable value; keyed by the
// title's history id (entryIdForSource).
struct WatchHistoryEntry {
    QString entryId;
    QString title;
    QString imageUrl; // "" when none
    QString type;     // "movie" or "series"
    std::chrono::milliseconds position{0};
    std::chrono::milliseconds duration{0}; // zero when the player knew no length
    QDateTime watchedAt;
    QDateTime lastResumedAt; // time of the last save: orders the store, decides sync merges
    QString audioLang;
    QString audioTitle;
    int audioIdx = -1;
    QString subLang;
    QString subTitle;
    int subIdx = -1;

    // Whole seconds, as stored.
    qint64 positionSeconds() const { return position.count() / 1000; }
    qint64 durationSeconds() const { return duration.count() / 1000; }

    // Past 95 % of the length. With no known length any positive position counts.
    bool isWatched() const;
    // Between 10 % and 90 % of a known length, both included.
    bool canResume() const;
    // Position over length, within 0..1; 0 without a length.
    double watchProgress() const;

    // Members in this order: entryId, title, imageUrl, type, positionSeconds,
    // durationSeconds, watchedAtMs, lastResumedAtMs, then audioLang, audioTitle (when
    // not empty), audioIdx (when 0 or more), subLang, subTitle, subIdx likewise.
    Json toJson() const;
    // Every member optional (title "Desconocido", type "movie", numbers 0, indices -1,
    // texts ""). None when `json` is not an object, a text is not a JSON string, a
    // number is not a JSON integer, or a time lies outside the range of a date.
    static std::optional<WatchHistoryEntry> fromJson(const Json &json);

    bool operator==(const WatchHistoryEntry &) const = default;
};

} // namespace tesk
