/*
 * Checks the parts of the metadata code that work without a network: content ids, the JSON form of
 * a record, the mapping of TMDB and OMDb answers, the scoring of search results and the choice
 * between images. The mapping tests go from a saved answer through a mapper to toJsonString and
 * compare it with a hand-written file byte by byte. For that, the clock, the time zone and the
 * image host have to be fixed first, since the fetch time and the image addresses end up in the
 * text.
 */
#include "metadata/image_priority_resolver.h"
#include "metadata/omdb_client.h"
#include "metadata/tmdb_enrichment_service.h"
#include "metadata/tmdb_mapper.h"
#include "metadata_test_env.h"

#include <gtest/gtest.h>

using namespace tesk;
using tesk::testing::metadataFixture;

namespace {

M3UEntry entry(QString id, QString name, ContentSection section = ContentSection::movies)
{
    M3UEntry e;
    e.id = std::move(id);
    e.name = std::move(name);
    e.section = section;
    return e;
}

// Mapping runs on a fixed clock and zone, with the real image host.
class MetadataMappingTest : public ::testing::Test {
protected:
    // The expected files hold full image addresses, so the built-in endpoints must be in force
    // before anything is mapped.
    MetadataMappingTest() { MetadataEndpoints::set(MetadataEndpoints::builtIn()); }
    tesk::testing::FixedTimeZone zone;
    ScopedManualClock clock;
};

} // namespace

// Content ids name record files and memory entries, so a change to any result here would leave
// records already on disk unfound.
TEST(ContentIdTest, EntriesGiveTheirStableIds)
{
    struct Case {
        M3UEntry entry;
        QString expected;
    };
    M3UEntry lost = entry(QString(), QStringLiteral("Lost S01E01"), ContentSection::series);
    // The series title is used in place of the episode's name, so all episodes of a show share the
    // id lost_0.
    lost.seriesTitle = QStringLiteral("Lost");
    M3UEntry inception = entry(QString(), QStringLiteral("Inception"));
    // A year in the field does not reach the id. Only a year within the name does, as in "Película
    // (2019)", where the accented letter also turns into an underscore.
    inception.year = 2010;
    // Ids that differ only in spelling meet in one form: leading zeros are dropped, so 007 gives
    // 7. The 20-digit number is larger than a signed 64-bit integer can hold, so that id is
    // ignored and the name is used instead.
    const QList<Case> cases{
            {entry(QStringLiteral("tmdb-550"), QStringLiteral("x")), QStringLiteral("tmdb_550")},
            {entry(QStringLiteral("TMDB550"), QStringLiteral("x")), QStringLiteral("tmdb_550")},
            {entry(QStringLiteral("stream-id-77"), QStringLiteral("x")), QStringLiteral("tmdb_77")},
            {entry(QStringLiteral("tmdb-007"), QStringLiteral("x")), QStringLiteral("tmdb_7")},
            {entry(QStringLiteral("tmdb-12345678901234567890"), QStringLiteral("Avatar 2009")), QStringLiteral("avatar_2009")},
            {lost, QStringLiteral("lost_0")},
            {entry(QString(), QStringLiteral("Película (2019)")), QStringLiteral("pel_cula_2019")},
            {entry(QString(), QString()), QStringLiteral("_0")},
            {inception, QStringLiteral("inception_0")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TmdbEnrichmentService::contentIdFor(c.entry), c.expected) << c.entry.name.toStdString();
}

// Writing puts every key in a fixed order, with null for a missing value and [] for an empty list.
// Reading is strict: one value of the wrong type rejects the whole record.
TEST_F(MetadataMappingTest, RecordJsonHasEveryKeyInOrderAndReadsBackStrictly)
{
    VisualMetadata record;
    record.contentId = QStringLiteral("lost_0");
    record.fetchedAt = QDateTime(QDate(2026, 12, 13), QTime(20, 12, 59, 123), Qt::LocalTime);
    EXPECT_EQ(record.toJsonString(),
              QByteArray(R"({"contentId":"lost_0","title":null,"originalTitle":null,"overview":null,"posterUrl":null,)"
                         R"("backdropUrl":null,"fanartPosterUrl":null,"fanartBackdropUrl":null,"logoUrl":null,)"
                         R"("clearLogoUrl":null,"releaseDate":null,"year":null,"runtimeMinutes":null,"rating":null,)"
                         R"("genres":[],"actors":[],"directors":[],"trailerUrl":null,"tmdbId":null,"fanartId":null,)"
                         R"("omdbId":null,"metadataSource":"tmdb","fetchedAt":"2026-12-13T20:12:59.123"})"));
    EXPECT_EQ(VisualMetadata::fromJsonString(record.toJsonString()), record);

    // Six decimals are accepted and cut to milliseconds, so .123456 reads as .123. Seven decimals
    // are refused in the list below.
    const auto minimal = VisualMetadata::fromJsonString(
            R"({"contentId":"a_0","fetchedAt":"2026-12-13T20:12:59.123456","fanartPosterUrl":"https://f/p.jpg"})");
    ASSERT_TRUE(minimal);
    // A record without a source counts as one from TMDB.
    EXPECT_EQ(minimal->metadataSource, QStringLiteral("tmdb"));
    EXPECT_TRUE(minimal->genres.isEmpty());
    EXPECT_EQ(minimal->fanartPosterUrl, QStringLiteral("https://f/p.jpg"));
    EXPECT_EQ(minimal->fetchedAt, QDateTime(QDate(2026, 12, 13), QTime(20, 12, 59, 123), Qt::LocalTime));

    // The contentId and fetchedAt must be there and well formed. Other keys may be missing, but if
    // present they need the right type: 90.5 is no whole number of minutes, and a single number
    // among the genres spoils the list.
    const QList<QByteArray> malformed{
            R"({"fetchedAt":"2026-12-13T20:12:59"})",
            R"({"contentId":5,"fetchedAt":"2026-12-13T20:12:59"})",
            R"({"contentId":"a_0"})",
            R"({"contentId":"a_0","fetchedAt":"yesterday"})",
            R"({"contentId":"a_0","fetchedAt":"2026-12-13T20:12:59.1234567"})",
            R"({"contentId":"a_0","fetchedAt":"2026-12-13T20:12:59","runtimeMinutes":"90"})",
            R"({"contentId":"a_0","fetchedAt":"2026-12-13T20:12:59","runtimeMinutes":90.5})",
            R"({"contentId":"a_0","fetchedAt":"2026-12-13T20:12:59","rating":"8"})",
            R"({"contentId":"a_0","fetchedAt":"2026-12-13T20:12:59","genres":["Drama",3]})",
            R"({"contentId":"a_0","fetchedAt":"2026-12-13T20:12:59","title":7})",
            R"(["not an object"])",
    };
    for (const QByteArray &text : malformed)
        EXPECT_FALSE(VisualMetadata::fromJsonString(text)) << text.toStdString();
}

TEST_F(MetadataMappingTest, TmdbAnswersMapToTheHandWrittenRecords)
{
    const Json movie = *json::parse(metadataFixture("tmdb_movie_550.json"));
    // The same object serves as details and as search result, since an entry with its own TMDB id
    // has had no search.
    EXPECT_EQ(TmdbMapper::movieToVisualMetadata(QStringLiteral("tmdb_550"), movie, movie).toJsonString(),
              metadataFixture("movie_550.expected.json"));

    const Json tv = *json::parse(metadataFixture("tmdb_tv_1399.json"));
    EXPECT_EQ(TmdbMapper::tvToVisualMetadata(QStringLiteral("game_of_thrones_0"), tv, Json::object()).toJsonString(),
              metadataFixture("tv_1399.expected.json"));

    // Details failed: the search result alone, title and id from it.
    const Json search = *json::parse(metadataFixture("tmdb_search_inception.json"));
    // Without details the record holds only what a search result offers, but it is still a valid
    // record.
    EXPECT_EQ(TmdbMapper::movieToVisualMetadata(QStringLiteral("inception_0"), std::nullopt, search["results"][0])
                      .toJsonString(),
              metadataFixture("inception_search_only.expected.json"));
}

// Empty values count as missing and give a field without a value, while values of the wrong type
// make the whole mapping fail.
TEST_F(MetadataMappingTest, TmdbMapperEdgeCases)
{
    Json answer = Json::object();
    answer["release_date"] = "";
    answer["episode_run_time"] = Json::array();
    // The s02e01 in the file name marks the picture as one of a single episode.
    answer["poster_path"] = "/thumb_of_s02e01.jpg";
    const VisualMetadata tv = TmdbMapper::tvToVisualMetadata(QStringLiteral("x_0"), answer, Json::object());
    EXPECT_FALSE(tv.runtimeMinutes);
    EXPECT_FALSE(tv.posterUrl); // an episode still is no series poster
    EXPECT_FALSE(tv.releaseDate);
    EXPECT_FALSE(tv.year);

    // Details without a title or id fall back to the search result's.
    Json details = Json::object();
    details["runtime"] = 90;
    Json found = Json::object();
    found["title"] = "From search";
    found["id"] = 42;
    const VisualMetadata movie = TmdbMapper::movieToVisualMetadata(QStringLiteral("x_0"), details, found);
    EXPECT_EQ(movie.title, QStringLiteral("From search"));
    EXPECT_EQ(movie.tmdbId, QStringLiteral("42"));
    EXPECT_EQ(movie.runtimeMinutes, 90);

    for (const char *wrong : {R"({"runtime":"90"})", R"({"title":5})", R"({"vote_average":"high"})",
                              R"({"genres":{"name":"Drama"}})", R"({"credits":[]})"}) {
        // Passed in both roles, so the fallback to the search result cannot cover up the faulty
        // value.
        const Json bad = *json::parse(QByteArray(wrong));
        EXPECT_THROW(TmdbMapper::movieToVisualMetadata(QStringLiteral("x_0"), bad, bad), MetadataMappingError) << wrong;
    }
}

// Maps a saved OMDb answer and then changes single fields in a copy of it, so the other fields
// stay valid and each result comes from the changed one.
TEST_F(MetadataMappingTest, OmdbAnswersMapToTheHandWrittenRecord)
{
    const Json answer = *json::parse(metadataFixture("omdb_dark_knight.json"));
    EXPECT_EQ(OmdbMapper::toVisualMetadata(QStringLiteral("the_dark_knight_0"), answer).toJsonString(),
              metadataFixture("omdb_dark_knight.expected.json"));

    Json other = answer;
    // A year needs four digits in a row, so "199" gives none, while the range "2005–2010" further
    // down gives its first year.
    other["Year"] = "199";
    other["Runtime"] = "N/A";
    other["Genre"] = "Drama, Crime";
    const VisualMetadata record = OmdbMapper::toVisualMetadata(QStringLiteral("x_0"), other);
    EXPECT_FALSE(record.year);
    EXPECT_FALSE(record.runtimeMinutes);
    EXPECT_EQ(record.genres, (QStringList{"Drama", "Crime"}));
    other["Year"] = "2005–2010";
    EXPECT_EQ(OmdbMapper::toVisualMetadata(QStringLiteral("x_0"), other).year, QStringLiteral("2005"));

    // A runtime of "N/A" is merely left out, but a rating that is neither a number nor marked as
    // missing rejects the answer.
    other["imdbRating"] = "abc";
    EXPECT_THROW(OmdbMapper::toVisualMetadata(QStringLiteral("x_0"), other), MetadataMappingError);
}

// The score compares a normalized query with a raw title: 100 for an equal title, 80 for one that
// contains the query, 10 here for one shared word and 0 for nothing in common.
TEST(BestSearchResultTest, ScoresPickTheClosestTitle)
{
    // The query has to be normalized by the caller, while the titles are passed as they come.
    const QString query = TmdbEnrichmentService::normalizeForMatch(QStringLiteral("Dark Knight"));
    EXPECT_EQ(TmdbEnrichmentService::titleMatchScore(query, QStringLiteral("Dark Knight")), 100);
    EXPECT_EQ(TmdbEnrichmentService::titleMatchScore(query, QStringLiteral("The Dark Knight Rises")), 80);
    EXPECT_EQ(TmdbEnrichmentService::titleMatchScore(query, QStringLiteral("Knight Rider")), 10);
    EXPECT_EQ(TmdbEnrichmentService::titleMatchScore(query, QString()), 0);

    // The bare 7 is skipped, as it is no object. Id 3 wins although its title is "Batman", because
    // its original title matches exactly and 100 beats the 80 of id 2.
    const Json answer = *json::parse(R"({"results":[
        7, {"id":1,"title":"Knight Rider"}, {"id":2,"title":"The Dark Knight Rises"},
        {"id":3,"title":"Batman","original_title":"Dark Knight"}]})");
    EXPECT_EQ(TmdbEnrichmentService::bestSearchResult(answer, QStringLiteral("Dark Knight"), false)->at("id"), 3);

    // All score 0: the first object; only the first 8 objects count.
    Json unrelated = *json::parse(R"({"results":[{"id":10,"title":"Amelie"},{"id":11,"title":"Zodiac"}]})");
    EXPECT_EQ(TmdbEnrichmentService::bestSearchResult(unrelated, QStringLiteral("Dark Knight"), false)->at("id"), 10);
    Json late = *json::parse(R"({"results":[]})");
    // Ids 0 to 7 fill the eight places that count. The exact match with id 99 is ninth and is not
    // looked at, so the first object wins with a score of 0.
    for (int i = 0; i < 8; ++i)
        late["results"].push_back(Json{{"id", i}, {"name", "Other"}});
    late["results"].push_back(Json{{"id", 99}, {"name", "Dark Knight"}});
    EXPECT_EQ(TmdbEnrichmentService::bestSearchResult(late, QStringLiteral("Dark Knight"), true)->at("id"), 0);
    EXPECT_FALSE(TmdbEnrichmentService::bestSearchResult(*json::parse(R"({"results":[]})"), QStringLiteral("x"), false));
}

// The first part judges single addresses with four separate tests, and the second feeds those
// judgements into the choice of a poster. An address can pass one test and fail another, so each
// case states all four results.
TEST(ImagePriorityResolverTest, ChoiceRules)
{
    const std::optional<QString> none;
    struct Case {
        const char *address;
        bool backdrop;
        bool seriesVisual;
        bool invalidSeriesPoster;
        bool archiveFrame;
    };
    // Words are found in any letter case and inside longer words, so "frameworks" and "screenplay"
    // are refused as well. The archive hosts pass as backdrops and series pictures and are flagged
    // only by the last test.
    const QList<Case> cases{
            {"https://image.tmdb.org/t/p/w1280/abc.jpg", true, true, false, false},
            {"https://cdn.example/thumb/abc.jpg", false, false, true, false},
            {"https://cdn.example/POSTER/abc.jpg", false, true, false, false},
            {"https://cdn.example/Portada.png", false, true, false, false},
            {"https://cdn.example/show_SEASON_2.jpg", false, false, true, false},
            {"https://cdn.example/lost.S02E03.jpg", false, false, true, false},
            {"https://cdn.example/frameworks.jpg", false, false, true, false},
            {"https://cdn.example/screenplay.jpg", false, false, true, false},
            {"https://images-assets.nasa.gov/image/x/x~orig.jpg", true, true, false, true},
            {"https://upload.wikimedia.org/a/b.jpg", true, true, false, true},
            {"https://archive.org/services/img/film", true, true, false, true},
            {"", false, false, true, false},
    };
    for (const Case &c : cases) {
        const QString address = QString::fromUtf8(c.address);
        EXPECT_EQ(ImagePriorityResolver::isValidBackdropUrl(address), c.backdrop) << c.address;
        EXPECT_EQ(ImagePriorityResolver::isValidSeriesVisual(address), c.seriesVisual) << c.address;
        EXPECT_EQ(ImagePriorityResolver::isInvalidSeriesPosterSource(address), c.invalidSeriesPoster) << c.address;
        EXPECT_EQ(ImagePriorityResolver::isArchiveFrameNotPoster(address), c.archiveFrame) << c.address;
    }
    // No address at all is neither a valid backdrop nor a valid poster source.
    EXPECT_FALSE(ImagePriorityResolver::isValidBackdropUrl(none));
    EXPECT_TRUE(ImagePriorityResolver::isInvalidSeriesPosterSource(none));

    const QString nasa = QStringLiteral("https://images-assets.nasa.gov/image/a.jpg");
    const QString tmdbPoster = QStringLiteral("https://image.tmdb.org/t/p/w500/p.jpg");
    const QString entryLogo = QStringLiteral("https://provider/logo.jpg");
    const QString fanart = QStringLiteral("https://fanart/p.jpg");
    // An archive picture gives way to the TMDB poster, but is better than none, as the next check
    // shows.
    EXPECT_EQ(ImagePriorityResolver::resolveMoviePoster(none, nasa, tmdbPoster), tmdbPoster);
    EXPECT_EQ(ImagePriorityResolver::resolveMoviePoster(none, nasa, none), nasa);
    // An ordinary entry logo comes before both the TMDB and the fanart poster.
    EXPECT_EQ(ImagePriorityResolver::resolveMoviePoster(fanart, entryLogo, tmdbPoster), entryLogo);
    // The fourth address steps in when the entry logo is missing. If it looks like a still, as in
    // the next check, it is passed over and the TMDB poster is used.
    EXPECT_EQ(ImagePriorityResolver::resolveMoviePoster(fanart, none, tmdbPoster, entryLogo), entryLogo);
    EXPECT_EQ(ImagePriorityResolver::resolveMoviePoster(fanart, none, tmdbPoster, QStringLiteral("https://p/still.jpg")),
              tmdbPoster);
    EXPECT_EQ(ImagePriorityResolver::resolveMoviePoster(fanart, QString(), none), fanart);
    // For series the TMDB poster comes first and fanart only fills the gap. With neither, the
    // result has no value.
    EXPECT_EQ(ImagePriorityResolver::resolveSeriesPosterTmdbOnly(fanart, tmdbPoster), tmdbPoster);
    EXPECT_EQ(ImagePriorityResolver::resolveSeriesPosterTmdbOnly(fanart, QString()), fanart);
    EXPECT_FALSE(ImagePriorityResolver::resolveSeriesPosterTmdbOnly(none, QString()));
}
