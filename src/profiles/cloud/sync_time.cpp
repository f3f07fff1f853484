/*
 * Converts between microseconds since the epoch and ISO-8601 text. `format` splits the count into
 * whole seconds and a fraction that is not negative; `parse` checks the shape with a pattern, then
 * the calendar values, and takes out the zone offset, so one instant written in two zones gives
 * one number.
 */
#include "profiles/cloud/sync_time.h"

#include <QDateTime>
#include <QRegularExpression>

namespace tesk {

namespace {

// Rounds down where C++ division rounds towards zero, for a positive divisor. Times before 1970
// thus keep a fraction from 0 to 999999: -1 microsecond gives second -1 and fraction 999999.
qint64 floorDiv(qint64 value, qint64 divisor)
{
    return value >= 0 ? value / divisor : -((-value + divisor - 1) / divisor);
}

} // namespace

QString SyncTime::format(qint64 micros)
{
    const qint64 seconds = floorDiv(micros, 1'000'000);
    const qint64 fraction = micros - seconds * 1'000'000;
    const QDateTime time = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
    QString text = time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('.');
    if (fraction % 1000 == 0)
        text += QStringLiteral("%1").arg(fraction / 1000, 3, 10, QLatin1Char('0'));
    else
        text += QStringLiteral("%1").arg(fraction, 6, 10, QLatin1Char('0'));
    return text + QLatin1Char('Z');
}

std::optional<qint64> SyncTime::parse(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(
            R"(^(\d{4})-(\d{2})-(\d{2})[Tt ](\d{2}):(\d{2}):(\d{2})(?:\.(\d{1,6}))?([Zz]|[+-]\d{2}(?::?\d{2})?)$)"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt());
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    qint64 micros = QDateTime(date, time, Qt::UTC).toSecsSinceEpoch() * 1'000'000;
    // Padding on the right turns the digits into microseconds: "5" becomes 500000, and a missing
    // fraction becomes 0.
    micros += match.captured(7).leftJustified(6, QLatin1Char('0')).toLongLong();
    const QString zone = match.captured(8);
    if (zone.compare(QLatin1String("Z"), Qt::CaseInsensitive) != 0) {
        QString digits = zone.mid(1);
        digits.remove(QLatin1Char(':'));
        const int hours = digits.left(2).toInt();
        const int minutes = digits.size() > 2 ? digits.mid(2).toInt() : 0;
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        const qint64 offset = (qint64(hours) * 60 + minutes) * 60 * 1'000'000;
        // A plus sign means local time is ahead of UTC, so the offset comes off: 12:00 at "+02:00"
        // is 10:00 UTC.
        micros += zone.startsWith(QLatin1Char('-')) ? offset : -offset;
    }
    return micros;
}

} // namespace tesk
