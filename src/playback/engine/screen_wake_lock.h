#pragma once

#include <QObject>

#include <optional>

namespace tesk {

// Keeps the screen awake while something plays full screen. Counted: every holder
// acquires once and releases once (the VOD screen from open to close, the live
// player from an accepted open to its stop or dispose); the screen saver is inhibited
// while at least one holder remains. Inhibits through the desktop's
// org.freedesktop.ScreenSaver service over D-Bus where there is one; the calls never
// wait for an answer. UI thread only.
class ScreenWakeLock : public QObject {
    Q_OBJECT
public:
    static ScreenWakeLock &instance();
    explicit ScreenWakeLock(QObject *parent);

    void acquire();
    void release();
    int holders() const { return m_holders; }
    bool isHeld() const { return m_holders > 0; }

signals:
    void heldChanged(bool held);

private:
    void inhibit();
    void uninhibit();

    int m_holders = 0;
    std::optional<uint> m_cookie;
    bool m_inhibitPending = false;
};

} // namespace tesk
