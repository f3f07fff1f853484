// The catalogue search on the 300,000-entry provider playlist (tests/support/
// playlist_generator), indexed once.
//
// Warm (every section and the series map loaded): a frequent prefix ("la": the films
// stop early), "an" (inside words, no early stop), a full film title and "zq" (every
// list read whole). Counters: first_partial_ms (the films pass reported), final_ms,
// ui_cpu_ms (CPU time of the UI thread over the whole search), ui_stall_ms (longest
// event-loop gap, StallMeter), peak_rss_MB.
// Cold: a fresh provider from the stored manifest searched at once (its loader loads
// every section) beside the same sections loaded alone (sections_ms, sections_stall_ms).
// Superseded: a "zq" search whose cancel flag is raised during the live pass; cancel_ms
// is the time from the flag to the end of that scan, run_end_ms to the end of the run,
// slice_ms the time one 2,500-entry slice of the live scan takes.
// Typing: "the matrix" typed on the search screen's keyboard at 8 keys a second from a
// timer; after_last_key_ms until the final result (400 ms of it the debounce).
// In place: the passes' name tests on the UI thread, yielding every 2,500 entries, while a
// 60 Hz animation keeps the event loop busy for 4 ms a frame (what the keyboard's
// animation does), beside the search in workers: wall time and the UI thread's CPU.
// While posters load: 46 posters asked for through the image provider just before the
// search "an" (a films page, then the search), the ordinary 4,096² progressive JPEG or
// the same with its last scan repeated (costly_pictures.h): final_ms of the search.
#include "bench_support.h"
#include "costly_pictures.h"
#include "catalog/active_sources_registry.h"
#include "catalog/library_mirror_store.h"
#include "catalog/catalog_entry_store.h"
#include "playlist/index/lazy_section_cache.h"
#include "shell/device/device_profile.h"
#include "platform/async/async.h"
#include "profiles/parental/parental_control_service.h"
#include "platform/memory/image_memory_cache.h"
#include "playlist/index/lazy_playlist_index.h"
#include "screens/search/catalog_search.h"
#include "screens/search/search_body_panel.h"
#include "support/peak_memory.h"
#include "support/scoped_preferences.h"
#include "support/stall_meter.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>

namespace {

using namespace tesk;
using bench::playlist;
using bench::runToEnd;
using testing::threadCpuMs;

// The playlist indexed once into a folder kept for the process; providers made over it.
struct Store {
    QTemporaryDir dir;
    std::unique_ptr<CatalogEntryStore> sql;
    std::unique_ptr<LibraryMirrorStore> mirror;
    ActiveSourcesRegistry registry;
    QString hash;

    Store()
    {
        LazySectionCache::setDirectory(dir.path() + QStringLiteral("/cache"));
        sql = std::make_unique<CatalogEntryStore>(dir.path());
        mirror = std::make_unique<LibraryMirrorStore>(dir.path());
        auto first = provider();
        runToEnd(first->loadFromString(playlist()));
        for (ContentSection section : kAllContentSections)
            runToEnd(first->loadSection(section));
        runToEnd(first->waitForBackgroundWrites());
        runToEnd(first->waitForFilmWrites());
        hash = *first->currentHash();
    }
    std::unique_ptr<LazyPlaylistIndex> provider()
    {
        return std::make_unique<LazyPlaylistIndex>(
                LazyPlaylistIndex::Services{sql.get(), &registry, mirror.get()});
    }
    std::unique_ptr<LazyPlaylistIndex> fromManifest()
    {
        auto fresh = provider();
        if (!runToEnd(fresh->tryLoadFromDiskCache(hash)))
            qFatal("the stored manifest did not load");
        return fresh;
    }
    std::unique_ptr<LazyPlaylistIndex> warm()
    {
        auto provider = fromManifest();
        for (ContentSection section : kAllContentSections)
            runToEnd(provider->loadSection(section));
        runToEnd(provider->ensureSeriesMapReady());
        return provider;
    }
    static Store &instance()
    {
        static Store store;
        return store;
    }
};

// The search screen's loader.
QCoro::Task<PlaylistIndex> loadFor(LazyPlaylistIndex *index, ContentSection section)
{
    if (index->manifestSectionCount(section) > 0 && !index->isSectionReady(section))
        co_await index->loadSection(section);
    if (section == ContentSection::series)
        co_await index->ensureSeriesMapReady();
    co_return index->index();
}

struct Timing {
    double firstPartialMs = 0;
    double finalMs = 0;
    double uiCpuMs = 0;
    qint64 stallMs = 0;
    qsizetype results = 0;

    // Sums the times of runs, keeping the longest stall and the last count.
    void add(const Timing &one)
    {
        firstPartialMs += one.firstPartialMs;
        finalMs += one.finalMs;
        uiCpuMs += one.uiCpuMs;
        stallMs = qMax(stallMs, one.stallMs);
        results = one.results;
    }
};

Timing timedSearch(LazyPlaylistIndex *index, const QString &query, SearchOptions options = {},
                   std::function<void(int)> afterPass = {})
{
    Timing timing;
    testing::StallMeter stall;
    stall.start();
    QElapsedTimer timer;
    timer.start();
    const double cpuStart = threadCpuMs();
    SearchSectionLoader loader = [index](ContentSection section) { return loadFor(index, section); };
    const M3UEntryList result = runToEnd(CatalogSearch::filterIndexEntries(
            index->index(), query, loader, [] { return false; },
            [&](const M3UEntryList &, int done, int) {
                if (done == 1)
                    timing.firstPartialMs = double(timer.nsecsElapsed()) / 1e6;
                if (afterPass)
                    afterPass(done);
            },
            std::move(options)));
    timing.finalMs = double(timer.nsecsElapsed()) / 1e6;
    timing.uiCpuMs = threadCpuMs() - cpuStart;
    stall.stop();
    timing.stallMs = stall.longestGapMs();
    timing.results = result.size();
    return timing;
}

void report(benchmark::State &state, const Timing &sum, int runs)
{
    state.counters["first_partial_ms"] = sum.firstPartialMs / runs;
    state.counters["final_ms"] = sum.finalMs / runs;
    state.counters["ui_cpu_ms"] = sum.uiCpuMs / runs;
    state.counters["ui_stall_ms"] = double(sum.stallMs);
    state.counters["results"] = double(sum.results);
    state.counters["peak_rss_MB"] = testing::peakMemoryMb();
}

// A film title as it stands in the playlist (the 1,000th film).
QString fullTitle(LazyPlaylistIndex &index)
{
    return index.index().movies.value(1'000).name;
}

void BM_WarmSearch(benchmark::State &state)
{
    Store &store = Store::instance();
    auto index = store.warm();
    const QStringList queries{QStringLiteral("la"), QStringLiteral("an"), fullTitle(*index), QStringLiteral("zq")};
    const QString query = queries.value(int(state.range(0)));
    state.SetLabel(query.toStdString());
    testing::resetPeakMemory();
    Timing sum;
    int runs = 0;
    for (auto _ : state) {
        const Timing one = timedSearch(index.get(), query);
        sum.add(one);
        ++runs;
        state.SetIterationTime(one.finalMs / 1e3);
    }
    report(state, sum, runs);
}
BENCHMARK(BM_WarmSearch)->DenseRange(0, 3)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// A fresh provider searched at once, and the same sections loaded without a search.
void BM_ColdSearch(benchmark::State &state)
{
    Store &store = Store::instance();
    testing::resetPeakMemory();
    Timing sum;
    double sectionsMs = 0;
    qint64 sectionsStall = 0;
    int runs = 0;
    for (auto _ : state) {
        {
            auto alone = store.fromManifest();
            testing::StallMeter stall;
            stall.start();
            QElapsedTimer timer;
            timer.start();
            for (ContentSection section : kAllContentSections)
                runToEnd(alone->loadSection(section));
            runToEnd(alone->ensureSeriesMapReady());
            sectionsMs += double(timer.nsecsElapsed()) / 1e6;
            stall.stop();
            sectionsStall = qMax(sectionsStall, stall.longestGapMs());
        }
        auto index = store.fromManifest();
        const Timing one = timedSearch(index.get(), QStringLiteral("an"));
        sum.add(one);
        ++runs;
        state.SetIterationTime(one.finalMs / 1e3);
    }
    report(state, sum, runs);
    state.counters["sections_ms"] = sectionsMs / runs;
    state.counters["sections_stall_ms"] = double(sectionsStall);
}
BENCHMARK(BM_ColdSearch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The flag raised when the live pass starts: how long the run goes on.
void BM_SupersededScan(benchmark::State &state)
{
    Store &store = Store::instance();
    auto index = store.warm();
    const qsizetype liveEntries = index->index().live.size();
    double cancelMs = 0;
    double runEndMs = 0;
    double sliceMs = 0;
    int runs = 0;
    for (auto _ : state) {
        // The live pass alone, read whole: the time of one slice of it.
        QElapsedTimer whole;
        whole.start();
        CatalogSearch::Scan scan;
        scan.query = QStringLiteral("zq");
        CatalogSearch::scanEntries(scan, index->index().live, ContentSection::live, nullptr);
        sliceMs += double(whole.nsecsElapsed()) / 1e6 * double(CatalogSearch::kSliceEntries) / double(liveEntries);

        auto flag = std::make_shared<std::atomic_bool>(false);
        QElapsedTimer sinceFlag;
        std::atomic<qint64> scanEndedNs{-1};
        SearchOptions options;
        options.cancelFlag = flag;
        // The live scan's end, on its thread.
        options.onScanned = [&](ContentSection section, qsizetype) {
            if (section == ContentSection::live && sinceFlag.isValid())
                scanEndedNs = sinceFlag.nsecsElapsed();
        };
        // Raised from the scanning thread's neighbour: a timer of the UI thread while the
        // live pass runs (right after the series pass reported).
        timedSearch(index.get(), QStringLiteral("zq"), options, [&](int done) {
            if (done == 2)
                QTimer::singleShot(0, [&] {
                    sinceFlag.start();
                    flag->store(true);
                });
        });
        runEndMs += sinceFlag.isValid() ? double(sinceFlag.nsecsElapsed()) / 1e6 : 0;
        cancelMs += scanEndedNs >= 0 ? double(scanEndedNs.load()) / 1e6 : 0;
        ++runs;
        state.SetIterationTime(cancelMs / runs / 1e3);
    }
    state.counters["cancel_ms"] = cancelMs / runs;
    state.counters["run_end_ms"] = runEndMs / runs;
    state.counters["slice_ms"] = sliceMs / runs;
    state.counters["live_entries"] = double(liveEntries);
}
BENCHMARK(BM_SupersededScan)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// "the matrix" typed on the screen's keyboard at 8 keys a second (real time).
void BM_TypingOnTheKeyboard(benchmark::State &state)
{
    Store &store = Store::instance();
    auto index = store.warm();
    testing::ScopedPreferences prefs;
    ParentalControlService parental(nullptr, &prefs.store());
    DeviceProfile device(nullptr);
    runToEnd(device.setSetting(DeviceProfile::Setting::Tv));
    const QString text = QStringLiteral("the matrix");
    double afterLastKey = 0;
    qint64 stallMax = 0;
    double cpu = 0;
    int runs = 0;
    for (auto _ : state) {
        SearchBodyServices services;
        services.index = index.get();
        services.parental = &parental;
        services.device = &device;
        SearchBodyPanel panel(services);
        panel.start();
        testing::StallMeter stall;
        stall.start();
        const double cpuStart = threadCpuMs();
        QElapsedTimer lastKey;
        // One key every 125 ms from a timer, then the wait for the final result; the
        // event loop sleeps between events.
        QEventLoop loop;
        QTimer keys;
        keys.setInterval(125);
        int typed = 0;
        quint64 generation = 0;
        QObject::connect(&keys, &QTimer::timeout, [&] {
            if (typed < text.size()) {
                panel.keyboard()->setText(text.left(++typed));
                if (typed == text.size()) {
                    lastKey.start();
                    generation = panel.generation();
                }
                return;
            }
            if (!panel.isSearching() && panel.generation() != generation)
                loop.quit();
        });
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (lastKey.isValid() && !panel.isSearching() && panel.generation() != generation)
                loop.quit();
        });
        keys.start();
        poll.start();
        loop.exec();
        afterLastKey += double(lastKey.nsecsElapsed()) / 1e6;
        cpu += threadCpuMs() - cpuStart;
        stall.stop();
        stallMax = qMax(stallMax, stall.longestGapMs());
        ++runs;
        state.SetIterationTime(double(lastKey.nsecsElapsed()) / 1e9);
    }
    state.counters["after_last_key_ms"] = afterLastKey / runs;
    state.counters["ui_cpu_ms"] = cpu / runs;
    state.counters["ui_stall_ms"] = double(stallMax);
    state.counters["peak_rss_MB"] = testing::peakMemoryMb();
}
BENCHMARK(BM_TypingOnTheKeyboard)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The passes on the UI thread with a yield every 2,500 entries, beside a 60 Hz frame
// that takes 4 ms.
QCoro::Task<qsizetype> scanInPlace(PlaylistIndex index, QString query)
{
    qsizetype found = 0;
    for (const M3UEntryList *list : {&index.movies, &index.live, &index.channels247, &index.radio}) {
        for (qsizetype i = 0; i < list->size(); ++i) {
            if (i % CatalogSearch::kSliceEntries == 0)
                co_await yieldToEventLoop();
            if (CatalogSearch::rankOf((*list)[i].name, query) >= 0)
                ++found;
        }
    }
    qsizetype seen = 0;
    for (const auto &series : *index.seriesMap) {
        if (seen++ % CatalogSearch::kSliceEntries == 0)
            co_await yieldToEventLoop();
        if (CatalogSearch::rankOf(series.second.title, query) >= 0)
            ++found;
    }
    co_return found;
}

void BM_InPlaceWhileAnimating(benchmark::State &state)
{
    Store &store = Store::instance();
    auto index = store.warm();
    QTimer frame;
    frame.setTimerType(Qt::PreciseTimer);
    frame.setInterval(16);
    QObject::connect(&frame, &QTimer::timeout, [] {
        QElapsedTimer busy;
        busy.start();
        while (busy.nsecsElapsed() < 4'000'000) {
        }
    });
    double inPlace = 0;
    double worker = 0;
    double inPlaceCpu = 0;
    double workerCpu = 0;
    int runs = 0;
    for (auto _ : state) {
        frame.start();
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = threadCpuMs();
        runToEnd(scanInPlace(index->index(), QStringLiteral("zq")));
        const double inPlaceMs = double(timer.nsecsElapsed()) / 1e6;
        inPlace += inPlaceMs;
        inPlaceCpu += threadCpuMs() - cpuStart;
        const Timing workers = timedSearch(index.get(), QStringLiteral("zq"));
        worker += workers.finalMs;
        workerCpu += workers.uiCpuMs;
        frame.stop();
        ++runs;
        state.SetIterationTime(inPlaceMs / 1e3);
    }
    state.counters["in_place_ms"] = inPlace / runs;
    state.counters["workers_ms"] = worker / runs;
    // The UI thread's own CPU time, the frames' 4 ms each included.
    state.counters["in_place_ui_cpu_ms"] = inPlaceCpu / runs;
    state.counters["workers_ui_cpu_ms"] = workerCpu / runs;
}
BENCHMARK(BM_InPlaceWhileAnimating)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SearchWhilePostersLoad(benchmark::State &state)
{
    Store &store = Store::instance();
    auto index = store.warm();
    const auto kind = state.range(0) == 0 ? bench::PictureKind::ProgressiveJpeg
                                          : bench::PictureKind::RepeatedScansJpeg;
    state.SetLabel(bench::kindName(kind));
    const bench::PictureServer server(bench::pictureOf(kind));
    ImageMemoryCache cache;
    ImageProvider provider(&cache);
    double finalMs = 0;
    int runs = 0;
    for (auto _ : state) {
        bench::AskedPictures posters(provider, server, 46, QSize(216, 236), runs * 46);
        const Timing one = timedSearch(index.get(), QStringLiteral("an"));
        finalMs += one.finalMs;
        ++runs;
        state.SetIterationTime(one.finalMs / 1e3);
        posters.waitForAll();
    }
    state.counters["final_ms"] = finalMs / runs;
}
BENCHMARK(BM_SearchWhilePostersLoad)->DenseRange(0, 1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char **argv)
{
    return tesk::bench::runBenchmarks(argc, argv);
}
