#pragma once

// Helpers shared by the benchmarks that drive the index on the generated playlist.

#include "support/playlist_generator.h"

#include <QCoro/QCoroTask>

#include <QCoreApplication>
#include <QString>

namespace tesk::bench {

// The 300,000-entry provider playlist, generated once per process.
inline const QString &playlist()
{
    static const QString body = QString::fromUtf8(testing::generatePlaylist({}));
    return body;
}

// Runs the event loop until `task` has finished; gives its value.
template <typename T>
T runToEnd(QCoro::Task<T> task)
{
    while (!task.isReady())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return QCoro::waitFor(std::move(task));
}

} // namespace tesk::bench
