#pragma once

// Shared by the live TV screen tests: the local time zone the grid is read in.

#include <QByteArray>
#include <QDateTime>

#include <ctime>

namespace tesk::testing {

// Madrid's time zone for the lifetime of the guard (the grid works in local time).
class ScopedMadridTime {
public:
    ScopedMadridTime() : m_saved(qgetenv("TZ"))
    {
        qputenv("TZ", "Europe/Madrid");
        tzset();
    }
    ~ScopedMadridTime()
    {
        if (m_saved.isEmpty())
            qunsetenv("TZ");
        else
            qputenv("TZ", m_saved);
        tzset();
    }

private:
    QByteArray m_saved;
};

// 15 January 2026 at `hour`:`minute` in Madrid (one hour ahead of UTC in winter).
inline QDateTime madrid(int hour, int minute, int second = 0)
{
    return QDateTime(QDate(2026, 1, 15), QTime(0, 0), Qt::UTC).addSecs(qint64(hour - 1) * 3600 + minute * 60 + second);
}

} // namespace tesk::testing
