#pragma once

#include <QString>

#include <optional>

namespace tesk {

// The times of the sync table's "updated_at", in microseconds since the epoch.
struct SyncTime {
    // ISO-8601 in UTC with milliseconds, microseconds when they are not zero, and "Z":
    // "2026-01-01T12:00:33.123Z", "2026-01-01T12:00:33.123456Z".
    static QString format(qint64 micros);
    // Any ISO-8601 offset ("Z", "+02:00", "-0300", "+02") and up to 6 fraction digits;
    // none for anything else.
    static std::optional<qint64> parse(const QString &text);
    // A stored or received time; missing or unreadable: the epoch.
    static qint64 parseOrEpoch(const QString &text) { return parse(text).value_or(0); }
};

} // namespace tesk
