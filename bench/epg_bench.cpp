// The programme guide on the generated provider guide (tests/support/xmltv_generator):
// 1,500 channels over 7 days (about 270,000 programmes, 80 MB of XML) and the same
// channels over 38 days, gzip-compressed (about 450 MB once inflated), whose 48-hour
// window holds as much as the 7-day guide's.
//
// Counters: peak_rss_MB is the peak resident memory of the process during the
// benchmark (reset before it starts, input bytes included); ui_stall_max_ms is the
// longest time the event loop of the calling (UI) thread was kept from running,
// measured by a 1 ms heartbeat; programmes and channels are what the guide kept.
#include "content/epg/epg_cache_repository.h"
#include "content/epg/epg_cache.h"
#include "content/epg/iptv_performance_settings.h"
#include "content/epg/xmltv_document_parser.h"
#include "content/epg/xmltv_epg_adapter.h"
#include "platform/async/clock.h"
#include "platform/preferences/preferences.h"
#include "content/epg/live_epg_service.h"
#include "support/bench_support.h"
#include "support/stall_meter.h"
#include "support/xmltv_generator.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <zlib.h>

#include <memory>

namespace {

using namespace tesk;

const qint64 kGuideStart = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
const QDateTime kNow(QDate(2026, 1, 2), QTime(12, 0), Qt::UTC);

QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

// The 7-day guide, written once.
QString weekGuide()
{
    static const QString path = [] {
        const QString file = workDir().filePath(QStringLiteral("guide-7d.xml"));
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        testing::XmltvGenOptions options;
        options.startMs = kGuideStart;
        testing::generateXmltv(options, [&out](const QByteArray &piece) { out.write(piece); });
        return file;
    }();
    return path;
}

// The 38-day guide, gzip, written once when a benchmark asks for it.
QString bigGuide()
{
    static const QString path = [] {
        const QString file = workDir().filePath(QStringLiteral("guide-38d.xml.gz"));
        gzFile out = gzopen(QFile::encodeName(file).constData(), "wb1");
        testing::XmltvGenOptions options;
        options.days = 38;
        options.startMs = kGuideStart - qint64(31) * 86'400'000;
        testing::generateXmltv(options, [out](const QByteArray &piece) {
            gzwrite(out, piece.constData(), unsigned(piece.size()));
        });
        gzclose(out);
        return file;
    }();
    return path;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

using testing::peakMemoryMb;
using testing::resetPeakMemory;
using testing::runToEnd;

// Runs `task` to its end on this (UI) thread with the heartbeat on; raises `stall`
// to the longest gap seen.
template <typename T>
T measured(QCoro::Task<T> task, qint64 &stall)
{
    testing::StallMeter meter;
    meter.start();
    if constexpr (std::is_void_v<T>) {
        runToEnd(std::move(task));
        meter.stop();
        stall = qMax(stall, meter.longestGapMs());
    } else {
        T result = runToEnd(std::move(task));
        meter.stop();
        stall = qMax(stall, meter.longestGapMs());
        return result;
    }
}

void report(benchmark::State &state, const EpgLibrary &library, qint64 stallMs = -1)
{
    state.counters["programmes"] = double(library.programCount());
    state.counters["channels"] = double(library.channels().size());
    state.counters["peak_rss_MB"] = peakMemoryMb();
    if (stallMs >= 0)
        state.counters["ui_stall_max_ms"] = double(stallMs);
}

EpgLibrary parseFile(const QString &path, int hours)
{
    XmltvParseInput input;
    input.body = readAll(path);
    input.gzip = path.endsWith(QStringLiteral(".gz"));
    input.window = EpgWindow::around(kNow.toMSecsSinceEpoch(), hours);
    input.maxInflatedBytes = qint64(512) << 20;
    return parseXmltvDocument(input).library;
}

// Read and parse into the window: the worker's whole job.
void BM_ReadAndParse(benchmark::State &state)
{
    const int hours = int(state.range(0));
    const QString path = state.range(1) ? bigGuide() : weekGuide();
    resetPeakMemory();
    EpgLibrary library;
    for (auto _ : state)
        library = parseFile(path, hours);
    report(state, library);
}
BENCHMARK(BM_ReadAndParse)->Args({48, 0})->Args({168, 0})->ArgNames({"hours", "big_gzip"})->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadAndParse)->Args({48, 1})->ArgNames({"hours", "big_gzip"})->Unit(benchmark::kMillisecond)->Iterations(1);

// The adapter's steps after a download, with the heartbeat on the UI thread: worker
// parse, file cache write, the shared guide's update.
void BM_AdapterParseStoreAndShare(benchmark::State &state)
{
    const QByteArray body = readAll(weekGuide());
    EpgCacheRepository cache(workDir().filePath(QStringLiteral("cache")));
    XmltvEpgAdapter adapter(XmltvEpgAdapter::Services{&cache, {}});
    resetPeakMemory();
    qint64 stall = 0;
    EpgLibrary library;
    for (auto _ : state) {
        const EpgLoadResult result = measured(adapter.parseAndStore(QStringLiteral("bench"), QStringLiteral("guide.xml"), body), stall);
        library = result.library.value_or(EpgLibrary());
    }
    report(state, library, stall);
}
BENCHMARK(BM_AdapterParseStoreAndShare)->Unit(benchmark::kMillisecond)->Iterations(3);

const EpgLibrary &weekLibrary()
{
    static const EpgLibrary library = parseFile(weekGuide(), 168);
    return library;
}

void BM_CachePut(benchmark::State &state)
{
    EpgCacheRepository cache(workDir().filePath(QStringLiteral("cache")));
    resetPeakMemory();
    qint64 stall = 0;
    for (auto _ : state) {
        measured(cache.put(QStringLiteral("bench"), weekLibrary()), stall);
    }
    report(state, weekLibrary(), stall);
}
BENCHMARK(BM_CachePut)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CacheGet(benchmark::State &state)
{
    EpgCacheRepository cache(workDir().filePath(QStringLiteral("cache")));
    runToEnd(cache.put(QStringLiteral("bench"), weekLibrary()));
    resetPeakMemory();
    qint64 stall = 0;
    EpgLibrary library;
    for (auto _ : state) {
        const auto entry = measured(cache.get(QStringLiteral("bench")), stall);
        library = entry ? entry->library : EpgLibrary();
    }
    report(state, library, stall);
}
BENCHMARK(BM_CacheGet)->Unit(benchmark::kMillisecond)->Iterations(3);

// EpgCache.update: the index is built on the UI thread, so its time is a stall.
void BM_SharedGuideUpdate(benchmark::State &state)
{
    resetPeakMemory();
    for (auto _ : state)
        EpgCache::instance().update(weekLibrary());
    report(state, EpgCache::instance().library());
}
BENCHMARK(BM_SharedGuideUpdate)->Unit(benchmark::kMillisecond)->Iterations(5);

// Switching the performance setting on trims the shared 7-day guide to 48 hours.
void BM_PerformanceSwitchTrim(benchmark::State &state)
{
    resetPeakMemory();
    for (auto _ : state) {
        state.PauseTiming();
        runToEnd(IptvPerformanceSettings::instance().setEnabled(false));
        EpgCache::instance().update(weekLibrary());
        state.ResumeTiming();
        runToEnd(IptvPerformanceSettings::instance().setEnabled(true));
    }
    report(state, EpgCache::instance().library());
}
BENCHMARK(BM_PerformanceSwitchTrim)->Unit(benchmark::kMillisecond)->Iterations(3);

// The live guide provider's own read of the 7-day guide on the UI thread.
void BM_LiveProviderRead(benchmark::State &state)
{
    const QByteArray body = readAll(weekGuide());
    EpgCache::instance().update(EpgLibrary());
    resetPeakMemory();
    qint64 stall = 0;
    qint64 kept = 0;
    for (auto _ : state) {
        auto fetch = [body](QString) -> QCoro::Task<std::optional<QByteArray>> { co_return QByteArray(body); };
        LiveEpgService provider(nullptr, LiveEpgService::Services{nullptr, fetch});
        provider.prepareForUrl(QStringLiteral("http://guide.invalid/epg.xml"));
        measured(provider.loadForChannel(QStringLiteral("ch0001.tv"), QString()), stall);
        kept = 0;
        for (const auto &entry : provider.ownSlots())
            kept += entry.second.size();
    }
    state.counters["slots"] = double(kept);
    state.counters["peak_rss_MB"] = peakMemoryMb();
    state.counters["ui_stall_max_ms"] = double(stall);
}
BENCHMARK(BM_LiveProviderRead)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("tesk.perf=false"));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    ManualClock clock(kNow);
    Clock::setInstance(&clock);
    Preferences preferences(workDir().filePath(QStringLiteral("preferences.json")));
    Preferences::setInstance(&preferences);
    weekGuide(); // generated and parsed once, outside every measurement
    weekLibrary();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Preferences::setInstance(nullptr);
    Clock::setInstance(nullptr);
    return 0;
}
