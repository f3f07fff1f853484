// The pinned rows' matching rule on a 100,000-entry section with 20,000 history ids
// and 1,000 list ids, each run in a worker while a StallMeter watches the UI thread,
// against one content-id pass over the same entries (what every match must do at
// least once). Also one PIN derivation.
#include "catalog/tmdb_content_id.h"
#include "platform/async/async.h"
#include "profiles/user_content/pinned_content_filter.h"
#include "profiles/parental/pin_record.h"
#include "support/stall_meter.h"
#include "support/wait.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>

namespace {

using namespace tesk;

// Also sets the number range of ids() and the number of groups in series(), so those scale with
// it.
constexpr int kEntries = 100000;

const M3UEntryList &entries()
{
    // Built on the first call and only read afterwards, which lets the worker jobs share it
    // without a lock.
    static const M3UEntryList list = [] {
        M3UEntryList made;
        made.reserve(kEntries);
        for (int i = 0; i < kEntries; ++i) {
            // Entry 21, for example, is a series (21 % 3 is 0) named "Title 21 (2011)" in "Group
            // 21", with the id "tmdb-21" and the series title "Serie 0".
            M3UEntry entry;
            entry.section = i % 3 == 0 ? ContentSection::series : ContentSection::movies;
            entry.name = QStringLiteral("Title %1 (%2)").arg(i).arg(1990 + i % 30);
            entry.group = QStringLiteral("Group %1").arg(i % 200);
            entry.url = QStringLiteral("http://panel.test/movie/u/p/%1.mkv").arg(i);
            if (i % 7 == 0)
                entry.id = QStringLiteral("tmdb-%1").arg(i);
            // Thirty neighbouring indexes share a title, and every third of them is a series, so a
            // title has up to ten entries, each in its own group.
            if (entry.section == ContentSection::series)
                entry.seriesTitle = QStringLiteral("Serie %1").arg(i / 30);
            made.append(entry);
        }
        return made;
    }();
    return list;
}

// Addresses, content ids and series ids, with some that match nothing.
QStringList ids(int count, int stride)
{
    QStringList made;
    for (int i = 0; i < count; ++i) {
        // The largest products are 19,999 * 5 = 99,995 for the history and 999 * 97 = 96,903 for
        // the list. Numbers from 100,000 up would have no entry.
        const int n = (i * stride) % (kEntries + 5000);
        switch (i % 4) {
        case 0: made.append(QStringLiteral("http://panel.test/movie/u/p/%1.mkv").arg(n)); break;
        case 1: made.append(QStringLiteral("tmdb_%1").arg(n)); break;
        // Uses the names of entries() in lower case. With a stride of 5, i = 6 gives n = 30 and
        // "series:group 30:serie 1", the group and title of entry 30.
        case 2: made.append(QStringLiteral("series:group %1:serie %2").arg(n % 200).arg(n / 30)); break;
        default: made.append(QStringLiteral("gone-%1").arg(n)); break;
        }
    }
    return made;
}

const QStringList &historyIds()
{
    static const QStringList list = ids(20000, 5);
    return list;
}

const QStringList &listIds()
{
    static const QStringList list = ids(1000, 97);
    return list;
}

// The job is a std::function passed on by copy, because each iteration runs it again. Its work
// happens off this thread, so the wall time shows its cost and the CPU column, which covers the
// benchmark's own thread, does not.
template <typename T>
void inWorker(benchmark::State &state, std::function<T()> job)
{
    qint64 longestGap = 0;
    for (auto _ : state) {
        testing::StallMeter meter;
        meter.start();
        T result = testing::waitFor(runInWorker(job));
        meter.stop();
        // The worst gap of all iterations is kept, since an average would hide a single stall.
        longestGap = std::max(longestGap, meter.longestGapMs());
        benchmark::DoNotOptimize(result);
    }
    state.counters["longest_gap_ms"] = double(longestGap);
}

void BM_ContentIdPass(benchmark::State &state)
{
    inWorker<int>(state, [] {
        // Adding up the lengths makes the result depend on each id.
        int total = 0;
        for (const M3UEntry &entry : entries())
            total += int(TmdbContentId::contentIdFor(entry).size());
        return total;
    });
}
BENCHMARK(BM_ContentIdPass)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_MatchHistory(benchmark::State &state)
{
    inWorker<QList<qsizetype>>(state, [] {
        return PinnedContentFilter::matchM3uIndicesSync(entries(), historyIds(), PinnedKind::history, {});
    });
}
BENCHMARK(BM_MatchHistory)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_MatchMyList(benchmark::State &state)
{
    inWorker<QList<qsizetype>>(state, [] {
        return PinnedContentFilter::matchM3uIndicesSync(entries(), historyIds(), PinnedKind::myList, listIds());
    });
}
BENCHMARK(BM_MatchMyList)->Unit(benchmark::kMillisecond)->Iterations(5);

// Makes 100,000 / 30 = 3,333 groups. Group i takes its names from entry i * 30, which is a series
// because i * 30 divides by 3: group 1 is "Serie 1" in "Group 30", as entry 30 is.
const QList<SeriesGroup> &series()
{
    static const QList<SeriesGroup> list = [] {
        QList<SeriesGroup> made;
        for (int i = 0; i < kEntries / 30; ++i) {
            SeriesGroup group;
            group.title = QStringLiteral("Serie %1").arg(i);
            group.group = QStringLiteral("Group %1").arg((i * 30) % 200);
            made.append(group);
        }
        return made;
    }();
    return list;
}

void BM_MatchSeriesHistory(benchmark::State &state)
{
    inWorker<QList<SeriesGroup>>(state, [] {
        return PinnedContentFilter::matchSeriesSync(series(), historyIds(), {}, PinnedKind::history, listIds());
    });
}
BENCHMARK(BM_MatchSeriesHistory)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PinDerivation(benchmark::State &state)
{
    // Salt length and iteration count come from PinRecord's own constants, so the figure follows
    // any change to them.
    inWorker<QByteArray>(state, [] {
        return PinRecord::derive(QStringLiteral("1234"), QByteArray(PinRecord::kSaltBytes, 'x'), PinRecord::kIterations);
    });
}
BENCHMARK(BM_PinDerivation)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv); // the UI thread the stall meter watches
    // Takes the flags it knows out of argv, so whatever is left for the next check is a mistyped
    // or foreign argument.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    entries(); // generated once, outside every measurement
    historyIds();
    listIds();
    series();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
