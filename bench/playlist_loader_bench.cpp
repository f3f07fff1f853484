// The playlist loader on the 300,000-entry provider playlist (tests/support/
// playlist_generator) served by a loopback host: a cold start (download, index,
// cache meta) and a warm start (the disk-index rung of a second start) to
// `success`; the same entries as a content library for the preview and
// full-library rungs, PlaylistCache::put of that library, and the refresh screen's
// update check of the list after a cold start.
//
// Counters: ui_stall_max_ms is the longest time the event loop of the calling (UI)
// thread was kept from running, measured by a 1 ms heartbeat from the start until
// the background work of the start has settled; ui_busy_max_ms the most processor
// time the UI thread itself spent between two heartbeats (the part of a stall that is
// the measured code's, not time waiting for a busy machine); peak_rss_MB the peak resident
// memory of the process (reset before each benchmark).
#include "playlist/cache/playlist_cache_repository.h"
#include "catalog/active_sources_registry.h"
#include "catalog/library_mirror_store.h"
#include "catalog/catalog_entry_store.h"
#include "playlist/index/lazy_section_cache.h"
#include "catalog/repositories/content_locator.h"
#include "content/sources/m3u_content_source_adapter.h"
#include "platform/async/async_counters.h"
#include "platform/preferences/preferences.h"
#include "platform/storage/secure_store.h"
#include "playlist/loader/free_catalog_seeder.h"
#include "playlist/loader/playlist_loader.h"
#include "playlist/index/lazy_playlist_index.h"
#include "playlist/index/playlist_index_feed.h"
#include "support/loopback_server.h"
#include "support/peak_memory.h"
#include "support/playlist_generator.h"
#include "support/stall_meter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace tesk;

const QByteArray &playlistBytes()
{
    static const QByteArray body = testing::generatePlaylist({});
    return body;
}

template <typename T>
T runToEnd(QCoro::Task<T> task)
{
    while (!task.isReady())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return QCoro::waitFor(std::move(task));
}

void runEventsFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
}

using testing::peakMemoryMb;
using testing::resetPeakMemory;

// The 300,000 entries as a library: 3,000 channel groups of 100.
ContentLibrary bigLibrary()
{
    ContentLibrary library;
    for (int g = 0; g < 3000; ++g) {
        ContentGroup group{QStringLiteral("g%1").arg(g), QStringLiteral("Grupo %1").arg(g), QString(), {}};
        for (int i = 0; i < 100; ++i) {
            auto item = std::make_shared<ChannelItem>();
            item->id = QStringLiteral("%1-%2").arg(g).arg(i);
            item->title = QStringLiteral("Canal %1 HD").arg(i);
            item->img = QStringLiteral("http://img.example/logo/%1.png").arg(i);
            group.items << item;
        }
        library.ch << group;
    }
    return library;
}

// One program profile: folders, stores, sources and a loopback playlist host.
struct Profile {
    QTemporaryDir dir;
    std::unique_ptr<Preferences> preferences;
    InMemorySecureStore secrets;
    testing::LoopbackServer host;
    std::unique_ptr<CatalogEntryStore> sql;
    std::unique_ptr<LibraryMirrorStore> mirror;
    ActiveSourcesRegistry registry;
    std::unique_ptr<LazyPlaylistIndex> index;

    explicit Profile(PlaylistType type = PlaylistType::m3u)
    {
        LazySectionCache::setDirectory(dir.path() + QStringLiteral("/cache"));
        PlaylistCache::setDirectory(dir.path() + QStringLiteral("/playlists"));
        SecureStore::setInstance(&secrets);
        host.on("GET", QStringLiteral("/list.m3u"),
                testing::Reply::withBody(playlistBytes(), "audio/x-mpegurl").header("ETag", "\"bench\""));
        PlaylistSource source;
        source.id = QStringLiteral("bench");
        source.name = QStringLiteral("Bench");
        source.type = type;
        source.source = host.baseUrl() + QStringLiteral("/list.m3u");
        source.isDefault = true;
        restart();
        runToEnd(LocalPlaylistRepository().save({source}));
    }
    ~Profile()
    {
        index.reset();
        SecureStore::setInstance(nullptr);
        Preferences::setInstance(nullptr);
        PlaylistCache::setMirror(nullptr);
        PlaylistCache::setDirectory(QString());
        LazySectionCache::setDirectory(QString());
    }
    // A new start over the same folders.
    void restart()
    {
        if (index)
            runToEnd(index->waitForBackgroundWrites());
        index.reset();
        preferences = std::make_unique<Preferences>(dir.path() + QStringLiteral("/prefs.json"));
        Preferences::setInstance(preferences.get());
        sql = std::make_unique<CatalogEntryStore>(dir.path());
        mirror = std::make_unique<LibraryMirrorStore>(dir.path());
        PlaylistCache::setMirror(mirror.get());
        index = std::make_unique<LazyPlaylistIndex>(
            LazyPlaylistIndex::Services{sql.get(), &registry, mirror.get()});
    }
    std::unique_ptr<PlaylistLoader> loader()
    {
        ContentSourceRegistry::Adapters adapters;
        adapters.insert(ContentSourceType::m3u,
                        std::make_shared<M3uContentSourceAdapter>(M3uContentSourceAdapter::Services{
                            [this] { return indexSnapshotOf(*index); }, FreeCatalogSeeder::appender()}));
        auto multiSource = std::make_shared<MultiSourceLoaderService>(
                LocalPlaylistRepository(), std::make_shared<const ContentSourceRegistry>(std::move(adapters)),
                PlaylistCacheRepository(PlaylistCache()), MultiSourceLoaderService::Services{index.get()});
        PlaylistLoader::Services services;
        services.index = index.get();
        // The real library holder: an activation costs what it costs in the program
        // (its classification starts two seconds later).
        services.activeLibrary.activatePlaylistLibrary = [](ContentLibrary library, bool preview) {
            ContentLocator::instance().activatePlaylistLibrary(std::move(library), preview);
        };
        return std::make_unique<PlaylistLoader>(multiSource, services);
    }
};

struct StartFigures {
    double successMs = 0;
    qint64 stallMs = 0;
    double busyMs = 0;
};

// Start to success, then the background work until it settles, under the heartbeat.
StartFigures timeStart(Profile &profile, int settleMs)
{
    const int tasksBefore = detachedTasksRunning();
    auto loader = profile.loader();
    testing::StallMeter stall;
    stall.start();
    QElapsedTimer timer;
    timer.start();
    auto task = loader->loadActivePlaylist();
    while (loader->state() != PlaylistLoadState::success && !task.isReady())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    StartFigures figures{double(timer.nsecsElapsed()) / 1e6, 0, 0};
    runToEnd(std::move(task));
    runEventsFor(settleMs);
    // Every background read and feed of this start ends inside it, not in the next one.
    // Each turn sleeps until something happens (the overload with a time limit returns at
    // once when nothing is queued, and a loop of it would keep a processor busy).
    while (detachedTasksRunning() > tasksBefore)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    runToEnd(profile.index->waitForBackgroundWrites());
    stall.stop();
    ContentLocator::instance().resetToMock();
    figures.stallMs = stall.longestGapMs();
    figures.busyMs = stall.longestBusyMs();
    if (loader->state() != PlaylistLoadState::success)
        figures.successMs = -1;
    return figures;
}

struct StallFigures {
    qint64 gapMs = 0;
    double busyMs = 0;
    void add(qint64 gap, double busy)
    {
        gapMs = qMax(gapMs, gap);
        busyMs = qMax(busyMs, busy);
    }
};

void report(benchmark::State &state, const StallFigures &stalls)
{
    state.counters["ui_stall_max_ms"] = double(stalls.gapMs);
    state.counters["ui_busy_max_ms"] = stalls.busyMs;
    state.counters["peak_rss_MB"] = peakMemoryMb();
}

void BM_ColdStart(benchmark::State &state)
{
    resetPeakMemory();
    StallFigures stalls;
    for (auto _ : state) {
        Profile profile;
        const StartFigures figures = timeStart(profile, 500);
        if (figures.successMs < 0)
            state.SkipWithError("the cold start did not succeed");
        state.SetIterationTime(figures.successMs / 1e3);
        stalls.add(figures.stallMs, figures.busyMs);
    }
    report(state, stalls);
}
BENCHMARK(BM_ColdStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

// What the cold start is held against: the same bytes from the same kind of host,
// downloaded by curl and hashed by sha1sum, both at once in a pipe.
void BM_CurlSha1Pair(benchmark::State &state)
{
    testing::LoopbackServer host;
    host.on("GET", QStringLiteral("/list.m3u"), testing::Reply::withBody(playlistBytes(), "audio/x-mpegurl"));
    const QString command = QStringLiteral("curl -sf %1/list.m3u | sha1sum").arg(host.baseUrl());
    for (auto _ : state) {
        QProcess pipe;
        QElapsedTimer timer;
        timer.start();
        pipe.start(QStringLiteral("sh"), {QStringLiteral("-c"), command});
        if (!pipe.waitForFinished(-1) || pipe.exitCode() != 0 || pipe.readAllStandardOutput().size() < 40)
            state.SkipWithError("curl | sha1sum failed");
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_CurlSha1Pair)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_WarmStartFromTheDiskIndex(benchmark::State &state)
{
    Profile profile;
    timeStart(profile, 500);
    resetPeakMemory();
    StallFigures stalls;
    for (auto _ : state) {
        profile.restart();
        const StartFigures figures = timeStart(profile, 200);
        if (figures.successMs < 0 || profile.host.requestCount() != 1)
            state.SkipWithError("the warm start did not come from the disk index");
        state.SetIterationTime(figures.successMs / 1e3);
        stalls.add(figures.stallMs, figures.busyMs);
    }
    report(state, stalls);
}
BENCHMARK(BM_WarmStartFromTheDiskIndex)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LibraryRungs(benchmark::State &state)
{
    const bool preview = state.range(0) == 0;
    Profile profile(PlaylistType::xtream);
    const ContentLibrary library = bigLibrary();
    runToEnd(PlaylistCacheRepository().put(QStringLiteral("bench"), library, QStringLiteral("5d41402abc4b2a76b9719d911017c592aaaaaaaa"), std::nullopt));
    runEventsFor(3000); // the mirror is written behind the save
    if (!preview)
        QFile::remove(PlaylistCache::directory() + QStringLiteral("/bench_preview.json"));
    resetPeakMemory();
    StallFigures stalls;
    for (auto _ : state) {
        profile.restart();
        if (!preview)
            runToEnd(profile.mirror->deleteSource(QStringLiteral("bench")));
        // Long enough for the library's classification, two seconds after it is active.
        const StartFigures figures = timeStart(profile, 3000);
        if (figures.successMs < 0)
            state.SkipWithError("the cached library did not start");
        state.SetIterationTime(figures.successMs / 1e3);
        stalls.add(figures.stallMs, figures.busyMs);
        if (!preview)
            QFile::remove(PlaylistCache::directory() + QStringLiteral("/bench_preview.json"));
    }
    report(state, stalls);
}
BENCHMARK(BM_LibraryRungs)->Arg(0)->Arg(1)->ArgName("full")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The refresh screen's update check after a cold start: the list downloaded again, its
// hash compared with the stored one, and (a changed list, arg 1) its sections counted.
// rss_before_MB is the settled start's resident memory; peak_rss_MB the check's peak.
void BM_UpdateCheck(benchmark::State &state)
{
    const bool changed = state.range(0) == 1;
    Profile profile;
    auto loader = profile.loader();
    {
        auto start = loader->loadActivePlaylist();
        runToEnd(std::move(start));
    }
    runEventsFor(3000);
    runToEnd(profile.index->waitForBackgroundWrites());
    QByteArray served = playlistBytes();
    if (changed)
        served += "#EXTINF:-1 group-title=\"Noticias\",Canal nuevo\nhttp://127.0.0.1:9/nuevo.ts\n";
    int round = 0;
    double before = 0;
    double peak = 0;
    StallFigures stalls;
    for (auto _ : state) {
        // A new validator each time: the check cannot stop at the probe.
        profile.host.on("GET", QStringLiteral("/list.m3u"),
                        testing::Reply::withBody(served, "audio/x-mpegurl")
                                .header("ETag", QByteArray("\"round") + QByteArray::number(++round) + '"'));
        resetPeakMemory();
        before = qMax(before, testing::residentMemoryMb());
        testing::StallMeter stall;
        stall.start();
        QElapsedTimer timer;
        timer.start();
        const PlaylistUpdateCheck check = runToEnd(loader->checkActivePlaylistForUpdates());
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        stall.stop();
        stalls.add(stall.longestGapMs(), stall.longestBusyMs());
        peak = qMax(peak, peakMemoryMb());
        const PlaylistUpdateStatus expected = changed ? PlaylistUpdateStatus::updateAvailable
                                                      : PlaylistUpdateStatus::upToDate;
        if (check.status != expected)
            state.SkipWithError("the check did not find what was served");
    }
    report(state, stalls);
    state.counters["rss_before_MB"] = before;
    state.counters["peak_rss_MB"] = peak;
    ContentLocator::instance().resetToMock();
}
BENCHMARK(BM_UpdateCheck)->Arg(0)->Arg(1)->ArgName("changed")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CachePut(benchmark::State &state)
{
    Profile profile(PlaylistType::xtream);
    const ContentLibrary library = bigLibrary();
    resetPeakMemory();
    StallFigures stalls;
    for (auto _ : state) {
        testing::StallMeter stall;
        stall.start();
        runToEnd(PlaylistCacheRepository().put(QStringLiteral("bench"), library, QStringLiteral("h"), std::nullopt));
        stall.stop();
        stalls.add(stall.longestGapMs(), stall.longestBusyMs());
    }
    runEventsFor(2000);
    report(state, stalls);
}
BENCHMARK(BM_CachePut)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(qEnvironmentVariableIsSet("TESK_BENCH_PERF") ? QStringLiteral("tesk.perf=true") : QStringLiteral("tesk.perf=false"));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    playlistBytes();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
