#pragma once

// The start and the run of a benchmark program, and the frame waits of those that draw
// windows.

#include <QCoreApplication>
#include <QObject>
#include <QQuickWindow>
#include <QString>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <functional>

namespace tesk::bench {

// A private home for the program's files (HOME and the XDG folders in one temporary
// folder) and, unless the environment names one, `platform` as the Qt platform
// (none: Qt's own choice). Made before the application object, which reads both.
class PrivateHome {
public:
    explicit PrivateHome(const char *platform = "offscreen")
    {
        if (platform && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", platform);
        for (const char *name : {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"})
            qputenv(name, m_folder.path().toUtf8());
    }
    QString path() const { return m_folder.path(); }

private:
    QTemporaryDir m_folder;
};

// Runs the benchmarks the command line asks for, after `prepare` (outside every
// measurement); 1 for an argument it does not know.
inline int runSpecifiedBenchmarks(int &argc, char **argv, const std::function<void()> &prepare = {})
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (prepare)
        prepare();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Returns once `window` has drawn and shown `count` more frames, asking for each.
// The count arrives through a receiver of this call's own, so a frame's notice still
// queued when it returns goes with it.
inline void drawFrames(QQuickWindow &window, int count)
{
    int swapped = 0;
    QObject counter;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &counter, [&swapped] { ++swapped; });
    while (swapped < count) {
        window.update();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

} // namespace tesk::bench
