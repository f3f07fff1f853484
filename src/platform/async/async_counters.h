#pragma once

// Counts kept by the async helpers of async.h, for checks of how background work
// behaves (tests, tools).

#include <QCoro/QCoroTask>

#include <QtGlobal>

#include <atomic>

namespace tesk {

// The yields of one kind of job (parsing sections, classifying, ...), counted apart
// from every other job's, so that a check of one job's yields is not thrown off by
// other work yielding at the same time.
class YieldCounter {
public:
    void add() { m_count.fetch_add(1, std::memory_order_relaxed); }
    quint64 count() const { return m_count.load(std::memory_order_relaxed); }

private:
    std::atomic<quint64> m_count{0};
};

// yieldToEventLoop(), counted in `counter` as well as in yieldCount().
QCoro::Task<> yieldToEventLoop(YieldCounter &counter);

// Tasks started by detach() that have not ended yet: tests wait for it to reach 0
// before they look at what background work leaves behind.
int detachedTasksRunning();

} // namespace tesk
