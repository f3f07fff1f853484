/*
 * Checks how M3U text becomes entries, from single decisions up to a whole parse. A group name is
 * classified first, and the title is consulted only when the group turns out live; the resulting
 * section then decides whether episode fields or a movie year are read. The tail parser pairs each
 * #EXTINF line with a later address and numbers the pairs. Most checks are tables of input and
 * expected output, with the failing input printed beside the result. The title scans are also
 * compared with regular expressions on generated titles, which ties the two descriptions of the
 * same rules together.
 */
#include "content/sources/m3u_parser.h"

#include "platform/async/async.h"
#include "platform/async/async_counters.h"
#include "platform/regex/ecma_regex.h"

#include <QCoro/QCoroTask>
#include <QSet>

#include <gtest/gtest.h>

#include <random>

using namespace tesk;

namespace {

// The tables hold plain char literals with accented letters, so they are decoded explicitly as
// UTF-8 before they reach the parser.
QString utf8(const char *text)
{
    return QString::fromUtf8(text);
}

M3UEntryList parseTail(const QString &text, qint64 startIndex = 0)
{
    // The parser is a coroutine that can suspend partway; waitFor runs an event loop until it
    // finishes, so the tests can stay ordinary synchronous functions.
    return QCoro::waitFor(parseM3UTailAsync(text, startIndex));
}

struct ClassifyCase {
    const char *group;
    const char *title;
    ContentSection expected;
};

} // namespace

TEST(M3UClassification, SectionOfGroupAndTitle)
{
    // Several rows differ by one detail. "Cinema" is live while "Cinema Clasico" is a movie group,
    // because the keyword is "CINEMA " with its trailing space. "Documentales  Audio Castellano"
    // needs both spaces to match. "Documentary Series" contains a keyword of each table and comes
    // out as series, so the series table has precedence over the movie table.
    const ClassifyCase cases[] = {
        // Keyword tables and the radio rules.
        {"Cine Accion", "x", ContentSection::movies},
        {"Cinema", "x", ContentSection::live},
        {"Cinema Clasico", "x", ContentSection::movies},
        {"RADIO", "x", ContentSection::radio},
        {"Radio", "x", ContentSection::radio},
        {"Radio Rock", "x", ContentSection::radio},
        {"RadioRock", "x", ContentSection::live},
        {"Musica Latina", "x", ContentSection::live},
        {"música", "x", ContentSection::radio},
        {"Karaoke", "x", ContentSection::radio},
        {"Series Netflix", "x", ContentSection::series},
        {"series netflix", "x", ContentSection::series},
        {"cine y series españa", "x", ContentSection::series},
        {"Documentales  Audio Castellano", "x", ContentSection::series},
        {"Documentales Audio Castellano", "x", ContentSection::live},
        {"Documentary Series", "x", ContentSection::series},
        {"Documentary", "x", ContentSection::movies},
        {"acción (cast)", "x", ContentSection::movies},
        {"bélica (cast)", "x", ContentSection::movies},
        {"Estrenos 2024", "x", ContentSection::movies},
        // "24/7" wins over every keyword.
        {"24/7 Series Netflix", "x", ContentSection::live},
        {"Radio 24/7", "x", ContentSection::live},
        // A non-live group decides alone; the title is not looked at.
        {"Radio Rock", "Show S01E02", ContentSection::radio},
        {"Estrenos", "Show S01E02", ContentSection::movies},
        {"Novelas", "Film (1999)", ContentSection::series},
        // Live groups: episode marker, then year outside event-like groups.
        {"General", "Show S01E02", ContentSection::series},
        {"General", "Show s1e2", ContentSection::series},
        {"General", "S01E02 Show", ContentSection::live},
        {"General", "Final 2022", ContentSection::movies},
        {"", "Final 2022", ContentSection::movies},
        {"Deportes", "Final 2022", ContentSection::live},
        {"Sports HD", "Final 2022", ContentSection::live},
        {"PPV", "Fight (2023)", ContentSection::live},
        {"La Liga", "Jornada 2023", ContentSection::live},
        {"Events", "Show 2022", ContentSection::live},
        {"En vivo", "Misa 2024", ContentSection::live},
        {"Live", "Gala 2020", ContentSection::live},
        {"General", "Canal 24", ContentSection::live},
    };
    for (const ClassifyCase &c : cases) {
        EXPECT_EQ(classifyEntrySection(utf8(c.group), utf8(c.title)), c.expected) << c.group << " / " << c.title;
        // The scans classify a live group once, then each title.
        if (classifyGroup(utf8(c.group)) == ContentSection::live) {
            // The two-step route has to give the same answer as classifyEntrySection. The event
            // flag matters here: "Final 2022" is a movie in "General" but stays live in
            // "Deportes".
            EXPECT_EQ(classifyTitleInLiveGroup(utf8(c.title), isEventGroup(utf8(c.group))), c.expected)
                << c.group << " / " << c.title;
        }
    }
}

TEST(M3UClassification, KeywordTablesAreCompleteAndEachMatchesInAnyCase)
{
    const auto series = seriesGroupKeywords();
    const auto movies = movieGroupKeywords();
    // The tables as the product defines them, in their order.
    const QStringView expectedSeries[] = {
        u"SERIES NETFLIX", u"SERIES AMAZON", u"SERIES HBO", u"SERIES DISNEY+", u"SERIES VARIADAS",
        u"SERIES MOVISTAR", u"SERIES ATRESMEDIA", u"SERIES FOX", u"SERIES FX", u"SERIES CW", u"SERIES HULU",
        u"SERIES STARZ", u"SERIES PARAMOUNT", u"SERIES APPLE", u"SERIES PEACOCK", u"SERIES NBC",
        u"SERIES CBS", u"SERIES AMC", u"SERIES HISTORY", u"SERIES DOCUMENTARY", u"SERIES ANIMADAS",
        u"SERIES ANIME", u"SERIES RETRO", u"SERIES USA NETWORK", u"SERIES E!", u"SERIES ESPN",
        u"SERIES BRITBOX", u"SERIES SHOWTIME", u"SERIES UNIVERSAL", u"SERIES MEXICANAS", u"SERIES RELIGIOSAS",
        u"SERIES KOREANA", u"NOVELAS", u"VIX+", u"NICKELODEON", u"DORAMAS", u"HBO SERIES", u"NETFLIX SERIES",
        u"AMAZON PRIME SERIES", u"DISNEY+ SERIES", u"CBS SERIES", u"NBC SERIES", u"FOX SERIES", u"FX SERIES",
        u"AMC SERIES", u"HISTORY SERIES", u"HULU SERIES", u"PEACOCK SERIES", u"PARAMOUNT + SERIES",
        u"APPLE TV SERIES", u"KIDS SERIES", u"DOCUMENTARY SERIES", u"CINE Y SERIES ESPAÑA",
        u"DOCUMENTALES  AUDIO CASTELLANO",
    };
    const QStringView expectedMovies[] = {
        u"CINE ", u"CINEMA ", u"ACTION MOVIE", u"DRAMA MOVIE", u"COMEDY MOVIE", u"THRILLER MOVIE",
        u"HORROR MOVIE", u"FAMILY MOVIE", u"SCIENCE FICTION MOVIE", u"FANTASY MOVIE", u"MYSTERY MOVIE",
        u"WAR MOVIE", u"MUSIC MOVIE", u"ROMANTIC MOVIE", u"WESTER MOVIE", u"DOCUMENTARY", u"DOCUMENTARIES",
        u"ESTRENOS", u"OSCAR", u"PREMIER MOVIE", u"EXTRA CINE", u"SAGAS", u"PELICULAS PAISES", u"NOMINADAS",
        u"REPLAY MUNDIAL", u"MOVIES CHANNELS", u"CLARO VIDEO", u"ACCIÓN (CAST)", u"ANIMACIÓN (CAST)",
        u"AVENTURA (CAST)", u"BÉLICA (CAST)", u"CIENCIA FICCIÓN (CAST)", u"COMEDIA (CAST)", u"CRIMEN (CAST)",
        u"DOCUMENTAL (CAST)", u"DRAMA (CAST)", u"FAMILIA (CAST)", u"FANTASÍA (CAST)", u"MISTERIO (CAST)",
        u"MÚSICA (CAST)", u"PELICULA DE TV (CAST)", u"ROMANCE (CAST)", u"SUSPENSO (CAST)", u"TERROR (CAST)",
        u"ACCION (CAST)", u"ANIMACION (CAST)", u"BELICA (CAST)", u"CIENCIA FICCION (CAST)",
        u"FANTASIA (CAST)", u"MUSICA (CAST)", u"RETRO (CAST)",
    };
    // The counts are fixed at compile time, so a row lost from or added to the expected lists
    // stops the build before any comparison runs.
    static_assert(std::size(expectedSeries) == 54 && std::size(expectedMovies) == 51);
    // The four-iterator form of std::equal also compares lengths, so a table with extra keywords
    // at its end fails too. The order is part of what is checked.
    EXPECT_TRUE(std::equal(series.begin(), series.end(), std::begin(expectedSeries), std::end(expectedSeries)));
    EXPECT_TRUE(std::equal(movies.begin(), movies.end(), std::begin(expectedMovies), std::end(expectedMovies)));

    QSet<QString> seen;
    for (QStringView keyword : series) {
        seen.insert(keyword.toString());
        // Lower case and text on both sides show that a keyword matches anywhere in the name and
        // in any case, accented letters included: "CINE Y SERIES ESPAÑA" is looked up as "Mis cine
        // y series españa HD".
        EXPECT_EQ(classifyGroup(QStringLiteral("Mis ") + keyword.toString().toLower() + QStringLiteral(" HD")),
                  ContentSection::series)
            << keyword.toString().toStdString();
    }
    for (QStringView keyword : movies) {
        seen.insert(keyword.toString());
        // Whole-title radio names are not at stake here: keep a prefix.
        EXPECT_EQ(classifyGroup(QStringLiteral("Mis ") + keyword.toString().toLower() + QStringLiteral("x")),
                  ContentSection::movies)
            << keyword.toString().toStdString();
    }
    // 54 series and 51 movie keywords make 105 only if no keyword occurs twice, either within one
    // table or across both.
    EXPECT_EQ(seen.size(), 105);
}

TEST(M3UClassification, RepeatedAndChangingGroupsGiveFreshAnswers)
{
    // Consecutive calls with the same and then a different title must not stick.
    EXPECT_EQ(classifyGroup(utf8("Series HBO")), ContentSection::series);
    EXPECT_EQ(classifyGroup(utf8("Series HBO")), ContentSection::series);
    EXPECT_EQ(classifyGroup(utf8("Noticias")), ContentSection::live);
    // Going back to the first group after a live one would expose an answer left over from the
    // call in between.
    EXPECT_EQ(classifyGroup(utf8("Series HBO")), ContentSection::series);
}

TEST(M3UEntryReading, ExtinfLines)
{
    struct Case {
        const char *extinf;
        // When this is false the remaining columns are not compared, so their empty values and the
        // live section are only fillers.
        bool yields;
        const char *id, *name, *logo, *group;
        ContentSection section;
    };
    // Attributes are read in the order tvg-id, tvg-name, tvg-logo, group-title, and reading stops
    // at the first one out of place. With tvg-chno in front nothing is read, so the group is empty
    // and the series section comes from "S01E02" in the title. A non-empty tvg-name wins over the
    // text after the comma, yet that text must exist: tvg-name="CNN" followed by a bare comma
    // gives no entry. A comma inside quotes does not end the attributes.
    const Case cases[] = {
        {R"(#EXTINF:-1 tvg-id="a" tvg-name="" tvg-logo="l" group-title="News",CNN)", true, "a", "CNN", "l", "News",
         ContentSection::live},
        {R"(#EXTINF:-1 tvg-id=" a " tvg-name="  CNN Int  " tvg-logo=" l " group-title=" News ",other)", true, "a",
         "CNN Int", "l", "News", ContentSection::live},
        // Out of order: only the leading run in the fixed order is read.
        {R"(#EXTINF:-1 tvg-name="Named" tvg-id="x" group-title="News",After)", true, "", "Named", "", "",
         ContentSection::live},
        {R"(#EXTINF:-1 tvg-chno="5" group-title="Series Netflix",Show S01E02)", true, "", "Show S01E02", "", "",
         ContentSection::series},
        {R"(#EXTINF:0 group-title="Series HBO",  Show  )", true, "", "Show", "", "Series HBO", ContentSection::series},
        {R"(#EXTINF:-1 tvg-name="A, B" group-title="News",Title)", true, "", "A, B", "", "News",
         ContentSection::live},
        {R"(#EXTINF:-1,Film (1999))", true, "", "Film (1999)", "", "", ContentSection::movies},
        {R"(#EXTINF:-1 tvg-id="a" tvg-name="CNN",)", false, "", "", "", "", ContentSection::live},
        {R"(#EXTINF:,CNN)", false, "", "", "", "", ContentSection::live},
        {R"(#extinf:-1,CNN)", false, "", "", "", "", ContentSection::live},
    };
    for (const Case &c : cases) {
        // The blanks and the \r around the address must be trimmed away, while the index 7 has to
        // come back unchanged.
        const auto entry = readM3UEntry(utf8(c.extinf), QStringLiteral("  http://h/1.ts \r"), 7);
        ASSERT_EQ(entry.has_value(), c.yields) << c.extinf;
        if (!entry)
            continue;
        EXPECT_EQ(entry->id, utf8(c.id)) << c.extinf;
        EXPECT_EQ(entry->name, utf8(c.name)) << c.extinf;
        EXPECT_EQ(entry->logo, utf8(c.logo)) << c.extinf;
        EXPECT_EQ(entry->group, utf8(c.group)) << c.extinf;
        EXPECT_EQ(entry->section, c.section) << c.extinf;
        EXPECT_EQ(entry->url, QStringLiteral("http://h/1.ts"));
        EXPECT_EQ(entry->index, 7);
        EXPECT_TRUE(entry->subtitle.isEmpty());
    }
}

TEST(M3UEntryReading, SectionSpecificFields)
{
    // The series group sends the title through the episode reader: the text before the marker
    // becomes the series title, S02E03 becomes 2 and 3, and " - Hamsterdam [HD]" loses its dash
    // and its tag.
    const auto episode = readM3UEntry(utf8(R"(#EXTINF:-1 group-title="Series HBO",The Wire S02E03 - Hamsterdam [HD])"),
                                      utf8("http://h/e"), 0);
    ASSERT_TRUE(episode);
    EXPECT_EQ(episode->seriesTitle, utf8("The Wire"));
    EXPECT_EQ(episode->season, 2);
    EXPECT_EQ(episode->episode, 3);
    EXPECT_EQ(episode->episodeTitle, utf8("Hamsterdam"));
    EXPECT_FALSE(episode->year);

    // A series group entry without a marker keeps the episode fields absent.
    const auto novela = readM3UEntry(utf8(R"(#EXTINF:-1 group-title="Novelas",La Reina 2019)"), utf8("http://h/n"), 0);
    ASSERT_TRUE(novela);
    EXPECT_EQ(novela->section, ContentSection::series);
    EXPECT_FALSE(novela->seriesTitle);
    EXPECT_FALSE(novela->season);
    EXPECT_FALSE(novela->year);

    // The title carries both a marker and a year. The movie group decides which one is read, so
    // S01E01 leaves the series fields absent.
    const auto movie = readM3UEntry(utf8(R"(#EXTINF:-1 group-title="Estrenos",Dune S01E01 (2021))"), utf8("http://h/m"), 0);
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->section, ContentSection::movies);
    EXPECT_EQ(movie->year, 2021);
    EXPECT_FALSE(movie->seriesTitle);
    EXPECT_FALSE(movie->episode);

    // "Deportes" is an event group, so 2022 neither turns the entry into a movie nor gets stored
    // as its year.
    const auto live = readM3UEntry(utf8(R"(#EXTINF:-1 group-title="Deportes",Final 2022)"), utf8("http://h/l"), 0);
    ASSERT_TRUE(live);
    EXPECT_FALSE(live->year);
}

TEST(M3UTailParser, PairsExtinfWithAddressAcrossLineEndings)
{
    // The text mixes \r\n, \r and \n, each of which ends a line. Option and blank lines between an
    // #EXTINF line and its address are skipped. An address with no #EXTINF before it is ignored, a
    // second #EXTINF replaces the waiting one, and one with no address after it gives nothing.
    const QString text = utf8("junk before\r\n"
                           "http://ignored/before\r\n"
                           "#EXTINF:-1 tvg-id=\"a\",One   \r\n"
                           "#EXTVLCOPT:http-user-agent=Foo\r\n"
                           "\r\n"
                           "   \r\n"
                           "http://h/1  \r"
                           "#EXTINF:-1,Dropped\n"
                           "#EXTINF:-1,Two\r"
                           "http://h/2\n"
                           "#EXTINF:-1 tvg-name=\"X\",\n"
                           "http://h/no-entry\n"
                           "#EXTINF:-1,Three\n"
                           "http://h/3\n"
                           "#EXTINF:-1,Dangling\n");
    const M3UEntryList entries = parseTail(text, 100);
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].name, utf8("One"));
    EXPECT_EQ(entries[0].id, utf8("a"));
    EXPECT_EQ(entries[0].url, utf8("http://h/1"));
    // Numbering begins at the index passed in. Had the earlier address without an #EXTINF line
    // used up a number, this would be 101.
    EXPECT_EQ(entries[0].index, 100);
    EXPECT_TRUE(entries[0].subtitle.isEmpty());
    EXPECT_EQ(entries[1].name, utf8("Two"));
    EXPECT_EQ(entries[1].url, utf8("http://h/2"));
    // The replaced "Dropped" line took no index: numbers are used up when an address meets a
    // waiting #EXTINF line, not when that line is read.
    EXPECT_EQ(entries[1].index, 101);
    // The address without an entry still used up index 102.
    EXPECT_EQ(entries[2].name, utf8("Three"));
    EXPECT_EQ(entries[2].index, 103);
}

TEST(M3UTailParser, EmptyAndHeaderOnlyTextsGiveNothing)
{
    EXPECT_TRUE(parseTail(QString()).isEmpty());
    EXPECT_TRUE(parseTail(utf8("#EXTM3U\n\n#EXTINF:-1,Only\n")).isEmpty());
}

TEST(M3UTailParser, YieldsAfterEvery4000thLine)
{
    // The yield counter keeps its value from one parse to the next, so the count before the parse
    // is subtracted. An odd number of lines ends on an #EXTINF line without an address, which the
    // integer division leaves out: 3,999 lines give 1,999 entries.
    auto yieldsFor = [](int lineCount) {
        QString text;
        for (int i = 0; i < lineCount; ++i)
            text += (i % 2 == 0) ? QStringLiteral("#EXTINF:-1,Channel\n") : QStringLiteral("http://h/x\n");
        const quint64 before = tailParseYields().count();
        const M3UEntryList entries = parseTail(text);
        EXPECT_EQ(entries.size(), lineCount / 2);
        return tailParseYields().count() - before;
    };
    // Every line counts, #EXTINF and address alike. The text ends with a newline, and the empty
    // rest after it must not count as a line, or 3,999 lines would already yield once. 12,001
    // lines pass 4,000, 8,000 and 12,000, hence three yields.
    EXPECT_EQ(yieldsFor(3999), 0u);
    EXPECT_EQ(yieldsFor(4000), 1u);
    EXPECT_EQ(yieldsFor(11999), 2u);
    EXPECT_EQ(yieldsFor(12001), 3u);
}

TEST(M3UEpisodeInfo, Markers)
{
    struct Case {
        const char *title;
        bool found;
        const char *series;
        int season, episode;
        const char *episodeTitle; // nullptr: none
    };
    // A marker needs whitespace before it, one or two season digits and one to three episode
    // digits. The first marker wins, and whatever follows it goes to the title cleaning: in
    // "s03e120x264 Piloto" the episode is 120, the rest is "x264 Piloto", and the cleaning leaves
    // "Piloto". The series title is trimmed at its ends but keeps its inner double spaces.
    const Case cases[] = {
        {"Show S01E02", true, "Show", 1, 2, nullptr},
        {"Show S1E2 - 1080p WEB-DL [ESP]", true, "Show", 1, 2, nullptr},
        {"Show S01E05 - El comienzo (HD)", true, "Show", 1, 5, "El comienzo"},
        // No boundary is needed after the episode digits.
        {"  The Office  s03e120x264 Piloto", true, "The Office", 3, 120, "Piloto"},
        {"Dark S02E03: Capítulo final · HDTV", true, "Dark", 2, 3, "Capítulo final"},
        {"A  B S10E100", true, "A  B", 10, 100, nullptr},
        {"Tabbed\tS02E07", true, "Tabbed", 2, 7, nullptr},
        {"Show S01E02 S03E04", true, "Show", 1, 2, "S03E04"},
        {"S01E02 Show", false, "", 0, 0, nullptr},
        {"Show S123E02", false, "", 0, 0, nullptr},
        {"ShowS01E02", false, "", 0, 0, nullptr},
        {"Show 1x02", false, "", 0, 0, nullptr},
        // The long s (U+017F) is no "s" for the marker, even with a real "s" later on.
        {"Show \xC5\xBF" "01E02 x s1", false, "", 0, 0, nullptr},
    };
    for (const Case &c : cases) {
        const auto info = parseEpisodeInfo(utf8(c.title));
        ASSERT_EQ(info.has_value(), c.found) << c.title;
        if (!info)
            continue;
        EXPECT_EQ(info->seriesTitle, utf8(c.series)) << c.title;
        EXPECT_EQ(info->season, c.season) << c.title;
        EXPECT_EQ(info->episode, c.episode) << c.title;
        // An absent title must be an empty optional, not an empty string, so the two outcomes are
        // checked separately.
        if (c.episodeTitle)
            EXPECT_EQ(info->episodeTitle, utf8(c.episodeTitle)) << c.title;
        else
            EXPECT_FALSE(info->episodeTitle) << c.title;
    }
}

TEST(M3UEpisodeInfo, EpisodeTitleCleaning)
{
    struct Case {
        const char *remainder;
        const char *expected; // nullptr: none
    };
    // Leading and trailing separators, bracketed tags and release words go, and runs of spaces
    // shrink to one. What is left is rejected if it is a single character or a number of five
    // digits, while "1234" and "12a45" stay. "Subtitulada" survives because "Sub" runs on into
    // more letters, but "subé" loses its "sub": é does not count as a word character, so the word
    // ends before it.
    const Case cases[] = {
        {" - El comienzo (HD)", "El comienzo"},
        {"— Piloto", "Piloto"},
        {" | 1080", "1080"},
        {" - 12345", nullptr},
        {" - 1234", "1234"},
        {"-12a45", "12a45"},
        {" - x", nullptr},
        {"", nullptr},
        {" [Multi] [Dual] HEVC H.265 DD5.1 ", nullptr},
        {" . La  boda   [BluRay] (Latino)", "La boda"},
        {"Subtitulada", "Subtitulada"},
        {"Amor subé", "Amor é"},
        {"La cena - ", "La cena"},
        {": Parte 2 :", "Parte 2"},
    };
    for (const Case &c : cases) {
        const auto cleaned = episodeTitleFromRemainder(utf8(c.remainder));
        if (c.expected)
            EXPECT_EQ(cleaned, utf8(c.expected)) << c.remainder;
        else
            EXPECT_FALSE(cleaned) << c.remainder << " -> " << cleaned.value_or(QString()).toStdString();
    }
}

TEST(M3UMovieYear, Years)
{
    struct Case {
        const char *title;
        int year; // 0: none
    };
    // A year in parentheses is preferred to one standing free, so "Blade Runner 2049 (1982)" gives
    // 1982. The accepted range is 1900 to 2030, both included. A free-standing number must not
    // touch a letter, digit or underscore, which rules out "A1999" and "Film_2001"; é is no such
    // letter, so "Películaé2001" still gives 2001.
    const Case cases[] = {
        {"Blade Runner 2049 (1982)", 1982},
        {"Movie (2099)", 0},
        {"Old 1899", 0},
        {"Movie 2010", 2010},
        {"1984", 1984},
        {"Edge 1900", 1900},
        {"Edge 2030", 2030},
        {"Edge (2031)", 0},
        {"Movie 2099 (2010)", 2010},
        // A parenthesised year out of range falls back to the first free-standing
        // one, which is that same number.
        {"Movie (2099) 2010", 0},
        // Only the first free-standing number is examined.
        {"Movie 2099 2010", 0},
        {"Movie 20100", 0},
        {"A1999", 0},
        {"Film_2001", 0},
        {"Película 2001", 2001},
        {"Películaé2001", 2001},
    };
    for (const Case &c : cases) {
        const auto year = parseMovieYear(utf8(c.title));
        if (c.year) {
            EXPECT_EQ(year, c.year) << c.title;
            // The yes-or-no check has to agree with the parser on every row, including numbers
            // that look like years but lie out of range.
            EXPECT_TRUE(titleHasMovieYear(utf8(c.title))) << c.title;
        } else {
            EXPECT_FALSE(year) << c.title;
            EXPECT_FALSE(titleHasMovieYear(utf8(c.title))) << c.title;
        }
    }
}

// The episode marker and the movie year are found by plain scans; on titles made
// of the pieces that matter they must agree with the patterns they stand for.
TEST(M3UTitleScans, AgreeWithTheirPatternsOnRandomTitles)
{
    // The lazy first group stops at the earliest marker and may be empty, so " S01E02" matches
    // with an empty series title while "S01E02" without the space does not match.
    static const QRegularExpression marker =
        EcmaRegex::compile(QStringLiteral(R"re(^(.*?)\s+[Ss](\d{1,2})[Ee](\d{1,3})(.*)$)re"), EcmaRegex::IgnoreCase);
    static const QRegularExpression inParentheses = EcmaRegex::compile(QStringLiteral(R"re(\(((?:19|20)\d{2})\))re"));
    static const QRegularExpression freeStanding = EcmaRegex::compile(QStringLiteral(R"re(\b((?:19|20)\d{2})\b)re"));
    auto yearByPatterns = [](const QString &title) -> std::optional<int> {
        // The patterns accept 1900 to 2099, so this check is what removes 2031 to 2099.
        auto inRange = [](int year) { return year >= 1900 && year <= 2030 ? std::optional<int>(year) : std::nullopt; };
        // An out-of-range year in parentheses does not end the search; control falls through to
        // the free-standing pattern. Only the first match of each pattern is examined.
        if (const auto match = inParentheses.match(title); match.hasMatch())
            if (const auto year = inRange(match.captured(1).toInt()))
                return year;
        if (const auto match = freeStanding.match(title); match.hasMatch())
            return inRange(match.captured(1).toInt());
        return std::nullopt;
    };

    // The pieces sit at the edges of the rules: several kinds of whitespace and line break, the
    // long s, an accented letter, an underscore, and digit runs that join up when drawn in a row,
    // such as "19" and "20" making 1920.
    const QStringList pieces = {
        u"a"_qs,  u"B"_qs,  u" "_qs,     u"  "_qs,      u"\t"_qs,     u"\n"_qs,        u"\r"_qs,   u"\u2028"_qs,
        u"\u00a0"_qs, u"S"_qs,  u"s"_qs,     u"E"_qs,       u"e"_qs,     u"\u017f"_qs,    u"\u00e9"_qs, u"_"_qs,
        u"-"_qs,  u"("_qs,  u")"_qs,     u"0"_qs,       u"7"_qs,     u"12"_qs,       u"123"_qs, u"19"_qs,
        u"20"_qs, u"2030"_qs, u"(2031)"_qs, u"1899"_qs,  u"(1999)"_qs, u" S01E02"_qs,  u"s1e2"_qs, u" S123E4"_qs,
        u" s01e1234 "_qs, u" Piloto"_qs, u"[HD]"_qs,
    };
    // The fixed seed makes a failure repeatable. The C++ standard defines the output of mt19937,
    // and taking remainders avoids the library distributions, whose results may differ between
    // implementations.
    std::mt19937 random(20240611);
    int markers = 0;
    int years = 0;
    for (int round = 0; round < 100000; ++round) {
        QString title;
        // The count is drawn once, giving zero to eight pieces, so the empty title is tried as
        // well.
        for (int n = int(random() % 9); n > 0; --n)
            title += pieces[qsizetype(random() % unsigned(pieces.size()))];
        SCOPED_TRACE(title.toStdString());

        const QRegularExpressionMatch match = marker.match(title);
        const std::optional<EpisodeInfo> info = parseEpisodeInfo(title);
        // ASSERT ends the test at the first disagreement, with the title in the trace, instead of
        // repeating the failure over thousands of rounds.
        ASSERT_EQ(info.has_value(), match.hasMatch());
        if (info) {
            ASSERT_EQ(info->seriesTitle, match.captured(1).trimmed());
            ASSERT_EQ(info->season, match.captured(2).toInt());
            ASSERT_EQ(info->episode, match.captured(3).toInt());
            // The expected value goes through the same cleaning function, so this checks only that
            // the scan hands over the right remainder; the cleaning itself is covered by its own
            // table.
            ASSERT_EQ(info->episodeTitle, episodeTitleFromRemainder(match.captured(4)));
        }
        // An empty group is live and not an event group, so the title alone decides, and only an
        // episode marker can make the section series.
        ASSERT_EQ(classifyEntrySection(QString(), title) == ContentSection::series, match.hasMatch());
        ASSERT_EQ(parseMovieYear(title), yearByPatterns(title));
        // Each bool adds 0 or 1. The totals guard against a change to the pieces that leaves
        // hardly any matching titles, when the comparisons would pass while proving little.
        markers += match.hasMatch();
        years += parseMovieYear(title).has_value();
    }
    // Both kinds of title are well represented.
    EXPECT_GT(markers, 5000);
    EXPECT_GT(years, 5000);
}

TEST(M3USubtitleOption, SubFile)
{
    struct Case {
        const char *line;
        const char *expected;
    };
    // The #EXTVLCOPT prefix is case-sensitive, but the option name is not. The value starts after
    // the first equals sign, so "a=b.srt" keeps its own. The name must be that of a subtitle
    // option: "subtitle" appearing in the value of http-user-agent does not count.
    const Case cases[] = {
        {"#EXTVLCOPT:sub-file=http://h/s.srt", "http://h/s.srt"},
        {"  \t#EXTVLCOPT:SUB-FILE=  http://h/s.srt  ", "http://h/s.srt"},
        {"#EXTVLCOPT:subtitle-file=http://h/a=b.srt", "http://h/a=b.srt"},
        {"#EXTVLCOPT:network-caching=1000", ""},
        {"#EXTVLCOPT:http-user-agent=subtitle", ""},
        {"#EXTVLCOPT:sub-file", ""},
        {"#extvlcopt:sub-file=http://h/s.srt", ""},
        {"#EXTINF:-1 sub-file=x,y", ""},
    };
    // An empty string is the answer for no subtitle. QString treats null and empty as equal in
    // this comparison, so either one passes.
    for (const Case &c : cases)
        EXPECT_EQ(subFileFromExtVlcOpt(utf8(c.line)), utf8(c.expected)) << c.line;
}
