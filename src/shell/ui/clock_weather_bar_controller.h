#pragma once

#include <QObject>
#include <QString>
#include <QTime>
#include <QtQml/qqmlregistration.h>

namespace tesk {

class ClockTimer;

// The clock and weather pill of the shell's main area. Redraws the time every second
// until the next minute boundary (plus the fraction of a second it was made at), then
// every sixty seconds; the weather part follows ShellWeather. Runs on the process clock.
class ClockWeatherBarController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString timeText READ timeText NOTIFY changed)
public:
    explicit ClockWeatherBarController(QObject *parent = nullptr);

    QString timeText() const { return m_timeText; }

    // "07:05" with the 24-hour flag, else "7:05 PM" (12 for hour 0 and hour 12).
    static QString formatTime(const QTime &time, bool use24h);

signals:
    void changed();

private:
    void redraw();

    QString m_timeText;
    ClockTimer *m_timer;
};

} // namespace tesk
