// Manifest scan and section parses of the playlist index on a 300,000-entry
// provider playlist (tests/support/playlist_generator).
#include "core/cache/playlist/extinf_attributes.h"
#include "core/cache/playlist/tesk_section_parser.h"
#include "core/cache/playlist/utf8_file_reader.h"
#include "support/playlist_generator.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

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
    static const TeskPlaylistManifest manifest = parseManifestFromM3U(playlist());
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

// Reading the stored body file: strict UTF-8 decoding block by block.
void BM_ReadBodyFile(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("body.m3u"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(playlistBytes()) != playlistBytes().size()) {
        state.SkipWithError("cannot write the playlist file");
        return;
    }
    file.close();
    for (auto _ : state)
        benchmark::DoNotOptimize(Utf8FileReader::readAll(path));
    setBytes(state);
}
BENCHMARK(BM_ReadBodyFile)->Unit(benchmark::kMillisecond);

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
