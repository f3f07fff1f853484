// The multi-source loader's choices, the expiry sources against a loopback panel and
// the loader's status label.
#include "playlist/playlist_loader_test_support.h"

#include "content/sources/xtream_url_builder.h"
#include "playlist/loader/playlist_expiry_resolver.h"

using namespace tesk;
using namespace tesk::testing;

namespace {

// Stands for an adapter that lets an exception escape. Its message contains an address, so a test
// can see whether the loader passes that text on.
class ThrowingAdapter final : public ContentSourceAdapter {
public:
    QCoro::Task<ContentSourceLoadResult> load(ContentSourceProfile) override
    {
        throw ContentDecodeError("bad item at http://panel/u/Zq7-Pr0v1der-Secret/1");
        // Never reached, but the co_return makes this function a coroutine. The exception is
        // therefore kept in the task and thrown where the task is awaited, not at the call.
        co_return ContentSourceLoadResult();
    }
};

// Counts loads and answers success without touching anything.
class CountingAdapter final : public ContentSourceAdapter {
public:
    // The result carries neither a library nor a hash and nothing is stored, so the index holds
    // only what the test itself loads into it.
    QCoro::Task<ContentSourceLoadResult> load(ContentSourceProfile profile) override
    {
        profiles << profile;
        ContentSourceLoadResult result;
        result.state = ContentSourceLoadState::success;
        co_return result;
    }
    // One profile for each load, in order: its size is the number of loads, and the entries show
    // what the loader handed over.
    QList<ContentSourceProfile> profiles;
};

class MultiSourceTest : public PlaylistLoaderTest {
protected:
    // Builds a loader with just the adapters a test needs; without `xtream` that type stays
    // unregistered. The loader gets the fixture's provider as a plain pointer, so it must not be
    // used after the fixture has let go of it.
    MultiSourceLoaderService service(std::shared_ptr<ContentSourceAdapter> m3u,
                                     std::shared_ptr<ContentSourceAdapter> xtream = nullptr)
    {
        ContentSourceRegistry::Adapters adapters;
        adapters.insert(ContentSourceType::m3u, std::move(m3u));
        if (xtream)
            adapters.insert(ContentSourceType::xtream, std::move(xtream));
        return MultiSourceLoaderService(LocalPlaylistRepository(),
                                        std::make_shared<const ContentSourceRegistry>(std::move(adapters)),
                                        PlaylistCacheRepository(PlaylistCache()),
                                        MultiSourceLoaderService::Services{provider.get()});
    }
};

} // namespace

TEST_F(MultiSourceTest, NoSourceAndUnsupportedKindsAreResults)
{
    auto adapter = std::make_shared<CountingAdapter>();
    MultiSourceLoaderService loader = service(adapter);
    // Nothing has been stored yet. This is reported as an empty state with its own flag, not as an
    // error.
    const ContentSourceLoadResult none = wait(loader.loadDefaultSource());
    EXPECT_EQ(none.state, ContentSourceLoadState::empty);
    EXPECT_EQ(none.message, QStringLiteral("No source configured"));
    EXPECT_TRUE(none.noSourceConfigured);

    PlaylistSource portal = m3uSource(QStringLiteral("s"), QStringLiteral("Portal"), QStringLiteral("/p"));
    portal.type = PlaylistType::stalker;
    store({portal});
    const ContentSourceLoadResult unsupported = wait(loader.loadDefaultSource());
    EXPECT_EQ(unsupported.state, ContentSourceLoadState::unsupported);
    EXPECT_EQ(unsupported.message, QStringLiteral("Stalker / MAG is not yet supported"));
    // The flag stays off here: a source does exist, only its kind cannot be loaded.
    EXPECT_FALSE(unsupported.noSourceConfigured);
}

TEST_F(MultiSourceTest, AnEscapingFailureBecomesAResultWithoutItsText)
{
    PlaylistSource panel = m3uSource(QStringLiteral("x"), QStringLiteral("Panel"), QString());
    panel.type = PlaylistType::xtream;
    store({panel});
    // The panel's type leads to the throwing adapter; the counting one merely fills the place of
    // the m3u adapter.
    MultiSourceLoaderService loader = service(std::make_shared<CountingAdapter>(), std::make_shared<ThrowingAdapter>());
    const ContentSourceLoadResult failed = wait(loader.loadDefaultSource());
    EXPECT_EQ(failed.state, ContentSourceLoadState::error);
    // Only a name for the kind of error reaches the message. Nothing of the exception's text, and
    // so nothing of the address in it, may appear.
    EXPECT_EQ(failed.message, QStringLiteral("Load failed: FormatError"));
}

TEST_F(MultiSourceTest, OnlyAMatchingSuccessfulHeadThatTheIndexCanServeSkipsTheAdapter)
{
    const QString body = providerList(host.baseUrl(), 3, 1);
    host.on("GET", QStringLiteral("/l.m3u"), listReply(body, "\"e1\""));
    store({m3uSource(QStringLiteral("p"), QStringLiteral("Lista"), QStringLiteral("/l.m3u"))});
    auto counting = std::make_shared<CountingAdapter>();
    MultiSourceLoaderService loader = service(counting);

    // Cached without a probe: always loaded.
    PlaylistCacheRepository cache;
    // The hash is that of the download with the free catalogue's lines appended, because that is
    // the text later loaded into the index.
    const QString hash = sha1Of(withFreeCatalog(body));
    // With no probe stored there is nothing to compare a HEAD reply with, so the adapter has to
    // run. It still receives the cached hash in its profile.
    wait(cache.saveMetaOnly(QStringLiteral("p"), hash, std::nullopt));
    wait(loader.loadDefaultSource());
    EXPECT_EQ(counting->profiles.size(), 1);
    EXPECT_EQ(counting->profiles[0].m3uCachedHash, hash);

    wait(cache.saveMetaOnly(QStringLiteral("p"), hash, HttpProbeResult{200, std::nullopt, std::nullopt, QStringLiteral("\"e1\"")}));
    // Both replies carry the matching ETag, which leaves the status as the only reason to load
    // again; the count goes from 1 to 3.
    for (int status : {304, 405}) {
        host.on("HEAD", QStringLiteral("/l.m3u"), Reply::statusOnly(status).header("ETag", "\"e1\""));
        wait(loader.loadDefaultSource());
    }
    EXPECT_EQ(counting->profiles.size(), 3) << "304 and 405 never count as unchanged";

    // Now the HEAD succeeds and the ETag matches, but the index has not been given this content
    // yet. Skipping the load here would leave nothing to show.
    host.on("HEAD", QStringLiteral("/l.m3u"), Reply::text(QByteArray()).header("ETag", "\"e1\""));
    wait(loader.loadDefaultSource());
    EXPECT_EQ(counting->profiles.size(), 4) << "the index cannot serve the cached hash: loaded again";

    // Puts the text with the cached hash into the index, the last condition still open. The next
    // call leaves the count at 4.
    drive(provider->loadFromString(withFreeCatalog(body)));
    const ContentSourceLoadResult unchanged = wait(loader.loadDefaultSource());
    EXPECT_EQ(counting->profiles.size(), 4);
    EXPECT_EQ(unchanged.state, ContentSourceLoadState::success);
    EXPECT_EQ(unchanged.message, QStringLiteral("remote_unchanged"));
    // The hash is what identifies the content in this result; probe and library are absent, so a
    // caller must not expect them.
    EXPECT_EQ(unchanged.contentHash, hash);
    EXPECT_FALSE(unchanged.probe);
    EXPECT_FALSE(unchanged.library);
}

TEST_F(MultiSourceTest, ExpiryComesFromTheBestSourceThereIs)
{
    host.on("GET", QStringLiteral("/player_api.php"),
            Reply::json(R"({"user_info":{"exp_date":"1924992000","status":"Active"}})"));
    // The expected day is worked out in local time because the day of a given second depends on
    // the time zone; a written-out date would fail in some zones.
    const QDateTime panelDate = QDateTime::fromSecsSinceEpoch(1924992000).toLocalTime();

    const PlaylistSource panel = panelSource(QStringLiteral("x"));
    PlaylistSource exportList = m3uSource(QStringLiteral("e"), QStringLiteral("Export"), QString());
    // An m3u playlist by type, but its address is built from the panel's user and password, so the
    // expiry can be asked of the panel's account interface.
    exportList.source = XtreamUrlBuilder::buildM3uUrl(host.baseUrl(), kPanelUser, kPanelPassword);
    PlaylistSource dated = m3uSource(QStringLiteral("d"), QStringLiteral("Fecha"), QStringLiteral("/list.m3u?exp=2031-05-01"));
    PlaylistSource plain = m3uSource(QStringLiteral("h"), QStringLiteral("Cabecera"), QStringLiteral("/list.m3u"));
    PlaylistSource tuner = m3uSource(QStringLiteral("t"), QStringLiteral("Tuner"), host.baseUrl());
    tuner.type = PlaylistType::hdhomerun;

    struct Case {
        PlaylistSource playlist;
        std::optional<QString> header;
        PlaylistExpirySource source;
        std::optional<QDate> date;
    };
    // Covers the panel's answer, a date in the address, a date in the header text and no source at
    // all. The tuner shows that finding nothing gives `unknown` and no date, not a failure.
    const Case cases[] = {
        {panel, std::nullopt, PlaylistExpirySource::xtreamApi, panelDate.date()},
        {exportList, std::nullopt, PlaylistExpirySource::xtreamApi, panelDate.date()},
        {dated, std::nullopt, PlaylistExpirySource::m3uUrl, QDate(2031, 5, 1)},
        {plain, QStringLiteral("#EXTM3U\n# Expira: 2032-02-03\n"), PlaylistExpirySource::m3uHeader, QDate(2032, 2, 3)},
        {tuner, std::nullopt, PlaylistExpirySource::unknown, std::nullopt},
    };
    for (const Case &c : cases) {
        const PlaylistExpiryInfo info = wait(PlaylistExpiryResolver::resolve(c.playlist, c.header, std::nullopt));
        EXPECT_EQ(info.source, c.source) << c.playlist.name.toStdString();
        // Turns the optional time into an optional day, so that a missing expiry stays different
        // from any date.
        EXPECT_EQ(info.expiresAt ? std::optional(info.expiresAt->date()) : std::nullopt, c.date)
            << c.playlist.name.toStdString();
        EXPECT_EQ(info.playlistId, c.playlist.id);
        EXPECT_EQ(info.checkedAt, clock->now().toLocalTime());
    }
    // Only the panel and the export list ask the panel; the other three cases are settled without
    // a request to it.
    EXPECT_EQ(host.requestsTo(QStringLiteral("/player_api.php")).size(), 2);

    wait(expiry.clear());
    wait(expiry.refreshForPlaylist(plain));
    // After clearing and one refresh there is a single stored record, and it names the playlist it
    // belongs to.
    EXPECT_EQ(Preferences::instance().keys(PlaylistExpiryService::preferenceKey()).size(), 1);
    EXPECT_EQ(PlaylistExpiryService::stored()->playlistId, QStringLiteral("h"));
}

TEST_F(PlaylistLoaderTest, StatusLabelFollowsTheStateTheRefreshAndTheCount)
{
    loader = makeLoader();
    EXPECT_EQ(loader->statusLabel(), QStringLiteral("Contenido demo"));
    // The same loader answers in the new language at once, so the label is put together on each
    // call. The locale is set back afterwards because the labels expected below are Spanish.
    AppStrings::setCurrentLocale(QStringLiteral("en"));
    EXPECT_EQ(loader->statusLabel(), QStringLiteral("Demo content"));
    AppStrings::setCurrentLocale(QStringLiteral("es"));

    host.on("GET", QStringLiteral("/one.m3u"),
            listReply(QStringLiteral("#EXTM3U\n") + m3uEntry(QStringLiteral("Solo"), QStringLiteral("Uno"),
                                                               QStringLiteral("http://s/1.ts")),
                      "\"1\""));
    store({m3uSource(QStringLiteral("p"), QStringLiteral("Lista"), QStringLiteral("/one.m3u"))});
    run(loader->loadActivePlaylist());
    ASSERT_EQ(loader->state(), PlaylistLoadState::success);
    // The number of groups is read from the index, not written down, since catalogue lines
    // appended to the download can add groups to the single "Solo". The expected label then uses
    // the singular for 1 and the plural otherwise.
    const qint64 groups = provider->getLiveGroups().size();
    EXPECT_EQ(loader->groupCount(), groups);
    EXPECT_EQ(loader->statusLabel(), groups == 1 ? QStringLiteral("Cargado · 1 grupo")
                                                 : QStringLiteral("Cargado · ") + QString::number(groups)
                                                       + QStringLiteral(" grupos"));

    // Replaces the reply for the same address, so the refresh fails after a load that worked. The
    // label must then give the failure and no longer the group count.
    host.on("GET", QStringLiteral("/one.m3u"), Reply::statusOnly(404));
    run(loader->refreshPlaylist());
    EXPECT_EQ(loader->state(), PlaylistLoadState::error);
    EXPECT_EQ(loader->statusLabel(), QStringLiteral("Download failed"));
}
