#pragma once

// Shared set-up of the home tests: the real index provider over hand-written playlists
// in a private cache folder, the real user lists and parental control over private
// stores, the real advertisement and enrichment services over loopback servers, virtual
// time in a fixed time zone, and recording fakes for the player, the detail pages and
// the snack bars.

#include "../../metadata/metadata_test_env.h"
#include "screens/ads/ads_service.h"
#include "catalog/active_sources_registry.h"
#include "catalog/library_mirror_store.h"
#include "catalog/catalog_entry_store.h"
#include "playlist/index/lazy_section_cache.h"
#include "platform/i18n/app_strings.h"
#include "metadata/tmdb_enrichment_service.h"
#include "shell/navigation/tv_nav_controller.h"
#include "shell/ui/snack_bar_host.h"
#include "profiles/user_content/user_content_state_repository.h"
#include "profiles/parental/parental_control_service.h"
#include "screens/detail/screen_test_parts.h"
#include "screens/home/home_billboard_panel.h"
#include "screens/home/home_rail_builder.h"
#include "playlist/index/lazy_playlist_index.h"
#include "support/thread_recorder.h"
#include "support/wait.h"

#include <QThread>

#include <memory>

namespace tesk::testing {

inline QString filmLine(int i, int year, const QString &group = QStringLiteral("ESTRENOS"))
{
    return m3uLine(group, QStringLiteral("Film %1 (%2)").arg(i).arg(year),
                   QStringLiteral("http://srv/movie/u/p/%1.mkv").arg(i), QStringLiteral("http://img/f%1.png").arg(i));
}

inline QString episodeLine(const QString &series, int season, int episode, const QString &group = QStringLiteral("SERIES"))
{
    return m3uLine(group, QStringLiteral("%1 S%2E%3").arg(series).arg(season, 2, 10, QLatin1Char('0')).arg(episode, 2, 10, QLatin1Char('0')),
                   QStringLiteral("http://srv/series/u/p/%1-%2-%3.mkv").arg(QString(series).replace(u' ', u'_')).arg(season).arg(episode),
                   QStringLiteral("http://img/%1.png").arg(QString(series).replace(u' ', u'_')));
}

class HomeTest : public MetadataTestEnv {
protected:
    // The sidebar: home (0), films (1), series (2).
    static constexpr int kHome = 0;
    static constexpr int kFilms = 1;
    static constexpr int kSeries = 2;

    void SetUp() override
    {
        previousLocale = AppStrings::currentLocale();
        AppStrings::setCurrentLocale(QStringLiteral("es"));
        TmdbClient::setUserToken(QStringLiteral("home-token"));
        // Nothing is known unless a test says so.
        tmdb.setFallback([](const RecordedRequest &) { return Reply::json(R"({"results":[]})"); });
        LazySectionCache::setDirectory(folder.filePath(QStringLiteral("sections")));
        sql = std::make_unique<CatalogEntryStore>(folder.filePath(QStringLiteral("db")));
        mirror = std::make_unique<LibraryMirrorStore>(folder.filePath(QStringLiteral("db")));
        index = std::make_unique<LazyPlaylistIndex>(
                LazyPlaylistIndex::Services{sql.get(), &registry, mirror.get()});
        HomeRailBuilder::resetPreloadFlag();
        HomeRailBuilder::followIndexResets(*index);
        lists = std::make_unique<UserContentStateRepository>(&preferences.store());
        parental = std::make_unique<ParentalControlService>(&secrets, &preferences.store());
        tesk::testing::waitFor(parental->init());
        tesk::testing::waitFor(lists->load());
        AdsService::setManifestAddress(adsServer.url(QStringLiteral("/ads/manifest.json")).toString());
        ads = std::make_unique<AdsService>(nullptr, folder.filePath(QStringLiteral("ads/tesk_ads_manifest.json")));
        enrichment = std::make_unique<TmdbEnrichmentService>(diskCache());
        nav = std::make_unique<TvNavController>(kHome, 3, [](int i) {
            return i == kFilms ? ContentType::movies : i == kSeries ? ContentType::series : ContentType::home;
        });
        nav->configureMenu({kHome, kFilms, kSeries}, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        nav->goToSectionBody(kHome, 0);
    }
    void TearDown() override
    {
        panel.reset();
        // No request of this test may still be on its way when the next one starts.
        // Time goes on as far as the requests' time-outs: a test that moves time past
        // them aborts the requests then on the wire, and one sent among those aborts
        // can go unanswered by the network layer until its own time-out ends it.
        enrichment->clearQueue();
        EXPECT_TRUE(runUntil([&] { return enrichment->inFlightCount() == 0; }, 120'000));
        if (index) {
            // A films write of the index goes on in the store after the index has gone,
            // on this clock and the store's thread: the store must outlive it.
            QCoro::Task<> filmWrites = index->waitForFilmWrites();
            EXPECT_TRUE(runUntil([&] { return filmWrites.isReady(); }, LazyPlaylistIndex::kMoviesToSqlDelayMs));
            drive(index->waitForBackgroundWrites());
        }
        index.reset();
        LazySectionCache::setDirectory(QString());
        AppStrings::setCurrentLocale(previousLocale);
    }

    template <typename T>
    T drive(QCoro::Task<T> task)
    {
        EXPECT_TRUE(runUntil([&] { return task.isReady(); }, 100));
        return tesk::testing::waitFor(std::move(task));
    }

    void loadPlaylist(const QString &body, std::initializer_list<ContentSection> sections)
    {
        drive(index->loadFromString(QStringLiteral("#EXTM3U\n") + body));
        for (ContentSection section : sections)
            drive(index->loadSection(section));
    }

    HomeBillboardPanel &mount()
    {
        HomeBillboardServices services;
        services.index = index.get();
        services.userContent = lists.get();
        services.parental = parental.get();
        services.ads = ads.get();
        services.enrichment = enrichment.get();
        services.snackBars = &snacks;
        services.play = [this](PlayableSource source) {
            played << source;
            return closedAtOnce();
        };
        services.openEntry = [this](M3UEntry entry) {
            openedEntries << entry;
            return closedAtOnce();
        };
        services.openSeries = [this](SeriesGroup group) {
            openedSeries << group;
            return closedAtOnce();
        };
        panel = std::make_unique<HomeBillboardPanel>(std::move(services));
        panel->setNav(nav.get());
        panel->start();
        return *panel;
    }

    bool press(int key, KeyInput::Phase phase = KeyInput::Phase::Down)
    {
        return panel->handleKey(keyInput(key, phase));
    }
    // The labels of the slides, "#AD" for an ad place.
    QStringList sequence() const
    {
        QStringList labels;
        for (const HomeSlide &slide : panel->slides())
            labels << (slide.isAd ? QStringLiteral("#AD") : slide.item->label());
        return labels;
    }
    // Runs the loop without moving virtual time until the panel is idle.
    bool settled()
    {
        return runUntil([&] { return !panel->isRefreshing() && !panel->isLoading(); }, 0);
    }

    QString previousLocale;
    std::unique_ptr<CatalogEntryStore> sql;
    std::unique_ptr<LibraryMirrorStore> mirror;
    ActiveSourcesRegistry registry;
    std::unique_ptr<LazyPlaylistIndex> index;
    std::unique_ptr<UserContentStateRepository> lists;
    std::unique_ptr<ParentalControlService> parental;
    LoopbackServer adsServer;
    std::unique_ptr<AdsService> ads;
    std::unique_ptr<TmdbEnrichmentService> enrichment;
    SnackBarHost snacks;
    std::unique_ptr<TvNavController> nav;
    std::unique_ptr<HomeBillboardPanel> panel;
    QList<PlayableSource> played;
    QList<M3UEntry> openedEntries;
    QList<SeriesGroup> openedSeries;
};

} // namespace tesk::testing
