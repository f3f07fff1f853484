#pragma once

// Shared setup of the playlist loader scenarios: the index fixture (private cache
// folder, stores, virtual time) plus a preference store, an in-memory secret store, a
// loopback playlist host, the real M3U adapter, an Xtream Codes stand-in that builds a
// library from a loopback download, and recorders in the loader's seams. A second
// start of the program is restart(): the preference store read again and a new index,
// mirror and loader over the same folders.

#include "playlist/index_test_support.h"

#include "content/account/playlist_account_store.h"
#include "platform/async/async_counters.h"
#include "playlist/cache/playlist_cache.h"
#include "content/sources/m3u_content_source_adapter.h"
#include "content/network/http_fetcher.h"
#include "platform/preferences/preferences.h"
#include "platform/storage/secure_store.h"
#include "playlist/loader/free_catalog_seeder.h"
#include "playlist/loader/multi_list_combiner.h"
#include "playlist/loader/playlist_expiry_service.h"
#include "playlist/loader/playlist_loader.h"
#include "playlist/index/playlist_index_feed.h"
#include "content/playlists/local_playlist_repository.h"
#include "platform/i18n/app_strings.h"
#include "platform/memory/image_memory_cache.h"
#include "support/loopback_server.h"
#include "support/scoped_preferences.h"

#include <atomic>

namespace tesk::testing {

inline const QString kPanelUser = QStringLiteral("tesk_user");
inline const QString kPanelPassword = QStringLiteral("Zq7-Pr0v1der-Secret");

// The packaged catalogue lines every other M3U list gets appended (without its header).
inline QString appendedCatalogLines()
{
    QFile file(QStringLiteral(TESK_SOURCE_DIR "/../assets/catalog/tesk_free.m3u"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QList<QByteArray> kept;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (!line.trimmed().startsWith("#EXTM3U"))
            kept << line;
    return QString::fromUtf8(kept.join('\n'));
}

// What the index holds for a downloaded M3U body.
inline QString withFreeCatalog(const QString &body)
{
    return body + u'\n' + appendedCatalogLines();
}

// `live` channels under "Noticias" and `movies` films under "Películas", with the panel
// credentials in their addresses.
inline QString providerList(const QString &base, int live, int movies, int variant = 0)
{
    QString body = QStringLiteral("#EXTM3U\n");
    for (int i = 0; i < live; ++i)
        body += m3uEntry(QStringLiteral("Noticias"), QStringLiteral("Canal %1 v%2").arg(i).arg(variant),
                         base + u'/' + kPanelUser + u'/' + kPanelPassword + QStringLiteral("/%1.ts").arg(100 + i));
    for (int i = 0; i < movies; ++i)
        body += m3uEntry(QStringLiteral("Películas"), QStringLiteral("Película %1 (20%2)").arg(i).arg(10 + i % 10),
                         base + QStringLiteral("/movie/") + kPanelUser + u'/' + kPanelPassword
                             + QStringLiteral("/%1.mkv").arg(500 + i));
    return body;
}

// Stands in for the Xtream Codes adapter: builds a library of `groups` channel groups
// (twelve channels each, each with its stream address) from a loopback download of
// "/panel/library".
class LibraryStandInAdapter final : public ContentSourceAdapter {
public:
    explicit LibraryStandInAdapter(int groups) : m_groups(groups) {}
    QCoro::Task<ContentSourceLoadResult> load(ContentSourceProfile profile) override
    {
        ContentSourceLoadResult result;
        const auto download = co_await HttpFetcher::fetchWithProbe(profile.serverUrl.value_or(QString())
                                                                   + QStringLiteral("/panel/library"));
        if (!download) {
            result.state = ContentSourceLoadState::networkError;
            result.message = QStringLiteral("Download failed");
            co_return result;
        }
        auto library = std::make_shared<ContentLibrary>();
        for (int g = 0; g < m_groups; ++g) {
            ContentGroup group{QStringLiteral("g%1").arg(g), QStringLiteral("Grupo %1").arg(g), QString(), {}};
            for (int i = 0; i < 12; ++i) {
                auto item = std::make_shared<ChannelItem>();
                item->id = QStringLiteral("%1-%2").arg(g).arg(i);
                item->title = QStringLiteral("Canal %1").arg(i);
                ContentAttributes attributes;
                attributes.insert(QStringLiteral("url"), QStringLiteral("http://streams.test/%1/%2").arg(g).arg(i));
                item->attrs = std::make_shared<const ContentAttributes>(std::move(attributes));
                group.items << item;
            }
            library->ch << group;
        }
        result.state = ContentSourceLoadState::success;
        result.library = library;
        result.contentHash = sha1Of(download->body);
        result.probe = download->probe;
        co_return result;
    }

private:
    int m_groups;
};

class PlaylistLoaderTest : public IndexProviderTest {
protected:
    struct GuideCall {
        QString playlistId;
        qint64 delayMs;
    };

    void SetUp() override
    {
        detachedBeforeTheTest = detachedTasksRunning();
        IndexProviderTest::SetUp();
        SecureStore::setInstance(&secrets);
        PlaylistCache::setDirectory(root.path() + QStringLiteral("/playlists"));
        PlaylistCache::setMirror(mirror.get());
        MultiListCombiner::resetMemo();
        AppStrings::setCurrentLocale(QStringLiteral("es"));
        LogCapture::registerSecret(kPanelPassword);
        ImageMemoryCache::instance().setMaximumSize(260);
        ImageMemoryCache::instance().setMaximumSizeBytes(96LL << 20);
    }
    void TearDown() override
    {
        if (releaseHeldRequests)
            releaseHeldRequests->store(true);
        if (loader)
            pumpUntil([&] { return loader->state() != PlaylistLoadState::loading; }, 5000);
        host.stop();
        pumpUntil([&] { return pending.empty() || pending.back().isReady(); }, 10000);
        pending.clear();
        wait(PlaylistAccountStore::flushWrites());
        loader.reset();
        EXPECT_TRUE(LogCapture::leakedLines().isEmpty()) << "a line carried the panel password";
        AppStrings::setCurrentLocale(QStringLiteral("en"));
        MultiListCombiner::resetMemo();
        PlaylistCache::setMirror(nullptr);
        PlaylistCache::setDirectory(QString());
        IndexProviderTest::TearDown();
        SecureStore::setInstance(nullptr);
    }

    // --- Sources --------------------------------------------------------------------
    PlaylistSource m3uSource(const QString &id, const QString &name, const QString &path, bool isDefault = true)
    {
        PlaylistSource source;
        source.id = id;
        source.name = name;
        source.source = host.baseUrl() + path;
        source.isDefault = isDefault;
        return source;
    }
    // An Xtream Codes panel on the loopback host with the test credentials, the default.
    PlaylistSource panelSource(const QString &id)
    {
        PlaylistSource panel;
        panel.id = id;
        panel.name = QStringLiteral("Panel");
        panel.type = PlaylistType::xtream;
        panel.source = host.baseUrl();
        panel.xtreamUsername = kPanelUser;
        panel.xtreamPassword = kPanelPassword;
        panel.isDefault = true;
        return panel;
    }
    // The panel's library for the stand-in adapter ("library v1", ETag "l1"); the panel's
    // own API and its M3U export answer 404.
    void servePanelLibrary()
    {
        host.on("GET", QStringLiteral("/panel/library"), Reply::text("library v1").header("ETag", "\"l1\""));
        host.on("GET", QStringLiteral("/player_api.php"), Reply::statusOnly(404));
        host.on("GET", QStringLiteral("/get.php"), Reply::statusOnly(404));
    }
    void store(const PlaylistSourceList &sources) { ASSERT_TRUE(wait(LocalPlaylistRepository().save(sources))); }
    // Stores `sources`, makes the loader and runs its load of the active list.
    void loadStored(const PlaylistSourceList &sources)
    {
        store(sources);
        loader = makeLoader();
        run(loader->loadActivePlaylist());
    }

    static Reply listReply(const QString &body, const QByteArray &etag)
    {
        return Reply::withBody(body.toUtf8(), "audio/x-mpegurl").header("ETag", etag);
    }

    // --- The program -----------------------------------------------------------------
    std::unique_ptr<PlaylistLoader> makeLoader()
    {
        ContentSourceRegistry::Adapters adapters;
        adapters.insert(ContentSourceType::m3u,
                        std::make_shared<M3uContentSourceAdapter>(M3uContentSourceAdapter::Services{
                            [this] { return indexSnapshotOf(*provider); }, FreeCatalogSeeder::appender(),
                            &accounts}));
        adapters.insert(ContentSourceType::xtream, std::make_shared<LibraryStandInAdapter>(libraryGroups));
        for (auto it = moreAdapters.cbegin(); it != moreAdapters.cend(); ++it)
            adapters.insert(it.key(), it.value());
        MultiSourceLoaderService::Services sourceServices{provider.get()};
        sourceServices.blockedPlaylistIds = [this] { return blockedIds; };
        auto multiSource = std::make_shared<MultiSourceLoaderService>(
                LocalPlaylistRepository(), std::make_shared<const ContentSourceRegistry>(std::move(adapters)),
                PlaylistCacheRepository(PlaylistCache()), sourceServices);
        PlaylistLoader::Services services;
        services.index = provider.get();
        services.expiry = &expiry;
        services.activeLibrary.activatePlaylistLibrary = [this](ContentLibrary library, bool preview) {
            activations << qMakePair(int(library.ch.size()), preview);
        };
        services.activeLibrary.resetToMock = [this] { ++resets; };
        services.activeLibrary.prepareForReload = [this] { ++reloadPreparations; };
        services.scheduleGuideLoad = [this](PlaylistSource playlist, qint64 delayMs,
                                            std::optional<QString> discoveredEpgUrl,
                                            std::optional<QString> m3uContent) {
            guideCalls << GuideCall{playlist.id, delayMs};
            if (guideChain)
                guideChain(std::move(playlist), delayMs, std::move(discoveredEpgUrl), std::move(m3uContent));
        };
        services.leaveGuide = [this] {
            if (guideLeaver)
                guideLeaver();
        };
        services.setUserContentScope = [this](QString scope) { scopes << scope; };
        return std::make_unique<PlaylistLoader>(multiSource, services);
    }

    // Runs a loader operation to its end (virtual time moves 1 ms per event-loop pass).
    template <typename T>
    T run(QCoro::Task<T> task)
    {
        return drive(std::move(task), 1);
    }

    // Lets the loader's unawaited saves, probes and index feeds end (every task this
    // test started in the background; virtual time moves on for the ones that wait on
    // it), then the index's queued disk writes.
    void settleAll()
    {
        ASSERT_TRUE(driveUntil([this] { return detachedTasksRunning() <= detachedBeforeTheTest; }))
                << detachedTasksRunning() - detachedBeforeTheTest << " background tasks still running";
        settle();
    }

    // A new start of the program over the same folders.
    void restart()
    {
        settleAll();
        loader.reset();
        preferences.reopen();
        settle();
        provider.reset();
        mirror = std::make_unique<LibraryMirrorStore>(root.path() + QStringLiteral("/db"));
        PlaylistCache::setMirror(mirror.get());
        provider = makeProvider();
        MultiListCombiner::resetMemo();
        activations.clear();
        guideCalls.clear();
        scopes.clear();
        host.clearRequests();
        LogCapture::clear();
    }

    // Moves virtual time to `ms` after `origin`, running what falls due.
    void advanceTo(qint64 origin, qint64 ms)
    {
        const qint64 step = origin + ms - clock->monotonicMs();
        if (step > 0)
            clock->advance(step);
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }

    QStringList methodsTo(const QString &path) const
    {
        QStringList methods;
        for (const RecordedRequest &request : host.requestsTo(path))
            methods << QString::fromLatin1(request.method);
        return methods;
    }
    Json storedJson(const QString &key) const
    {
        return Json::parse(Preferences::instance().getString(key, QString()).toStdString(), nullptr, false);
    }

    ScopedPreferences preferences;
    InMemorySecureStore secrets;
    LoopbackServer host;
    PlaylistAccountStore accounts{nullptr};
    PlaylistExpiryService expiry{nullptr};
    int libraryGroups = 100;
    ContentSourceRegistry::Adapters moreAdapters; // besides the M3U adapter and the Xtream Codes stand-in
    PlaylistLoader::GuideScheduler guideChain; // set: the guide loads follow the recorder
    std::function<void()> guideLeaver;                 // set: a switch leaves the guide chain's guide
    QStringList blockedIds;                       // parental control's blocked playlists
    // Tasks earlier tests of this program left asleep on their own (since destroyed)
    // virtual clocks: they never end and are none of this test's.
    int detachedBeforeTheTest = 0;
    std::unique_ptr<PlaylistLoader> loader;
    std::vector<QCoro::Task<>> pending;
    std::shared_ptr<std::atomic<bool>> releaseHeldRequests; // set free before the host stops // loads a test leaves running; ended before teardown

    QList<QPair<int, bool>> activations;
    int resets = 0;
    int reloadPreparations = 0;
    QList<GuideCall> guideCalls;
    QStringList scopes;
};

} // namespace tesk::testing
