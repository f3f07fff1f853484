#include "platform/async/clock.h"

#include "platform/async/event_loop_resume.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <QCoro/QCoroTimer>

#include <algorithm>
#include <atomic>
#include <limits>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace tesk {

namespace {

std::atomic<Clock *> g_clockOverride{nullptr};

// The manual clocks alive now, each with the serial it got when built. A timer can
// outlive its clock (a request still running when a test drops its clock); it must
// then reach neither into the freed clock nor into a new one built at the same address.
std::mutex g_manualClocksMutex;
std::unordered_map<const ManualClock *, quint64> g_manualClocks;
quint64 g_manualClockSerial = 0;

quint64 manualClockSerial(const ManualClock *clock)
{
    std::lock_guard lock(g_manualClocksMutex);
    const auto found = g_manualClocks.find(clock);
    return found == g_manualClocks.end() ? 0 : found->second;
}

class SystemTimer final : public ClockTimer {
public:
    explicit SystemTimer(QObject *parent) : ClockTimer(parent)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, &ClockTimer::timeout);
    }
    void start(qint64 intervalMs) override
    {
        m_timer.setSingleShot(m_singleShot);
        m_timer.start(int(qBound(qint64(0), intervalMs, qint64(std::numeric_limits<int>::max()))));
    }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

// The waiting part of a sleepUnlessGone: the clock parks the coroutine (`park`), and it
// is resumed either by the clock when the time has passed or here, early, when the owner
// is destroyed or the application object goes. Lives in the sleeping coroutine's frame.
class BoundSleep final : public QObject, public ApplicationBoundWait {
public:
    explicit BoundSleep(const QObject *owner)
    {
        connect(owner, &QObject::destroyed, this, [this] { endEarly(); });
    }

    std::function<void(std::coroutine_handle<>)> park;
    std::function<void()> unpark;

    // The awaiter (QCoro takes awaitables by value; this object stays where it is).
    class Wait {
    public:
        explicit Wait(BoundSleep *sleep) : m_sleep(sleep) {}
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter)
        {
            m_sleep->m_waiter = waiter;
            m_sleep->park(waiter);
        }
        bool await_resume() noexcept
        {
            m_sleep->m_waiter = {};
            return m_sleep->m_elapsed;
        }

    private:
        BoundSleep *m_sleep;
    };
    Wait wait() { return Wait(this); }
    // The clock's own wake, for clocks that resume through this object.
    void timePassed()
    {
        if (m_waiter)
            m_waiter.resume();
    }

private:
    // Each ended sleep's coroutine ends at its false.
    void endAtApplicationEnd() override { endEarly(); }
    void endEarly()
    {
        if (!m_waiter)
            return;
        m_elapsed = false;
        unpark();
        m_waiter.resume();
    }

    std::coroutine_handle<> m_waiter;
    bool m_elapsed = true;
};

} // namespace

Clock &Clock::instance()
{
    static SystemClock systemClock;
    Clock *override = g_clockOverride.load(std::memory_order_acquire);
    return override ? *override : systemClock;
}

void Clock::setInstance(Clock *clock)
{
    g_clockOverride.store(clock, std::memory_order_release);
}

void ClockTimer::singleShot(qint64 ms, QObject *context, std::function<void()> fn)
{
    ClockTimer *timer = Clock::instance().createTimer(context);
    timer->setSingleShot(true);
    QObject::connect(timer, &ClockTimer::timeout, timer, [timer, fn = std::move(fn)]() {
        timer->deleteLater();
        fn();
    });
    timer->start(ms);
}

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTimeUtc();
}

qint64 SystemClock::nowMicros() const
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

qint64 SystemClock::monotonicMs() const
{
    static QElapsedTimer origin = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return origin.elapsed();
}

QCoro::Task<> SystemClock::sleep(std::chrono::milliseconds ms)
{
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
}

QCoro::Task<bool> SystemClock::sleepUnlessGone(const QObject *owner, std::chrono::milliseconds ms)
{
    if (!owner)
        co_return false;
    BoundSleep sleep(owner);
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &sleep, [&sleep] { sleep.timePassed(); });
    sleep.park = [&timer, ms](std::coroutine_handle<>) { timer.start(ms); };
    sleep.unpark = [&timer] { timer.stop(); };
    const bool elapsed = co_await sleep.wait();
    co_return elapsed;
}

ClockTimer *SystemClock::createTimer(QObject *parent)
{
    return new SystemTimer(parent);
}

// ---------------------------------------------------------------------------

class ManualTimer final : public ClockTimer {
public:
    ManualTimer(ManualClock *clock, QObject *parent)
        : ClockTimer(parent), m_clock(clock), m_clockSerial(manualClockSerial(clock))
    {
    }
    ~ManualTimer() override { stop(); }

    void start(qint64 intervalMs) override
    {
        stop();
        m_interval = qMax<qint64>(0, intervalMs);
        arm();
    }
    void stop() override
    {
        if (m_active) {
            if (clockAlive())
                m_clock->cancel(m_key);
            m_active = false;
        }
    }
    bool isActive() const override { return m_active; }

private:
    bool clockAlive() const { return manualClockSerial(m_clock) == m_clockSerial; }

    void arm()
    {
        // A timer whose clock is gone never falls due.
        if (!clockAlive())
            return;
        m_active = true;
        QPointer<ManualTimer> self(this);
        m_key = m_clock->schedule(m_clock->m_elapsedMs + m_interval, {{}, [self]() {
            if (!self)
                return;
            self->m_active = false;
            if (!self->m_singleShot)
                self->arm();
            emit self->timeout();
        }});
    }

    ManualClock *m_clock;
    quint64 m_clockSerial;
    qint64 m_interval = 0;
    bool m_active = false;
    ManualClock::Key m_key{};
};

ManualClock::ManualClock(QDateTime start) : m_wallOffsetMs(start.toMSecsSinceEpoch())
{
    std::lock_guard lock(g_manualClocksMutex);
    g_manualClocks[this] = ++g_manualClockSerial;
}

// A coroutine still sleeping when the clock goes would stay suspended for good, and with
// it every frame of the chain that awaits it. So the clock wakes every sleeper in due
// order, as if the time it waits for had passed, sleeps started meanwhile included (on
// this clock, installed for the while); timers stay as they are. Like a real timer that
// fires after its owner is gone, each woken coroutine finds that out by its generation
// check and ends.
ManualClock::~ManualClock()
{
    Clock *installed = g_clockOverride.exchange(this);
    // A bound, so that a coroutine that sleeps in a loop without end cannot hang the
    // caller; no sleeper of the product sleeps that often once its owner is gone.
    constexpr int kMostWakes = 100000;
    for (int wakes = 0; wakes < kMostWakes; ++wakes) {
        const auto sleeper = std::find_if(m_queue.begin(), m_queue.end(),
                                          [](const auto &entry) { return bool(entry.second.handle); });
        if (sleeper == m_queue.end())
            break;
        auto node = m_queue.extract(sleeper);
        m_elapsedMs = qMax(m_elapsedMs, node.key().first);
        node.mapped().handle.resume();
    }
    g_clockOverride.store(installed);
    std::lock_guard lock(g_manualClocksMutex);
    g_manualClocks.erase(this);
}

QDateTime ManualClock::now() const
{
    return QDateTime::fromMSecsSinceEpoch(m_wallOffsetMs + m_elapsedMs, Qt::UTC);
}

void ManualClock::setWallTime(const QDateTime &time)
{
    m_wallOffsetMs = time.toMSecsSinceEpoch() - m_elapsedMs;
}

ManualClock::Key ManualClock::schedule(qint64 dueMs, Pending pending)
{
    Key key{dueMs, m_sequence++};
    m_queue.emplace(key, std::move(pending));
    return key;
}

void ManualClock::cancel(const Key &key)
{
    m_queue.erase(key);
}

QCoro::Task<> ManualClock::sleep(std::chrono::milliseconds ms)
{
    struct Awaiter {
        ManualClock *clock;
        qint64 due;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) { clock->schedule(due, {handle, {}}); }
        void await_resume() const noexcept {}
    };
    Awaiter wake{this, m_elapsedMs + qMax<qint64>(0, ms.count())};
    co_await wake;
}

QCoro::Task<bool> ManualClock::sleepUnlessGone(const QObject *owner, std::chrono::milliseconds ms)
{
    if (!owner)
        co_return false;
    BoundSleep sleep(owner);
    const qint64 due = m_elapsedMs + qMax<qint64>(0, ms.count());
    Key key{};
    // The queue resumes the coroutine itself, as for sleep(), so that the clock's end
    // wakes it too.
    sleep.park = [this, due, &key](std::coroutine_handle<> waiter) { key = schedule(due, {waiter, {}}); };
    sleep.unpark = [this, &key] { cancel(key); };
    const bool elapsed = co_await sleep.wait();
    co_return elapsed;
}

ClockTimer *ManualClock::createTimer(QObject *parent)
{
    return new ManualTimer(this, parent);
}

void ManualClock::advance(qint64 ms)
{
    const qint64 target = m_elapsedMs + qMax<qint64>(0, ms);
    while (!m_queue.empty() && m_queue.begin()->first.first <= target) {
        auto node = m_queue.extract(m_queue.begin());
        m_elapsedMs = qMax(m_elapsedMs, node.key().first);
        Pending &pending = node.mapped();
        if (pending.handle)
            pending.handle.resume();
        else if (pending.callback)
            pending.callback();
    }
    m_elapsedMs = target;
}

void ManualClock::advanceMicros(qint64 us)
{
    const qint64 total = m_extraMicros + qMax<qint64>(0, us);
    advance(total / 1000);
    m_extraMicros = total % 1000;
}

} // namespace tesk
