/*
 * Converts history entries to and from JSON and derives watched state, resumability and progress
 * from position and length. These work in whole seconds, the unit that is stored. Reading starts
 * from an entry filled with defaults and gives up on the first member that is malformed or out of
 * range.
 */
#include "playback/history/watch_history_entry.h"

#include <algorithm>
#include <limits>

namespace tesk {

namespace {

// The widest time a date can hold: 100,000,000 days either side of the epoch.
constexpr qint64 kMaxDateMs = 8'640'000'000'000'000;

// An absent member leaves seconds at 0, so the result is zero and not a failure. The limit of
// 8,640,000,000,000 seconds also keeps the conversion to milliseconds far from overflowing 64
// bits.
bool readSeconds(const Json &object, const char *key, std::chrono::milliseconds &out)
{
    qint64 seconds = 0;
    // Seconds that would not fit in milliseconds are no real position.
    if (!json::readOptionalInteger(object, key, seconds) || seconds > kMaxDateMs / 1000 || seconds < -kMaxDateMs / 1000)
        return false;
    out = std::chrono::seconds(seconds);
    return true;
}

// An absent member gives the epoch. On failure the output is left untouched.
bool readTime(const Json &object, const char *key, QDateTime &out)
{
    qint64 ms = 0;
    if (!json::readOptionalInteger(object, key, ms) || ms > kMaxDateMs || ms < -kMaxDateMs)
        return false;
    out = QDateTime::fromMSecsSinceEpoch(ms);
    return true;
}

} // namespace

// The comparison is strict: of 100 seconds, 96 count as watched and 95 do not.
bool WatchHistoryEntry::isWatched() const
{
    return double(positionSeconds()) > 0.95 * double(durationSeconds());
}

bool WatchHistoryEntry::canResume() const
{
    const double d = double(durationSeconds());
    const double p = double(positionSeconds());
    // Without this, position 0 of length 0 would pass both bounds below. A length under one second
    // also counts as 0 here.
    if (durationSeconds() == 0)
        return false;
    return p >= 0.1 * d && p <= 0.9 * d;
}

double WatchHistoryEntry::watchProgress() const
{
    if (durationSeconds() == 0)
        return 0.0;
    // The clamp covers a position past the end: 130 of 120 seconds gives 1.0.
    return std::clamp(double(positionSeconds()) / double(durationSeconds()), 0.0, 1.0);
}

Json WatchHistoryEntry::toJson() const
{
    Json out = Json::object();
    out["entryId"] = json::str(entryId);
    out["title"] = json::str(title);
    out["imageUrl"] = json::str(imageUrl);
    out["type"] = json::str(type);
    // Fractions of a second are dropped: 61,500 ms is written as 61 and read back as 61,000 ms, so
    // an entry may differ from its original after a round trip.
    out["positionSeconds"] = positionSeconds();
    out["durationSeconds"] = durationSeconds();
    // An invalid time is written as 0 and comes back as the epoch, which sorts as the oldest.
    out["watchedAtMs"] = watchedAt.isValid() ? watchedAt.toMSecsSinceEpoch() : 0;
    out["lastResumedAtMs"] = lastResumedAt.isValid() ? lastResumedAt.toMSecsSinceEpoch() : 0;
    // Track members that are left out read back as empty text or -1, the same state that caused
    // them to be omitted.
    if (!audioLang.isEmpty())
        out["audioLang"] = json::str(audioLang);
    if (!audioTitle.isEmpty())
        out["audioTitle"] = json::str(audioTitle);
    if (audioIdx >= 0)
        out["audioIdx"] = audioIdx;
    if (!subLang.isEmpty())
        out["subLang"] = json::str(subLang);
    if (!subTitle.isEmpty())
        out["subTitle"] = json::str(subTitle);
    if (subIdx >= 0)
        out["subIdx"] = subIdx;
    return out;
}

std::optional<WatchHistoryEntry> WatchHistoryEntry::fromJson(const Json &json)
{
    if (!json.is_object())
        return std::nullopt;
    WatchHistoryEntry entry;
    entry.title = QStringLiteral("Desconocido");
    entry.type = QStringLiteral("movie");
    entry.watchedAt = QDateTime::fromMSecsSinceEpoch(0);
    entry.lastResumedAt = entry.watchedAt;
    // The chain stops at the first failure, leaving the entry half filled; it is then discarded
    // whole, so no caller sees a partial one.
    const bool ok = json::readOptionalText(json, "entryId", entry.entryId) && json::readOptionalText(json, "title", entry.title)
                    && json::readOptionalText(json, "imageUrl", entry.imageUrl) && json::readOptionalText(json, "type", entry.type)
                    && readSeconds(json, "positionSeconds", entry.position)
                    && readSeconds(json, "durationSeconds", entry.duration)
                    && readTime(json, "watchedAtMs", entry.watchedAt)
                    && readTime(json, "lastResumedAtMs", entry.lastResumedAt)
                    && json::readOptionalText(json, "audioLang", entry.audioLang) && json::readOptionalText(json, "audioTitle", entry.audioTitle)
                    && json::readOptionalInt(json, "audioIdx", entry.audioIdx) && json::readOptionalText(json, "subLang", entry.subLang)
                    && json::readOptionalText(json, "subTitle", entry.subTitle) && json::readOptionalInt(json, "subIdx", entry.subIdx);
    if (!ok)
        return std::nullopt;
    return entry;
}

} // namespace tesk
