#pragma once

// Shared by the live TV screen tests: the local time zone the grid is read in.

#include "support/scoped_time_zone.h"

#include <QDateTime>

namespace tesk::testing {

// Madrid's time zone for the lifetime of the guard (the grid works in local time).
class ScopedMadridTime : public ScopedTimeZone {
public:
    ScopedMadridTime() : ScopedTimeZone("Europe/Madrid") {}
};

// 15 January 2026 at `hour`:`minute` in Madrid (one hour ahead of UTC in winter).
inline QDateTime madrid(int hour, int minute, int second = 0)
{
    return QDateTime(QDate(2026, 1, 15), QTime(0, 0), Qt::UTC).addSecs(qint64(hour - 1) * 3600 + minute * 60 + second);
}

} // namespace tesk::testing
