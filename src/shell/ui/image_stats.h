#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace tesk {

class ClockTimer;

// Counts poster loads and writes one summary timing line two seconds after the first
// event of each window: "IMG pedidas=… cargadas=… fallidas=… pend=… avg=…ms max=…ms".
// Each window counts only its own events, so pend can be negative.
class ImageStats : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static constexpr qint64 kWindowMs = 2000;

    explicit ImageStats(QObject *parent);
    static ImageStats &instance();
    static ImageStats *create(QQmlEngine *, QJSEngine *);

    Q_INVOKABLE void onRequested();
    Q_INVOKABLE void onLoaded(qint64 milliseconds);
    Q_INVOKABLE void onError();
    Q_INVOKABLE void flush();

private:
    void scheduleSummary();

    qint64 m_requested = 0;
    qint64 m_loaded = 0;
    qint64 m_failed = 0;
    qint64 m_totalMs = 0;
    qint64 m_maxMs = 0;
    ClockTimer *m_timer = nullptr;
};

} // namespace tesk
