/*
 * Checks the title cleaner from its parts up to the whole: first its regular expressions by
 * themselves, then the finished results of clean(), forDisplay() and extractYear(). When cleaning
 * leaves nothing, clean() answers "Untitled" and forDisplay() falls back to the trimmed title.
 * Tables of UTF-8 literals drive the tests, and each row runs under SCOPED_TRACE so that a failure
 * names its text. The word list is checked for its order too, because an earlier word can take the
 * letters of a later one.
 */
#include "catalog/classification/title_normalizer.h"

#include <gtest/gtest.h>

using namespace tesk;

namespace {

// A text and the first match a pattern must find in it (nullptr: no match).
struct PatternCase {
    const char *text;
    const char *firstMatch;
};

// Compares the whole match, with any blanks or dashes it takes in, since that is the stretch a
// removal would cut out. A failed ASSERT leaves this helper but not the test that called it: the
// remaining rows of the table are skipped, and the next table still runs.
void expectFirstMatches(const QRegularExpression &re, std::initializer_list<PatternCase> cases)
{
    // An invalid expression matches nothing, so without this check the rows that expect no match
    // would pass.
    ASSERT_TRUE(re.isValid()) << re.errorString().toStdString();
    for (const PatternCase &c : cases) {
        SCOPED_TRACE(c.text);
        const QRegularExpressionMatch match = re.match(QString::fromUtf8(c.text));
        // Checked before the text is compared: captured(0) of a failed match is just an empty
        // string and would hide the real cause.
        ASSERT_EQ(match.hasMatch(), c.firstMatch != nullptr);
        if (c.firstMatch) {
            EXPECT_EQ(match.captured(0).toStdString(), c.firstMatch);
        }
    }
}

// Used for clean() and for forDisplay(). Both texts are UTF-8, with many accented letters written
// as hex escapes. Such an escape swallows every hex digit that follows it, so a literal has to be
// split where the next letter is one of a to f, as in "Pel\xC3\xAD" "cula".
struct CleanCase {
    const char *title;
    const char *cleaned;
};

} // namespace

TEST(TitleNormalizerPatterns, EpisodeMarkerRunsToTheEnd)
{
    // The match begins with the blank or dash in front of the marker and runs to the end of the
    // text, so "Show - s1e2" leaves "Show" with nothing hanging on. A digit is needed: "The
    // Episode" and "Capitán América" hold the start of a marker but no number, and stay whole.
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
    // The ending must be a known one and must end there: "site.comedy" goes on after "com", and
    // "es" in "sitio.es" is not taken as an ending. In "Dr. Who" a blank follows the dot, so an
    // abbreviation is not mistaken for an address.
    expectFirstMatches(TitleNormalizer::_domain(), {
                                                       {"Watch at pelis.com now", "pelis.com"},
                                                       {"www.Cine.APP", "www.Cine.APP"},
                                                       {"my-site.xyz x", "my-site.xyz"},
                                                       {"site.comedy", nullptr},
                                                       {"Dr. Who", nullptr},
                                                       {"sitio.es", nullptr},
                                                   });
    // Both "www" and "gdrive" are needed, with a separator between them. Blanks around the dots
    // are allowed, and the part after "gdrive" belongs to the match.
    expectFirstMatches(TitleNormalizer::_gdriveWeird(), {
                                                            {"WWW . GDRIVE . abc123 Movie", "WWW . GDRIVE . abc123"},
                                                            {"www-gdrive-x9", "www-gdrive-x9"},
                                                            {"wwwgdrive", nullptr},
                                                            {"gdrive abc", nullptr},
                                                        });
    // A tag has to stand as a word of its own. The "er-Ma" inside "Spider-Man" must not count, nor
    // the first three digits of "es-4190".
    expectFirstMatches(TitleNormalizer::_localeTag(), {
                                                          {"Movie es-419", "es-419"},
                                                          {"Movie pt_BR x", "pt_BR"},
                                                          {"Spider-Man", nullptr},
                                                          {"Movie es-4190", nullptr},
                                                      });
}

TEST(TitleNormalizerPatterns, LanguageAndAgeTags)
{
    // The leading word needs at least one language code behind it, and the match takes in the
    // codes that follow: "Audio Lat Eng x" stops before the "x". A code must be a whole word, so
    // "Audio Latino" is left alone although "Latino" begins with "Lat".
    expectFirstMatches(TitleNormalizer::_subtitleLangSeq(), {
                                                                {"Movie Subt ES EN", "Subt ES EN"},
                                                                {"Audio Lat Eng x", "Audio Lat Eng"},
                                                                {"Subtitulos Spa", "Subtitulos Spa"},
                                                                {"Sub Zero", nullptr},
                                                                {"Audio Latino", nullptr},
                                                            });
    // The blank or bar in front is part of the match, but a tag may also open the text, as in
    // "ESP-ENG Movie". The capital "Ñ" and "É" in the rows below need matching without regard to
    // case beyond ASCII. "Italia", "Deadpool" and "Ruta 66" begin with the letters of a language
    // code and must stay.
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
    // The "+" belongs to the match, so that "R18+ Film" does not leave a lone plus behind. The
    // dash is optional and the case is free, as "nc17" shows. A rating that runs on into more
    // letters or digits, as in "NRA" or "R2D2", is none.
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
    // 2049 lies inside the accepted range, 1899 and 2150 outside it. The four digits must also
    // stand alone: the "x" in front of "x2009" is enough to rule it out.
    expectFirstMatches(TitleNormalizer::_yearBare(), {
                                                         {"Avatar 2009", "2009"},
                                                         {"Blade Runner 2049", "2049"},
                                                         {"1080p", nullptr},
                                                         {"Movie 2150", nullptr},
                                                         {"x2009", nullptr},
                                                         {"Movie 1899", nullptr},
                                                     });
    // Blanks inside the parentheses are allowed, but nothing else beside the four digits. The
    // range still applies, so "(1899)" is no year.
    expectFirstMatches(TitleNormalizer::_yearParen(), {
                                                          {"Movie ( 1999 )", "( 1999 )"},
                                                          {"Movie (1899)", nullptr},
                                                          {"Movie (2009a)", nullptr},
                                                      });
    // Two digits in brackets are not taken here; the pattern for two-digit years at the end of a
    // title deals with those.
    expectFirstMatches(TitleNormalizer::_yearBracket(), {
                                                            {"Movie [2020]", "[2020]"},
                                                            {"Movie [ 20 ]", nullptr},
                                                        });
    expectFirstMatches(TitleNormalizer::_yearBrace(), {
                                                          {"Movie { 2001 }", "{ 2001 }"},
                                                          {"Movie {2001", nullptr},
                                                      });
    // Takes two digits at the end of the text, bare or in brackets, with the blanks around them.
    // They must be plausible as a year, so 99, 21 and 95 count but 45 does not. Something has to
    // set them off from the name: "Movie99" and the last digits of "Movie 199" do not match.
    expectFirstMatches(TitleNormalizer::_year2Suffix(), {
                                                            {"Movie 99", " 99"},
                                                            {"Movie (21)", "(21)"},
                                                            {"Movie [95] ", "[95] "},
                                                            {"Movie 45", nullptr},
                                                            {"Movie 199", nullptr},
                                                            {"Movie99", nullptr},
                                                        });
}

TEST(TitleNormalizerClean, NoiseIsRemoved)
{
    // The first row passes through several steps: "ES |" goes as a prefix, "(2019)" as a year,
    // "1080p" as a release word and ".mkv" as an extension. For the bar, "ABCDEFGHIJKLMNOPQ" has
    // 17 letters, which puts it at position 17, so the text before it goes; one letter more puts
    // it at 18 and the text stays. "El Chavo del Ocho |" has its bar at 18 too. In "x264-GROUP"
    // the name behind the dash is no known tag, so it remains with its dash.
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
    // A title that is absent gives the same answer as an empty one.
    EXPECT_EQ(TitleNormalizer::clean(std::nullopt).toStdString(), "Untitled");
}

TEST(TitleNormalizerClean, ReleaseWordsAreWholeWordsInListOrder)
{
    // The list is public to this test because its order is part of the behaviour: the words are
    // tried one after the other, and each sees what the earlier ones have left of the title.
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
    // Both sizes are asserted before the loop. A shorter token list would otherwise be read past
    // its end, since the loop runs over the size of `expected`.
    ASSERT_EQ(expected.size(), 140);
    ASSERT_EQ(tokens.size(), 140);
    for (qsizetype i = 0; i < expected.size(); ++i)
        EXPECT_EQ(tokens[i].toStdString(), expected[i].toStdString()) << "word " << i;
    // This order is why "Title hdr10+x" cleans to "Title +x" in the table above: "hdr10" goes
    // first, and the longer word then finds nothing to match. Swapping the two would change that
    // result.
    EXPECT_EQ(tokens.indexOf(QStringLiteral("hdr10")) + 1, tokens.indexOf(QStringLiteral("hdr10+")));
    // Every word goes on its own, whatever its letter case.
    for (const QString &token : tokens) {
        SCOPED_TRACE(token.toStdString());
        // A word ending in "+" never gets its turn: the shorter word before it takes
        // its letters first (checked above). "es419" is cut earlier, as a season
        // marker ("s41").
        if (token.endsWith(QLatin1Char('+')) || token == QLatin1String("es419"))
            continue;
        // A name stands in front because a title made of a tag alone would give "Untitled". The
        // upper-case form also covers letters outside ASCII, such as "ESPAÑOL". The check is on
        // the outcome and not on the rule behind it: "CASTELLANO", for one, is also matched by the
        // language pattern.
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
    // These names begin with a release word, "Camino" with "cam", "Maximo" with "max" and
    // "Tsunami" with "ts", or hold one with more letters attached. Removing by prefix would cut
    // them apart.
    for (const CleanCase &c : partOfAWord) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(TitleNormalizer::clean(QString::fromUtf8(c.title)).toStdString(), c.cleaned);
    }
}

TEST(TitleNormalizerForDisplay, FallsBackToTheTrimmedTitle)
{
    // "It" and "[HD] 1080p" give "Untitled" from clean(). Here the viewer gets the title itself
    // instead, trimmed but with its tags. An empty or blank title stays empty and is not replaced
    // by a placeholder.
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

// Titles as provider lists write them: the shown title and the metadata query keep
// every word of the name, also words that are tags elsewhere ("de", "It", "Max",
// "Net", "Full"), and lose the tags appended at the end, in brackets, before a bar
// or joined by a dash.
TEST(TitleNormalizerForDisplay, KeepsTheWordsOfTheNameAndDropsTheTagsOfTheList)
{
    // `display` is what forDisplay() must give and `query` what clean() must give. They differ
    // only in the rows where cleaning leaves nothing, such as "Net", which is shown as it stands
    // but queried as "Untitled".
    struct Row {
        const char *title;
        const char *display;
        const char *query;
    };
    // The same word can be a name or a tag. "Mad Max" and "MAD MAX" keep their last word here,
    // while the word-list test expects "Zorro MAX" to lose it, so a change to one rule has to hold
    // against both tables. In "Mar adentro | FHD" the bar stands at position 12, below the limit
    // of 18, yet the text before it stays because just a tag follows. A number at the end of a
    // name, as in "Toy Story 4", survives when the tags behind it go.
    const Row rows[] = {
        // Spanish
        {"Tormenta de Hierro (2025)", "Tormenta de Hierro", "Tormenta de Hierro"},
        {"Reyes de la Tormenta", "Reyes de la Tormenta", "Reyes de la Tormenta"},
        {"REYES DE LA TORMENTA", "REYES DE LA TORMENTA", "REYES DE LA TORMENTA"},
        {"La Casa de Papel (2017) LATINO", "La Casa de Papel", "La Casa de Papel"},
        {"El Laberinto del Fauno (2006) [Castellano]", "El Laberinto del Fauno", "El Laberinto del Fauno"},
        {"Coco (2017) 1080p Dual Latino", "Coco", "Coco"},
        {"LAT | Relatos Salvajes (2014)", "Relatos Salvajes", "Relatos Salvajes"},
        {"Todo Sobre Mi Madre 1999 CAST-LAT", "Todo Sobre Mi Madre", "Todo Sobre Mi Madre"},
        {"Roma (2018) SUB-ESP", "Roma", "Roma"},
        {"El Secreto de Sus Ojos - Castellano", "El Secreto de Sus Ojos", "El Secreto de Sus Ojos"},
        {"Mar Adentro [HD] (2004)", "Mar Adentro", "Mar Adentro"},
        {"Misi\xC3\xB3n Imposible (1996) COMPLETA", "Misi\xC3\xB3n Imposible", "Misi\xC3\xB3n Imposible"},
        {"La Verdad Completa de Ana (2021)", "La Verdad Completa de Ana", "La Verdad Completa de Ana"},
        {"Amor de Pel\xC3\xAD" "cula (2019) Latino", "Amor de Pel\xC3\xAD" "cula", "Amor de Pel\xC3\xAD" "cula"},
        {"La M\xC3\xA1scara (1994) Cast", "La M\xC3\xA1scara", "La M\xC3\xA1scara"},
        {"Shrek LAT-ENG Versi\xC3\xB3n Extendida", "Shrek Versi\xC3\xB3n Extendida", "Shrek Versi\xC3\xB3n Extendida"},
        {"Gladiador (2000) ESP-ENG", "Gladiador", "Gladiador"},
        {"Interestelar WEB-DL 2014", "Interestelar", "Interestelar"},
        {"Toy Story 4 SUB-ESP", "Toy Story 4", "Toy Story 4"},
        // English
        {"It Follows (2014)", "It Follows", "It Follows"},
        {"Cast Away (2000) 1080p", "Cast Away", "Cast Away"},
        {"Mad Max: Fury Road (2015) 4K HDR", "Mad Max: Fury Road", "Mad Max: Fury Road"},
        {"Mad Max", "Mad Max", "Mad Max"},
        {"MAD MAX (1979)", "MAD MAX", "MAD MAX"},
        {"The Net (1995)", "The Net", "The Net"},
        {"Full Metal Jacket (1987) BluRay", "Full Metal Jacket", "Full Metal Jacket"},
        {"Prime Suspect S01E01", "Prime Suspect", "Prime Suspect"},
        {"Original Sin (2001) [Extended]", "Original Sin", "Original Sin"},
        {"Dual (2022) WEB-DL", "Dual", "Dual"},
        {"Multi Mission (2020)", "Multi Mission", "Multi Mission"},
        {"Ready Player One MULTI", "Ready Player One", "Ready Player One"},
        {"The Wolf Pack (2023) HD", "The Wolf Pack", "The Wolf Pack"},
        {"Cam (2018)", "Cam", "Cam"},
        {"Ts Bloom (2011)", "Ts Bloom", "Ts Bloom"},
        {"Sub Zero (1998)", "Sub Zero", "Sub Zero"},
        {"Avengers: Endgame (2019) [4K] [Dual Audio]", "Avengers: Endgame", "Avengers: Endgame"},
        {"Inception (2010) HDR10 DV Atmos", "Inception", "Inception"},
        {"The Shawshank Redemption LAT | HD", "The Shawshank Redemption", "The Shawshank Redemption"},
        // A bar near the start with only tags after it starts the tags, not the title.
        {"Mar adentro | FHD", "Mar adentro", "Mar adentro"},
        {"Coco | LAT 1080p", "Coco", "Coco"},
        {"Roma | HD (2018)", "Roma", "Roma"},
        {"Am\xC3\xA9lie | FHD | LAT", "Am\xC3\xA9lie", "Am\xC3\xA9lie"},
        {"Up | WEB-DL", "Up", "Up"},
        {"Her |", "Her", "Her"},
        {"4K-LAT | Mar adentro", "Mar adentro", "Mar adentro"},
        {"FHD | Coco (2017)", "Coco", "Coco"},
        {"ES | It", "ES | It", "Untitled"},
        {"Johnny English (2003)", "Johnny English", "Johnny English"},
        {"Max Payne (2008) Extended", "Max Payne", "Max Payne"},
        {"The Full Monty (1997) Dual", "The Full Monty", "The Full Monty"},
        {"Prime (2019)", "Prime", "Prime"},
        // A title of one tag word: nothing is left to query, the title itself is shown.
        {"Net", "Net", "Untitled"},
        {"Full", "Full", "Untitled"},
        // Portuguese
        {"Cidade de Deus (2002) [Dublado]", "Cidade de Deus", "Cidade de Deus"},
        {"O Auto da Compadecida (2000) POR", "O Auto da Compadecida", "O Auto da Compadecida"},
        {"Tropa de Elite 2 (2010) PT-BR", "Tropa de Elite 2", "Tropa de Elite 2"},
        {"Central do Brasil (1998) DUAL", "Central do Brasil", "Central do Brasil"},
        {"De Pernas pro Ar (2010)", "De Pernas pro Ar", "De Pernas pro Ar"},
        {"Minha M\xC3\xA3" "e \xC3\xA9 uma Pe\xC3\xA7" "a (2013) HD", "Minha M\xC3\xA3" "e \xC3\xA9 uma Pe\xC3\xA7" "a",
         "Minha M\xC3\xA3" "e \xC3\xA9 uma Pe\xC3\xA7" "a"},
        // French
        {"Intouchables (2011) FR", "Intouchables", "Intouchables"},
        {"La Haine (1995) [FRENCH]", "La Haine", "La Haine"},
        {"De rouille et d'os (2012)", "De rouille et d'os", "De rouille et d'os"},
        {"Les Mis\xC3\xA9rables (2019) MULTI 1080p", "Les Mis\xC3\xA9rables", "Les Mis\xC3\xA9rables"},
        {"Le D\xC3\xAEner de Cons (1998)", "Le D\xC3\xAEner de Cons", "Le D\xC3\xAEner de Cons"},
        {"Ast\xC3\xA9rix et Ob\xC3\xA9lix: Mission Cl\xC3\xA9op\xC3\xA2tre (2002) FR-EN",
         "Ast\xC3\xA9rix et Ob\xC3\xA9lix: Mission Cl\xC3\xA9op\xC3\xA2tre",
         "Ast\xC3\xA9rix et Ob\xC3\xA9lix: Mission Cl\xC3\xA9op\xC3\xA2tre"},
    };
    // A lower bound, so that the table cannot shrink to a handful of rows unnoticed.
    ASSERT_GE(std::size(rows), 40u);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.title);
        const QString title = QString::fromUtf8(row.title);
        // Both functions get the same untouched title; neither is fed the result of the other.
        EXPECT_EQ(TitleNormalizer::forDisplay(title).toStdString(), row.display);
        EXPECT_EQ(TitleNormalizer::clean(title).toStdString(), row.query);
    }
}

TEST(TitleNormalizerExtractYear, BracketedYearsFirstThenBareThenTwoDigits)
{
    // The kind of year decides before its place in the title: "2012 Doomsday (2009)" gives 2009
    // although 2012 comes first. Among bare years the first one wins, so "Avatar 2009 2012" gives
    // 2009. Two digits at the end are the last resort and get their century here: 99 becomes 1999
    // and 21 becomes 2021, while 45 gives no year at all.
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
        // Compares optionals, so a title without a year has to give an empty one; a 0 in its place
        // would fail.
        EXPECT_EQ(TitleNormalizer::extractYear(QString::fromUtf8(title)), year);
    }
    // An absent title is accepted and has no year, just like the empty one in the table.
    EXPECT_EQ(TitleNormalizer::extractYear(std::nullopt), std::nullopt);
}
