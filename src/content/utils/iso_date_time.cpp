/*
 * Reads lenient ISO-8601 text into local time and writes times back as text. parse() takes the
 * date and the time of day apart: rolledDate() settles the date, and the time is added to its
 * midnight as milliseconds, so values past their range carry over by themselves. localMidnight()
 * shares the same date arithmetic.
 */
#include "content/utils/iso_date_time.h"

#include "platform/regex/ecma_regex.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace tesk {

namespace {

QDate rolledDate(qint64 year, qint64 month, qint64 day)
{
    // Month and day past their range carry into the next unit, as calendar arithmetic does.
    const qint64 monthsFromYear = (month - 1);
    // Rounds down for negative values too, which keeps the month index within 0 to 11. Month 14
    // gives 1 year and index 1, February of the next year; month 0 gives -1 and index 11, December
    // of the year before.
    const qint64 wholeYears = monthsFromYear >= 0 ? monthsFromYear / 12 : -((-monthsFromYear + 11) / 12);
    const int monthIndex = int(monthsFromYear - wholeYears * 12);
    const QDate first(int(year + wholeYears), monthIndex + 1, 1);
    return first.addDays(day - 1);
}

} // namespace

QDateTime IsoDateTime::localMidnight(int year, int month, int day)
{
    const QDate date = rolledDate(year, month, day);
    return QDateTime(date, QTime(0, 0), Qt::LocalTime);
}

std::optional<QDateTime> IsoDateTime::parse(const QString &text)
{
    // The groups are read by number below: 1 to 3 date, 4 to 7 time, 8 to 11 zone. A new capturing
    // group would shift them.
    static const QRegularExpression pattern = EcmaRegex::compile(QStringLiteral(
        "^([+-]?\\d{4,6})-?(\\d\\d)-?(\\d\\d)"                      // date
        "(?:[ T](\\d\\d)(?::?(\\d\\d)(?::?(\\d\\d)(?:[.,](\\d+))?)?)?" // time
        "( ?[zZ]| ?([-+])(\\d\\d)(?::?(\\d\\d))?)?)?$"));             // zone
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;

    const qint64 year = match.captured(1).toLongLong();
    const qint64 month = match.captured(2).toLongLong();
    const qint64 day = match.captured(3).toLongLong();
    const qint64 hour = match.captured(4).toLongLong();
    const qint64 minute = match.captured(5).toLongLong();
    const qint64 second = match.captured(6).toLongLong();
    qint64 millis = 0;
    // Padded, then cut to three digits without rounding: "5" gives 500, "123456" gives 123.
    if (const QString fraction = match.captured(7); !fraction.isEmpty())
        millis = (fraction + QStringLiteral("000")).left(3).toLongLong();

    const QDate date = rolledDate(year, month, day);
    if (!date.isValid())
        return std::nullopt;
    const qint64 offsetMs = ((hour * 60 + minute) * 60 + second) * 1000 + millis;

    if (match.captured(8).isEmpty()) {
        const QDateTime midnight(date, QTime(0, 0), Qt::LocalTime);
        const QDateTime result = midnight.addMSecs(offsetMs);
        if (!result.isValid())
            return std::nullopt;
        return result;
    }
    qint64 zoneMs = 0;
    if (!match.captured(9).isEmpty()) {
        zoneMs = (match.captured(10).toLongLong() * 60 + match.captured(11).toLongLong()) * 60 * 1000;
        if (match.captured(9) == QLatin1String("-"))
            zoneMs = -zoneMs;
    }
    // The offset is subtracted to reach UTC: 12:00 at +02:00 is 10:00 UTC. "Z" leaves it at 0.
    const QDateTime utc = QDateTime(date, QTime(0, 0), Qt::UTC).addMSecs(offsetMs - zoneMs);
    if (!utc.isValid())
        return std::nullopt;
    return utc.toLocalTime();
}

QString IsoDateTime::format(const QDateTime &time)
{
    if (time.timeSpec() == Qt::UTC)
        return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

} // namespace tesk
