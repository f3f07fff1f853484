// The playlist loader with the kinds of source beside M3U lists: media servers, whose
// user and password must reach only their own adapter, and playlists that parental
// control blocks for the active profile, which the loader leaves out like disabled ones.
#include "playlist/playlist_loader_test_support.h"

#include "content/sources/xtream_content_source_adapter.h"

#include <future>

using namespace tesk;
using namespace tesk::testing;

namespace {

// Stands in for a media-server adapter: signs in with one request to its server and
// lists one group of items without stream addresses, as the real adapters do.
class MediaServerStandIn final : public ContentSourceAdapter {
public:
    QCoro::Task<ContentSourceLoadResult> load(ContentSourceProfile profile) override
    {
        ContentSourceLoadResult result;
        const auto answer = co_await HttpFetcher::fetch(profile.serverUrl.value_or(QString())
                                                        + QStringLiteral("/System/Info"));
        if (!answer) {
            result.state = ContentSourceLoadState::networkError;
            co_return result;
        }
        auto library = std::make_shared<ContentLibrary>();
        ContentGroup group{QStringLiteral("films"), QStringLiteral("Películas"), QString(), {}};
        auto film = std::make_shared<MovieItem>();
        film->id = QStringLiteral("m1");
        film->title = QStringLiteral("Una película");
        group.items << film;
        library->mo << group;
        result.state = ContentSourceLoadState::success;
        result.library = library;
        result.contentHash = sha1Of(*answer);
        co_return result;
    }
};

class PlaylistLoaderSourcesTest : public PlaylistLoaderTest {
protected:
    // A media server at "/ms" on the host, with the panel's credentials as its login.
    PlaylistSource mediaServer(const QString &id, PlaylistType type)
    {
        PlaylistSource source = panelSource(id);
        source.name = QStringLiteral("Servidor");
        source.type = type;
        source.source += QStringLiteral("/ms");
        return source;
    }
    QString m3uBody(const QString &group, int channels)
    {
        QString body = QStringLiteral("#EXTM3U\n");
        for (int i = 0; i < channels; ++i)
            body += m3uEntry(group, QStringLiteral("Canal %1").arg(i), host.baseUrl() + QStringLiteral("/s/%1.ts").arg(i));
        return body;
    }
    bool liveGroupsHave(const QString &group) const { return provider->getLiveGroups().contains(group); }
};

TEST_F(PlaylistLoaderSourcesTest, AMediaServerHearsOnlyItsAdapterNeverAPanelExportAddress)
{
    for (const PlaylistType type : {PlaylistType::jellyfin, PlaylistType::emby}) {
        SCOPED_TRACE(playlistTypeName(type).toStdString());
        moreAdapters.insert(type == PlaylistType::jellyfin ? ContentSourceType::jellyfin : ContentSourceType::emby,
                            std::make_shared<MediaServerStandIn>());
        host.on("GET", QStringLiteral("/ms/System/Info"), Reply::withBody("{\"Version\":\"10\"}", "application/json"));
        host.clearRequests();
        // Each kind its own list: nothing cached by the one before serves it.
        loadStored({mediaServer(QStringLiteral("ms-") + playlistTypeName(type), type)});
        ASSERT_EQ(loader->state(), PlaylistLoadState::success) << loader->statusLabel().toStdString();
        // The probes and the update check of an M3U list have nothing to ask a media server.
        run(loader->syncProbeBaselineFromHead());
        run(loader->probePlaylistForChangesInBackground());
        run(loader->checkActivePlaylistForUpdates());
        settleAll();

        const QList<RecordedRequest> requests = host.requests();
        ASSERT_FALSE(requests.isEmpty());
        for (const RecordedRequest &request : requests) {
            EXPECT_EQ(request.path, QStringLiteral("/ms/System/Info")) << request.target.toStdString();
            EXPECT_FALSE(request.target.contains(kPanelPassword.toUtf8())) << "the password went out in an address";
        }
        // Its items have no stream address: the index, which the screens read, stays empty.
        EXPECT_FALSE(provider->manifest().has_value());
        loader.reset();
        moreAdapters.clear();
    }
}

TEST_F(PlaylistLoaderSourcesTest, ABlockedPlaylistIsLeftOutOfTheContent)
{
    host.on("GET", QStringLiteral("/kids.m3u"), listReply(m3uBody(QStringLiteral("Infantil"), 4), "\"k\""));
    host.on("GET", QStringLiteral("/adult.m3u"), listReply(m3uBody(QStringLiteral("Noche"), 4), "\"a\""));
    PlaylistSource adult = m3uSource(QStringLiteral("adult"), QStringLiteral("Noche"), QStringLiteral("/adult.m3u"));
    PlaylistSource kids = m3uSource(QStringLiteral("kids"), QStringLiteral("Infantil"), QStringLiteral("/kids.m3u"));
    store({adult, kids});

    // The first default list is blocked for the active profile: the next one loads.
    blockedIds = {QStringLiteral("adult")};
    loader = makeLoader();
    run(loader->loadActivePlaylist());
    ASSERT_EQ(loader->state(), PlaylistLoadState::success) << loader->statusLabel().toStdString();
    EXPECT_TRUE(liveGroupsHave(QStringLiteral("Infantil")));
    EXPECT_FALSE(liveGroupsHave(QStringLiteral("Noche")));
    EXPECT_TRUE(host.requestsTo(QStringLiteral("/adult.m3u")).isEmpty());
    EXPECT_EQ(scopes.last(), QStringLiteral("kids"));

    // Unblocked: the loader follows and the list shows again.
    blockedIds.clear();
    run(loader->followBlockedPlaylists());
    ASSERT_EQ(loader->state(), PlaylistLoadState::success);
    EXPECT_TRUE(liveGroupsHave(QStringLiteral("Noche")));
    EXPECT_FALSE(liveGroupsHave(QStringLiteral("Infantil")));

    // Blocking every list leaves no content at all, never the blocked one's.
    blockedIds = {QStringLiteral("adult"), QStringLiteral("kids")};
    run(loader->followBlockedPlaylists());
    EXPECT_TRUE(loader->noSourceConfigured());
    EXPECT_FALSE(liveGroupsHave(QStringLiteral("Noche")));
    settleAll();
}

TEST_F(PlaylistLoaderSourcesTest, ABlockedPlaylistIsLeftOutOfACombinedList)
{
    host.on("GET", QStringLiteral("/a.m3u"), listReply(m3uBody(QStringLiteral("Deportes"), 3), "\"a\""));
    host.on("GET", QStringLiteral("/b.m3u"), listReply(m3uBody(QStringLiteral("Cine"), 3), "\"b\""));
    host.on("GET", QStringLiteral("/c.m3u"), listReply(m3uBody(QStringLiteral("Noche"), 3), "\"c\""));
    store({m3uSource(QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("/a.m3u")),
           m3uSource(QStringLiteral("b"), QStringLiteral("B"), QStringLiteral("/b.m3u"), false),
           m3uSource(QStringLiteral("c"), QStringLiteral("C"), QStringLiteral("/c.m3u"), false)});
    run(MultiListCombiner::setEnabled(true));
    blockedIds = {QStringLiteral("c")};
    loader = makeLoader();

    run(loader->loadActivePlaylist());
    ASSERT_EQ(loader->state(), PlaylistLoadState::success) << loader->statusLabel().toStdString();
    EXPECT_EQ(scopes.last(), QStringLiteral("multi:a+b"));
    EXPECT_TRUE(host.requestsTo(QStringLiteral("/c.m3u")).isEmpty());
    EXPECT_FALSE(liveGroupsHave(QStringLiteral("C • Noche")));
    EXPECT_TRUE(liveGroupsHave(QStringLiteral("A • Deportes")));
    settleAll();
}

// A panel whose fast load succeeded loads its M3U export into the index in the
// background; the loader's own index feed does not download that export a second time
// while it is on its way.
TEST_F(PlaylistLoaderSourcesTest, APanelsExportIsDownloadedOnce)
{
    host.on("GET", QStringLiteral("/player_api.php"), [](const RecordedRequest &request) {
        const QString action = request.queryValue(u"action");
        if (action == QLatin1String("get_live_categories"))
            return Reply::json(R"([{"category_id":"1","category_name":"News"}])");
        if (action == QLatin1String("get_live_streams"))
            return Reply::json(R"([{"stream_id":1,"name":"A","category_id":"1"},{"stream_id":2,"name":"B"}])");
        if (action == QLatin1String("get_vod_categories") || action == QLatin1String("get_vod_streams"))
            return Reply::json("[]");
        return Reply::json(R"({"user_info":{"auth":1}})");
    });
    // Opened at the latest when the test ends, so the host's thread never stays held.
    struct Gate {
        std::promise<void> promise;
        bool opened = false;
        void open()
        {
            if (!std::exchange(opened, true))
                promise.set_value();
        }
        ~Gate() { open(); }
    } gate;
    std::shared_future<void> released = gate.promise.get_future().share();
    const QString exportBody = m3uBody(QStringLiteral("Noticias"), 3);
    host.on("GET", QStringLiteral("/get.php"), [released, exportBody](const RecordedRequest &) {
        released.wait();
        return Reply::withBody(exportBody.toUtf8(), "audio/x-mpegurl");
    });
    auto m3u = std::make_shared<M3uContentSourceAdapter>(M3uContentSourceAdapter::Services{
            [this] { return indexSnapshotOf(*provider); }, FreeCatalogSeeder::appender(), &accounts});
    moreAdapters.insert(ContentSourceType::xtream, std::make_shared<XtreamContentSourceAdapter>(m3u));
    loadStored({panelSource(QStringLiteral("px"))});
    ASSERT_EQ(loader->state(), PlaylistLoadState::success) << loader->statusLabel().toStdString();
    ASSERT_TRUE(host.waitForRequest([](const RecordedRequest &r) { return r.path == QLatin1String("/get.php"); }));
    gate.open();
    ASSERT_TRUE(driveUntil([&] { return liveGroupsHave(QStringLiteral("Noticias")); }));
    settleAll();
    EXPECT_EQ(host.requestsTo(QStringLiteral("/get.php")).size(), 1);
    moreAdapters.clear();
}

} // namespace
