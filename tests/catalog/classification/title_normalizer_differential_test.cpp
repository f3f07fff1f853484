// The fast title cleaner (and the year finder beside it) against its plain
// step-by-step form (tests/support) on 200,000 titles: the benchmark generator's names, the fixture playlist's names and
// groups, and random titles assembled from the cleaner's own tokens (often as a tail
// of tags after the name), the edge cases
// of its patterns, accents, emoji and noise. Every result must be identical, and
// every rule must have changed enough titles for the comparison to mean something.
#include "catalog/classification/title_normalizer.h"
#include "support/split_mix_random.h"
#include "support/title_cleaning_reference.h"

#include <QFile>
#include <QtConcurrent/QtConcurrentMap>

#include <gtest/gtest.h>

#include <array>
#include <numeric>

using namespace tesk;

namespace {

constexpr qsizetype kTitles = 200000;
constexpr qsizetype kGeneratorTitles = 60000;
// Each rule (each release token too) must change at least this many titles.
constexpr int kMinimumChangesPerRule = 20;
// Tokens that an earlier token always removes first: "hdr10" takes the "hdr10" of
// "hdr10+x" ("+" ends a word), "rip" that of "rip-xvid". They can never change a title.
const QStringList kShadowedTokens = {QStringLiteral("hdr10+"), QStringLiteral("rip-xvid"), QStringLiteral("disney+"),
                                     QStringLiteral("paramount+"), QStringLiteral("vix+")};

const char *const kWords[] = {
    "La", "Noche", "Ciudad", "Último", "Corazón", "Niño", "Sueños", "Dark", "Night", "Lost", "the", "Star",
    "Wars", "Test", "Best", "Sister", "Ask", "Skin", "Kings", "Estrella", "Capitán", "América", "Él",
    "Ça", "Ölüm", "Straße", "Ørsted", "Señal", "Cine", "Película", "Tempest", "Episodio", "Seasons", "Capo",
    "Porto", "Ruta", "Deuda", "Italia", "Francia", "Subway", "Audiovisual", "Language", "Idiomas", "Rating",
    "Network", "Max", "Primer", "Latinoamérica", "Castillo", "Dublin", "Multiverso", "Original", "Fullmetal",
};
// The cleaner's own vocabulary, written the way providers write it.
const char *const kNoise[] = {
    // release tokens and near misses
    "4K", "UHD", "FHD", "HD", "SD", "HDR", "HDR10", "HDR10+", "SDR", "HFR", "1080p", "1080i", "720P", "720i",
    "480p", "2160p", "2196p", "H264", "h265", "x264", "X265", "HEVC", "AVC", "AV1", "10bit", "8bit", "DV",
    "DoVi", "Dolby", "Atmos", "DDP", "DTS", "TrueHD", "AC3", "AAC", "MP3", "FLAC", "Stereo", "BluRay",
    "Blu-Ray", "BDRip", "BRRip", "REMUX", "WEB-DL", "WEBDL", "WEBRip", "HDTV", "HDRip", "DVDRip", "DVDScr",
    "Screener", "SCR", "CAM", "CamRip", "HDCAM", "TS", "HDTS", "TC", "Telesync", "Telecine", "Rip",
    "Rip-XviD", "XviD", "DivX", "MKV", "MP4", "AVI", "M3U8", "Hybrid", "Hybryd", "Hybird", "AMZN", "NF",
    "NET", "DSNP", "DSNY", "Disney", "Disney+", "ATVP", "APTV", "Apple-TV", "AppleTV", "PMTP", "HMAX", "HBO",
    "MAX", "PCOK", "Peacock", "STARP", "Starz", "Paramount", "Paramount+", "Hulu", "VIX", "ViX+", "Netflix",
    "Prime", "Amazon", "iTunes", "Roku", "CRAV", "MUBI", "Latino", "LATINA", "Lat", "Castellano", "Cast",
    "Español", "ESPAÑOL", "Espanol", "ESP", "Ingles", "Inglés", "INGLÉS", "English", "ENG", "Subtitulado",
    "Sub", "SUBS", "Subt", "Subtitulo", "Subtitulos", "VOSE", "Dual", "MULTI", "Dub", "Dubbed", "Original",
    "SPA", "ES419", "VIP", "Completa", "Completo", "Full", "Pack", "PackCompleto", "IMAX", "Extended",
    "Unrated", "Proper", "Repack", "Internal", "hdr10+x", "disney+plus", "vix+1", "web-dlx", "4kx", "x4k",
    "hd_", "_hd", "HD1", "1HD", "ſub", "\xE2\x84\xAA" "4", "4\xE2\x84\xAA", "\xC5\xBF" "d", "espaÑol", "inglÉs",
    // episode and season markers
    "S01E02", "s1e2", "S1", "T2", "t01c05", "Season 3", "SEASON3", "temporada 10", "Temp. 2", "temp2",
    "Ep.4", "EP 12", "Episode 4", "episode4", "Cap 1", "Capitulo 7", "CAP.3", "s01", "t1", "S1E",
    // bracketed parts and years
    "(2019)", "[2019]", "{2019}", "( 1999 )", "[ 2005 ]", "{ 2020 }", "(HD)", "[ESP]", "{x}", "(", ")", "[",
    "]", "{", "}", "1999", "2024", "1899", "2100", "19999", "99", "21", "45", "2150", "20", "29", "90",
    // domains and tags
    "www.pelis.com", "pelis.net", "site.TV", "my-site.xyz", "a.co", "WWW.", "www", "www.x", "gdrive",
    "WWW . GDRIVE . abc123", "www-gdrive-x9", "es-419", "pt_BR", "en_us", "ES-MX", "fr-123", "es-4190",
    "sub es", "Subs en lat", "Audio ES EN", "lang fr", "idioma spa", "subtitulos por", "SUBT ing eng",
    "esp-1", "ENG_x", "lat - 2", "cast-", "fra", "fr", "ger", "de", "ita", "it", "por", "pt", "rus", "ru",
    "spn", "vose", "dual", "multi",
    // age ratings
    "R18+", "R 18", "R18plus", "r5", "TV-MA", "TVY7", "tv y", "TV-G", "TV PG", "TV14", "PG-13", "PG 13",
    "pg13", "NC-17", "NC 17", "NR", "16+", "7+", "+18",
    // separators, dashes, edge punctuation
    ".", "_", ">", "|", "/", "\\", "-", "\xE2\x80\x93", "\xE2\x80\x94", " - ", " \xE2\x80\x93 ", " \xE2\x80\x94 ",
    ":", "\xC2\xB7", "\xE2\x80\xA2", "+", "...", "__", "||", "//",
    // broken encodings, extensions
    "Ã¡", "Ã©", "Ã\xC2\xAD", "Ã³", "Ãº", "Ã±", "Ã", ".mkv", ".MP4", ".ts", ".avi", ".mov", ".m3u8", ".wmv",
    ".flv", ".mpg", ".mpeg",
    // emoji and other scripts
    "\xF0\x9F\x8E\xAC", "\xF0\x9F\x98\x80", "\xE2\x98\x85", "\xD0\x9C\xD0\xB8\xD1\x80", "\xE6\x98\xA0\xE7\x94\xBB",
    "\xD8\xA7\xD9\x84\xD9\x81\xD9\x8A\xD9\x84\xD9\x85", "\xE2\x93\x88",
};
// What stands between the fragments of a title.
const char *const kJoins[] = {
    " ", " ", " ", " ", "", "-", "_", ".", "|", "  ", "\t", " - ", "/", "\xC2\xA0", "\n", "\r", "\x0B", "\x0C",
    "\xE2\x80\xA8", ":", "+", "\xC2\xAD",
};
// Single characters dropped into titles as noise.
const char16_t kNoiseCharacters[] = u" \t-_|.:+()[]{}0123456789sSkKtTeE\u017F\u212A\u00A0\u00AD\u00D1\u00F1\u00C9\u00E9\u00C3\u2013\u2014\u00B7\u2022";

using Random = tesk::testing::SplitMixRandom;

template <typename List>
QString pickText(Random &random, const List &texts)
{
    return QString::fromUtf8(random.pick(texts));
}

QString randomTitle(Random &random)
{
    QString title;
    if (random.chance(15)) // a provider prefix, near the start or too far in
        title += pickText(random, std::array{"ES | ", "4K-LAT| ", "MX|", "|", "Los Mejores Estrenos Del Año | ",
                                        "US \xE2\x80\x93 ", "0123456789abcdefg|", "0123456789abcdefgh|"});
    const int fragments = 1 + random.below(7);
    for (int i = 0; i < fragments; ++i) {
        if (i > 0)
            title += pickText(random, kJoins);
        title += random.chance(45) ? pickText(random, kWords) : pickText(random, kNoise);
    }
    // Providers append their tags after the name: a tail of tag words, where the
    // cleaner removes them.
    for (int i = random.chance(40) ? 1 + random.below(3) : 0; i > 0; --i)
        title += pickText(random, std::array{" ", " ", ".", " - ", "-", "_"}) + pickText(random, kNoise);
    for (int i = random.chance(25) ? 1 + random.below(3) : 0; i > 0; --i) {
        const qsizetype at = random.below(int(title.size()) + 1);
        title.insert(at, QChar(kNoiseCharacters[random.below(int(std::size(kNoiseCharacters)) - 1)]));
    }
    if (random.chance(5))
        title = pickText(random, std::array{"", " ", "null", " NULL ", "undefined", "Undefined", "\t"}) + title;
    if (random.chance(3))
        title = pickText(random, std::array{"", "   ", "null", "UNDEFINED", "[HD] 1080p", "-", "+", "\xF0\x9F\x8E\xAC"});
    return title;
}

// Entry names and group titles of the fixture playlist.
QStringList fixtureTitles()
{
    QFile file(QStringLiteral(TESK_TEST_FIXTURES "/free-tv-playlist.m3u8"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList titles;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (!line.startsWith("#EXTINF"))
            continue;
        const QString text = QString::fromUtf8(line);
        titles.append(text.mid(text.lastIndexOf(QLatin1String("\",")) + 2));
        const qsizetype group = text.indexOf(QLatin1String("group-title=\""));
        if (group >= 0) {
            const qsizetype start = group + 13;
            titles.append(text.mid(start, text.indexOf(u'"', start) - start));
        }
    }
    return titles;
}

QStringList corpus()
{
    QStringList titles = tesk::testing::generatorTitles(kGeneratorTitles);
    titles += fixtureTitles();
    Random random(20261214);
    while (titles.size() < kTitles)
        titles.append(randomTitle(random));
    return titles;
}

// The outcome of one slice of the corpus.
struct SliceResult {
    std::vector<int> changedBy;
    QStringList mismatches;
};

SliceResult compareSlice(const QStringList &titles)
{
    SliceResult result;
    result.changedBy.assign(size_t(tesk::testing::referenceRuleNames().size()), 0);
    for (const QString &title : titles) {
        const QString expected = tesk::testing::referenceClean(title, &result.changedBy);
        const QString cleaned = TitleNormalizer::clean(title);
        const QString expectedDisplay =
            title.isEmpty() ? title : (expected != QLatin1String("Untitled") ? expected : title.trimmed());
        const QString display = TitleNormalizer::forDisplay(title);
        const std::optional<int> expectedYear = tesk::testing::referenceExtractYear(title);
        const std::optional<int> year = TitleNormalizer::extractYear(title);
        if (cleaned != expected || display != expectedDisplay || year != expectedYear)
            result.mismatches.append(
                QStringLiteral("'%1': clean '%2' (expected '%3'), display '%4' (expected '%5'), year %6 (expected %7)")
                    .arg(title, cleaned, expected, display, expectedDisplay)
                    .arg(year.value_or(0))
                    .arg(expectedYear.value_or(0)));
    }
    return result;
}

} // namespace

TEST(TitleNormalizerDifferential, EqualsTheStepByStepFormOnTwoHundredThousandTitles)
{
    const QStringList titles = corpus();
    ASSERT_EQ(titles.size(), kTitles);
    ASSERT_GT(fixtureTitles().size(), 1000);

    QList<QStringList> slices;
    for (qsizetype start = 0; start < titles.size(); start += 5000)
        slices.append(titles.mid(start, 5000));
    const QList<SliceResult> results = QtConcurrent::blockingMapped(slices, compareSlice);

    const QStringList rules = tesk::testing::referenceRuleNames();
    std::vector<int> changedBy(size_t(rules.size()), 0);
    QStringList mismatches;
    for (const SliceResult &slice : results) {
        for (size_t rule = 0; rule < changedBy.size(); ++rule)
            changedBy[rule] += slice.changedBy[rule];
        mismatches += slice.mismatches;
    }
    EXPECT_TRUE(mismatches.isEmpty()) << mismatches.size() << " titles differ, first ones:\n"
                                      << mismatches.mid(0, 20).join(u'\n').toStdString();
    for (qsizetype rule = 0; rule < rules.size(); ++rule) {
        SCOPED_TRACE(rules.at(rule).toStdString());
        if (kShadowedTokens.contains(rules.at(rule)))
            EXPECT_EQ(changedBy[size_t(rule)], 0);
        else
            EXPECT_GE(changedBy[size_t(rule)], kMinimumChangesPerRule);
    }
}
