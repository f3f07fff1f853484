/*
 * Checks how episode titles and stills of a season are fetched from TMDB, cleaned, kept in the
 * preferences and dropped again after thirty days. ensureSeason does the work and must be waited
 * for before titleFor, stillFor and forSeason can answer. A fresh TmdbEpisodeTitles has an empty
 * memory, so the tests create a new one whenever the answer has to come from the preferences.
 * Times come from the manual clock, which lets the limits be tested to the millisecond.
 */
#include "metadata/tmdb_episode_titles.h"
#include "metadata_test_env.h"
#include "support/log_capture.h"
#include "support/wait.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace tesk;
using namespace tesk::testing;

namespace {

class EpisodeTitlesTest : public MetadataTestEnv {
protected:
    EpisodeTitlesTest()
    {
        TmdbClient::setUserToken(QStringLiteral("read-token-for-tests"));
        LogCapture::registerSecret(QStringLiteral("read-token-for-tests"));
        tmdb.on("GET", QStringLiteral("/3/tv/1399/season/2"), Reply::json(metadataFixture("tmdb_season_1399_2.json")));
    }
    // Show id and season number, joined by a bar, after a fixed prefix.
    const QString key = QStringLiteral("tesk.tmdb.season.1399|2");
};

} // namespace

// Both calls are made before either is waited for, so the second finds the first still running and
// joins it. One request and one changed signal serve both.
TEST_F(EpisodeTitlesTest, SeasonIsFetchedCleanedAndStored)
{
    TmdbEpisodeTitles titles;
    QSignalSpy changed(&titles, &TmdbEpisodeTitles::changed);
    auto first = titles.ensureSeason(QStringLiteral("1399"), 2);
    auto second = titles.ensureSeason(QStringLiteral("1399"), 2); // one request for both
    tesk::testing::waitFor(std::move(first));
    tesk::testing::waitFor(std::move(second));
    ASSERT_TRUE(tmdb.waitForRequests(1));
    settle();
    EXPECT_EQ(tmdb.requestCount(), 1);
    EXPECT_EQ(changed.count(), 1);

    const QString tv = QStringLiteral("1399");
    EXPECT_EQ(titles.titleFor(tv, 2, 1), QStringLiteral("El norte no olvida"));
    EXPECT_EQ(titles.stillFor(tv, 2, 1), images.baseUrl() + QStringLiteral("/t/p/w300/9hGF3WUkBf7cSjMg0cdMDHJkByd.jpg"));
    EXPECT_EQ(titles.titleFor(tv, 2, 2), QStringLiteral("Las tierras de la noche"));
    EXPECT_FALSE(titles.stillFor(tv, 2, 2));
    EXPECT_FALSE(titles.titleFor(tv, 2, 3)); // "Episodio 3" is a placeholder
    EXPECT_FALSE(titles.titleFor(tv, 2, 4));
    EXPECT_FALSE(titles.titleFor(tv, 2, 5));
    // Episode 6 has a title but no still, so it is kept all the same. The stored text below simply
    // has no "s" for it.
    EXPECT_FALSE(titles.stillFor(tv, 2, 6));
    EXPECT_FALSE(titles.titleFor(tv, 2, 9));
    EXPECT_FALSE(titles.forSeason(QString(), 2));
    // Episodes without a usable title are left out of the season altogether, not stored with an
    // empty one.
    EXPECT_EQ(titles.forSeason(tv, 2)->keys(), (QList<int>{1, 2, 6}));

    // Compares the stored text as a whole, so key order and spacing count too. "at" is the time of
    // saving in milliseconds, from which the age is worked out later.
    EXPECT_EQ(preferences->getString(key),
              QStringLiteral(R"({"at":1767268800000,"eps":[{"n":1,"t":"El norte no olvida","s":")") + images.baseUrl() +
                      QStringLiteral(R"(/t/p/w300/9hGF3WUkBf7cSjMg0cdMDHJkByd.jpg"},{"n":2,"t":"Las tierras de la noche"},)"
                                     R"({"n":6,"t":"Sangre de mi sangre"}]})"));
}

// A season is still good at exactly 30 × 86,400,000 = 2,592,000,000 ms and is asked for again 1 ms
// later. Each block has its own object, so nothing is left in memory from the one before.
TEST_F(EpisodeTitlesTest, StoredSeasonsLastThirtyDaysToTheMillisecond)
{
    {
        TmdbEpisodeTitles titles;
        tesk::testing::waitFor(titles.ensureSeason(QStringLiteral("1399"), 2));
    }
    ASSERT_TRUE(tmdb.waitForRequests(1));
    // Opens the preferences anew, so the season must have been written out to be found below.
    preferences.reopen();
    clock->advance(2'592'000'000);
    {
        TmdbEpisodeTitles titles;
        tesk::testing::waitFor(titles.ensureSeason(QStringLiteral("1399"), 2));
        EXPECT_EQ(titles.titleFor(QStringLiteral("1399"), 2, 6), QStringLiteral("Sangre de mi sangre"));
    }
    settle();
    EXPECT_EQ(tmdb.requestCount(), 1);
    clock->advance(1);
    {
        TmdbEpisodeTitles titles;
        tesk::testing::waitFor(titles.ensureSeason(QStringLiteral("1399"), 2));
    }
    EXPECT_TRUE(tmdb.waitForRequests(2));

    // An entry without "at" is expired and removed.
    preferences->setString(QStringLiteral("tesk.tmdb.season.7|1"), QStringLiteral(R"({"eps":[{"n":1,"t":"x"}]})"));
    // With a 404 nothing new is stored, so the missing key can only mean that the old entry was
    // removed.
    tmdb.on("GET", QStringLiteral("/3/tv/7/season/1"), Reply::statusOnly(404));
    TmdbEpisodeTitles titles;
    tesk::testing::waitFor(titles.ensureSeason(QStringLiteral("7"), 1));
    EXPECT_FALSE(preferences->contains(QStringLiteral("tesk.tmdb.season.7|1")));
    EXPECT_TRUE(tmdb.waitForRequests(3));
}

// A season stays a key of the preferences until it is read again after it expired, and
// the whole file is read at every start: the start drops the expired ones (and those
// that cannot be read) in one change, and keeps every other key in its place.
TEST_F(EpisodeTitlesTest, TheStartDropsExpiredAndUnreadableSeasonsAndKeepsTheRest)
{
    const qint64 now = Clock::instance().nowMs();
    const qint64 thirtyDays = 2'592'000'000;
    const auto savedAt = [](qint64 at) {
        return QStringLiteral(R"({"at":%1,"eps":[{"n":1,"t":"Uno"}]})").arg(at);
    };
    // Exactly at the limit and therefore kept. Season 2 is one millisecond older and goes.
    preferences->setString(QStringLiteral("tesk.tmdb.season.1|1"), savedAt(now - thirtyDays));
    preferences->setString(QStringLiteral("tesk.tmdb.season.2|1"), savedAt(now - thirtyDays - 1));
    preferences->setString(QStringLiteral("app_language"), QStringLiteral("fr"));
    preferences->setString(QStringLiteral("tesk.tmdb.season.3|1"), QStringLiteral(R"({"eps":[{"n":1,"t":"Uno"}]})"));
    preferences->setString(QStringLiteral("tesk.tmdb.season.4|1"), QStringLiteral("not json"));
    preferences->setString(QStringLiteral("tesk.tmdb.season.5|1"), savedAt(now));
    QSignalSpy changed(&preferences.store(), &Preferences::changed);

    // The three are season 2, too old, season 3, without "at", and season 4, which is not JSON.
    EXPECT_EQ(tesk::testing::waitFor(TmdbEpisodeTitles::dropExpiredSeasons(preferences.store())), 3);
    const QStringList kept{QStringLiteral("tesk.tmdb.season.1|1"), QStringLiteral("app_language"),
                           QStringLiteral("tesk.tmdb.season.5|1")};
    EXPECT_EQ(preferences->keys(), kept);
    // The signal comes once for each removed key, even though they go in one change.
    EXPECT_EQ(changed.count(), 3);
    preferences.reopen();
    EXPECT_EQ(preferences->keys(), kept);
    EXPECT_EQ(tesk::testing::waitFor(TmdbEpisodeTitles::dropExpiredSeasons(preferences.store())), 0);
}

// An answer made up of placeholders settles the season: it is not asked for again and nothing is
// stored. A 503 settles nothing, so each call asks again, which gives 1 + 2 = 3 requests.
TEST_F(EpisodeTitlesTest, PlaceholdersAndFailures)
{
    tmdb.on("GET", QStringLiteral("/3/tv/5/season/1"), Reply::json(metadataFixture("tmdb_season_placeholders.json")));
    tmdb.on("GET", QStringLiteral("/3/tv/6/season/1"), Reply::statusOnly(503));
    TmdbEpisodeTitles titles;
    tesk::testing::waitFor(titles.ensureSeason(QStringLiteral("5"), 1));
    tesk::testing::waitFor(titles.ensureSeason(QStringLiteral("5"), 1)); // missing: not asked again
    EXPECT_FALSE(titles.forSeason(QStringLiteral("5"), 1));
    EXPECT_FALSE(preferences->contains(QStringLiteral("tesk.tmdb.season.5|1")));

    tesk::testing::waitFor(titles.ensureSeason(QStringLiteral("6"), 1));
    tesk::testing::waitFor(titles.ensureSeason(QStringLiteral("6"), 1)); // a passing failure: asked again
    ASSERT_TRUE(tmdb.waitForRequests(3));
    settle();
    EXPECT_EQ(tmdb.requestsTo(QStringLiteral("/3/tv/5/season/1")).size(), 1);
    EXPECT_EQ(tmdb.requestsTo(QStringLiteral("/3/tv/6/season/1")).size(), 2);

    // Reading back does no cleaning: a title keeps its outer spaces, but one of spaces alone is
    // refused, as is an episode number written as text.
    const std::optional<TmdbEpisodeInfo> kept = TmdbEpisodeInfo::fromJson(*json::parse(R"({"n":3,"t":" Name "})"));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->title, QStringLiteral(" Name "));
    EXPECT_FALSE(TmdbEpisodeInfo::fromJson(*json::parse(R"({"n":"3","t":"x"})")));
    EXPECT_FALSE(TmdbEpisodeInfo::fromJson(*json::parse(R"({"n":3,"t":"  "})")));
}
