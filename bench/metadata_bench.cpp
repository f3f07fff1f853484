// The metadata enrichment against loopback TLS services: TMDB answers after 20 ms and
// the image host after 10 ms. 1,000 titles: 800 films and 200 series, one in ten with a
// TMDB id in its entry id.
//
// Counters: batch_ratio is the cold enrichment's wall time over ceil(N/8) × 50 ms (the
// time of batches of 8 titles that each need a 20 ms search and a 20 ms details request,
// plus the 10 ms pause); requests_per_title; most_in_progress at the server (bound 8 for
// the API, 2 for images); downloads_per_s of ImageDownloadService; warm_requests of a start
// from the record files (expected 0); ui_stall_ms the longest time the event loop of the
// calling thread was kept from running.
#include "metadata/images/image_download_service.h"
#include "metadata/metadata_endpoints.h"
#include "metadata/tmdb_client.h"
#include "metadata/tmdb_enrichment_service.h"
#include "content/network/http_fetcher.h"
#include "support/loopback_server.h"
#include "support/stall_meter.h"
#include "support/test_certificates.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>

namespace {

using namespace tesk;
using testing::LoopbackServer;
using testing::RecordedRequest;
using testing::Reply;

constexpr int kTitles = 1000;

// Counts the requests in progress at a server and the most seen at once.
struct Concurrency {
    // Atomic because the server runs its handlers on its own threads, while the benchmarks reset
    // and read the counts from the calling thread.
    std::atomic<int> now{0};
    std::atomic<int> most{0};
    std::atomic<int> total{0};
    // The delay is slept between the increment and the decrement of now, so a request counts as in
    // progress for its whole simulated latency.
    Reply answer(Reply reply, std::chrono::milliseconds delay)
    {
        const int current = ++now;
        ++total;
        int seen = most.load();
        // A failed exchange reloads seen, so the loop ends once the stored peak is at least
        // current. With current 5 and seen 3, if another thread stores 6 first, the exchange
        // fails, seen becomes 6 and the higher peak stays.
        while (current > seen && !most.compare_exchange_weak(seen, current)) {
        }
        std::this_thread::sleep_for(delay);
        --now;
        return reply;
    }
};

// Each of the index's three digits becomes a letter from a to j, so the 1,000 names differ: 347
// gives "Bench deh". Films come first, and the benchmarks rely on that when they split the list at
// 800.
QList<M3UEntry> titles()
{
    QList<M3UEntry> entries;
    for (int i = 0; i < kTitles; ++i) {
        M3UEntry entry;
        // Letters only: the title cleaner reads numbers as years and tags.
        entry.name = QStringLiteral("Bench ") + QChar(u'a' + i / 100) + QChar(u'a' + (i / 10) % 10) + QChar(u'a' + i % 10);
        entry.section = i < 800 ? ContentSection::movies : ContentSection::series;
        if (i % 10 == 0)
            entry.id = QStringLiteral("tmdb-%1").arg(100000 + i);
        entries.append(entry);
    }
    return entries;
}

// One set of servers, load counters and cache folder shared by the benchmarks. The constructor
// changes process-wide settings, so it has to run before a metadata service sends its first
// request.
struct Services {
    LoopbackServer api{LoopbackServer::Tls::Trusted};
    LoopbackServer images{LoopbackServer::Tls::Trusted};
    Concurrency apiLoad;
    Concurrency imageLoad;
    QTemporaryDir folder;

    Services()
    {
        // Starts from the current settings so that only the extra certificate authority changes;
        // the fetcher needs it to accept the loopback servers' TLS certificates.
        HttpFetcher::Settings settings = HttpFetcher::settings();
        settings.extraCaCertificates = {testing::testCaCertificate()};
        HttpFetcher::setSettings(settings);
        MetadataEndpoints::set({api.baseUrl(), images.baseUrl(), api.baseUrl(), api.baseUrl(), {}, {}});
        TmdbClient::setUserToken(QStringLiteral("bench-read-token"));
        const auto search = [this](const RecordedRequest &) {
            return apiLoad.answer(Reply::json(R"({"results":[{"id":7,"title":"Bench","name":"Bench"}]})"),
                                  std::chrono::milliseconds(20));
        };
        // The search names id 7 for any title, and the wildcard routes below answer any id, so
        // titles that carry their own id get details too.
        const auto details = [this](const RecordedRequest &) {
            return apiLoad.answer(Reply::json(R"({"id":7,"title":"Bench","name":"Bench","runtime":90})"),
                                  std::chrono::milliseconds(20));
        };
        api.on("GET", QStringLiteral("/3/search/*"), search);
        api.on("GET", QStringLiteral("/3/movie/*"), details);
        api.on("GET", QStringLiteral("/3/tv/*"), details);
        // The body is 4,096 filler bytes, not a real JPEG; the download benchmark checks just that
        // bytes arrived.
        images.on("GET", QStringLiteral("/img/*"), [this](const RecordedRequest &) {
            return imageLoad.answer(Reply::withBody(QByteArray(4096, 'i'), "image/jpeg"), std::chrono::milliseconds(10));
        });
    }
    // Each call makes a new cache object over the same folder, which is how records written by one
    // service reach the next.
    MetadataFileCache cache() const { return MetadataFileCache(folder.filePath(QStringLiteral("tesk_tmdb_cache"))); }
};

// Built on the first call, which comes from a running benchmark and so after main has made the
// application object.
Services &services()
{
    static Services instance;
    return instance;
}

// Gives up after two minutes, so a stuck run still reports what it has.
void runUntil(const std::function<bool()> &done)
{
    QElapsedTimer waited;
    waited.start();
    // The condition is tested before any events are processed and again after each slice of about
    // 5 ms, always on the calling thread.
    while (!done() && waited.elapsed() < 120'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void BM_ColdEnrichment(benchmark::State &state)
{
    Services &s = services();
    const QList<M3UEntry> entries = titles();
    for (auto _ : state) {
        QStringList ids;
        for (const M3UEntry &entry : entries)
            ids.append(TmdbEnrichmentService::contentIdFor(entry));
        // A new, empty folder makes each run cold. It is declared before the service so that it
        // outlives it.
        QTemporaryDir fresh;
        TmdbEnrichmentService service(MetadataFileCache(fresh.filePath(QStringLiteral("cache"))));
        // The server counters are shared with the other benchmarks, so what those left behind is
        // cleared before the clock starts.
        s.apiLoad.total = 0;
        s.apiLoad.most = 0;
        testing::StallMeter stall;
        stall.start();
        QElapsedTimer wall;
        wall.start();
        service.enqueueFetches(entries.mid(0, 800), true, 800);
        service.enqueueFetches(entries.mid(800), false, 200);
        runUntil([&] {
            for (const QString &id : ids)
                if (service.isPending(id))
                    return false;
            return true;
        });
        const double ms = double(wall.elapsed());
        stall.stop();
        state.counters["wall_ms"] = ms;
        // 1,000 titles make 125 batches, or 6,250 ms at 50 ms each; a wall time of 7,500 ms would
        // give 1.2. Dividing by 8.0 keeps the fraction for ceil to round up.
        state.counters["batch_ratio"] = ms / (std::ceil(kTitles / 8.0) * 50.0);
        state.counters["requests_per_title"] = double(s.apiLoad.total) / kTitles;
        state.counters["most_in_progress"] = s.apiLoad.most.load();
        state.counters["ui_stall_ms"] = double(stall.longestGapMs());
    }
}
// Real time is reported because the work is mostly waiting on servers, which processor time would
// miss.
BENCHMARK(BM_ColdEnrichment)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WarmStartFromDisk(benchmark::State &state)
{
    Services &s = services();
    const QList<M3UEntry> entries = titles();
    {
        // The filler puts the records on disk and is destroyed at the end of this block, before
        // the timed service exists.
        TmdbEnrichmentService filler(s.cache());
        filler.enqueueFetches(entries.mid(0, 800), true, 800);
        filler.enqueueFetches(entries.mid(800), false, 200);
        // Both counts must be zero: the queue can be empty while requests are still running.
        runUntil([&] { return filler.inFlightCount() == 0 && filler.queuedCount() == 0; });
        // The record files are written in the background: wait until all are there.
        runUntil([&] { return QDir(s.cache().folder()).entryList(QDir::Files).size() >= kTitles; });
        state.counters["files"] = double(QDir(s.cache().folder()).entryList(QDir::Files).size());
    }
    for (auto _ : state) {
        TmdbEnrichmentService service(s.cache());
        // Cleared after the filling, so warm_requests counts just what the warm start itself
        // sends.
        s.apiLoad.total = 0;
        testing::StallMeter stall;
        stall.start();
        QElapsedTimer wall;
        wall.start();
        auto warm = service.warmFromDiskEntries(entries, kTitles);
        // Polling instead of QCoro::waitFor keeps the two-minute limit on the wait.
        runUntil([&] { return warm.isReady(); });
        state.counters["wall_ms"] = double(wall.elapsed());
        stall.stop();
        // Counted after the clock has stopped; a complete load gives 1,000.
        int loaded = 0;
        for (const M3UEntry &entry : entries)
            loaded += service.metadataFor(TmdbEnrichmentService::contentIdFor(entry)).has_value();
        state.counters["loaded"] = loaded;
        state.counters["warm_requests"] = s.apiLoad.total.load();
        state.counters["ui_stall_ms"] = double(stall.longestGapMs());
    }
}
BENCHMARK(BM_WarmStartFromDisk)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FileServiceDownloads(benchmark::State &state)
{
    Services &s = services();
    for (auto _ : state) {
        s.imageLoad.most = 0;
        testing::StallMeter stall;
        stall.start();
        QElapsedTimer wall;
        wall.start();
        // The downloads are all requested before the first is awaited, so the service's own limit,
        // not this loop, decides how many run at once.
        std::vector<QCoro::Task<ImageDownloadService::Download>> downloads;
        for (int i = 0; i < kTitles; ++i)
            downloads.push_back(ImageDownloadService::instance().get(s.images.baseUrl() + QStringLiteral("/img/%1.jpg").arg(i)));
        int ok = 0;
        for (auto &download : downloads) {
            // Waiting in order costs no throughput, as the later downloads advance in the same
            // event loop.
            runUntil([&] { return download.isReady(); });
            ok += QCoro::waitFor(std::move(download)).bytes.has_value();
        }
        const double seconds = double(wall.elapsed()) / 1000.0;
        stall.stop();
        state.counters["downloads_per_s"] = ok / seconds;
        // Two requests at a time of 10 ms each allow at most 200 a second. The ratio is taken
        // against 80% of that, 160, so 1.0 or more means the target is met.
        state.counters["rate_vs_bound"] = (ok / seconds) / (0.8 * 200.0);
        state.counters["most_in_progress"] = s.imageLoad.most.load();
        state.counters["ui_stall_ms"] = double(stall.longestGapMs());
    }
}
BENCHMARK(BM_FileServiceDownloads)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("tesk.perf=false"));
    benchmark::Initialize(&argc, argv);
    // Initialize removes the flags it knows from argv; anything left over, such as a mistyped
    // flag, ends the program before a benchmark runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
