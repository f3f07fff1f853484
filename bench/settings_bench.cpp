// The settings' heavy jobs on the UI thread's terms.
//
// BM_DiagnosticsReport: the diagnostics report over the generated 300,000-entry playlist
// (its films and live channels as the index would hand them), built and written in a
// worker. BM_DiagnosticsExport: the whole export as the settings dispatcher starts it,
// the snapshot taken from the process-wide index holding that playlist with its films and
// live sections loaded. BM_CacheFigures / BM_ClearAllCaches: the cache page's six figures
// and its "Limpiar todo el caché" over 4,500 images in the image stores and 10,000
// metadata record files. Counter ui_stall_ms: the longest time the calling thread's event
// loop was kept from running (StallMeter) during the job. The CPU column is the calling
// thread's time, most of it the meter's own 1 ms heartbeat while the workers run.
#include "bench_program.h"
#include "bench_support.h"

#include "shell/ui/image_disk_store.h"
#include "content/epg/epg_cache_repository.h"
#include "metadata/cache/metadata_file_cache.h"
#include "playlist/cache/playlist_cache.h"
#include "catalog/library_mirror_store.h"
#include "platform/preferences/preferences.h"
#include "platform/storage/well_known_folders.h"
#include "content/sources/m3u_parser.h"
#include "metadata/visual_metadata.h"
#include "playlist/index/lazy_playlist_index.h"
#include "settings/pages/cache_settings_screen.h"
#include "settings/section/settings_diagnostics.h"
#include "support/stall_meter.h"

#include <QDir>
#include <QTemporaryDir>

#include <memory>

namespace {

using namespace tesk;

constexpr int kImages = 4'500;
constexpr int kRecords = 10'000;

const DiagnosticsSnapshot &snapshot()
{
    // The parsed list stays alive as the index's would: freeing its 300,000 entries
    // leaves the allocator a heap to tidy on the next large allocation, which would then
    // fall inside the measurement.
    static const M3UEntryList entries = bench::runToEnd(parseM3UTailAsync(bench::playlist(), 0));
    static const DiagnosticsSnapshot made = [] {
        DiagnosticsSnapshot s;
        for (const M3UEntry &entry : entries) {
            if (entry.section == ContentSection::movies)
                s.movies << entry;
            else if (entry.section == ContentSection::live)
                s.live << entry;
        }
        return s;
    }();
    return made;
}

void BM_DiagnosticsReport(benchmark::State &state)
{
    QTemporaryDir folder;
    snapshot(); // parsed here, outside the measurement
    qint64 stall = 0;
    for (auto _ : state) {
        testing::StallMeter meter;
        meter.start();
        const SettingsDiagnostics::Outcome outcome =
                bench::runToEnd(SettingsDiagnostics::writeReport(snapshot(), folder.path()));
        meter.stop();
        stall = std::max(stall, meter.longestGapMs());
        benchmark::DoNotOptimize(outcome.written);
    }
    state.counters["films"] = double(snapshot().movies.size());
    state.counters["ui_stall_ms"] = double(stall);
}
BENCHMARK(BM_DiagnosticsReport)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DiagnosticsExport(benchmark::State &state)
{
    LazyPlaylistIndex &index = LazyPlaylistIndex::instance();
    index.resetForPlaylistSwitch();
    bench::runToEnd(index.loadFromString(bench::playlist()));
    bench::runToEnd(index.loadSection(ContentSection::live));
    bench::runToEnd(index.loadSection(ContentSection::movies));
    bench::runToEnd(index.waitForBackgroundWrites());
    QTemporaryDir folder;
    WellKnownFolders::overrideExternalStorage(folder.path());
    qint64 stall = 0;
    for (auto _ : state) {
        testing::StallMeter meter;
        meter.start();
        const SettingsDiagnostics::Outcome outcome = bench::runToEnd(SettingsDiagnostics::exportReport({}));
        meter.stop();
        stall = std::max(stall, meter.longestGapMs());
        if (!outcome.written)
            state.SkipWithError("the report was not written");
    }
    WellKnownFolders::overrideExternalStorage(std::nullopt);
    state.counters["films"] = double(index.index().movies.size());
    state.counters["ui_stall_ms"] = double(stall);
}
BENCHMARK(BM_DiagnosticsExport)->Unit(benchmark::kMillisecond)->Iterations(3);

// The caches of a heavy user: image stores and metadata records in a private folder.
struct FilledCaches {
    QTemporaryDir root;
    // Everything in the private folder: the user's own caches and preferences stay out of reach.
    Preferences preferences{root.path() + QStringLiteral("/preferences.json")};
    LibraryMirrorStore mirror{root.path()};
    std::unique_ptr<ImageDiskStore> posters;
    std::unique_ptr<ImageDiskStore> logos;
    MetadataFileCache records{QString()};
    std::unique_ptr<EpgCacheRepository> guides;

    FilledCaches()
    {
        Preferences::setInstance(&preferences);
        PlaylistCache::setDirectory(root.path() + QStringLiteral("/playlists"));
        PlaylistCache::setMirror(&mirror);
        posters = std::make_unique<ImageDiskStore>(ImageStoreLimits{"bench_posters", kImages, 86'400 * 30},
                                                       root.path() + QStringLiteral("/posters"));
        logos = std::make_unique<ImageDiskStore>(ImageStoreLimits{"bench_logos", kImages, 86'400 * 30},
                                                     root.path() + QStringLiteral("/logos"));
        records = MetadataFileCache(root.path() + QStringLiteral("/tmdb"));
        guides = std::make_unique<EpgCacheRepository>(root.path() + QStringLiteral("/epg"));
    }
    ~FilledCaches()
    {
        PlaylistCache::setMirror(nullptr);
        PlaylistCache::setDirectory(QString());
        Preferences::setInstance(nullptr);
    }
    void fill()
    {
        const QByteArray image(6'000, 'x');
        for (int i = 0; i < kImages; ++i) {
            ImageDiskStore &store = i % 2 ? *posters : *logos;
            bench::runToEnd(store.write(QStringLiteral("https://img.example/%1.jpg").arg(i), image));
        }
        for (int i = 0; i < kRecords; ++i) {
            VisualMetadata record;
            record.contentId = QStringLiteral("film_%1").arg(i);
            record.title = QStringLiteral("Película %1").arg(i);
            record.fetchedAt = QDateTime::currentDateTime();
            bench::runToEnd(records.write(record));
        }
    }
    std::unique_ptr<CacheSettingsScreen> page()
    {
        CacheSettingsScreen::Services services;
        services.playlists = PlaylistCacheRepository();
        services.metadata = MetadataCacheRepository(records, [] {});
        services.guides = guides.get();
        ImageDiskStore *p = posters.get();
        ImageDiskStore *l = logos.get();
        services.clearImages = [p, l]() -> QCoro::Task<> {
            co_await p->clear();
            co_await l->clear();
        };
        return std::make_unique<CacheSettingsScreen>(services);
    }
};

void BM_CacheFigures(benchmark::State &state)
{
    FilledCaches caches;
    caches.fill();
    std::unique_ptr<CacheSettingsScreen> page = caches.page();
    qint64 stall = 0;
    for (auto _ : state) {
        testing::StallMeter meter;
        meter.start();
        bench::runToEnd(page->loadStats());
        meter.stop();
        stall = std::max(stall, meter.longestGapMs());
    }
    state.counters["metadata_entries"] = double(page->stats().metadata);
    state.counters["ui_stall_ms"] = double(stall);
}
BENCHMARK(BM_CacheFigures)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ClearAllCaches(benchmark::State &state)
{
    FilledCaches caches;
    qint64 stall = 0;
    for (auto _ : state) {
        state.PauseTiming();
        caches.fill();
        std::unique_ptr<CacheSettingsScreen> page = caches.page();
        state.ResumeTiming();
        testing::StallMeter meter;
        meter.start();
        bench::runToEnd(page->activate(4));
        meter.stop();
        stall = std::max(stall, meter.longestGapMs());
        if (page->stats().metadata != 0 || caches.posters->fileCount() != 0)
            state.SkipWithError("the caches were not emptied");
    }
    state.counters["ui_stall_ms"] = double(stall);
}
BENCHMARK(BM_ClearAllCaches)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char **argv)
{
    // The index stores its sections in the cache folder: a private one.
    const tesk::bench::PrivateHome home(nullptr);
    return tesk::bench::runBenchmarks(argc, argv);
}
