#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tesk {

class ClockTimer;

// The place where short floating messages appear at the bottom of the window. One
// message at a time: a new one replaces the shown one instead of queueing behind it.
// The root view owns one host and draws it (SnackBar.qml); screens reach it through the root.
class SnackBarHost : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the application root")
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(bool visible READ isVisible NOTIFY changed)
    // Rises with every message shown, so a view can restart its entry animation.
    Q_PROPERTY(int serial READ serial NOTIFY changed)
public:
    explicit SnackBarHost(QObject *parent = nullptr);

    QString text() const { return m_text; }
    bool isVisible() const { return m_visible; }
    int serial() const { return m_serial; }

    // Shows `text` for `durationMs`, replacing whatever is shown.
    void show(const QString &text, int durationMs);
    // Removes the shown message (nothing is ever queued).
    void clearSnackBars();

signals:
    void changed();

private:
    QString m_text;
    bool m_visible = false;
    int m_serial = 0;
    QPointer<ClockTimer> m_timer;
};

} // namespace tesk
