// Twelve pictures decoded through the image provider as the views ask for them
// (downloaded from a loopback server, decoded at 73 x 73, a logo's decode size): each
// costly kind beside the ordinary one of the same kind (costly_pictures.h):
//   progressive_jpeg / repeated_scans_jpeg: a 4,096² progressive JPEG as written, and
//     the same with its last scan repeated 10,000 times (TESK_BENCH_EXTRA_SCANS);
//   png_8bit / png_16bit: a 4,096² RGBA PNG of 8 and of 16 bits a sample;
//   icon / icon_holding_16bit_4090: icons that list 16 x 16, holding a 16 x 16 PNG and
//     a 4,090² 16-bit PNG.
// Counters: cpu_s (processor time of the whole process from the first ask to the last
// answer), peak_rise_MB (peak resident memory above the resident memory at the start),
// refused (answers without a picture). Goals: the costly kinds within 15 s of
// processor time and 50 MB of peak of their ordinary kind.
#include "bench_program.h"
#include "costly_pictures.h"

#include "platform/memory/image_memory_cache.h"
#include "support/peak_memory.h"

#include <QGuiApplication>
#include <QLoggingCategory>

#include <benchmark/benchmark.h>

#include <ctime>

namespace {

using namespace tesk;
using bench::PictureKind;

double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

void BM_TwelvePictures(benchmark::State &state)
{
    const auto kind = PictureKind(state.range(0));
    state.SetLabel(bench::kindName(kind));
    const bench::PictureServer server(bench::pictureOf(kind));
    int first = 0;
    for (auto _ : state) {
        ImageMemoryCache cache;
        ImageProvider provider(&cache);
        testing::resetPeakMemory();
        const double residentBefore = testing::residentMemoryMb();
        const double cpuBefore = processCpuSeconds();
        bench::AskedPictures asked(provider, server, 12, QSize(73, 73), first);
        const int refused = asked.waitForAll();
        first += 12;
        state.counters["cpu_s"] = processCpuSeconds() - cpuBefore;
        state.counters["peak_rise_MB"] = testing::peakMemoryMb() - residentBefore;
        state.counters["refused"] = refused;
    }
}
BENCHMARK(BM_TwelvePictures)->DenseRange(0, 5)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    tesk::bench::PrivateHome home;
    QGuiApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("tesk.perf=false"));
    return tesk::bench::runSpecifiedBenchmarks(argc, argv);
}
