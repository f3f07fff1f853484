/*
 * Turns sizes, times, paths and episode numbers into short texts for display, and a position into
 * a bar fraction. The functions keep no state. Both time formats share split() and differ only
 * below one hour, where resumeTime() pads the minutes.
 */
#include "playback/controls/player_format.h"

#include <algorithm>

namespace tesk::playerformat {

QString size(qint64 bytes)
{
    constexpr double kGiB = 1073741824.0;
    constexpr double kMiB = 1048576.0;
    // The unit is chosen before rounding, so 1048575 bytes stay in KB and read "1024 KB".
    if (bytes >= qint64(kGiB))
        return QString::number(double(bytes) / kGiB, 'f', 2) + QStringLiteral(" GB");
    if (bytes >= qint64(kMiB))
        return QString::number(double(bytes) / kMiB, 'f', 1) + QStringLiteral(" MB");
    if (bytes >= 1024)
        return QString::number(double(bytes) / 1024.0, 'f', 0) + QStringLiteral(" KB");
    return QString::number(bytes) + QStringLiteral(" B");
}

namespace {
struct Hms {
    qint64 h, m, s;
};
Hms split(std::chrono::milliseconds duration)
{
    // Part seconds are cut, not rounded, and a negative duration counts as zero: 3723900 ms gives
    // 1, 2, 3.
    const qint64 total = std::max<qint64>(0, duration.count() / 1000);
    return {total / 3600, (total / 60) % 60, total % 60};
}
QString two(qint64 value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}
} // namespace

QString seekTime(std::chrono::milliseconds duration)
{
    const Hms t = split(duration);
    if (t.h > 0)
        return QString::number(t.h) + QLatin1Char(':') + two(t.m) + QLatin1Char(':') + two(t.s);
    return QString::number(t.m) + QLatin1Char(':') + two(t.s);
}

QString resumeTime(std::chrono::milliseconds duration)
{
    const Hms t = split(duration);
    if (t.h > 0)
        return QString::number(t.h) + QLatin1Char(':') + two(t.m) + QLatin1Char(':') + two(t.s);
    return two(t.m) + QLatin1Char(':') + two(t.s);
}

QString episodeLabel(const PlayableSource &source)
{
    QString label;
    // Presence is tested, not the number, so season 0 still gives "T0".
    if (source.season)
        label += QLatin1Char('T') + QString::number(*source.season);
    if (source.episode)
        label += QLatin1Char('E') + QString::number(*source.episode);
    return label;
}

QString fileName(const QString &path)
{
    // lastIndexOf() gives -1 for a missing separator; with neither present, mid(0) returns the
    // whole path.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

double fraction(std::chrono::milliseconds at, std::chrono::milliseconds duration)
{
    if (duration.count() < 1)
        return 0.0;
    return std::clamp(double(at.count()) / double(duration.count()), 0.0, 1.0);
}

} // namespace tesk::playerformat
