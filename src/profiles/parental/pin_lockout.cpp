/*
 * Counts rejected PINs and turns the count into a timed lock that survives a restart. Every public
 * call first loads the stored state through ensureLoaded and then works on the fields in memory;
 * recordRejection and reset write them back at once. No timer ends a lock: remainingMs compares
 * its end with the clock on each call, so an end that has passed simply reads as 0.
 */
#include "profiles/parental/pin_lockout.h"

#include "platform/async/clock.h"
#include "platform/json/json.h"

#include <algorithm>

namespace tesk {

PinLockout::PinLockout(QString key, Preferences *preferences) : m_key(std::move(key)), m_preferences(preferences) {}

Preferences &PinLockout::store() const
{
    return m_preferences ? *m_preferences : Preferences::instance();
}

void PinLockout::ensureLoaded()
{
    if (m_loaded)
        return;
    // Set before the read, so a missing or malformed record leaves zero rejections and no lock,
    // and is not read again.
    m_loaded = true;
    const auto text = store().getString(m_key);
    if (!text)
        return;
    const auto parsed = json::parse(text->toUtf8());
    if (!parsed || !parsed->is_object())
        return;
    m_failedAttempts = int(std::clamp<qint64>(json::optInteger(*parsed, "failedAttempts").value_or(0), 0, 1000000));
    if (const auto until = json::optString(*parsed, "blockedUntil")) {
        m_blockedUntil = QDateTime::fromString(*until, Qt::ISODateWithMs).toUTC();
        // An unreadable end after three rejections still locks, for the shortest time allowed.
        if (!m_blockedUntil.isValid() && m_failedAttempts > kFreeAttempts)
            m_blockedUntil = Clock::instance().now().addMSecs(kLockMs);
    }
}

qint64 PinLockout::remainingMs()
{
    ensureLoaded();
    if (!m_blockedUntil.isValid())
        return 0;
    const QDateTime now = Clock::instance().now();
    qint64 remaining = now.msecsTo(m_blockedUntil);
    if (remaining > kLockMs) {
        // The shortened end is kept, so the countdown runs on from here instead of starting again
        // at 300 s on each call.
        m_blockedUntil = now.addMSecs(kLockMs);
        remaining = kLockMs;
    }
    return std::max<qint64>(remaining, 0);
}

bool PinLockout::isLocked()
{
    return remainingMs() > 0;
}

int PinLockout::remainingSeconds()
{
    // With 1 ms left, (1 + 999) / 1000 = 1: a lock still running never shows 0 s.
    return int((remainingMs() + 999) / 1000);
}

int PinLockout::failedAttempts()
{
    ensureLoaded();
    return m_failedAttempts;
}

void PinLockout::recordRejection()
{
    ensureLoaded();
    ++m_failedAttempts;
    if (m_failedAttempts > kFreeAttempts)
        m_blockedUntil = Clock::instance().now().addMSecs(kLockMs);
    save();
}

void PinLockout::reset()
{
    ensureLoaded();
    // A right PIN with no earlier rejection costs no write.
    if (m_failedAttempts == 0 && !m_blockedUntil.isValid())
        return;
    m_failedAttempts = 0;
    m_blockedUntil = QDateTime();
    save();
}

void PinLockout::save()
{
    Json object = Json::object();
    object["failedAttempts"] = m_failedAttempts;
    if (m_blockedUntil.isValid())
        object["blockedUntil"] = json::str(m_blockedUntil.toUTC().toString(Qt::ISODateWithMs));
    else
        object["blockedUntil"] = nullptr;
    store().setString(m_key, QString::fromUtf8(json::dump(object)));
}

} // namespace tesk
