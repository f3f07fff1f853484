// The playlist index provider on the 300,000-entry provider playlist
// (tests/support/playlist_generator): a cold load (hash, manifest scan, manifest
// and body files), warm starts from the files of an earlier load, opening the
// films or the live channels (also right after the scan), and writing the films to
// the catalogue store.
//
// Counters: peak_rss_MB is the peak resident memory of the process during the
// benchmark (reset before it starts); ui_stall_ms is the longest time the event
// loop of the calling (UI) thread was kept from running, measured by a 1 ms
// heartbeat (the mean over the iterations; ui_stall_max_ms the longest of all);
// ui_cpu_ms is the processor time of the UI thread itself over the measured job (the
// mean), what slicing spreads out but does not remove; ui_cpu_total_ms the same up to
// the end of the heartbeat, which for an opened section includes the UI thread's part
// of writing its section file in the background; files_ms is the time until the
// background file writes ended.
#include "catalog/active_sources_registry.h"
#include "catalog/library_mirror_store.h"
#include "catalog/catalog_entry_store.h"
#include "playlist/index/lazy_section_cache.h"
#include "playlist/index/lazy_playlist_index.h"
#include "bench_support.h"
#include "support/peak_memory.h"
#include "support/stall_meter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace tesk;

using bench::playlist;
using bench::runToEnd;

using testing::peakMemoryMb;
using testing::resetPeakMemory;

// A provider with its own cache folder, catalogue store and registry.
struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<CatalogEntryStore> sql;
    std::unique_ptr<LibraryMirrorStore> mirror;
    ActiveSourcesRegistry registry;

    Fixture()
    {
        LazySectionCache::setDirectory(dir.path() + QStringLiteral("/cache"));
        sql = std::make_unique<CatalogEntryStore>(dir.path());
        mirror = std::make_unique<LibraryMirrorStore>(dir.path());
    }
    ~Fixture() { LazySectionCache::setDirectory(QString()); }

    std::unique_ptr<LazyPlaylistIndex> provider()
    {
        return std::make_unique<LazyPlaylistIndex>(
            LazyPlaylistIndex::Services{sql.get(), &registry, mirror.get()});
    }

    // Indexes the benchmark playlist once with a provider of its own, files written;
    // `sections` are opened too. Gives the content hash.
    QString indexOnce(std::initializer_list<ContentSection> sections = {})
    {
        auto first = provider();
        runToEnd(first->loadFromString(playlist()));
        for (ContentSection section : sections)
            runToEnd(first->loadSection(section));
        runToEnd(first->waitForBackgroundWrites());
        return *first->currentHash();
    }
};

// Everything the UI thread does is measured with the heartbeat running.
class Measure {
public:
    Measure() : m_cpuStart(testing::threadCpuMs()) { m_stall.start(); }
    ~Measure() { m_stall.stop(); }
    // The measured job is done; the heartbeat goes on over what follows it.
    void jobEnded()
    {
        if (m_cpuMs < 0)
            m_cpuMs = testing::threadCpuMs() - m_cpuStart;
    }
    void stop()
    {
        m_stall.stop();
        jobEnded();
        if (m_totalCpuMs < 0)
            m_totalCpuMs = testing::threadCpuMs() - m_cpuStart;
    }
    qint64 stallMs() const { return m_stall.longestGapMs(); }
    double cpuMs() const { return m_cpuMs; }
    double totalCpuMs() const { return m_totalCpuMs; }

private:
    testing::StallMeter m_stall;
    double m_cpuStart = 0;
    double m_cpuMs = -1;
    double m_totalCpuMs = -1;
};

// The longest stall and the UI thread's processor time of each iteration.
struct Stalls {
    qint64 sum = 0;
    qint64 max = 0;
    double cpu = 0;
    double totalCpu = 0;
    void add(const Measure &measure)
    {
        sum += measure.stallMs();
        max = qMax(max, measure.stallMs());
        cpu += measure.cpuMs();
        totalCpu += measure.totalCpuMs();
    }
};

void report(benchmark::State &state, const Stalls &stalls, double extraMs = -1, const char *extraName = nullptr)
{
    state.counters["ui_stall_ms"] = benchmark::Counter(double(stalls.sum), benchmark::Counter::kAvgIterations);
    state.counters["ui_stall_max_ms"] = double(stalls.max);
    state.counters["ui_cpu_ms"] = benchmark::Counter(stalls.cpu, benchmark::Counter::kAvgIterations);
    state.counters["ui_cpu_total_ms"] = benchmark::Counter(stalls.totalCpu, benchmark::Counter::kAvgIterations);
    state.counters["peak_rss_MB"] = peakMemoryMb();
    if (extraName)
        state.counters[extraName] = benchmark::Counter(extraMs, benchmark::Counter::kAvgIterations);
}

// A body never seen: hash, manifest scan, manifest file; files_ms adds the body
// and body-length files written in the background.
void BM_ColdLoad(benchmark::State &state)
{
    resetPeakMemory();
    Stalls stall;
    double files = 0;
    for (auto _ : state) {
        Fixture fixture;
        auto provider = fixture.provider();
        Measure measure;
        QElapsedTimer timer;
        timer.start();
        runToEnd(provider->loadFromString(playlist()));
        const double readyMs = double(timer.nsecsElapsed()) / 1e6;
        runToEnd(provider->waitForBackgroundWrites());
        files += double(timer.nsecsElapsed()) / 1e6;
        measure.stop();
        stall.add(measure);
        if (provider->state().status != IndexLoadStatus::ready)
            state.SkipWithError("index not ready");
        state.SetIterationTime(readyMs / 1e3);
    }
    report(state, stall, files, "files_ms");
}
BENCHMARK(BM_ColdLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The start of the player: the manifest stored for the cached content hash.
void BM_WarmStartFromStoredHash(benchmark::State &state)
{
    Fixture fixture;
    const QString hash = fixture.indexOnce();
    resetPeakMemory();
    Stalls stall;
    for (auto _ : state) {
        auto provider = fixture.provider();
        Measure measure;
        const bool ready = runToEnd(provider->tryLoadFromDiskCache(hash));
        measure.stop();
        stall.add(measure);
        if (!ready)
            state.SkipWithError("no stored manifest");
    }
    report(state, stall);
}
BENCHMARK(BM_WarmStartFromStoredHash)->Unit(benchmark::kMillisecond)->Iterations(10);

// The same body fed again after a download: hashed, then found on disk.
void BM_WarmLoadOfAKnownBody(benchmark::State &state)
{
    Fixture fixture;
    fixture.indexOnce();
    resetPeakMemory();
    Stalls stall;
    for (auto _ : state) {
        auto provider = fixture.provider();
        Measure measure;
        runToEnd(provider->loadFromString(playlist()));
        measure.stop();
        stall.add(measure);
        if (provider->state().status != IndexLoadStatus::ready)
            state.SkipWithError("index not ready");
        state.PauseTiming();
        runToEnd(provider->waitForBackgroundWrites()); // the body length is stored again
        state.ResumeTiming();
    }
    report(state, stall);
}
BENCHMARK(BM_WarmLoadOfAKnownBody)->Unit(benchmark::kMillisecond)->Iterations(5);

// Opening a section (the films or the live channels) on a start from the stored
// manifest: parsed from the whole stored body file (the section file written after)
// or read from the section file (later starts).
void BM_OpenSection(benchmark::State &state)
{
    const bool fromSectionFile = state.range(0) == 1;
    const ContentSection section = state.range(1) == 0 ? ContentSection::movies : ContentSection::live;
    state.SetLabel(QStringLiteral("%1 from the %2")
                       .arg(contentSectionName(section),
                            fromSectionFile ? QStringLiteral("section file") : QStringLiteral("body file"))
                       .toStdString());
    Fixture fixture;
    const QString hash = fromSectionFile ? fixture.indexOnce({section}) : fixture.indexOnce();
    resetPeakMemory();
    Stalls stall;
    double files = 0;
    qsizetype entries = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!fromSectionFile)
            QFile::remove(LazySectionCache::sectionPath(hash, section));
        auto provider = fixture.provider();
        runToEnd(provider->tryLoadFromDiskCache(hash));
        state.ResumeTiming();
        Measure measure;
        QElapsedTimer timer;
        timer.start();
        runToEnd(provider->loadSection(section));
        measure.jobEnded();
        state.PauseTiming();
        runToEnd(provider->waitForBackgroundWrites());
        files += double(timer.nsecsElapsed()) / 1e6;
        measure.stop();
        stall.add(measure);
        entries = provider->sections().value(section).size();
        state.ResumeTiming();
    }
    state.counters["entries"] = double(entries);
    report(state, stall, files, "files_ms");
}
BENCHMARK(BM_OpenSection)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(3);

// What the index does 5 s after the films are open: every film into the
// catalogue store, in batches of 800 with a pause after each. The index writes a
// section only when the store does not hold it ("into an empty store"); writing
// over the same films first deletes every row of the section in one statement.
void BM_FilmsToCatalogueStore(benchmark::State &state)
{
    const bool overTheSameFilms = state.range(0) == 1;
    state.SetLabel(overTheSameFilms ? "over the same films" : "into an empty store");
    Fixture fixture;
    M3UEntryList films;
    QString hash;
    {
        auto provider = fixture.provider();
        runToEnd(provider->loadFromString(playlist()));
        runToEnd(provider->loadSection(ContentSection::movies));
        runToEnd(provider->waitForBackgroundWrites());
        films = provider->sections().value(ContentSection::movies);
        hash = *provider->currentHash();
    }
    if (overTheSameFilms)
        runToEnd(fixture.sql->writeSection(hash, ContentSection::movies, films));
    resetPeakMemory();
    Stalls stall;
    for (auto _ : state) {
        if (!overTheSameFilms) {
            state.PauseTiming();
            runToEnd(fixture.sql->deleteForHash(hash));
            state.ResumeTiming();
        }
        Measure measure;
        runToEnd(fixture.sql->writeSection(hash, ContentSection::movies, films));
        measure.stop();
        stall.add(measure);
    }
    if (runToEnd(fixture.sql->pageAll({hash}, {})).size() != films.size())
        state.SkipWithError("the store does not hold every film");
    state.counters["films"] = double(films.size());
    report(state, stall);
}
BENCHMARK(BM_FilmsToCatalogueStore)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

// Opening the live channels from the stored body file right after this process
// indexed the body: its scan noted where each section's entries stand, so only the
// channels' lines are read (BM_OpenSection reads the whole file, its manifest coming
// from disk).
void BM_OpenLiveAfterTheScan(benchmark::State &state)
{
    resetPeakMemory();
    Stalls stall;
    qsizetype channels = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Fixture fixture;
        auto provider = fixture.provider();
        runToEnd(provider->loadFromString(playlist()));
        runToEnd(provider->waitForBackgroundWrites()); // the body file is written
        state.ResumeTiming();
        Measure measure;
        runToEnd(provider->loadSection(ContentSection::live));
        measure.jobEnded();
        state.PauseTiming();
        channels = provider->sections().value(ContentSection::live).size();
        runToEnd(provider->waitForBackgroundWrites()); // the section file is written
        measure.stop();
        stall.add(measure);
        state.ResumeTiming();
    }
    state.counters["entries"] = double(channels);
    report(state, stall);
}
BENCHMARK(BM_OpenLiveAfterTheScan)->Unit(benchmark::kMillisecond)->Iterations(3);

// The UI thread's own processor time for opening the live channels from the stored
// body file, on a start from the stored manifest (0) or right after the scan (1): up
// to the channels being ready (ui_cpu_ms) and until their section file is written
// (ui_cpu_total_ms). No heartbeat runs: its ticks would be counted as the UI's work,
// and on a loaded machine this is the figure that does not depend on the others.
void BM_OpenLiveUiWork(benchmark::State &state)
{
    const bool afterTheScan = state.range(0) == 1;
    state.SetLabel(afterTheScan ? "after the scan" : "from the stored manifest");
    Fixture fixture;
    const QString hash = afterTheScan ? QString() : fixture.indexOnce();
    double cpu = 0;
    double totalCpu = 0;
    qsizetype channels = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<LazyPlaylistIndex> provider = fixture.provider();
        if (afterTheScan) {
            runToEnd(provider->loadFromString(playlist()));
            runToEnd(provider->waitForBackgroundWrites()); // the body file is written
        } else {
            QFile::remove(LazySectionCache::sectionPath(hash, ContentSection::live));
            runToEnd(provider->tryLoadFromDiskCache(hash));
        }
        state.ResumeTiming();
        const double start = testing::threadCpuMs();
        runToEnd(provider->loadSection(ContentSection::live));
        cpu += testing::threadCpuMs() - start;
        runToEnd(provider->waitForBackgroundWrites()); // the section file is written
        totalCpu += testing::threadCpuMs() - start;
        state.PauseTiming();
        channels = provider->sections().value(ContentSection::live).size();
        if (afterTheScan)
            QFile::remove(LazySectionCache::sectionPath(*provider->currentHash(), ContentSection::live));
        provider.reset();
        state.ResumeTiming();
    }
    state.counters["entries"] = double(channels);
    state.counters["ui_cpu_ms"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
    state.counters["ui_cpu_total_ms"] = benchmark::Counter(totalCpu, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_OpenLiveUiWork)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    return tesk::bench::runBenchmarks(argc, argv);
}
