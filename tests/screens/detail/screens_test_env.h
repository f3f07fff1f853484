#pragma once

// Shared set-up of the detail page and search screen tests: the real index provider
// over a playlist in a private cache folder, the real user lists, watch history,
// parental control and enrichment (TMDB on a loopback server over trusted TLS), the
// root's hosts (pages, dialogs, snack bars), virtual time, a recording stand-in for
// "tesk/url_launcher" and a recording player.

#include "shell/ui/page_host.h"
#include "metadata/metadata_endpoints.h"
#include "metadata/omdb_client.h"
#include "metadata/tmdb_client.h"
#include "metadata/tmdb_enrichment_service.h"
#include "shell/navigation/tv_nav_controller.h"
#include "content/network/http_fetcher.h"
#include "platform/channels/platform_channels.h"
#include "shell/ui/dialog_host.h"
#include "shell/ui/snack_bar_host.h"
#include "screens/detail/catalog_screen_test.h"
#include "screens/detail/screen_test_parts.h"
#include "screens/detail/search_detail_panel.h"
#include "support/loopback_server.h"
#include "support/test_certificates.h"

#include <QFile>

#include <gtest/gtest.h>

#include <memory>

namespace tesk::testing {

// What the stand-in URL opener was asked: method and address.
struct UrlLauncherCall {
    QString method;
    QString address;
};

// Answers "tesk/url_launcher" as the program's opener would (http and https only) and
// records every call.
class RecordingUrlLauncher final : public ChannelHandler {
public:
    ChannelReply handle(const QString &method, const QVariantList &args) override
    {
        const QString address = args.value(0).toString();
        calls << UrlLauncherCall{method, address};
        const QString scheme = QUrl(address).scheme();
        const bool openable = scheme == QLatin1String("http") || scheme == QLatin1String("https");
        return method == QLatin1String("canLaunch") ? ChannelReply::success(openable)
                                                     : ChannelReply::success(openable);
    }
    QStringList launched() const
    {
        QStringList out;
        for (const UrlLauncherCall &call : calls)
            if (call.method == QLatin1String("launch"))
                out << call.address;
        return out;
    }
    QList<UrlLauncherCall> calls;
};

// One opening of the player.
struct PlayerOpening {
    PlayableSource source;
    QList<PlayableSource> queue;
    int queueIndex = 0;
};

inline QString searchFixture(quint16 imagePort = 9)
{
    QFile file(QStringLiteral(TESK_TEST_FIXTURES "/search/search.m3u8"));
    if (!file.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "missing fixture search.m3u8";
    return QString::fromUtf8(file.readAll()).replace(QStringLiteral("127.0.0.1:P/"),
                                                     QStringLiteral("127.0.0.1:%1/").arg(imagePort));
}

class ScreensTestEnv : public CatalogScreenTest {
protected:
    // The menu: home (0), search (1), series (2), films (3).
    static constexpr int kHome = 0;
    static constexpr int kSearch = 1;
    static constexpr int kSeries = 2;
    static constexpr int kMovies = 3;

    ScreensTestEnv() : tmdb(LoopbackServer::Tls::Trusted) {}

    void SetUp() override
    {
        HttpFetcher::Settings settings = HttpFetcher::settings();
        oldFetcherSettings = settings;
        settings.extraCaCertificates = {testCaCertificate()};
        HttpFetcher::setSettings(settings);
        MetadataEndpoints::set({tmdb.baseUrl(), tmdb.baseUrl(), tmdb.baseUrl(), tmdb.baseUrl(), {}, {}});
        SecureStore::setInstance(&secrets);
        TmdbClient::setUserToken(std::nullopt);
        OmdbClient::setUserApiKey(std::nullopt);
        tmdb.setFallback([](const RecordedRequest &) { return Reply::json(R"({"results":[]})"); });
        PlatformChannels::instance().registerChannel(QLatin1String(channels::kUrlLauncher), &urlLauncher);

        CatalogScreenTest::SetUp();
        history = openHistory(QStringLiteral("history.db"));
        enrichment = std::make_unique<TmdbEnrichmentService>(
                MetadataFileCache(root.path() + QStringLiteral("/tesk_tmdb_cache")));
        nav = std::make_unique<TvNavController>(kHome, 4, [](int i) {
            switch (i) {
            case kSearch:
                return ContentType::search;
            case kSeries:
                return ContentType::series;
            case kMovies:
                return ContentType::movies;
            default:
                return ContentType::home;
            }
        });
        nav->configureMenu({kHome, kSeries, kMovies}, std::nullopt, std::nullopt, kSearch, std::nullopt);
        nav->goToSectionBody(kSearch, 0);
    }
    void TearDown() override
    {
        pages.reset();
        CatalogScreenTest::TearDown();
        PlatformChannels::instance().registerChannel(QLatin1String(channels::kUrlLauncher), nullptr);
        TmdbClient::setUserToken(std::nullopt);
        MetadataEndpoints::set(MetadataEndpoints::builtIn());
        SecureStore::setInstance(nullptr);
        HttpFetcher::setSettings(oldFetcherSettings);
    }

    // Lets queued work run without moving virtual time.
    void settle(int rounds = 30)
    {
        for (int i = 0; i < rounds; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }

    void loadPlaylist(const QString &body, std::initializer_list<ContentSection> sections)
    {
        loadSections(body, sections);
        if (std::find(sections.begin(), sections.end(), ContentSection::series) != sections.end())
            drive(index->ensureSeriesMapReady());
    }

    // The detail page's collaborators: the test's services and hosts, a recording player.
    SearchDetailServices detailServices()
    {
        SearchDetailServices services;
        services.index = index.get();
        services.enrichment = enrichment.get();
        services.userContent = lists.get();
        services.watchHistory = history.get();
        services.dialogs = &dialogs;
        services.snackBars = &snacks;
        services.play = [this](PlayableSource source, QList<PlayableSource> queue, int queueIndex) {
            played << PlayerOpening{std::move(source), std::move(queue), queueIndex};
            return closedAtOnce();
        };
        return services;
    }

    // A key event as the view forwards it (down by default).
    static KeyInput key(int qtKey, KeyInput::Phase phase = KeyInput::Phase::Down) { return keyInput(qtKey, phase); }

    LoopbackServer tmdb;
    HttpFetcher::Settings oldFetcherSettings;
    RecordingUrlLauncher urlLauncher;
    std::unique_ptr<WatchHistoryRepository> history;
    std::unique_ptr<TmdbEnrichmentService> enrichment;
    std::unique_ptr<PageHost> pages = std::make_unique<PageHost>();
    DialogHost dialogs;
    SnackBarHost snacks;
    std::unique_ptr<TvNavController> nav;
    QList<PlayerOpening> played;
};

} // namespace tesk::testing
