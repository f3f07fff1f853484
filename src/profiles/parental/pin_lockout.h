#pragma once

#include "platform/preferences/preferences.h"

#include <QDateTime>
#include <QString>

namespace tesk {

// Wrong-PIN counter of one PIN, saved at once under its own key as
// {"failedAttempts": n, "blockedUntil": UTC ISO text or null}, so a restart keeps a
// lock. The third rejection locks for 300 s; every rejection after that locks again;
// a right PIN resets. A stored end more than 300 s ahead (a clock put back) counts
// as 300 s from now. UI thread only.
class PinLockout {
public:
    static constexpr int kFreeAttempts = 2;
    static constexpr qint64 kLockMs = 300000;

    // `preferences` null: the process-wide store, looked up at first use.
    explicit PinLockout(QString key, Preferences *preferences = nullptr);

    bool isLocked();
    // Whole seconds until the lock ends, rounded up; 0 when not locked.
    int remainingSeconds();
    int failedAttempts();

    void recordRejection();
    void reset();

private:
    Preferences &store() const;
    void ensureLoaded();
    void save();
    qint64 remainingMs();

    QString m_key;
    Preferences *m_preferences = nullptr;
    bool m_loaded = false;
    int m_failedAttempts = 0;
    QDateTime m_blockedUntil; // UTC; invalid when not locked
};

} // namespace tesk
