#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace tesk {

// Reading and writing of ISO-8601 dates and times as stored records and playlist
// hints carry them.
class IsoDateTime {
public:
    // A lenient ISO-8601 read: a date "YYYY-MM-DD" (the "-" may be left out; the year may
    // have a sign and up to six digits), optionally followed by "T" or a space and a time
    // "HH", "HH:MM", "HH:MM:SS" or "HH:MM:SS.fff" (the ":" may be left out), optionally
    // followed by "Z" or an offset "+HH", "+HHMM" or "+HH:MM". Without a zone the time is
    // local; with one it is that instant. Values past their range roll over (month 13 is
    // January of the next year, 30 February is early March). Returned in local time;
    // nullopt for anything else.
    static std::optional<QDateTime> parse(const QString &text);

    // "YYYY-MM-DDTHH:MM:SS.mmm" of the local time, without a zone (a UTC time gets "Z").
    static QString format(const QDateTime &time);

    // The local date and time of `year`, `month` and `day` at midnight, rolling over
    // values past their range like parse() does.
    static QDateTime localMidnight(int year, int month, int day);
};

} // namespace tesk
