#pragma once

#include <QDateTime>
#include <QObject>

namespace tesk {

class ClockTimer;

// The time the weather dashboard shows: taken when it starts and again at the start of
// every minute (a one-shot timer to the next minute, then one every 60 seconds).
class WeatherHeroClock : public QObject {
    Q_OBJECT
public:
    explicit WeatherHeroClock(QObject *parent = nullptr);

    QDateTime now() const { return m_now; }

signals:
    void ticked();

private:
    void tick();

    QDateTime m_now;
    ClockTimer *m_timer = nullptr;
};

} // namespace tesk
