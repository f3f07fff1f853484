/*
 * Checks how a catalogue entry gets its content id and how a raw title becomes a search query. A
 * usable number in the entry's own id gives "tmdb_" plus that number; otherwise the id is built
 * from the cleaned title and the year found in it, with 0 for no year. Extracting the number is
 * also tested alone, including the inputs that make the title decide.
 */
#include "catalog/tmdb_content_id.h"

#include <gtest/gtest.h>

using namespace tesk;

namespace {

// A null `seriesTitle` leaves the entry's field untouched, while "" assigns an empty one; in the
// series section the empty one falls back to the name, so "Dark S01E01" gives "dark_0".
struct IdCase {
    const char *id;
    ContentSection section;
    const char *name;
    const char *seriesTitle; // nullptr: none
    std::optional<int> year;
    const char *contentId;
};

} // namespace

TEST(TmdbContentId, ContentIdOfEntries)
{
    // "Pel\xC3\xAD" "cula" is split in two because a hex escape takes every hex digit that
    // follows, and the "c" would become part of it. In the clapper board row, "é", the space and
    // the two units of the emoji give four "_", and the one before the year makes five.
    const IdCase cases[] = {
        {"tmdb-550", ContentSection::movies, "Fight Club", nullptr, {}, "tmdb_550"},
        {"TMDB550", ContentSection::movies, "Fight Club", nullptr, {}, "tmdb_550"},
        {"stream-id-77", ContentSection::movies, "Fight Club", nullptr, {}, "tmdb_77"},
        {"tmdb-007", ContentSection::movies, "Spy", nullptr, {}, "tmdb_7"},
        // Twenty digits do not fit in 64 bits: the title decides.
        {"tmdb-12345678901234567890", ContentSection::movies, "Fight Club (1999)", nullptr, {}, "fight_club_1999"},
        {"tmdb-9223372036854775807", ContentSection::movies, "x", nullptr, {}, "tmdb_9223372036854775807"},
        {"tvg.channel", ContentSection::movies, "Avatar (2009)", nullptr, {}, "avatar_2009"},
        {"", ContentSection::movies, "Pel\xC3\xAD" "cula (2019)", nullptr, {}, "pel_cula_2019"},
        {"", ContentSection::series, "Lost S01E01", "Lost", {}, "lost_0"},
        {"", ContentSection::series, "Lost S03E07 The Man from Tallahassee", "Lost", {}, "lost_0"},
        // The series title only counts in the series section.
        {"", ContentSection::movies, "Lost Highway (1997)", "Lost", {}, "lost_highway_1997"},
        {"", ContentSection::series, "Dark S01E01", "", {}, "dark_0"},
        // The year field never reaches the id.
        {"", ContentSection::movies, "Inception", nullptr, 2010, "inception_0"},
        {"", ContentSection::movies, "", nullptr, {}, "_0"},
        {"", ContentSection::movies, "[HD] 1080p", nullptr, {}, "_0"},
        // Runs are not merged; every UTF-16 unit outside a-z/0-9 becomes one "_" (the
        // clapper board is two).
        {"", ContentSection::movies, "Spider-Man: No Way Home (2021)", nullptr, {}, "spider_man__no_way_home_2021"},
        {"", ContentSection::movies, "Caf\xC3\xA9 \xF0\x9F\x8E\xAC", nullptr, {}, "caf_____0"},
        // Words of the name that are tags elsewhere stay in the id; appended tags do not.
        {"", ContentSection::movies, "Tormenta de Hierro (2025) LAT", nullptr, {}, "tormenta_de_hierro_2025"},
        {"", ContentSection::series, "It Follows S01E01", "It Follows", {}, "it_follows_0"},
    };
    for (const IdCase &c : cases) {
        // Many rows have an empty id, so the name is added to tell them apart in a failure.
        SCOPED_TRACE(std::string(c.id) + " / " + c.name);
        M3UEntry entry;
        entry.id = QString::fromUtf8(c.id);
        entry.section = c.section;
        entry.name = QString::fromUtf8(c.name);
        if (c.seriesTitle)
            entry.seriesTitle = QString::fromUtf8(c.seriesTitle);
        entry.year = c.year;
        EXPECT_EQ(TmdbContentId::contentIdFor(entry).toStdString(), c.contentId);
    }
}

TEST(TmdbContentId, ExtractTmdbId)
{
    // Trailing digits are not enough: "video123" gives nothing, while "movie_id12" gives 12. The
    // result is a number, so leading zeros vanish and 0042 becomes 42.
    const std::pair<const char *, std::optional<qint64>> cases[] = {
        {"tmdb-550", 550},
        {"TMDB550", 550},
        {"stream-id-77", 77},
        {"movie_id12", 12},
        {"tmdb-0042", 42},
        {"tmdb-9223372036854775808", std::nullopt}, // one past the 64-bit range
        {"tmdb-", std::nullopt},
        {"video123", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &[id, expected] : cases) {
        SCOPED_TRACE(id);
        EXPECT_EQ(TmdbContentId::extractTmdbId(QString::fromUtf8(id)), expected);
    }
}

TEST(TmdbContentId, SearchQueryOfATitle)
{
    const TmdbSearchQuery fromTitle = TmdbContentId::buildTmdbQuery(QStringLiteral("ES | Avatar (2009) 1080p"));
    EXPECT_EQ(fromTitle.title.toStdString(), "Avatar");
    EXPECT_EQ(fromTitle.year, 2009);

    // The year passed in wins over the one in the title, 2022 over 2009, but the title's year is
    // still cut from the text.
    const TmdbSearchQuery explicitYear = TmdbContentId::buildTmdbQuery(QStringLiteral("Avatar (2009)"), 2022);
    EXPECT_EQ(explicitYear.title.toStdString(), "Avatar");
    EXPECT_EQ(explicitYear.year, 2022);

    // A title made only of tags leaves an empty query, so a caller has to expect an empty title.
    const TmdbSearchQuery nothingLeft = TmdbContentId::buildTmdbQuery(QStringLiteral("[HD] 1080p"));
    EXPECT_TRUE(nothingLeft.title.isEmpty());
    EXPECT_EQ(nothingLeft.year, std::nullopt);
}
