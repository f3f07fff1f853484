// Manifest scan and section parses of the playlist index on a 300,000-entry
// provider playlist (tests/support/playlist_generator): the worker forms, and the
// chunked manifest scan and the file form with the longest event-loop gap they cause.
#include "playlist/parser/extinf_attributes.h"
#include "playlist/parser/section_parser.h"
#include "playlist/parser/utf8_file_reader.h"
#include "platform/async/async.h"
#include "support/playlist_generator.h"
#include "support/stall_meter.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>

namespace {

using namespace tesk;

const QByteArray &playlistBytes()
{
    static const QByteArray bytes = testing::generatePlaylist({});
    return bytes;
}

const QString &playlist()
{
    static const QString body = QString::fromUtf8(playlistBytes());
    return body;
}

void setBytes(benchmark::State &state)
{
    state.SetBytesProcessed(qint64(state.iterations()) * playlistBytes().size());
}

void BM_Sha1Hex(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(sha1Hex(playlist()));
    setBytes(state);
}
BENCHMARK(BM_Sha1Hex)->Unit(benchmark::kMillisecond);

// Hash and scan together: what indexing a new body costs.
void BM_ManifestScan(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(parseManifestFromM3U(playlist()));
    setBytes(state);
}
BENCHMARK(BM_ManifestScan)->Unit(benchmark::kMillisecond);

// Section parses get the section's count from the manifest, as the index passes it.
qint64 sectionCount(ContentSection section)
{
    static const PlaylistManifest manifest = parseManifestFromM3U(playlist());
    return manifest.counts.value(section);
}

void BM_ParseSection(benchmark::State &state)
{
    const auto section = ContentSection(state.range(0));
    state.SetLabel(contentSectionName(section).toStdString());
    for (auto _ : state)
        benchmark::DoNotOptimize(parseSectionFromM3U({playlist(), section, sectionCount(section)}));
    setBytes(state);
}
BENCHMARK(BM_ParseSection)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

void BM_ParseAllSections(benchmark::State &state)
{
    for (auto _ : state)
        for (ContentSection section : kAllContentSections)
            benchmark::DoNotOptimize(parseSectionFromM3U({playlist(), section, sectionCount(section)}));
    setBytes(state);
}
BENCHMARK(BM_ParseAllSections)->Unit(benchmark::kMillisecond);

// The playlist as a stored body file (written once); empty when it cannot be written.
QString playlistFile()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath(QStringLiteral("body.m3u"));
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(playlistBytes()) != playlistBytes().size())
            return QString();
        return file;
    }();
    return path;
}

// Reading the stored body file: strict UTF-8 decoding block by block.
void BM_ReadBodyFile(benchmark::State &state)
{
    const QString path = playlistFile();
    if (path.isEmpty()) {
        state.SkipWithError("cannot write the playlist file");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(Utf8FileReader::readAll(path));
    setBytes(state);
}
BENCHMARK(BM_ReadBodyFile)->Unit(benchmark::kMillisecond);

// The forms for bodies above the worker limit run on the UI thread and give the
// event loop a turn every 6,000 lines. Besides their time they report the longest
// gap between two turns of the event loop (worst iteration), what a user would
// feel as a stall, and the number of turns.
template <typename T>
void runChunked(benchmark::State &state, const std::function<QCoro::Task<T>()> &job)
{
    qint64 longestGap = 0;
    quint64 turns = 0;
    for (auto _ : state) {
        testing::StallMeter meter;
        const quint64 turnsBefore = yieldCount();
        meter.start();
        T result = testing::waitFor(job());
        meter.stop();
        longestGap = std::max(longestGap, meter.longestGapMs());
        turns = yieldCount() - turnsBefore;
        benchmark::DoNotOptimize(result);
    }
    state.counters["longest_gap_ms"] = double(longestGap);
    state.counters["turns"] = double(turns);
    setBytes(state);
}

void BM_ChunkedManifestScan(benchmark::State &state)
{
    runChunked<PlaylistManifest>(state, [] { return parseManifestFromM3UAsync(playlist()); });
}
BENCHMARK(BM_ChunkedManifestScan)->Unit(benchmark::kMillisecond)->Iterations(3);

// The stored body file, streamed and decoded block by block, in a worker (the next
// block read by another).
void BM_FileParseSection(benchmark::State &state)
{
    const auto section = ContentSection(state.range(0));
    state.SetLabel(contentSectionName(section).toStdString());
    const QString path = playlistFile();
    if (path.isEmpty()) {
        state.SkipWithError("cannot write the playlist file");
        return;
    }
    runChunked<M3UEntryList>(state, [path, section] {
        return runInWorker([path, section] { return parseSectionFromFile(path, section, sectionCount(section)); });
    });
}
BENCHMARK(BM_FileParseSection)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(3);

// The attribute search of the scans against the pattern it replaces, over
// every "#EXTINF" line of the playlist.
const QList<QStringView> &extinfLines()
{
    static const QList<QStringView> lines = [] {
        QList<QStringView> found;
        for (QStringView line : QStringView(playlist()).tokenize(u'\n'))
            if (line.startsWith(u"#EXTINF"))
                found.append(line);
        return found;
    }();
    return lines;
}

void BM_ExtinfAttributesScan(benchmark::State &state)
{
    for (auto _ : state) {
        for (QStringView line : extinfLines()) {
            std::array<ExtinfAttribute, 2> attributes{{{u"group-title"}, {u"tvg-name"}}};
            findExtinfAttributes(line, attributes);
            benchmark::DoNotOptimize(attributes);
        }
    }
    state.SetItemsProcessed(qint64(state.iterations()) * extinfLines().size());
}
BENCHMARK(BM_ExtinfAttributesScan)->Unit(benchmark::kMillisecond);

void BM_ExtinfAttributesRegex(benchmark::State &state)
{
    static const QRegularExpression group(QStringLiteral(R"re(group-title="([^"]*)")re"));
    static const QRegularExpression name(QStringLiteral(R"re(tvg-name="([^"]*)")re"));
    for (auto _ : state) {
        for (QStringView line : extinfLines()) {
            benchmark::DoNotOptimize(group.match(line).capturedView(1).trimmed());
            benchmark::DoNotOptimize(name.match(line).capturedView(1).trimmed());
        }
    }
    state.SetItemsProcessed(qint64(state.iterations()) * extinfLines().size());
}
BENCHMARK(BM_ExtinfAttributesRegex)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv); // the event loop of the chunked forms
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Generated and scanned once, outside every measurement.
    sectionCount(ContentSection::live);
    extinfLines();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
