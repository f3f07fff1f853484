// A panel list deleted (or given new credentials) while its load waits on the panel:
// whatever the load's account detection finds afterwards, the guide address with the
// panel's password never lands in the secure store, the preferences or the logs.
#include "content/account/playlist_account_store.h"
#include "content/epg/epg_cache_repository.h"
#include "content/epg/epg_bootstrap_service.h"
#include "content/epg/epg_load_coordinator.h"
#include "content/sources/m3u_content_source_adapter.h"
#include "content/sources/source_fixtures.h"
#include "content/sources/xtream_content_source_adapter.h"
#include "platform/async/async_counters.h"
#include "platform/storage/secure_store.h"
#include "content/epg/live_epg_service.h"
#include "playlist/loader/multi_source_loader_service.h"
#include "playlist/index/playlist_index_feed.h"
#include "playlist/scripted_index.h"
#include "playlist/manager/configured_playlists.h"
#include "content/playlists/local_playlist_repository.h"
#include "support/log_capture.h"
#include "support/loopback_server.h"
#include "support/qt_printing.h"
#include "support/scoped_preferences.h"
#include "support/wait.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <future>

using namespace tesk;
using namespace tesk::testing;

namespace {

// storedPanel puts this pair into the sources it builds, and expectNoSecretLeft searches for them
// afterwards. They are distinctive enough not to turn up in stored text by chance.
const QString kDeletedPanelUser = QStringLiteral("tesk-deleted-user");
const QString kDeletedPanelPassword = QStringLiteral("Pw-deleted-9174");

// Makes a race happen in a fixed order. The panel's account check blocks on a gate, so a test can
// start a load, wait until the check is held, delete or edit the list, and then open the gate. The
// detection thus finishes with credentials that are already out of date. After settle, the account
// store, the secure store, the preferences and the log are searched for what should not be there.
class DeletedPanelSecretsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SecureStore::setInstance(&secrets);
        // The log capture must know the password before anything is logged, so that leakedLines
        // can find it.
        LogCapture::registerSecret(kDeletedPanelPassword);
        LogCapture::clear();
        // The account check (the player interface without an action) is held until
        // the test lets it go; the lists answer at once.
        std::shared_future<void> released = gate.get_future().share();
        const QByteArray lists = sourceFixture(QStringLiteral("xtream_panel.json"));
        // The wait blocks whichever thread runs the handler, so that must not be the test's own
        // thread, which is the one that opens the gate. A request whose action the fixture does
        // not list falls through and is held as well.
        panel.on("GET", QStringLiteral("/player_api.php"), [released, lists](const RecordedRequest &request) {
            const std::string action = request.queryValue(u"action").toStdString();
            const nlohmann::json known = nlohmann::json::parse(lists.constData());
            if (!action.empty() && known.contains(action))
                return Reply::json(QByteArray::fromStdString(known[action].dump()));
            released.wait();
            return Reply::json(R"({"user_info":{"auth":1,"status":"Active","exp_date":"1999999999"}})");
        });
        panel.on("GET", QStringLiteral("/get.php"), Reply::statusOnly(404));
        // As the application plugs it in at start (the process-wide provider, which the
        // playlist manager's delete tells).
        accounts.setOwnerCheck([this](QString id, QDateTime revision) {
            return repository.holds(std::move(id), std::move(revision));
        });
        // The lambda holds its own share of the scripted index and reads current when it is
        // called, so the adapter sees the index as it is then, not as it was in SetUp.
        m3u = std::make_shared<M3uContentSourceAdapter>(
                M3uContentSourceAdapter::Services{[index = index] { return index->current; },
                                                  std::make_shared<NoFreeCatalog>(), &accounts, nullptr});
        index->afterLoad = readyIndex(1, QStringLiteral("p1"));
    }
    void TearDown() override
    {
        // The order matters. The gate opens first, as a test that failed early may have left the
        // check held. Then the detached tasks end and their writes land. After that the owner
        // check, which captures this fixture, and the secure store, which is one of its members,
        // can be unplugged.
        release();
        pumpUntil([this] { return detachedTasksRunning() <= detachedBefore; });
        tesk::testing::waitFor(PlaylistAccountStore::flushWrites());
        accounts.setOwnerCheck({});
        SecureStore::setInstance(nullptr);
    }

    // Returns the copy read back from the repository, not the one built here, because the owner
    // check compares against what is stored. If the list is not found, the failure is recorded and
    // the unsaved source is returned, so the test runs on.
    PlaylistSource storedPanel(const QString &id)
    {
        PlaylistSource source;
        source.id = id;
        source.name = QStringLiteral("Panel");
        source.type = PlaylistType::xtream;
        source.source = panel.baseUrl();
        source.xtreamUsername = kDeletedPanelUser;
        source.xtreamPassword = kDeletedPanelPassword;
        source.isDefault = true;
        EXPECT_TRUE(tesk::testing::waitFor(repository.save({source})));
        for (const PlaylistSource &stored : tesk::testing::waitFor(repository.load()))
            if (stored.id == id)
                return stored;
        ADD_FAILURE() << "not stored";
        return source;
    }
    void waitForTheHeldCheck()
    {
        // A request to the player interface without an action is the account check. Once it has
        // arrived, the detection is in flight and cannot finish before release.
        ASSERT_TRUE(panel.waitForRequest([](const RecordedRequest &r) {
            return r.path == QLatin1String("/player_api.php") && !r.hasQueryItem(u"action");
        }));
    }
    // The user's delete, as the playlist manager makes it.
    void deleteList(const QString &id)
    {
        ConfiguredPlaylists playlists(PlaylistService{repository});
        ASSERT_TRUE(tesk::testing::waitFor(playlists.deletePlaylist(id)));
    }
    void release()
    {
        // Both the test and TearDown call this, and setting a promise twice throws, so the flag
        // makes the second call do nothing.
        if (!released) {
            released = true;
            gate.set_value();
        }
    }
    // Every detection ended and every write landed.
    void settle()
    {
        // Tasks first, writes second: a detection that is still running could queue another write
        // after the flush.
        ASSERT_TRUE(pumpUntil([this] { return detachedTasksRunning() <= detachedBefore; }));
        tesk::testing::waitFor(PlaylistAccountStore::flushWrites());
    }
    // Lists the secure store's items; none may hold the panel's user or password.
    void expectNoSecretLeft(const QString &secret)
    {
        const QHash<QString, QString> &items = secrets.values();
        // An empty store would let the loop below pass without having checked anything.
        ASSERT_FALSE(items.isEmpty()); // the playlist store itself is there
        for (auto it = items.cbegin(); it != items.cend(); ++it) {
            SCOPED_TRACE(it.key().toStdString() + " = " + it.value().toStdString());
            EXPECT_FALSE(it.value().contains(secret));
            // In an address a secret may stand percent-encoded, where a search for the plain text
            // would miss it.
            EXPECT_FALSE(it.value().contains(QString::fromLatin1(QUrl::toPercentEncoding(secret))));
        }
        // The preference that the account store keeps its accounts under, read as raw text so that
        // a secret in any field shows.
        EXPECT_FALSE(Preferences::instance().getString(PlaylistAccountStore::accountsPreferenceKey(), QString()).contains(secret));
        EXPECT_TRUE(LogCapture::leakedLines().isEmpty()) << LogCapture::leakedLines().join(u'\n').toStdString();
    }

    ScopedPreferences preferences;
    InMemorySecureStore secrets;
    LoopbackServer panel;
    LocalPlaylistRepository repository;
    PlaylistAccountStore &accounts = PlaylistAccountStore::instance();
    std::shared_ptr<ScriptedIndex> index = std::make_shared<ScriptedIndex>();
    std::shared_ptr<M3uContentSourceAdapter> m3u;
    std::promise<void> gate;
    bool released = false;
    // Taken while the fixture is being built, before a load starts. Waits compare against this
    // count and not against zero, so tasks left by earlier tests do not hold them up.
    int detachedBefore = detachedTasksRunning();
};

} // namespace

TEST_F(DeletedPanelSecretsTest, APanelDeletedWhileItsLoadWaitsLeavesNoSecret)
{
    const PlaylistSource source = storedPanel(QStringLiteral("panel-a"));
    XtreamContentSourceAdapter adapter(m3u);
    // The task starts running at once and goes on while the test pumps events. The adapter is
    // passed by pointer, so it has to live until the load ends.
    QCoro::Task<ContentSourceLoadResult> loading =
            loadIntoIndex(&adapter, MultiSourceLoaderService::profileFrom(source), index->intake(), {});
    waitForTheHeldCheck();
    deleteList(source.id);
    // The gate opens after the delete is complete, so the detection gets a valid account for a
    // list that no longer exists.
    release();
    // Waits for the load to end, with any result: a deleted list's load may fail, and what it
    // leaves behind is the point here.
    ASSERT_TRUE(pumpUntil([&loading] { return loading.isReady(); }));
    settle();

    EXPECT_EQ(accounts.epgFor(source.id), std::nullopt);
    // epgFor covers the guide address alone; the account details could have been stored without
    // one.
    for (const AccountInfo &account : accounts.allAccounts())
        EXPECT_NE(account.playlistId, source.id);
    expectNoSecretLeft(kDeletedPanelUser);
    expectNoSecretLeft(kDeletedPanelPassword);
}

// The guide chain's own preparation of the list detects the account too.
TEST_F(DeletedPanelSecretsTest, APanelDeletedWhileItsGuideIsPreparedLeavesNoSecret)
{
    QTemporaryDir dir;
    EpgCacheRepository cache{dir.path()};
    // Answers with no data, so no guide is downloaded and the chain's account detection is what
    // remains to be tested.
    auto fetch = [](QString) -> QCoro::Task<std::optional<QByteArray>> { co_return std::nullopt; };
    EpgLoadCoordinator coordinator(EpgLoadCoordinator::Services{&accounts, XmltvEpgAdapter::Services{&cache, fetch}});
    LiveEpgService liveGuide(nullptr, LiveEpgService::Services{&accounts, fetch});
    EpgBootstrapService bootstrap(EpgBootstrapService::Services{&coordinator, &liveGuide, &accounts});

    const PlaylistSource source = storedPanel(QStringLiteral("panel-b"));
    // No adapter load takes part: the preparation itself sends the account check that is held.
    QCoro::Task<PlaylistSource> preparing = bootstrap.preparePlaylist(source);
    waitForTheHeldCheck();
    deleteList(source.id);
    release();
    ASSERT_TRUE(pumpUntil([&preparing] { return preparing.isReady(); }));
    settle();

    EXPECT_EQ(accounts.epgFor(source.id), std::nullopt);
    expectNoSecretLeft(kDeletedPanelUser);
    expectNoSecretLeft(kDeletedPanelPassword);
}

// New credentials given while the old ones' detection waits: the old password's guide
// address is not stored for the list.
TEST_F(DeletedPanelSecretsTest, ADetectionForCredentialsEditedMeanwhileStoresNothing)
{
    const PlaylistSource source = storedPanel(QStringLiteral("panel-c"));
    XtreamContentSourceAdapter adapter(m3u);
    QCoro::Task<ContentSourceLoadResult> loading =
            loadIntoIndex(&adapter, MultiSourceLoaderService::profileFrom(source), index->intake(), {});
    waitForTheHeldCheck();
    // The list stays and its password changes, so a check on the id alone would still accept the
    // old detection. It is the one list stored, hence index 0.
    ASSERT_TRUE(tesk::testing::waitFor(repository.update([](PlaylistSourceList sources) {
        sources[0] = sources[0].copyWith({.xtreamPassword = std::optional<QString>(QStringLiteral("Pw-new-2"))});
        return sources;
    })));
    release();
    ASSERT_TRUE(pumpUntil([&loading] { return loading.isReady(); }));
    settle();

    EXPECT_EQ(accounts.epgFor(source.id), std::nullopt);
    // The user name is not searched for, as the list still exists and rightly keeps it. The old
    // password is the one that must be gone.
    expectNoSecretLeft(kDeletedPanelPassword);
}
