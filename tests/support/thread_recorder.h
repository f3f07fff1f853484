#pragma once

#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

namespace tesk::testing {

// The threads a piece of work ran on, recorded from any of them: tests check that
// heavy work left the UI thread (or, on the synchronous path, stayed on it).
class ThreadRecorder {
public:
    void record(QThread *thread)
    {
        QMutexLocker lock(&m_mutex);
        m_seen << thread;
    }
    QList<QThread *> all()
    {
        QMutexLocker lock(&m_mutex);
        return m_seen;
    }
    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_seen.clear();
    }

private:
    QMutex m_mutex;
    QList<QThread *> m_seen;
};

} // namespace tesk::testing
