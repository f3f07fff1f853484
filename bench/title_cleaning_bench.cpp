// Title cleaning throughput on 100,000 entry names of the generated provider
// playlist (films with years and quality tags, series episodes, live channels).
//
// Reference is the plain form of the cleaner (one regular-expression pass per rule,
// the 140 release tokens one by one; tests/support): the cost of cleaning before it
// was made fast. Clean and ForDisplay are the product's cleaner. Counter
// titles_per_s is the throughput of one thread.
#include "catalog/classification/title_normalizer.h"
#include "support/title_cleaning_reference.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

using namespace tesk;

constexpr qsizetype kTitles = 100000;

const QStringList &titles()
{
    static const QStringList list = testing::generatorTitles(kTitles);
    return list;
}

template <typename Clean>
void cleanAll(benchmark::State &state, Clean clean)
{
    const QStringList &all = titles();
    for (auto _ : state) {
        for (const QString &title : all)
            benchmark::DoNotOptimize(clean(title));
    }
    state.counters["titles_per_s"] =
        benchmark::Counter(double(all.size()), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Reference(benchmark::State &state)
{
    cleanAll(state, [](const QString &title) { return testing::referenceClean(title); });
}

void BM_Clean(benchmark::State &state)
{
    cleanAll(state, [](const QString &title) { return TitleNormalizer::clean(title); });
}

void BM_ForDisplay(benchmark::State &state)
{
    cleanAll(state, [](const QString &title) { return TitleNormalizer::forDisplay(title); });
}

void BM_ExtractYear(benchmark::State &state)
{
    cleanAll(state, [](const QString &title) { return TitleNormalizer::extractYear(title); });
}

} // namespace

BENCHMARK(BM_Reference)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Clean)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ForDisplay)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractYear)->Iterations(2)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    titles(); // generated once, outside every measurement
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
