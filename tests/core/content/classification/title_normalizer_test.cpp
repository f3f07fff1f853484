/*
 * Pins down the rules that turn a raw catalogue title into a readable one. The first tests run
 * single patterns over short texts through one helper and compare the first match exactly, blanks
 * and separators included. The next ones check the full cleaning, where the order of the steps
 * shows, and compare the list of release words with a copy kept here. The last two cover the
 * display form, which falls back to the raw title where cleaning leaves nothing, and the year read
 * from a title.
 */
#include "core/content/classification/title_normalizer.h"

#include <gtest/gtest.h>

using namespace tesk;

namespace {

// A text and the first match a pattern must find in it (nullptr: no match).
struct PatternCase {
    const char *text;
    const char *firstMatch;
};

void expectFirstMatches(const QRegularExpression &re, std::initializer_list<PatternCase> cases)
{
    // An invalid expression matches nothing, so without this check the rows that expect no match
    // would pass on a broken pattern.
    ASSERT_TRUE(re.isValid()) << re.errorString().toStdString();
    for (const PatternCase &c : cases) {
        SCOPED_TRACE(c.text);
        const QRegularExpressionMatch match = re.match(QString::fromUtf8(c.text));
        // Ends the helper at the first wrong row, but not the calling test, which goes on with its
        // next pattern.
        ASSERT_EQ(match.hasMatch(), c.firstMatch != nullptr);
        if (c.firstMatch) {
            EXPECT_EQ(match.captured(0).toStdString(), c.firstMatch);
        }
    }
}

struct CleanCase {
    const char *title;
    const char *cleaned;
};

} // namespace

TEST(TitleNormalizerPatterns, EpisodeMarkerRunsToTheEnd)
{
    // The separator in front belongs to the match and so does the rest of the text: in "Show -
    // s1e2" the match is " - s1e2", so removing it leaves "Show" with no dangling dash. A marker
    // word needs a number, which "The Episode" lacks.
    expectFirstMatches(TitleNormalizer::_episodePattern(),
                       {
                           {"Show S01E02 Pilot", " S01E02 Pilot"},
                           {"Show - s1e2", " - s1e2"},
                           {"Show \xE2\x80\x93 T2", " \xE2\x80\x93 T2"}, // en dash
                           {"Show t01c05 x", " t01c05 x"},
                           {"Show Season 3", " Season 3"},
                           {"Serie Temporada10", " Temporada10"},
                           {"Serie Temp. 2 Cap 1", " Temp. 2 Cap 1"},
                           {"Serie Episode 4", " Episode 4"},
                           {"Serie Ep.4", " Ep.4"},
                           {"Serie Capitulo 7", " Capitulo 7"},
                           // No word boundary in front: a letter-digit pair inside a word counts.
                           {"Test1 Movie", "t1 Movie"},
                           {"Star Wars", nullptr},
                           {"The Episode", nullptr},
                           {"Capitán América", nullptr},
                       });
}

TEST(TitleNormalizerPatterns, DomainsAndLocaleTags)
{
    // The ending must be a complete word, so ".com" in "site.comedy" does not count, and ".es" is
    // not an accepted ending. In "Dr. Who" the blank after the dot breaks the domain.
    expectFirstMatches(TitleNormalizer::_domain(), {
                                                       {"Watch at pelis.com now", "pelis.com"},
                                                       {"www.Cine.APP", "www.Cine.APP"},
                                                       {"my-site.xyz x", "my-site.xyz"},
                                                       {"site.comedy", nullptr},
                                                       {"Dr. Who", nullptr},
                                                       {"sitio.es", nullptr},
                                                   });
    // A separator is required on both sides of the middle word, with blanks allowed around it. The
    // match ends with the code that follows, so "Movie" is left outside.
    expectFirstMatches(TitleNormalizer::_gdriveWeird(), {
                                                            {"WWW . GDRIVE . abc123 Movie", "WWW . GDRIVE . abc123"},
                                                            {"www-gdrive-x9", "www-gdrive-x9"},
                                                            {"wwwgdrive", nullptr},
                                                            {"gdrive abc", nullptr},
                                                        });
    // The region is three digits or letters, joined by "-" or "_". A fourth digit spoils the
    // match, as in "es-4190", and ordinary hyphenated words such as "Spider-Man" must survive.
    expectFirstMatches(TitleNormalizer::_localeTag(), {
                                                          {"Movie es-419", "es-419"},
                                                          {"Movie pt_BR x", "pt_BR"},
                                                          {"Spider-Man", nullptr},
                                                          {"Movie es-4190", nullptr},
                                                      });
}

TEST(TitleNormalizerPatterns, LanguageAndAgeTags)
{
    // The opening word alone is not enough: language codes must follow as whole words. "Zero" is
    // not one, and in "Latino" the code "Lat" runs on into more letters. The match stops at the
    // first other word, so "x" is left out.
    expectFirstMatches(TitleNormalizer::_subtitleLangSeq(), {
                                                                {"Movie Subt ES EN", "Subt ES EN"},
                                                                {"Audio Lat Eng x", "Audio Lat Eng"},
                                                                {"Subtitulos Spa", "Subtitulos Spa"},
                                                                {"Sub Zero", nullptr},
                                                                {"Audio Latino", nullptr},
                                                            });
    // A blank or bar in front is taken with the tag, while "ESP-ENG" at the start has none to
    // take. "InglÉs" requires that letter case is ignored for accented letters too, not just for a
    // to z.
    expectFirstMatches(TitleNormalizer::_langDash(), {
                                                         {"Movie Dual-Lat", " Dual-Lat"},
                                                         {"ESP-ENG Movie", "ESP-ENG"},
                                                         {"Movie|Castellano", "|Castellano"},
                                                         {"Movie ESPA\xC3\x91OL", " ESPA\xC3\x91OL"},
                                                         {"Movie Ingl\xC3\x89s", " Ingl\xC3\x89s"},
                                                         {"Italia", nullptr},
                                                         {"Deadpool", nullptr},
                                                         {"Ruta 66", nullptr},
                                                     });
    // Short tags must stand alone, or they would eat real words: "NR" is a rating but "NRA" is
    // not, and "R2D2" is not read as an "R" with a number.
    expectFirstMatches(TitleNormalizer::_ageRating(), {
                                                          {"Movie TV-MA", "TV-MA"},
                                                          {"R18+ Film", "R18+"},
                                                          {"Film 13+", "13+"},
                                                          {"Show PG-13 x", "PG-13"},
                                                          {"Show nc17", "nc17"},
                                                          {"Movie NR", "NR"},
                                                          {"Movie R2D2", nullptr},
                                                          {"Film13+", nullptr}, // needs a blank in front
                                                          {"NRA", nullptr},
                                                      });
}

TEST(TitleNormalizerPatterns, Years)
{
    // Four digits count where they stand as a word within the accepted range: 2049 does, 1899 and
    // 2150 lie outside, and in "x2009" a letter touches the number.
    expectFirstMatches(TitleNormalizer::_yearBare(), {
                                                         {"Avatar 2009", "2009"},
                                                         {"Blade Runner 2049", "2049"},
                                                         {"1080p", nullptr},
                                                         {"Movie 2150", nullptr},
                                                         {"x2009", nullptr},
                                                         {"Movie 1899", nullptr},
                                                     });
    // Blanks beside the year are allowed, but the "a" in "(2009a)" spoils it. The brackets are
    // part of the match, so cutting it leaves no empty pair behind.
    expectFirstMatches(TitleNormalizer::_yearParen(), {
                                                          {"Movie ( 1999 )", "( 1999 )"},
                                                          {"Movie (1899)", nullptr},
                                                          {"Movie (2009a)", nullptr},
                                                      });
    // All four digits are required, so "[ 20 ]" is no year here.
    expectFirstMatches(TitleNormalizer::_yearBracket(), {
                                                            {"Movie [2020]", "[2020]"},
                                                            {"Movie [ 20 ]", nullptr},
                                                        });
    expectFirstMatches(TitleNormalizer::_yearBrace(), {
                                                          {"Movie { 2001 }", "{ 2001 }"},
                                                          {"Movie {2001", nullptr},
                                                      });
    // The two digits must end the text and be set off in front by a blank or bracket: "199" ends
    // in 99 but is refused, and so is "Movie99". The value matters too, since 21, 95 and 99 pass
    // while 45 does not.
    expectFirstMatches(TitleNormalizer::_year2Suffix(), {
                                                            {"Movie 99", " 99"},
                                                            {"Movie (21)", "(21)"},
                                                            {"Movie [95] ", "[95] "},
                                                            {"Movie 45", nullptr},
                                                            {"Movie 199", nullptr},
                                                            {"Movie99", nullptr},
                                                        });
}

// The rows show the steps working together: in "ES | The Movie (2019) 1080p.mkv" the prefix up to
// the bar, the year in brackets, the resolution and the file ending all go, and no stray blanks
// remain. A year that is part of the name goes as well, so "Blade Runner 2049" loses it, while
// "The 100" and "Movie 45" keep their numbers.
TEST(TitleNormalizerClean, NoiseIsRemoved)
{
    // Some literals are split in two because a hexadecimal escape swallows the hex digits after
    // it: "\x91" directly before "and" would take in the "a". In the row to be repaired, "é" is C3
    // A9; read as two Latin-1 characters and encoded again it becomes C3 83 C2 A9, which must turn
    // back into one letter.
    const CleanCase cases[] = {
        {"ES | The Movie (2019) 1080p.mkv", "The Movie"},
        // The prefix bar counts only below position 18; a later bar becomes a blank.
        {"ABCDEFGHIJKLMNOPQ|Title", "Title"},
        {"ABCDEFGHIJKLMNOPQR|Title", "ABCDEFGHIJKLMNOPQR Title"},
        {"El Chavo del Ocho | Especial", "El Chavo del Ocho Especial"},
        {"Show S01E02 Pilot", "Show"},
        {"Show.S01E02.720p.WEB-DL", "Show"},
        {"Lost - Temporada 1 Capitulo 3", "Lost"},
        {"Avatar.2009.1080p.BluRay.x264-GROUP", "Avatar -GROUP"},
        {"4K | Dune Part Two (2024) HDR DV Atmos", "Dune Part Two"},
        {"Matrix (1999) [Dual Latino] {EXT}", "Matrix"},
        {"Movie Blu-Ray Rip-XviD", "Movie"},
        {"Movie (www.cuevana.com)", "Movie"},
        {"mysite.tv - Movie Name", "Movie Name"},
        {"WWW . GDRIVE . abc123 Movie", "Movie"},
        {"Movie es-419 LAT", "Movie"},
        {"Movie Subt ES EN", "Movie"},
        {"Dune Parte Dos - Dual-Lat", "Dune Parte Dos"},
        {"R18+ Film", "Film"},
        {"Movie.Name.avi", "Movie Name"},
        {"The Movie \xE2\x80\x94 2", "The Movie 2"}, // em dash between blanks
        {"Vengadores: Endgame", "Vengadores: Endgame"},
        {"Blade Runner 2049", "Blade Runner"},
        {"Movie 1999 99", "Movie"},
        {"Movie 45", "Movie 45"},
        {"The 100", "The 100"},
        // Accented letters pass through untouched; ESPAÑOL is a release word.
        {"Am\xC3\xA9lie Poulain ESPA\xC3\x91OL", "Am\xC3\xA9lie Poulain"},
        {"\xC3\x91" "and\xC3\xBA \xC3\x89l Ni\xC3\xB1o", "\xC3\x91" "and\xC3\xBA \xC3\x89l Ni\xC3\xB1o"},
        // UTF-8 read as Latin-1 is repaired before anything else.
        {"Am\xC3\x83\xC2\xA9lie Coraz\xC3\x83\xC2\xB3n Ni\xC3\x83\xC2\xB1o \xC3\x83\xC2\xBAltimo "
         "Pel\xC3\x83\xC2\xAD" "cula mam\xC3\x83\xC2\xA1",
         "Am\xC3\xA9lie Coraz\xC3\xB3n Ni\xC3\xB1o \xC3\xBAltimo Pel\xC3\xAD" "cula mam\xC3\xA1"},
        // "hdr10" is tried before "hdr10+", so the "+" is left; at an end it is stripped.
        {"Title hdr10+x", "Title +x"},
        {"Title hdr10+", "Title"},
        {"+ Title \xE2\x80\xA2", "Title"},
        // Titles that clean away completely.
        {"[HD] 1080p", "Untitled"},
        {" null ", "Untitled"},
        {"UNDEFINED", "Untitled"},
        {"", "Untitled"},
        {"Netflix Disney+ Original", "Untitled"},
        {"It", "Untitled"},
    };
    for (const CleanCase &c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(TitleNormalizer::clean(QString::fromUtf8(c.title)).toStdString(), c.cleaned);
    }
    // A missing title gives the same placeholder as an empty one.
    EXPECT_EQ(TitleNormalizer::clean(std::nullopt).toStdString(), "Untitled");
}

TEST(TitleNormalizerClean, ReleaseWordsAreWholeWordsInListOrder)
{
    const QStringList &tokens = TitleNormalizer::releaseTokens();
    // The words as the product defines them, in the order they are tried.
    const QStringList expected = {
        QStringLiteral("4k"), QStringLiteral("uhd"), QStringLiteral("fhd"), QStringLiteral("hd"),
        QStringLiteral("sd"), QStringLiteral("hdr"), QStringLiteral("hdr10"), QStringLiteral("hdr10+"),
        QStringLiteral("sdr"), QStringLiteral("hfr"), QStringLiteral("1080p"), QStringLiteral("1080i"),
        QStringLiteral("720p"), QStringLiteral("720i"), QStringLiteral("480p"), QStringLiteral("2160p"),
        QStringLiteral("2196p"), QStringLiteral("h264"), QStringLiteral("h265"), QStringLiteral("x264"),
        QStringLiteral("x265"), QStringLiteral("hevc"), QStringLiteral("avc"), QStringLiteral("av1"),
        QStringLiteral("10bit"), QStringLiteral("8bit"), QStringLiteral("dv"), QStringLiteral("dovi"),
        QStringLiteral("dolby"), QStringLiteral("atmos"), QStringLiteral("ddp"), QStringLiteral("dts"),
        QStringLiteral("truehd"), QStringLiteral("ac3"), QStringLiteral("aac"), QStringLiteral("mp3"),
        QStringLiteral("flac"), QStringLiteral("stereo"), QStringLiteral("bluray"), QStringLiteral("blu-ray"),
        QStringLiteral("bdrip"), QStringLiteral("brrip"), QStringLiteral("remux"), QStringLiteral("web-dl"),
        QStringLiteral("webdl"), QStringLiteral("webrip"), QStringLiteral("hdtv"), QStringLiteral("hdrip"),
        QStringLiteral("dvdrip"), QStringLiteral("dvdscr"), QStringLiteral("screener"), QStringLiteral("scr"),
        QStringLiteral("cam"), QStringLiteral("camrip"), QStringLiteral("hdcam"), QStringLiteral("ts"),
        QStringLiteral("hdts"), QStringLiteral("tc"), QStringLiteral("telesync"), QStringLiteral("telecine"),
        QStringLiteral("rip"), QStringLiteral("rip-xvid"), QStringLiteral("xvid"), QStringLiteral("divx"),
        QStringLiteral("mkv"), QStringLiteral("mp4"), QStringLiteral("avi"), QStringLiteral("m3u8"),
        QStringLiteral("hybrid"), QStringLiteral("hybryd"), QStringLiteral("hybird"), QStringLiteral("amzn"),
        QStringLiteral("nf"), QStringLiteral("net"), QStringLiteral("dsnp"), QStringLiteral("dsny"),
        QStringLiteral("disney"), QStringLiteral("disney+"), QStringLiteral("atvp"), QStringLiteral("aptv"),
        QStringLiteral("apple-tv"), QStringLiteral("appletv"), QStringLiteral("pmtp"), QStringLiteral("hmax"),
        QStringLiteral("hbo"), QStringLiteral("max"), QStringLiteral("pcok"), QStringLiteral("peacock"),
        QStringLiteral("starp"), QStringLiteral("starz"), QStringLiteral("paramount"), QStringLiteral("paramount+"),
        QStringLiteral("hulu"), QStringLiteral("vix"), QStringLiteral("vix+"),
        QStringLiteral("netflix"), QStringLiteral("prime"), QStringLiteral("amazon"), QStringLiteral("itunes"),
        QStringLiteral("roku"), QStringLiteral("crav"), QStringLiteral("mubi"),
        QStringLiteral("latino"), QStringLiteral("latina"), QStringLiteral("lat"), QStringLiteral("castellano"),
        QStringLiteral("cast"), QStringLiteral("español"), QStringLiteral("espanol"), QStringLiteral("esp"),
        QStringLiteral("ingles"), QStringLiteral("inglés"), QStringLiteral("english"), QStringLiteral("eng"),
        QStringLiteral("subtitulado"), QStringLiteral("sub"), QStringLiteral("subs"), QStringLiteral("subt"),
        QStringLiteral("subtitulo"), QStringLiteral("subtitulos"), QStringLiteral("vose"), QStringLiteral("dual"),
        QStringLiteral("multi"), QStringLiteral("dub"), QStringLiteral("dubbed"), QStringLiteral("original"),
        QStringLiteral("spa"), QStringLiteral("es419"), QStringLiteral("vip"), QStringLiteral("completa"),
        QStringLiteral("completo"), QStringLiteral("full"), QStringLiteral("pack"), QStringLiteral("packcompleto"),
        QStringLiteral("imax"), QStringLiteral("extended"), QStringLiteral("unrated"), QStringLiteral("proper"),
        QStringLiteral("repack"), QStringLiteral("internal"),
    };
    // Checks the copy above, so a word lost from it is told apart from a change in the real list.
    ASSERT_EQ(expected.size(), 140);
    // Must stop the test on a mismatch, since the loop below indexes both lists with one counter
    // and would run past the end of a shorter one.
    ASSERT_EQ(tokens.size(), 140);
    for (qsizetype i = 0; i < expected.size(); ++i)
        EXPECT_EQ(tokens[i].toStdString(), expected[i].toStdString()) << "word " << i;
    // Neighbouring positions fix which of the two is tried first; swapping them would change what
    // the "hdr10+" rows of the cleaning test expect.
    EXPECT_EQ(tokens.indexOf(QStringLiteral("hdr10")) + 1, tokens.indexOf(QStringLiteral("hdr10+")));
    // Every word goes on its own, whatever its letter case.
    for (const QString &token : tokens) {
        SCOPED_TRACE(token.toStdString());
        // A word ending in "+" never gets its turn: the shorter word before it takes
        // its letters first (checked above). "es419" is cut earlier, as a season
        // marker ("s41").
        if (token.endsWith(QLatin1Char('+')) || token == QLatin1String("es419"))
            continue;
        // Upper case also covers the words with accented letters, such as "ESPAÑOL". A release
        // word that is not removed shows up behind "Zorro" in the failure text.
        EXPECT_EQ(TitleNormalizer::clean(QStringLiteral("Zorro ") + token.toUpper()).toStdString(), "Zorro");
    }
    // Only whole words go.
    const CleanCase partOfAWord[] = {
        {"Zorro hdzz", "Zorro hdzz"},
        {"Zorro x264zz", "Zorro x264zz"},
        {"Zorro web-dlx", "Zorro web-dlx"},
        {"Camino", "Camino"},
        {"Maximo Decimo", "Maximo Decimo"},
        {"Tsunami", "Tsunami"},
    };
    // These words begin with a listed word and run on: "Camino" with "cam", "Maximo" with "max",
    // "Tsunami" with "ts". Without a boundary at the end, "Camino" would be reduced to "ino".
    for (const CleanCase &c : partOfAWord) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(TitleNormalizer::clean(QString::fromUtf8(c.title)).toStdString(), c.cleaned);
    }
}

TEST(TitleNormalizerForDisplay, FallsBackToTheTrimmedTitle)
{
    // An empty or blank title stays empty instead of becoming "Untitled". "It" and "[HD] 1080p"
    // both clean to that placeholder, so the input itself is shown without its outer blanks; where
    // cleaning leaves a name, as in the last row, that name is used.
    const CleanCase cases[] = {
        {"", ""},
        {"   ", ""},
        {"  It  ", "It"},
        {"[HD] 1080p", "[HD] 1080p"},
        {"ES | The Movie (2019) 1080p.mkv", "The Movie"},
    };
    for (const CleanCase &c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(TitleNormalizer::forDisplay(QString::fromUtf8(c.title)).toStdString(), c.cleaned);
    }
}

TEST(TitleNormalizerExtractYear, BracketedYearsFirstThenBareThenTwoDigits)
{
    // A bracketed year wins over a bare one wherever it stands: in "2012 Doomsday (2009)" the 2012
    // comes first but 2009 is returned. Among bare years the leftmost is taken, so "Avatar 2009
    // 2012" gives 2009. Two closing digits get their century by value: 99 and 95 become 1999 and
    // 1995, 21 becomes 2021, and 45 gives no year.
    const std::pair<const char *, std::optional<int>> cases[] = {
        {"2012 Doomsday (2009)", 2009},
        {"Movie [1998] 2005", 1998},
        {"Movie {2001} 2005", 2001},
        {"Movie [2003] (2004)", 2004}, // parentheses are looked for first
        {"Avatar 2009 2012", 2009},
        {"Movie 99", 1999},
        {"Movie 21", 2021},
        {"Movie (95)", 1995},
        {"Movie 45", std::nullopt},
        {"Movie 2150", std::nullopt},
        {"Movie99", std::nullopt},
        {" null ", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &[title, year] : cases) {
        SCOPED_TRACE(title);
        // Optionals are compared directly, so a year found where none is expected fails just as a
        // wrong one does.
        EXPECT_EQ(TitleNormalizer::extractYear(QString::fromUtf8(title)), year);
    }
    EXPECT_EQ(TitleNormalizer::extractYear(std::nullopt), std::nullopt);
}
