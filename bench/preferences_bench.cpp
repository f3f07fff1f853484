// The preference store under 1,000 quick changes made on the UI thread, as a
// settings screen or a track pick makes them: how long the calling thread is held.
//
// Counters: ui_stall_max_ms is the longest time the event loop was kept from running
// (1 ms heartbeat) from the first change until everything asked has landed on disk;
// the time is that of the 1,000 changes alone.
#include "platform/preferences/preferences.h"
#include "support/stall_meter.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using namespace tesk;

void BM_ThousandQuickChanges(benchmark::State &state)
{
    QTemporaryDir dir;
    Preferences preferences(dir.filePath(QStringLiteral("preferences.json")));
    // A store of a realistic size: a few hundred keys already there.
    for (int i = 0; i < 300; ++i)
        preferences.setString(QStringLiteral("seed.%1").arg(i), QStringLiteral("value %1 of a stored setting").arg(i));

    qint64 maxStall = 0;
    for (auto _ : state) {
        testing::StallMeter stall;
        stall.start();
        QElapsedTimer timer;
        timer.start();
        // One change per turn of the event loop, so the heartbeat sees every stall.
        for (int i = 0; i < 1000; ++i) {
            preferences.setInt(QStringLiteral("volume"), i);
            QCoreApplication::processEvents();
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        // Until it is all on disk, the heartbeat still running.
        if (!testing::waitFor(preferences.flush()))
            state.SkipWithError("the changes did not land");
        stall.stop();
        maxStall = qMax(maxStall, stall.longestGapMs());
    }
    state.counters["ui_stall_max_ms"] = double(maxStall);
}
BENCHMARK(BM_ThousandQuickChanges)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
