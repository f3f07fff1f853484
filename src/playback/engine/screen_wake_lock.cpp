/*
 * Turns a count of holders into Inhibit and UnInhibit calls on the session bus. UnInhibit needs
 * the cookie that Inhibit's answer brings, so a release that comes before the answer is finished
 * by the reply handler. The count, cookie and pending flag have no lock and rely on use from one
 * thread.
 */
#include "playback/engine/screen_wake_lock.h"

#include "platform/debug/debug_log.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace tesk {

namespace {
const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");
} // namespace

ScreenWakeLock &ScreenWakeLock::instance()
{
    // The application object owns the lock and deletes it, so the first call belongs after that
    // object is created and none may follow its destruction.
    static ScreenWakeLock *lock = new ScreenWakeLock(QCoreApplication::instance());
    return *lock;
}

ScreenWakeLock::ScreenWakeLock(QObject *parent) : QObject(parent) {}

void ScreenWakeLock::acquire()
{
    if (++m_holders == 1) {
        inhibit();
        emit heldChanged(true);
    }
}

void ScreenWakeLock::release()
{
    // An extra release is ignored; a negative count would keep the next acquire from reaching 1
    // and inhibiting.
    if (m_holders == 0)
        return;
    if (--m_holders == 0) {
        uninhibit();
        emit heldChanged(false);
    }
}

void ScreenWakeLock::inhibit()
{
    // With a request still pending, a release followed by a new acquire sends no second one: the
    // handler finds a holder and keeps the cookie.
    if (m_cookie || m_inhibitPending)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Inhibit"));
    call << QCoreApplication::applicationName() << QStringLiteral("Playing video");
    m_inhibitPending = true;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *done) {
        done->deleteLater();
        m_inhibitPending = false;
        const QDBusPendingReply<uint> reply = *done;
        if (reply.isError()) {
            // No screen saver service on this desktop: nothing to keep awake.
            DebugLog::line(QStringLiteral("[WakeLock]"), QStringLiteral("no screen saver inhibit: ") + reply.error().name());
            return;
        }
        m_cookie = reply.value();
        // Released while the answer was on its way.
        if (m_holders == 0)
            uninhibit();
    });
}

void ScreenWakeLock::uninhibit()
{
    if (!m_cookie)
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("UnInhibit"));
    call << *m_cookie;
    // Forgotten at once, so the next acquire asks for a new cookie.
    m_cookie.reset();
    QDBusConnection::sessionBus().asyncCall(call);
}

} // namespace tesk
