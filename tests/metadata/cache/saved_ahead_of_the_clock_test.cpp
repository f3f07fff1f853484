// Every store that ages its entries by a stored save time, read after the clock moved
// on and after it was set back: a box without a clock battery may start days ahead
// and save with that time. An entry saved "after" now has no known age and is not
// served, so it is fetched again rather than kept until that time comes round. This
// program links all four stores: the guide files, the metadata records, the pictures
// and the episode titles.
#include "content/epg/epg_cache_repository.h"
#include "metadata/cache/metadata_file_cache.h"
#include "metadata/tmdb_episode_titles.h"
#include "metadata/metadata_test_env.h"
#include "shell/ui/image_disk_store.h"
#include "support/log_capture.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tesk;
using namespace tesk::testing;

namespace {

QCoro::Task<std::optional<QByteArray>> noPictureDownload(QString)
{
    co_return std::nullopt;
}

EpgLibrary oneProgrammeGuide()
{
    EpgProgramMap programs;
    programs.insert(QStringLiteral("c1"), {EpgProgram{QStringLiteral("c1"), QStringLiteral("News"), std::nullopt, 1000,
                                                      2000, std::nullopt, std::nullopt}});
    return EpgLibrary(EpgChannelMap(), programs);
}

class SavedAheadOfTheClock : public MetadataTestEnv {
protected:
    SavedAheadOfTheClock()
    {
        TmdbClient::setUserToken(QStringLiteral("read-token-for-tests"));
        LogCapture::registerSecret(QStringLiteral("read-token-for-tests"));
        tmdb.on("GET", QStringLiteral("/3/tv/1399/season/*"), Reply::json(metadataFixture("tmdb_season_1399_2.json")));
    }

    // One store: saves an entry numbered `n` at the clock's time, and tells whether a
    // read of it serves what was saved.
    struct Store {
        const char *name;
        std::function<void(int n)> save;
        std::function<bool(int n)> serves;
    };

    EpgCacheRepository guides{folder.filePath(QStringLiteral("epg"))};
    MetadataFileCache records = diskCache();
    ImageDiskStore pictures{
            {"tesk_posters_v1", 10, 2'592'000}, folder.filePath(QStringLiteral("pictures")), &noPictureDownload};

    static QString recordId(int n) { return QStringLiteral("film_%1").arg(n); }
    static QString pictureAt(int n) { return QStringLiteral("http://img.test/poster-%1.png").arg(n); }
    int seasonRequests(int n) const
    {
        return int(tmdb.requestsTo(QStringLiteral("/3/tv/1399/season/%1").arg(n)).size());
    }

    std::vector<Store> stores()
    {
        return {
            {"guide files",
             [this](int n) {
                 ASSERT_TRUE(tesk::testing::waitFor(guides.put(QString::number(n), oneProgrammeGuide())));
             },
             [this](int n) {
                 const std::optional<EpgCacheEntry> entry = tesk::testing::waitFor(guides.get(QString::number(n)));
                 return entry && !entry->expired();
             }},
            {"metadata records",
             [this](int n) {
                 VisualMetadata record;
                 record.contentId = recordId(n);
                 record.title = QStringLiteral("Casablanca");
                 record.fetchedAt = Clock::instance().now().toLocalTime();
                 ASSERT_TRUE(tesk::testing::waitFor(records.write(record)));
             },
             [this](int n) { return tesk::testing::waitFor(records.read(recordId(n))).has_value(); }},
            {"pictures",
             [this](int n) {
                 ASSERT_TRUE(tesk::testing::waitFor(pictures.write(pictureAt(n), QByteArray("picture"))));
             },
             [this](int n) { return tesk::testing::waitFor(pictures.read(pictureAt(n))).has_value(); }},
            {"episode titles",
             [this](int n) {
                 TmdbEpisodeTitles titles;
                 tesk::testing::waitFor(titles.ensureSeason(QStringLiteral("1399"), n));
                 ASSERT_EQ(seasonRequests(n), 1);
             },
             [this](int n) {
                 // A season not served from the store is asked of TMDB again.
                 TmdbEpisodeTitles titles;
                 tesk::testing::waitFor(titles.ensureSeason(QStringLiteral("1399"), n));
                 return seasonRequests(n) == 1;
             }},
        };
    }
};

} // namespace

TEST_F(SavedAheadOfTheClock, AnEntrySavedAfterNowIsNotServed)
{
    struct Move {
        const char *clock;
        qint64 byMs; // from the save to the read
        bool served;
    };
    const Move moves[] = {
        {"a minute on", 60'000, true},
        {"set back a second", -1'000, false},
        {"set back three days", -3 * 86'400'000LL, false},
    };
    int n = 0;
    for (const Store &store : stores()) {
        for (const Move &move : moves) {
            SCOPED_TRACE(std::string(store.name) + ", the clock " + move.clock);
            ++n;
            const QDateTime savedAt = clock->now();
            store.save(n);
            clock->setWallTime(savedAt.addMSecs(move.byMs));
            EXPECT_EQ(store.serves(n), move.served);
            clock->setWallTime(savedAt);
        }
    }
}
