#pragma once

#include <QByteArray>

#include <ctime>

namespace tesk::testing {

// The process's local time zone set to `zone` (an Olson name) for the guard's lifetime.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char *zone) : m_saved(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_saved.isEmpty())
            qunsetenv("TZ");
        else
            qputenv("TZ", m_saved);
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone &) = delete;
    ScopedTimeZone &operator=(const ScopedTimeZone &) = delete;

private:
    QByteArray m_saved;
};

} // namespace tesk::testing
