// Throughput of the M3U line rules and the series grouping on playlist sizes seen
// in the field (hundreds of thousands of entries).
#include "playlist/index/series_grouping.h"
#include "content/sources/m3u_parser.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

using namespace tesk;

namespace {

// Mostly live channels and films with a share of series, grouped the way
// providers list them.
QString syntheticPlaylist(int entries)
{
    QString text = QStringLiteral("#EXTM3U\n");
    // At 150 characters an entry, 300,000 entries reserve 45 million up front, so the appends
    // below seldom have to move the text. A longer text would still grow as needed.
    text.reserve(entries * 150);
    for (int i = 0; i < entries; ++i) {
        const int block = i / 200;
        QString group;
        QString title;
        // The kind of entry changes every 200 entries, in a cycle of 800.
        switch (block % 4) {
        case 0:
            group = QStringLiteral("Noticias %1").arg(block);
            title = QStringLiteral("Canal %1 HD").arg(i);
            break;
        case 1:
            group = QStringLiteral("Estrenos %1").arg(block);
            // The padding keeps the year at four digits: entry 203 gives 203 % 25 = 3 and so
            // "Pelicula 203 (2003)".
            title = QStringLiteral("Pelicula %1 (20%2)").arg(i).arg(i % 25, 2, 10, QLatin1Char('0'));
            break;
        case 2:
            group = QStringLiteral("Series Netflix");
            // Forty entries in a row share a show, as four seasons of ten episodes: entry 450 is
            // "Serie 11 S2E1".
            title = QStringLiteral("Serie %1 S%2E%3 - Capitulo [1080p]").arg(i / 40).arg(i / 10 % 4 + 1).arg(i % 10 + 1);
            break;
        default:
            group = QStringLiteral("General");
            title = QStringLiteral("Show %1 S01E%2").arg(i / 20).arg(i % 20 + 1);
            break;
        }
        // Each arg() fills both places of a repeated marker, so the title lands in tvg-name and
        // after the comma. A title must hold no %n of its own, or a later arg() would fill it.
        text += QStringLiteral("#EXTINF:-1 tvg-id=\"id%1\" tvg-name=\"%2\" tvg-logo=\"http://logo/%3.png\" "
                               "group-title=\"%4\",%2\nhttp://host/stream/%1.ts\n")
                    .arg(i)
                    .arg(title)
                    .arg(i / 40)
                    .arg(group);
    }
    return text;
}

void BM_ParseTail(benchmark::State &state)
{
    // Built before the loop, so making the text is not timed.
    const QString text = syntheticPlaylist(int(state.range(0)));
    for (auto _ : state) {
        M3UEntryList entries = QCoro::waitFor(parseM3UTailAsync(text, 0));
        benchmark::DoNotOptimize(entries);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ParseTail)->Arg(300000)->Unit(benchmark::kMillisecond);

void BM_GroupSeries(benchmark::State &state)
{
    // Parsed once outside the timing; each iteration groups the same const list.
    const M3UEntryList entries = QCoro::waitFor(parseM3UTailAsync(syntheticPlaylist(int(state.range(0))), 0));
    for (auto _ : state) {
        SeriesMap map = QCoro::waitFor(groupSeriesEntriesAsync(entries));
        benchmark::DoNotOptimize(map);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GroupSeries)->Arg(300000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // QCoro::waitFor spins an event loop, which needs the application object first.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
