#pragma once

// Helpers shared by the benchmarks that drive the index on the generated playlist.

#include "support/bench_support.h"
#include "support/playlist_generator.h"

#include <QCoro/QCoroTask>

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QString>

#include <benchmark/benchmark.h>

namespace tesk::bench {

// The 300,000-entry provider playlist, generated once per process.
inline const QString &playlist()
{
    static const QString body = QString::fromUtf8(testing::generatePlaylist({}));
    return body;
}

using testing::runToEnd;

// The main function of a benchmark program over the generated playlist: a Qt
// application without timing lines, the playlist generated outside every measurement.
inline int runBenchmarks(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("tesk.perf=false"));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    playlist();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace tesk::bench
