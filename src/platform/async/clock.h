#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <coroutine>
#include <functional>
#include <map>
#include <optional>
#include <memory>

namespace tesk {

class ClockTimer;

// The one source of time and delays. Every wait of the product goes through
// Clock::instance() so that tests can swap in a ManualClock and run on virtual time.
class Clock {
public:
    virtual ~Clock() = default;

    // Wall time in UTC.
    virtual QDateTime now() const = 0;
    qint64 nowMs() const { return now().toMSecsSinceEpoch(); }
    // Wall time in microseconds since the epoch, for rules that count microseconds.
    virtual qint64 nowMicros() const { return nowMs() * 1000; }
    // Monotonic milliseconds since an arbitrary origin; only differences mean anything.
    virtual qint64 monotonicMs() const = 0;

    // Suspends the calling coroutine for `ms` milliseconds of this clock's time.
    virtual QCoro::Task<> sleep(std::chrono::milliseconds ms) = 0;
    QCoro::Task<> sleepMs(qint64 ms) { return sleep(std::chrono::milliseconds(ms)); }
    // Suspends like sleep(), but ends early when `owner` is destroyed or the application
    // object goes (the first step of its destructor), and then gives false: a wait left
    // parked once the event loop has stopped would keep its coroutine, and every frame
    // that awaits it, for good. The caller ends on false. UI thread only.
    virtual QCoro::Task<bool> sleepUnlessGone(const QObject *owner, std::chrono::milliseconds ms) = 0;
    QCoro::Task<bool> sleepUnlessGoneMs(const QObject *owner, qint64 ms)
    {
        return sleepUnlessGone(owner, std::chrono::milliseconds(ms));
    }

    // A timer driven by this clock. The caller owns it (or gives it a parent).
    virtual ClockTimer *createTimer(QObject *parent = nullptr) = 0;

    static Clock &instance();
    // Installs a clock for the whole process (tests); nullptr restores the system clock.
    // The caller keeps ownership.
    static void setInstance(Clock *clock);
};

// A single-shot or repeating timer whose time base is a Clock.
class ClockTimer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ClockTimer() override = default;

    virtual void start(qint64 intervalMs) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    void setSingleShot(bool singleShot) { m_singleShot = singleShot; }
    bool isSingleShot() const { return m_singleShot; }

    // Calls `fn` once after `ms` on the process clock; the call is dropped when
    // `context` is destroyed first.
    static void singleShot(qint64 ms, QObject *context, std::function<void()> fn);

signals:
    void timeout();

protected:
    bool m_singleShot = false;
};

// Real time, QTimer-based.
class SystemClock final : public Clock {
public:
    QDateTime now() const override;
    qint64 nowMicros() const override;
    qint64 monotonicMs() const override;
    QCoro::Task<> sleep(std::chrono::milliseconds ms) override;
    QCoro::Task<bool> sleepUnlessGone(const QObject *owner, std::chrono::milliseconds ms) override;
    ClockTimer *createTimer(QObject *parent = nullptr) override;
};

// Virtual time for tests: nothing happens until advance() moves the time forward.
// Sleeping coroutines and timers that fall due are resumed in due-time order
// (ties in scheduling order), on the calling thread.
class ManualClock final : public Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC));
    ~ManualClock() override;

    QDateTime now() const override;
    qint64 nowMicros() const override { return (m_wallOffsetMs + m_elapsedMs) * 1000 + m_extraMicros; }
    qint64 monotonicMs() const override { return m_elapsedMs; }
    QCoro::Task<> sleep(std::chrono::milliseconds ms) override;
    // Falls due like sleep() (and is woken with the clock like it); an owner that goes
    // first ends it at once with false.
    QCoro::Task<bool> sleepUnlessGone(const QObject *owner, std::chrono::milliseconds ms) override;
    ClockTimer *createTimer(QObject *parent = nullptr) override;

    // Moves time forward by `ms`, running everything that falls due on the way.
    void advance(qint64 ms);
    void advance(std::chrono::milliseconds ms) { advance(qint64(ms.count())); }
    // Moves time forward by `us` microseconds; timers fall due as whole milliseconds pass.
    void advanceMicros(qint64 us);
    // Sets the wall time without running anything (a clock change, not time passing).
    void setWallTime(const QDateTime &time);
    // Number of sleeps and active timers waiting for their due time.
    int pendingCount() const { return int(m_queue.size()); }
    // Due time (monotonic ms) of the earliest waiting sleep or timer, if any.
    std::optional<qint64> nextDueMs() const
    {
        if (m_queue.empty())
            return std::nullopt;
        return m_queue.begin()->first.first;
    }

private:
    friend class ManualTimer;
    using Key = std::pair<qint64, quint64>; // due time, scheduling sequence
    struct Pending {
        std::coroutine_handle<> handle;          // a sleeping coroutine, or
        std::function<void()> callback;          // a timer's expiry
    };
    Key schedule(qint64 dueMs, Pending pending);
    void cancel(const Key &key);

    qint64 m_wallOffsetMs = 0; // wall time at elapsed 0
    qint64 m_elapsedMs = 0;
    qint64 m_extraMicros = 0; // 0..999 beyond m_elapsedMs
    quint64 m_sequence = 0;
    std::map<Key, Pending> m_queue;
};

// Installs a ManualClock for the lifetime of the guard (tests).
class ScopedManualClock {
public:
    ScopedManualClock() { Clock::setInstance(&clock); }
    ~ScopedManualClock() { Clock::setInstance(nullptr); }
    ManualClock clock;
    ManualClock *operator->() { return &clock; }
};

} // namespace tesk
