#include "content/epg/epg_bootstrap_service.h"

#include "content/account/playlist_account_store.h"
#include "content/epg/epg_cache_repository.h"
#include "content/epg/epg_cache.h"
#include "content/epg/epg_load_coordinator.h"
#include "platform/async/async_counters.h"
#include "platform/async/clock.h"
#include "platform/storage/secure_store.h"
#include "content/epg/live_epg_service.h"
#include "content/playlists/playlist_blocks.h"
#include "support/log_capture.h"
#include "support/qt_printing.h"
#include "support/scoped_preferences.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace tesk;

namespace {

const QString kBootstrapPassword = QStringLiteral("B00t-Secret");

PlaylistSource bootstrapPlaylist(const char *id, PlaylistType type, const QString &address)
{
    PlaylistSource source;
    source.id = QString::fromUtf8(id);
    source.name = QStringLiteral("Old name");
    source.type = type;
    source.source = address;
    source.isDefault = true;
    return source;
}

struct BootstrapTest : ::testing::Test {
    tesk::testing::ScopedPreferences preferences;
    ScopedManualClock clock;
    InMemorySecureStore store;
    QTemporaryDir dir;
    EpgCacheRepository cache{dir.path()};
    QStringList requested;
    std::unique_ptr<PlaylistAccountStore> accounts;
    std::unique_ptr<EpgLoadCoordinator> coordinator;
    std::unique_ptr<LiveEpgService> liveGuide;
    std::unique_ptr<EpgBootstrapService> bootstrap;
    LocalPlaylistRepository repository;

    void SetUp() override
    {
        tesk::testing::LogCapture::registerSecret(kBootstrapPassword);
        SecureStore::setInstance(&store);
        accounts = std::make_unique<PlaylistAccountStore>();
        auto fetch = [this](QString url) -> QCoro::Task<std::optional<QByteArray>> {
            requested << url;
            co_return std::nullopt;
        };
        coordinator = std::make_unique<EpgLoadCoordinator>(
            EpgLoadCoordinator::Services{accounts.get(), XmltvEpgAdapter::Services{&cache, fetch}});
        liveGuide = std::make_unique<LiveEpgService>(nullptr, LiveEpgService::Services{accounts.get(), fetch});
        bootstrap = std::make_unique<EpgBootstrapService>(
            EpgBootstrapService::Services{coordinator.get(), liveGuide.get(), accounts.get()});
    }
    void TearDown() override
    {
        tesk::testing::waitFor(PlaylistAccountStore::flushWrites());
        SecureStore::setInstance(nullptr);
    }
    PlaylistSource stored(const QString &id)
    {
        for (const PlaylistSource &source : tesk::testing::waitFor(repository.load())) {
            if (source.id == id)
                return source;
        }
        ADD_FAILURE() << "no stored playlist " << id.toStdString();
        return {};
    }
};

// A found guide address is used and registered as the list's found guide source, but
// the stored record keeps only what the user typed: editing the list's address later
// must not carry the old list's guide along.
TEST_F(BootstrapTest, AFoundAddressIsRegisteredAndNeverWrittenIntoTheRecord)
{
    ASSERT_TRUE(tesk::testing::waitFor(
            repository.save({bootstrapPlaylist("1", PlaylistType::m3u, QStringLiteral("http://lists.test/a/list.m3u"))})));
    const PlaylistSource loaded = stored(QStringLiteral("1"));
    // The user renames the playlist while its (older) record is being prepared.
    auto rename = [](PlaylistSourceList sources) {
        sources[0] = sources[0].copyWith({.name = QStringLiteral("New name")});
        return sources;
    };
    ASSERT_TRUE(tesk::testing::waitFor(repository.update(rename)));

    const PlaylistSource prepared = tesk::testing::waitFor(bootstrap->preparePlaylist(loaded, QStringLiteral(" http://found.test/g.xml ")));
    EXPECT_EQ(prepared.epgUrl, QStringLiteral("http://found.test/g.xml"));
    const PlaylistSource after = stored(QStringLiteral("1"));
    EXPECT_EQ(after.name, QStringLiteral("New name"));
    EXPECT_EQ(after.epgUrl, std::nullopt);
    // The older record registers nothing (its list changed meanwhile); the current one does.
    EXPECT_EQ(accounts->epgFor(QStringLiteral("1")), std::nullopt);
    tesk::testing::waitFor(bootstrap->preparePlaylist(after, QStringLiteral(" http://found.test/g.xml ")));
    EXPECT_EQ(stored(QStringLiteral("1")).epgUrl, std::nullopt);
    EXPECT_EQ(liveGuide->epgUrl(), QStringLiteral("http://found.test/g.xml"));
    EXPECT_EQ(accounts->epgFor(QStringLiteral("1"))->url, QStringLiteral("http://found.test/g.xml"));
    // The next run finds it again through the registered source.
    EXPECT_EQ(coordinator->resolveEpgUrl(after, std::nullopt), QStringLiteral("http://found.test/g.xml"));
}

TEST_F(BootstrapTest, ATypedAddressWinsAndFoundOnesStayOutOfTheRecord)
{
    PlaylistSource own = bootstrapPlaylist("1", PlaylistType::m3u, QStringLiteral("http://lists.test/a/list.m3u"));
    own.epgUrl = QStringLiteral("http://mine.test/e.xml");
    const PlaylistSource guideSource = bootstrapPlaylist("2", PlaylistType::xmltv, QStringLiteral("http://tv.test/guide.xml"));
    PlaylistSource noPassword = bootstrapPlaylist("3", PlaylistType::xtream, QStringLiteral("http://panel.test"));
    noPassword.xtreamUsername = QStringLiteral("user");
    const PlaylistSource bare = bootstrapPlaylist("4", PlaylistType::m3u, QStringLiteral("http://lists.test/b/list.m3u"));
    ASSERT_TRUE(tesk::testing::waitFor(repository.save({own, guideSource, noPassword, bare})));

    tesk::testing::waitFor(bootstrap->preparePlaylist(own, QStringLiteral("http://found.test/g.xml")));
    EXPECT_EQ(stored(QStringLiteral("1")).epgUrl, QStringLiteral("http://mine.test/e.xml"));
    EXPECT_EQ(accounts->epgFor(QStringLiteral("1"))->url, QStringLiteral("http://mine.test/e.xml"));

    // A guide source uses its own address without copying it into its guide address.
    tesk::testing::waitFor(bootstrap->preparePlaylist(guideSource));
    EXPECT_EQ(stored(QStringLiteral("2")).epgUrl, std::nullopt);
    EXPECT_EQ(accounts->epgFor(QStringLiteral("2"))->url, QStringLiteral("http://tv.test/guide.xml"));

    // A panel without a password: no account detection and no guide address.
    tesk::testing::waitFor(bootstrap->preparePlaylist(noPassword));
    EXPECT_EQ(accounts->epgFor(QStringLiteral("3")), std::nullopt);
    EXPECT_TRUE(accounts->allAccounts().isEmpty());

    // A plain list gets the first guide file beside it, as its found source only.
    tesk::testing::waitFor(bootstrap->preparePlaylist(bare));
    EXPECT_EQ(accounts->epgFor(QStringLiteral("4"))->url, QStringLiteral("http://lists.test/b/epg.xml"));
    EXPECT_EQ(stored(QStringLiteral("4")).epgUrl, std::nullopt);
    EXPECT_TRUE(requested.isEmpty()); // preparing loads nothing
}

TEST_F(BootstrapTest, ScheduledLoadsRunAfterTheirDelayAndTheStartSyncLoadsTheActivePlaylist)
{
    PlaylistSource active = bootstrapPlaylist("5", PlaylistType::xmltv, QStringLiteral("https://tv.test/xmltv.php?password=") + kBootstrapPassword);
    ASSERT_TRUE(tesk::testing::waitFor(repository.save({active})));

    bootstrap->scheduleLoad(active, std::chrono::seconds(4));
    QCoreApplication::processEvents();
    EXPECT_TRUE(requested.isEmpty());
    clock->advance(4000);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !requested.isEmpty(); }, 5000));
    EXPECT_EQ(requested, QStringList{active.source});

    requested.clear();
    tesk::testing::waitFor(bootstrap->syncFromStoredPlaylists());
    ASSERT_TRUE(QTest::qWaitFor([this] { return !requested.isEmpty() && !coordinator->busy(); }, 5000));
    EXPECT_EQ(requested.first(), active.source);
}

// While the first list load runs the start sync waits; a load scheduled meanwhile
// stands in for it, else it runs when released.
TEST_F(BootstrapTest, AHeldStartSyncRunsOnlyWhenReleasedAndNoLoadStoodInForIt)
{
    const PlaylistSource active = bootstrapPlaylist("10", PlaylistType::xmltv, QStringLiteral("http://tv.test/held.xml"));
    ASSERT_TRUE(tesk::testing::waitFor(repository.save({active})));
    const int before = detachedTasksRunning();
    const auto settled = [this, before] { return detachedTasksRunning() == before && !coordinator->busy(); };

    bootstrap->holdStartSync();
    tesk::testing::waitFor(bootstrap->syncFromStoredPlaylists());
    ASSERT_TRUE(QTest::qWaitFor(settled, 5000));
    EXPECT_TRUE(requested.isEmpty());
    bootstrap->releaseStartSync();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !requested.isEmpty(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor(settled, 5000));
    EXPECT_EQ(requested.first(), active.source);
    const QStringList oneLoad = requested; // the address and its other scheme

    requested.clear();
    bootstrap->holdStartSync();
    tesk::testing::waitFor(bootstrap->syncFromStoredPlaylists());
    bootstrap->scheduleLoad(active);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !requested.isEmpty(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor(settled, 5000));
    bootstrap->releaseStartSync();
    ASSERT_TRUE(QTest::qWaitFor(settled, 5000));
    EXPECT_EQ(requested, oneLoad); // one load, not a second one for the sync
}

// A run that waited its delay for a list the user deleted or left meanwhile loads
// nothing and registers no guide source (a panel's guide address holds its password).
TEST_F(BootstrapTest, ARunForAListDeletedOrLeftMeanwhileDoesNothing)
{
    PlaylistSource panel = bootstrapPlaylist("6", PlaylistType::m3u, QStringLiteral("http://panel.test:8080/get.php"));
    panel.epgUrl = QStringLiteral("http://panel.test:8080/xmltv.php?username=user&password=") + kBootstrapPassword;
    PlaylistSource other = bootstrapPlaylist("7", PlaylistType::xmltv, QStringLiteral("http://tv.test/guide.xml"));
    other.isDefault = false;
    const int before = detachedTasksRunning();

    ASSERT_TRUE(tesk::testing::waitFor(repository.save({panel, other})));
    bootstrap->scheduleLoad(panel, std::chrono::seconds(2));
    ASSERT_TRUE(tesk::testing::waitFor(repository.save({other})));
    clock->advance(2000);
    ASSERT_TRUE(QTest::qWaitFor([before] { return detachedTasksRunning() == before; }, 5000));

    // "7" is stored but not the active list.
    bootstrap->scheduleLoad(other, std::chrono::seconds(4));
    clock->advance(4000);
    ASSERT_TRUE(QTest::qWaitFor([before] { return detachedTasksRunning() == before; }, 5000));
    EXPECT_TRUE(requested.isEmpty());
    EXPECT_EQ(accounts->epgFor(QStringLiteral("6")), std::nullopt);
    EXPECT_EQ(accounts->epgFor(QStringLiteral("7")), std::nullopt);

    // Prepared directly after its deletion: still no guide source.
    tesk::testing::waitFor(bootstrap->preparePlaylist(panel));
    EXPECT_EQ(accounts->epgFor(QStringLiteral("6")), std::nullopt);
}

// A run still waiting its delay when its service goes (the process-wide one at exit)
// ends with it: nothing stays parked on the clock, and the wake never reaches the
// destroyed service.
TEST_F(BootstrapTest, ARunWaitingItsDelayEndsWithItsService)
{
    const PlaylistSource active = bootstrapPlaylist("9", PlaylistType::xmltv, QStringLiteral("http://tv.test/guide.xml"));
    ASSERT_TRUE(tesk::testing::waitFor(repository.save({active})));
    const int before = detachedTasksRunning();
    const int parked = clock->pendingCount();

    bootstrap->scheduleLoad(active, std::chrono::seconds(30));
    ASSERT_EQ(clock->pendingCount(), parked + 1);
    bootstrap.reset();
    EXPECT_EQ(clock->pendingCount(), parked);
    EXPECT_EQ(detachedTasksRunning(), before);
    clock->advance(30'000);
    QCoreApplication::processEvents();
    EXPECT_TRUE(requested.isEmpty());
}

// A list parental control blocks for the active profile has its guide neither loaded
// nor registered: the start sync, a run scheduled before the block and the
// coordinator's active-list check all take the next usable list.
TEST_F(BootstrapTest, TheGuideOfABlockedListIsNeverLoaded)
{
    struct Blocks {
        QStringList ids{QStringLiteral("8")};
        Blocks() { PlaylistBlocks::setSource([this] { return ids; }); }
        ~Blocks() { PlaylistBlocks::setSource({}); }
    } blocks;
    const PlaylistSource adult = bootstrapPlaylist("8", PlaylistType::xmltv, QStringLiteral("http://tv.test/adult.xml"));
    PlaylistSource kids = bootstrapPlaylist("9", PlaylistType::xmltv, QStringLiteral("http://tv.test/kids.xml"));
    kids.isDefault = false;
    ASSERT_TRUE(tesk::testing::waitFor(repository.save({adult, kids})));
    const int before = detachedTasksRunning();

    tesk::testing::waitFor(bootstrap->syncFromStoredPlaylists());
    ASSERT_TRUE(QTest::qWaitFor([this] { return !requested.isEmpty() && !coordinator->busy(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([before] { return detachedTasksRunning() == before; }, 5000));
    EXPECT_EQ(requested.first(), kids.source);
    for (const QString &url : std::as_const(requested))
        EXPECT_FALSE(url.contains(QLatin1String("adult"))) << url.toStdString();

    requested.clear();
    bootstrap->scheduleLoad(adult, std::chrono::seconds(1));
    clock->advance(1000);
    ASSERT_TRUE(QTest::qWaitFor([before] { return detachedTasksRunning() == before; }, 5000));
    EXPECT_TRUE(requested.isEmpty());
    EXPECT_EQ(accounts->epgFor(QStringLiteral("8")), std::nullopt);

    const EpgLoadCoordinator::IsActivePlaylist isActive = EpgLoadCoordinator::storedActivePlaylistCheck();
    EXPECT_FALSE(tesk::testing::waitFor(isActive(QStringLiteral("8"))));
    EXPECT_TRUE(tesk::testing::waitFor(isActive(QStringLiteral("9"))));
    // The store itself is not changed: another profile may not block the list.
    EXPECT_TRUE(stored(QStringLiteral("8")).isDefault);
    EXPECT_FALSE(stored(QStringLiteral("9")).isDefault);
}

} // namespace
