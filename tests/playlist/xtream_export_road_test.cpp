// The Xtream Codes road with the real playlist index: the fast library can be turned
// into an index, the panel's export follows into the index in the background, and an
// export that arrives after the user moved to another source leaves that source's
// index alone.
#include "playlist/index_test_support.h"

#include "content/account/playlist_account_store.h"
#include "content/sources/m3u_content_source_adapter.h"
#include "content/sources/source_fixtures.h"
#include "content/sources/xtream_content_source_adapter.h"
#include "platform/storage/secure_store.h"
#include "playlist/index/playlist_index_feed.h"
#include "support/loopback_server.h"
#include "support/scoped_preferences.h"

#include <future>

using namespace tesk;
using namespace tesk::testing;

namespace {

// Registered as a log secret in SetUp and used as the profile's password, so a log line that shows
// it counts as a leak in the first test.
const QString kPassword = QStringLiteral("Xp-7734-secret");

// One live entry and three episodes, S01E01 to S01E03 with stream files 21 to 23. The body must
// come out the same on each call, since the first test compares sha1Of(exportBody()) with the hash
// of the index made from the served copy.
QString exportBody()
{
    QString body = QStringLiteral("#EXTM3U\n");
    body += m3uEntry(QStringLiteral("Noticias"), QStringLiteral("Canal Uno"), QStringLiteral("http://srv/live/1.ts"));
    for (int episode = 1; episode <= 3; ++episode)
        body += m3uEntry(QStringLiteral("SERIES NETFLIX"), QStringLiteral("Casa S01E0%1").arg(episode),
                         QStringLiteral("http://srv/series/u/p/2%1.mkv").arg(episode));
    return body;
}

// Joins a loopback panel, the Xtream adapter and the real index provider. A test parks the export
// with holdExport(), calls load() for the fast library, changes the provider's state and then
// opens the gate, so the order of the two arrivals is fixed and not left to timing.
class XtreamExportRoadTest : public IndexProviderTest {
protected:
    void SetUp() override
    {
        IndexProviderTest::SetUp();
        // Installed before the adapters are built. The store belongs to the fixture, so TearDown
        // has to clear this global pointer before the member goes.
        SecureStore::setInstance(&secrets);
        LogCapture::registerSecret(kPassword);
        // The panel's answers for the fast library. Of the three live streams the one with
        // stream_id 0 is expected to be dropped, and B has no category but stays, so the manifest
        // later counts 2 live and 1 film. A request with another action, or none, gets the account
        // reply with auth 1.
        panel.on("GET", QStringLiteral("/player_api.php"), [](const RecordedRequest &request) {
            const QString action = request.queryValue(u"action");
            if (action == QLatin1String("get_live_categories"))
                return Reply::json(R"([{"category_id":"1","category_name":"News"}])");
            if (action == QLatin1String("get_live_streams"))
                return Reply::json(R"([{"stream_id":1,"name":"A","category_id":"1"},{"stream_id":2,"name":"B"},)"
                                   R"({"stream_id":0,"name":"skipped"}])");
            if (action == QLatin1String("get_vod_categories"))
                return Reply::json("[]");
            if (action == QLatin1String("get_vod_streams"))
                return Reply::json(R"([{"stream_id":9,"name":"Film"}])");
            return Reply::json(R"({"user_info":{"auth":1}})");
        });
        // Borrows accounts by pointer. That member is declared above m3u and adapter, so it is
        // destroyed after both.
        m3u = std::make_shared<M3uContentSourceAdapter>(M3uContentSourceAdapter::Services{
            [this] { return indexSnapshotOf(*provider); }, std::make_shared<NoFreeCatalog>(), &accounts, nullptr});
        adapter = std::make_unique<XtreamContentSourceAdapter>(m3u);
    }
    void TearDown() override
    {
        // Opens the gate first: a panel handler still parked on it would keep the export from
        // ending, and the wait below would run out. This also covers a test that stopped at a
        // failed ASSERT before it released the export.
        releaseExport();
        // The export load's end is logged; nothing of it may run into the next test.
        driveUntil([] { return !LogCapture::linesContaining(QStringLiteral("[Xtream] export of")).isEmpty(); });
        IndexProviderTest::TearDown();
        SecureStore::setInstance(nullptr);
    }

    // A load as the loader runs it: the fast library now, the export in the background.
    ContentSourceLoadResult load(const ContentSourceProfile &p)
    {
        // releases counts the callback given to loadIntoIndex: the tests expect 1 after an export
        // that reached the index and 0 after one that was refused.
        return wait(loadIntoIndex(adapter.get(), p, IndexIntake::of(*provider), [this] { ++releases; }));
    }
    // The id is the same panel-a that the tests give to setActiveSource(). The server address is
    // read from the running loopback panel at call time.
    ContentSourceProfile profile() const
    {
        ContentSourceProfile p;
        p.id = QStringLiteral("panel-a");
        p.name = QStringLiteral("Panel A");
        p.type = ContentSourceType::xtream;
        p.serverUrl = panel.baseUrl();
        p.username = QStringLiteral("ana");
        p.password = kPassword;
        return p;
    }
    // Holds every export download until releaseExport().
    void holdExport()
    {
        // Call this once per test at most, and before load(): a promise gives out its future one
        // time and a second get_future() throws. The shared future is copied into the handler, so
        // several requests can wait on the same gate.
        std::shared_future<void> released = exportGate.get_future().share();
        panel.on("GET", QStringLiteral("/get.php"), [released](const RecordedRequest &) {
            released.wait();
            return Reply::text(exportBody().toUtf8());
        });
    }
    void releaseExport()
    {
        // May be called again: the flag keeps set_value() from running twice, which would throw.
        // Tests open the gate in their body and TearDown does it once more.
        if (!gateOpened) {
            gateOpened = true;
            exportGate.set_value();
        }
    }

    ScopedPreferences preferences;
    InMemorySecureStore secrets;
    LoopbackServer panel;
    PlaylistAccountStore accounts{nullptr};
    std::shared_ptr<M3uContentSourceAdapter> m3u;
    std::unique_ptr<XtreamContentSourceAdapter> adapter;
    std::promise<void> exportGate;
    bool gateOpened = false;
    int releases = 0;
};

} // namespace

TEST_F(XtreamExportRoadTest, TheLibraryBecomesAnIndexThenTheExportBringsSeries)
{
    // The gate is closed before the load starts, so the index seen first cannot come from the
    // export.
    holdExport();
    provider->setActiveSource(QStringLiteral("Panel A"), QStringLiteral("panel-a"));
    const ContentSourceLoadResult result = load(profile());
    ASSERT_EQ(result.state, ContentSourceLoadState::success);
    ASSERT_TRUE(result.library);
    ASSERT_TRUE(result.contentHash);

    // The loader shows the fast library as an index: its manifest is stored under the
    // fast hash and counts the streams that were kept.
    ASSERT_TRUE(wait(provider->bootstrapFromContentLibrary(*result.library, *result.contentHash)));
    settle();
    // The file name carries the fast library's hash, which tells this manifest from the one the
    // export brings later.
    const QString manifestName = QStringLiteral("tesk_manifest_v2_") + *result.contentHash + QStringLiteral(".json");
    ASSERT_TRUE(cacheFiles().contains(manifestName)) << cacheFiles().join(u' ').toStdString();
    const std::optional<Json> manifest = json::parse(readCacheFile(manifestName));
    ASSERT_TRUE(manifest);
    EXPECT_EQ((*manifest)["counts"]["live"], 2);
    EXPECT_EQ((*manifest)["counts"]["movies"], 1);

    // The export then reaches the index in the background, series included.
    releaseExport();
    ASSERT_TRUE(driveUntil([&] {
        // Both conditions are needed: the hash tells that the export's text is the indexed one,
        // the status that the index is ready to be read.
        return provider->currentHash() == sha1Of(exportBody()) && provider->state().status == IndexLoadStatus::ready;
    }));
    ASSERT_TRUE(provider->manifest());
    EXPECT_EQ(provider->manifest()->counts.value(ContentSection::series), 3)
        << provider->manifest()->toJson().dump();
    EXPECT_EQ(releases, 1);
    EXPECT_TRUE(LogCapture::leakedLines().isEmpty());
}

TEST_F(XtreamExportRoadTest, AnExportThatArrivesAfterASwitchLeavesTheNextSourceAlone)
{
    holdExport();
    provider->setActiveSource(QStringLiteral("Panel A"), QStringLiteral("panel-a"));
    const ContentSourceLoadResult result = load(profile());
    ASSERT_TRUE(result.library);
    // The switch has to come while the download is under way. Without this wait the request might
    // not have been sent yet, and the test would not cover a late arrival.
    ASSERT_TRUE(panel.waitForRequest([](const RecordedRequest &r) { return r.path == QLatin1String("/get.php"); }));

    // The user moves to source B, whose playlist is indexed meanwhile.
    provider->setActiveSource(QStringLiteral("Lista B"), QStringLiteral("list-b"));
    provider->resetForPlaylistSwitch();
    const QString bodyB = samplePlaylist();
    wait(provider->loadFromString(bodyB));
    ASSERT_EQ(provider->currentHash(), sha1Of(bodyB));
    // A copy taken while B is in the index, to compare with after the late export.
    const std::optional<PlaylistManifest> manifestB = provider->manifest();

    releaseExport();
    // A refusal changes nothing in the index that could be waited for, so the log line marks the
    // point from which an unchanged state means something.
    ASSERT_TRUE(driveUntil([] { return !LogCapture::linesContaining(QStringLiteral("not handed over")).isEmpty(); }));
    EXPECT_EQ(provider->currentHash(), sha1Of(bodyB));
    ASSERT_TRUE(provider->manifest());
    EXPECT_EQ(provider->manifest()->toJson(), manifestB->toJson());
    EXPECT_EQ(provider->activeSourceId(), QStringLiteral("list-b"));
    EXPECT_EQ(releases, 0);
}

TEST_F(XtreamExportRoadTest, AClearedCacheAlsoStopsTheExport)
{
    holdExport();
    provider->setActiveSource(QStringLiteral("Panel A"), QStringLiteral("panel-a"));
    const ContentSourceLoadResult result = load(profile());
    ASSERT_TRUE(result.library);
    ASSERT_TRUE(panel.waitForRequest([](const RecordedRequest &r) { return r.path == QLatin1String("/get.php"); }));
    // The active source stays panel-a in this test, so its id gives no ground for a refusal;
    // clearing the cache raises the switch count by one instead.
    const quint64 before = provider->switchCount();
    drive(provider->clearIndexCache());
    EXPECT_EQ(provider->switchCount(), before + 1);

    releaseExport();
    ASSERT_TRUE(driveUntil([] { return !LogCapture::linesContaining(QStringLiteral("not handed over")).isEmpty(); }));
    // The fast library was not made into an index here, so having no hash at all means that the
    // export did not get in.
    EXPECT_FALSE(provider->currentHash());
    EXPECT_EQ(releases, 0);
}

TEST_F(XtreamExportRoadTest, AnExportStartedBeforeASwitchIsRefusedEvenWhenTheUserCameBack)
{
    holdExport();
    provider->setActiveSource(QStringLiteral("Panel A"), QStringLiteral("panel-a"));
    const ContentSourceLoadResult result = load(profile());
    ASSERT_TRUE(result.library);
    ASSERT_TRUE(panel.waitForRequest([](const RecordedRequest &r) { return r.path == QLatin1String("/get.php"); }));

    // A, then B, then A again: the same source is active, but its index was given up.
    const quint64 before = provider->switchCount();
    provider->resetForPlaylistSwitch();
    provider->setActiveSource(QStringLiteral("Lista B"), QStringLiteral("list-b"));
    provider->resetForPlaylistSwitch();
    provider->setActiveSource(QStringLiteral("Panel A"), QStringLiteral("panel-a"));
    EXPECT_EQ(provider->switchCount(), before + 2);

    releaseExport();
    ASSERT_TRUE(driveUntil([] { return !LogCapture::linesContaining(QStringLiteral("not handed over")).isEmpty(); }));
    EXPECT_FALSE(provider->currentHash());
    EXPECT_EQ(releases, 0);
}
