// The series map of a loaded series section (groupSeriesEntries), as the index builds it
// in a worker once the series are loaded, on the episodes of the generated channel-led
// panel (300,000 entries, tools/playlist_gen --shape live-heavy).
//
// BM_SeriesMap/0 reads the episodes as written: half the shows' as "Show S01E02 …" (a
// thousand shows), the other half's as chapters ("Show Cap 102 …"), which no title rule
// reads, as some panels export them: every such title is a series of its own.
// BM_SeriesMap/1 reads the same list with every episode written as a chapter: tens of
// thousands of series of one episode each.
//
// Counters: series and episodes; map_held_MiB, the heap the finished map holds
// (mallinfo2, the episodes' own list not counted: the map shares it); build_peak_MiB,
// the process's peak resident memory over the build above its resident memory before
// it (what the walk of the real program sees at "SECTION series READY").
#include "playlist/index/series_grouping.h"
#include "playlist/parser/section_parser.h"
#include "support/peak_memory.h"
#include "support/playlist_generator.h"

#include <QRegularExpression>

#include <benchmark/benchmark.h>

#include <malloc.h>

namespace {

using namespace tesk;

const M3UEntryList &episodes(bool markersAsChapters)
{
    static const QString written = [] {
        testing::PlaylistGenOptions options;
        options.shape = testing::PlaylistShape::liveHeavy;
        return QString::fromUtf8(testing::generatePlaylist(options));
    }();
    static const auto parse = [](const QString &body) {
        SectionParseArgs args;
        args.body = body;
        args.section = ContentSection::series;
        return parseSectionFromM3U(args);
    };
    if (!markersAsChapters) {
        static const M3UEntryList asWritten = parse(written);
        return asWritten;
    }
    static const M3UEntryList asChapters = [] {
        QString body = written;
        static const QRegularExpression marker(QStringLiteral(" S(\\d\\d)E(\\d\\d)"));
        body.replace(marker, QStringLiteral(" Cap \\1\\2"));
        return parse(body);
    }();
    return asChapters;
}

double heapInUseMiB()
{
    return double(mallinfo2().uordblks) / 1048576.0;
}

void BM_SeriesMap(benchmark::State &state)
{
    const M3UEntryList &entries = episodes(state.range(0) == 1);
    double held = 0;
    double peak = 0;
    qsizetype series = 0;
    for (auto _ : state) {
        malloc_trim(0);
        testing::resetPeakMemory();
        const double residentBefore = testing::residentMemoryMb();
        const double heapBefore = heapInUseMiB();
        SeriesMap map = groupSeriesEntries(entries);
        held = heapInUseMiB() - heapBefore;
        peak = testing::peakMemoryMb() - residentBefore;
        series = map.size();
        state.PauseTiming();
        map = {};
        state.ResumeTiming();
    }
    state.counters["series"] = double(series);
    state.counters["episodes"] = double(entries.size());
    state.counters["map_held_MiB"] = held;
    state.counters["build_peak_MiB"] = peak;
}
BENCHMARK(BM_SeriesMap)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
