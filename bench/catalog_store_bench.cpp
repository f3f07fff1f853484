// Writing and reading a large movies section through the catalogue index store.
//
// WriteSection/RealPauses runs on the system clock, so it includes the 8 ms pause
// after each of the 125 batches. WriteSection/WorkOnly runs the same write on a
// virtual clock that is moved on as soon as a pause starts: what is left is the work
// (row values, JSON payloads, inserts, commits and the hops to the SQLite thread).
#include "catalog/catalog_entry_store.h"
#include "platform/async/clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <QCoro/QCoroTask>

namespace {

using namespace tesk;

const QString kHash = QStringLiteral("0123456789abcdef0123456789abcdef01234567");
constexpr int kFilms = 100000;

M3UEntryList generatedFilms()
{
    static const M3UEntryList films = [] {
        M3UEntryList list;
        list.reserve(kFilms);
        for (int i = 0; i < kFilms; ++i) {
            M3UEntry entry;
            entry.name = QStringLiteral("Película número %1 (%2)").arg(i).arg(1950 + i % 75);
            entry.group = QStringLiteral("Estrenos %1").arg(2000 + i % 25);
            entry.url = QStringLiteral("http://panel.example:8080/movie/user/secret/%1.mkv").arg(i);
            entry.logo = QStringLiteral("http://img.example/posters/%1.jpg").arg(i);
            entry.id = i % 3 == 0 ? QStringLiteral("tmdb-%1").arg(i) : QString();
            entry.section = ContentSection::movies;
            entry.index = i;
            list.append(entry);
        }
        return list;
    }();
    return films;
}

// Runs the event loop until `task` is done; with `clock`, every pause is skipped.
template <typename T>
void drive(QCoro::Task<T> &task, ManualClock *clock)
{
    while (!task.isReady()) {
        if (clock && clock->pendingCount() > 0) {
            clock->advance(CatalogEntryStore::kWritePauseMs);
            continue;
        }
        // Sleeps until the SQLite thread reports a job or a pause timer fires.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

void writeSection(benchmark::State &state, bool virtualPauses)
{
    const M3UEntryList films = generatedFilms();
    for (auto _ : state) {
        QTemporaryDir dir;
        CatalogEntryStore store(dir.path());
        {
            // Open the file before timing.
            auto opened = store.hasSection(kHash, ContentSection::movies);
            drive(opened, nullptr);
        }
        std::optional<ScopedManualClock> clock;
        if (virtualPauses)
            clock.emplace();
        QElapsedTimer timer;
        timer.start();
        auto task = store.writeSection(kHash, ContentSection::movies, films);
        drive(task, clock ? &clock->clock : nullptr);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    state.counters["rows"] = kFilms;
}

void BM_WriteSection_RealPauses(benchmark::State &state)
{
    writeSection(state, false);
}

void BM_WriteSection_WorkOnly(benchmark::State &state)
{
    writeSection(state, true);
}

// Reads back from one written store.
CatalogEntryStore &filledStore()
{
    static QTemporaryDir dir;
    static CatalogEntryStore store(dir.path());
    static const bool filled = [] {
        ScopedManualClock clock;
        auto task = store.writeSection(kHash, ContentSection::movies, generatedFilms());
        drive(task, &clock.clock);
        return true;
    }();
    (void)filled;
    return store;
}

void BM_PageAll(benchmark::State &state)
{
    CatalogEntryStore &store = filledStore();
    for (auto _ : state) {
        auto task = store.pageAll({kHash}, {});
        drive(task, nullptr);
        benchmark::DoNotOptimize(task);
    }
    state.counters["rows"] = kFilms;
}

void BM_RecentByYear(benchmark::State &state)
{
    CatalogEntryStore &store = filledStore();
    for (auto _ : state) {
        auto task = store.recentByYearAll({kHash});
        drive(task, nullptr);
        benchmark::DoNotOptimize(task);
    }
}

} // namespace

BENCHMARK(BM_WriteSection_RealPauses)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteSection_WorkOnly)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageAll)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecentByYear)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
