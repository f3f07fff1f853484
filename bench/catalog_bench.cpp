// Catalogue organisation on the 300,000-entry provider playlist
// (tests/support/playlist_generator): the statistics count over the films section,
// the group summaries and catalogue sections of the four types after an
// invalidation and from the cache, and a classification rebuild over 100,000 items.
//
// Counters: ui_stall_ms is the longest time the event loop of the calling (UI) thread
// was kept from running (1 ms heartbeat; mean over the iterations, ui_stall_max_ms the
// longest of all); yields is the number of turns given to the event loop per iteration;
// entries / groups say what was worked on.
#include "catalog/active_sources_registry.h"
#include "catalog/library_mirror_store.h"
#include "catalog/catalog_entry_store.h"
#include "catalog/classification/classified_catalog_service.h"
#include "playlist/index/lazy_section_cache.h"
#include "platform/async/async.h"
#include "platform/preferences/preferences.h"
#include "playlist/index/lazy_playlist_index.h"
#include "bench_support.h"
#include "support/stall_meter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace tesk;

using bench::playlist;
using bench::runToEnd;

constexpr ContentType kTypes[] = {ContentType::liveTv, ContentType::movies, ContentType::series, ContentType::radio};

// A provider over its own folder, with the playlist indexed once and its files written.
struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<CatalogEntryStore> sql;
    std::unique_ptr<LibraryMirrorStore> mirror;
    ActiveSourcesRegistry registry;
    QString hash;

    Fixture()
    {
        preferences = std::make_unique<Preferences>(dir.path() + QStringLiteral("/preferences.json"));
        Preferences::setInstance(preferences.get());
        LazySectionCache::setDirectory(dir.path() + QStringLiteral("/cache"));
        sql = std::make_unique<CatalogEntryStore>(dir.path());
        mirror = std::make_unique<LibraryMirrorStore>(dir.path());
        auto first = provider();
        runToEnd(first->loadFromString(playlist()));
        for (ContentType type : kTypes)
            runToEnd(first->loadSection(*LazyPlaylistIndex::sectionForContentType(type)));
        runToEnd(first->waitForBackgroundWrites());
        hash = *first->currentHash();
    }
    ~Fixture()
    {
        LazySectionCache::setDirectory(QString());
        Preferences::setInstance(nullptr);
    }

    std::unique_ptr<LazyPlaylistIndex> provider()
    {
        return std::make_unique<LazyPlaylistIndex>(
            LazyPlaylistIndex::Services{sql.get(), &registry, mirror.get()});
    }

    // A provider ready from the stored files with the four sections loaded.
    std::unique_ptr<LazyPlaylistIndex> loadedProvider()
    {
        auto p = provider();
        runToEnd(p->tryLoadFromDiskCache(hash));
        for (ContentType type : kTypes)
            runToEnd(p->loadSection(*LazyPlaylistIndex::sectionForContentType(type)));
        runToEnd(p->ensureSeriesMapReady());
        return p;
    }
};

struct Stalls {
    qint64 sum = 0;
    qint64 max = 0;
    void add(qint64 ms)
    {
        sum += ms;
        max = qMax(max, ms);
    }
    void report(benchmark::State &state) const
    {
        state.counters["ui_stall_ms"] = benchmark::Counter(double(sum), benchmark::Counter::kAvgIterations);
        state.counters["ui_stall_max_ms"] = double(max);
    }
};

// The films section counted from the start: summaries asked for at once (uncounted),
// then the count to its end, giving way every 4,000 entries.
void BM_FilmStatistics(benchmark::State &state)
{
    Fixture fixture;
    Stalls stalls;
    double yields = 0;
    qint64 entries = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto provider = fixture.loadedProvider();
        entries = provider->sections().value(ContentSection::movies).size();
        state.ResumeTiming();
        testing::StallMeter meter;
        meter.start();
        const quint64 before = yieldCount();
        provider->groupsForContentTypeSummaries(ContentType::movies);
        runToEnd(provider->waitForSectionStats(ContentSection::movies));
        meter.stop();
        yields += double(yieldCount() - before);
        stalls.add(meter.longestGapMs());
    }
    stalls.report(state);
    state.counters["yields"] = benchmark::Counter(yields, benchmark::Counter::kAvgIterations);
    state.counters["entries"] = double(entries);
}
BENCHMARK(BM_FilmStatistics)->Unit(benchmark::kMillisecond)->Iterations(3);

// Summaries and sections of the four types over counted sections, after an
// invalidation (the order modes set again) or straight from the caches.
void sectionsOfAllTypes(benchmark::State &state, bool invalidate)
{
    Fixture fixture;
    auto provider = fixture.loadedProvider();
    for (ContentType type : kTypes)
        runToEnd(provider->waitForSectionStats(*LazyPlaylistIndex::sectionForContentType(type)));
    Stalls stalls;
    qint64 groups = 0;
    for (auto _ : state) {
        if (invalidate) {
            state.PauseTiming();
            for (ContentType type : kTypes)
                runToEnd(provider->setGroupOrderMode(type, provider->getGroupOrderMode(type)));
            state.ResumeTiming();
        }
        QElapsedTimer timer;
        timer.start();
        groups = 0;
        for (ContentType type : kTypes) {
            for (const SmartCatalogSection &section : provider->catalogSectionsForContentType(type))
                groups += section.groups.size();
        }
        stalls.add(timer.elapsed()); // all on the UI thread, without a turn in between
    }
    stalls.report(state);
    state.counters["groups"] = double(groups);
}

void BM_SectionsAfterInvalidation(benchmark::State &state)
{
    sectionsOfAllTypes(state, true);
}
BENCHMARK(BM_SectionsAfterInvalidation)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_SectionsCached(benchmark::State &state)
{
    sectionsOfAllTypes(state, false);
}
BENCHMARK(BM_SectionsCached)->Unit(benchmark::kMicrosecond)->Iterations(100);

// 100,000 films in groups of 250.
ContentLibrary largeLibrary()
{
    ContentLibrary library;
    for (int g = 0; g < 400; ++g) {
        ContentGroup group{QString::number(g), QStringLiteral("Acción | Grupo %1").arg(g), {}, {}};
        for (int i = 0; i < 250; ++i) {
            auto film = std::make_shared<MovieItem>();
            film->id = QStringLiteral("%1-%2").arg(g).arg(i);
            film->title = QStringLiteral("Película %1 (%2) HD").arg(i).arg(1990 + i % 35);
            group.items << film;
        }
        library.mo << group;
    }
    return library;
}

void BM_ClassificationRebuild(benchmark::State &state)
{
    QTemporaryDir dir;
    Preferences preferences(dir.path() + QStringLiteral("/preferences.json"));
    Preferences::setInstance(&preferences);
    const ContentLibrary library = largeLibrary();
    ClassifiedCatalogService service(nullptr);
    Stalls stalls;
    double yields = 0;
    for (auto _ : state) {
        testing::StallMeter meter;
        meter.start();
        const quint64 before = yieldCount();
        runToEnd(service.rebuildFromLibrary(library, service.generation()));
        meter.stop();
        yields += double(yieldCount() - before);
        stalls.add(meter.longestGapMs());
    }
    stalls.report(state);
    state.counters["yields"] = benchmark::Counter(yields, benchmark::Counter::kAvgIterations);
    Preferences::setInstance(nullptr);
}
BENCHMARK(BM_ClassificationRebuild)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    return tesk::bench::runBenchmarks(argc, argv);
}
