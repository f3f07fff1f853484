/*
 * Judges how far a title has been watched and converts history entries to and from JSON. Reading
 * goes through small typed helpers that accept a missing key but return false for a value of the
 * wrong type or range. fromJson() therefore takes entries with fields left out and rejects one
 * with a single bad field. Positions are exchanged in seconds, dates in milliseconds since the
 * epoch.
 */
#include "features/player/watch_history_entry.h"

#include <algorithm>
#include <limits>

namespace tesk {

namespace {

// The widest time a date can hold: 100,000,000 days either side of the epoch.
constexpr qint64 kMaxDateMs = 8'640'000'000'000'000;

bool readText(const Json &object, const char *key, QString &out)
{
    const auto it = object.find(key);
    // A missing key leaves `out` alone, which is how the defaults set by fromJson() survive.
    if (it == object.end())
        return true;
    if (!it->is_string())
        return false;
    out = json::qstr(it->get<std::string>());
    return true;
}

bool readInteger(const Json &object, const char *key, qint64 &out)
{
    const auto it = object.find(key);
    if (it == object.end())
        return true;
    const auto value = json::asInteger(*it, /*acceptIntegralDouble=*/false);
    if (!value)
        return false;
    out = *value;
    return true;
}

bool readIndex(const Json &object, const char *key, int &out)
{
    // Starts from the present value, so a missing key hands the same index back through the range
    // check.
    qint64 value = out;
    if (!readInteger(object, key, value) || value < std::numeric_limits<int>::min()
        || value > std::numeric_limits<int>::max())
        return false;
    out = int(value);
    return true;
}

bool readSeconds(const Json &object, const char *key, std::chrono::milliseconds &out)
{
    // Unlike in readText(), a missing key does not keep the old value: `out` becomes zero.
    qint64 seconds = 0;
    // Seconds that would not fit in milliseconds are no real position.
    if (!readInteger(object, key, seconds) || seconds > kMaxDateMs / 1000 || seconds < -kMaxDateMs / 1000)
        return false;
    out = std::chrono::seconds(seconds);
    return true;
}

bool readTime(const Json &object, const char *key, QDateTime &out)
{
    // A missing key gives the epoch, which is a valid date and so can be compared with others.
    qint64 ms = 0;
    if (!readInteger(object, key, ms) || ms > kMaxDateMs || ms < -kMaxDateMs)
        return false;
    out = QDateTime::fromMSecsSinceEpoch(ms);
    return true;
}

} // namespace

bool WatchHistoryEntry::isWatched() const
{
    // Strictly above 95 percent: of 600 seconds, 570 is not yet watched and 571 is.
    return double(positionSeconds()) > 0.95 * double(durationSeconds());
}

bool WatchHistoryEntry::canResume() const
{
    const double d = double(durationSeconds());
    const double p = double(positionSeconds());
    // Without this test, 0 of 0 seconds would pass both bounds below.
    if (durationSeconds() == 0)
        return false;
    // Both ends count: a title of 600 seconds can be resumed from 60 to 540.
    return p >= 0.1 * d && p <= 0.9 * d;
}

double WatchHistoryEntry::watchProgress() const
{
    if (durationSeconds() == 0)
        return 0.0;
    // The clamp covers positions outside the title: 700 of 600 seconds gives 1.0.
    return std::clamp(double(positionSeconds()) / double(durationSeconds()), 0.0, 1.0);
}

Json WatchHistoryEntry::toJson() const
{
    Json out = Json::object();
    out["entryId"] = json::str(entryId);
    out["title"] = json::str(title);
    out["imageUrl"] = json::str(imageUrl);
    out["type"] = json::str(type);
    out["positionSeconds"] = positionSeconds();
    out["durationSeconds"] = durationSeconds();
    // An invalid date is written as 0 and so comes back as the epoch, not as an invalid date.
    out["watchedAtMs"] = watchedAt.isValid() ? watchedAt.toMSecsSinceEpoch() : 0;
    out["lastResumedAtMs"] = lastResumedAt.isValid() ? lastResumedAt.toMSecsSinceEpoch() : 0;
    // Track choices that are empty or negative are left out; fromJson() then keeps the field's
    // default.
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
    // Defaults go in before the reads, so an entry without a title or type keeps these.
    entry.title = QStringLiteral("Desconocido");
    entry.type = QStringLiteral("movie");
    entry.watchedAt = QDateTime::fromMSecsSinceEpoch(0);
    entry.lastResumedAt = entry.watchedAt;
    const bool ok = readText(json, "entryId", entry.entryId) && readText(json, "title", entry.title)
                    && readText(json, "imageUrl", entry.imageUrl) && readText(json, "type", entry.type)
                    && readSeconds(json, "positionSeconds", entry.position)
                    && readSeconds(json, "durationSeconds", entry.duration)
                    && readTime(json, "watchedAtMs", entry.watchedAt)
                    && readTime(json, "lastResumedAtMs", entry.lastResumedAt)
                    && readText(json, "audioLang", entry.audioLang) && readText(json, "audioTitle", entry.audioTitle)
                    && readIndex(json, "audioIdx", entry.audioIdx) && readText(json, "subLang", entry.subLang)
                    && readText(json, "subTitle", entry.subTitle) && readIndex(json, "subIdx", entry.subIdx);
    if (!ok)
        return std::nullopt;
    return entry;
}

} // namespace tesk
