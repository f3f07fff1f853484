// The series screen over the real index, user lists and watch history: the grid, the
// seasons level and its resume episode, the episode queue handed to the player, the
// keys across seasons and actions, the hero's actions, a series opened from another
// screen and the removal of such a series from the history, episodes without a number,
// and the card's poster without metadata.
#include "screens/series/series_body_panel.h"

#include "shell/ui/page_host.h"
#include "content/history/entry_ids.h"
#include "metadata/tmdb_client.h"
#include "metadata/tmdb_enrichment_service.h"
#include "metadata/tmdb_episode_titles.h"
#include "platform/async/async_counters.h"
#include "platform/async/clock.h"
#include "platform/channels/platform_channel.h"
#include "platform/channels/platform_channels.h"
#include "profiles/user_content/pinned_content_filter.h"
#include "screens/detail/content_detail_launcher.h"
#include "screens/vod/vod_series_entry.h"
#include "screens/movies/vod_test_support.h"
#include "screens/search/catalog_search.h"
#include "support/log_capture.h"
#include "support/qstring_printer.h"
#include "support/second_process.h"

#include <QScopeGuard>
#include <QSignalSpy>

namespace tesk::testing {
namespace {

using namespace std::chrono_literals;

QString seriesPlaylist()
{
    QString body = QStringLiteral("#EXTM3U\n");
    const auto add = [&body](const QString &group, const QString &title, int season, int episode) {
        body += QStringLiteral("#EXTINF:-1 tvg-logo=\"http://img.example/%1.png\" group-title=\"%2\",%1 S%3E%4\n"
                               "http://vod.example/%5/s%3e%4.mkv\n")
                        .arg(title, group)
                        .arg(season, 2, 10, QLatin1Char('0'))
                        .arg(episode, 2, 10, QLatin1Char('0'))
                        .arg(title.toLower().replace(QLatin1Char(' '), QLatin1Char('-')));
    };
    for (const auto &[season, count] : QList<QPair<int, int>>{{1, 3}, {2, 2}, {3, 2}})
        for (int e = 1; e <= count; ++e)
            add(QStringLiteral("SERIES NETFLIX"), QStringLiteral("Ciudad Oscura"), season, e);
    add(QStringLiteral("SERIES NETFLIX"), QStringLiteral("Piloto Unico"), 1, 1);
    add(QStringLiteral("SERIES HBO"), QStringLiteral("Mar Abierto"), 1, 1);
    add(QStringLiteral("SERIES HBO"), QStringLiteral("Mar Abierto"), 1, 2);
    return body;
}

// The URL channel as the program hosts it, recording its calls.
class RecordingUrlChannel final : public ChannelHandler {
public:
    bool can = true;
    QStringList calls;
    ChannelReply handle(const QString &method, const QVariantList &args) override
    {
        calls << method + QLatin1Char(' ') + args.value(0).toString();
        if (method == QLatin1String("canLaunch"))
            return ChannelReply::success(can);
        return ChannelReply::success(true);
    }
};

class SeriesScreenTest : public VodScreenTest {
protected:
    void SetUp() override
    {
        VodScreenTest::SetUp();
        nav->goToSectionBody(kSeriesSection, 0);
        PlatformChannels::instance().registerChannel(QString::fromLatin1(channels::kUrlLauncher), &urlChannel);
    }
    void TearDown() override
    {
        PlatformChannels::instance().registerChannel(QString::fromLatin1(channels::kUrlLauncher), nullptr);
        panel.reset();
        VodScreenTest::TearDown();
    }
    // `throughLauncher`: the detail page is the real one, on the test's own page stack.
    SeriesBodyPanel &mount(const std::optional<QString> &row, bool throughLauncher = false)
    {
        SeriesBodyServices services;
        services.index = index.get();
        services.userContent = lists.get();
        services.parental = parental.get();
        services.enrichment = &enrichment;
        services.history = history.get();
        services.snackBars = &snacks;
        if (throughLauncher) {
            services.pages = &pages;
            services.detail = detailServices();
        } else {
            services.openSeries = [this](SeriesGroup series, std::function<void()> viewSeries) -> QCoro::Task<> {
                detailPages << series.title;
                if (viewSeriesOnOpen)
                    viewSeries();
                co_return;
            };
        }
        services.play = [this](PlayableSource source, QList<PlayableSource> queue, int at) -> QCoro::Task<> {
            plays << Play{source, queue, at};
            co_return;
        };
        services.prewarmPosters = [](QStringList) {};
        panel = std::make_unique<SeriesBodyPanel>(std::move(services));
        panel->setNav(nav.get());
        panel->setGroupKey(row);
        panel->start();
        EXPECT_TRUE(driveUntil([&] { return !panel->isLoading() && panel->view() != QLatin1String("loading"); }));
        return *panel;
    }
    // The detail page's services over the test's index, lists, history and snack bars.
    SearchDetailServices detailServices()
    {
        if (!tmdbCache)
            tmdbCache = std::make_unique<TmdbEnrichmentService>(MetadataFileCache(root.path() + QStringLiteral("/tmdb")));
        SearchDetailServices services;
        services.index = index.get();
        services.enrichment = tmdbCache.get();
        services.userContent = lists.get();
        services.watchHistory = history.get();
        services.snackBars = &snacks;
        return services;
    }
    QStringList shownTitles() const
    {
        QStringList titles;
        for (int i = 0; i < panel->seriesCount(); ++i)
            titles << panel->seriesAt(i)->title;
        return titles;
    }
    bool key(int k) { return panel->handleKey(KeyInput::classify(k, true, false)); }
    void focusSeries(const QString &title)
    {
        const int at = int(shownTitles().indexOf(title));
        ASSERT_GE(at, 0);
        while (panel->gridIndex() < at)
            key(Qt::Key_Right);
    }
    // OK on `title`'s card: with the default opener its seasons show at once. False when
    // they do not.
    bool openSeasonsOf(const QString &title)
    {
        focusSeries(title);
        key(Qt::Key_Return);
        return pumpUntil([&] { return panel->isSeasonsLevel(); });
    }
    const M3UEntry &episodeOf(const QString &key, int season, int episode)
    {
        return (*index->index().seriesMap->find(key)->seasons.find(season))[episode - 1];
    }
    void watched(const M3UEntry &entry, qint64 positionS, qint64 durationS)
    {
        WatchHistoryEntry seen;
        seen.entryId = entryIdForM3UEntry(entry);
        seen.title = entry.name;
        seen.type = QStringLiteral("series");
        seen.position = std::chrono::seconds(positionS);
        seen.duration = std::chrono::seconds(durationS);
        seen.watchedAt = clock->now();
        seen.lastResumedAt = clock->now();
        drive(history->save(seen));
    }

    struct Play {
        PlayableSource source;
        QList<PlayableSource> queue;
        int at = 0;
    };
    RecordingUrlChannel urlChannel;
    PageHost pages;
    std::unique_ptr<TmdbEnrichmentService> tmdbCache;
    std::unique_ptr<SeriesBodyPanel> panel;
    QStringList detailPages;
    QList<Play> plays;
    bool viewSeriesOnOpen = true;
};

TEST_F(SeriesScreenTest, ViewSeriesStartsOnTheEpisodeToContinue)
{
    loadPlaylist(seriesPlaylist(), ContentSection::series);
    watched(episodeOf(QStringLiteral("ciudad oscura"), 1, 3), 754, 1508);
    mount(std::nullopt);
    focusSeries(QStringLiteral("Ciudad Oscura"));
    EXPECT_EQ(panel->playLabel(), QStringLiteral("Reproducir T1E1"));
    EXPECT_TRUE(key(Qt::Key_Return));
    ASSERT_TRUE(pumpUntil([&] { return panel->isSeasonsLevel(); }));
    EXPECT_EQ(detailPages, (QStringList{QStringLiteral("Ciudad Oscura")}));
    EXPECT_EQ(panel->seasonPosition(), 0);
    EXPECT_EQ(panel->episodePosition(), 2);
    EXPECT_EQ(panel->playLabel(), QStringLiteral("Continuar T1E3 · 12:34"));
    EXPECT_EQ(panel->seasonRows()->countTextFor(0), QStringLiteral("3 / 3"));
    EXPECT_EQ(panel->seasonRows()->countTextFor(1), QStringLiteral("2 episodios"));

    // Watched to 97 %: the next episode, without resuming.
    clock->advance(1000);
    watched(episodeOf(QStringLiteral("ciudad oscura"), 1, 3), 970, 1000);
    EXPECT_EQ(panel->playLabel(), QStringLiteral("Reproducir T2E1"));

    // Back: the seasons give way to the grid; on the grid Back is the shell's.
    EXPECT_TRUE(key(Qt::Key_Escape));
    EXPECT_FALSE(panel->isSeasonsLevel());
    EXPECT_FALSE(key(Qt::Key_Escape));
}

TEST_F(SeriesScreenTest, TheDetailPagesViewSeriesShowsTheSeasonsInPlace)
{
    loadPlaylist(seriesPlaylist(), ContentSection::series);
    watched(episodeOf(QStringLiteral("ciudad oscura"), 2, 1), 300, 1200);
    mount(std::nullopt, true);
    focusSeries(QStringLiteral("Ciudad Oscura"));
    QSignalSpy refocused(panel.get(), &SeriesBodyPanel::focusRequested);

    // OK opens the series' detail page, whose first action is "Ver serie".
    EXPECT_TRUE(key(Qt::Key_Return));
    auto *page = qobject_cast<SearchDetailPanel *>(pages.top());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->title(), QStringLiteral("Ciudad Oscura"));
    ASSERT_FALSE(page->actions().isEmpty());
    EXPECT_EQ(page->actions().first().label, QStringLiteral("Ver serie"));
    EXPECT_FALSE(panel->isSeasonsLevel());

    // "Ver serie" closes the page and shows the seasons here, on the episode to
    // continue; the shell's focus stays in this section with no return point.
    EXPECT_TRUE(page->handleKey(KeyInput::classify(Qt::Key_Return, true, false)));
    EXPECT_EQ(pages.top(), nullptr);
    EXPECT_TRUE(panel->isSeasonsLevel());
    EXPECT_EQ(panel->seasonPosition(), 1);
    EXPECT_EQ(panel->episodePosition(), 0);
    EXPECT_EQ(panel->playLabel(), QStringLiteral("Continuar T2E1 · 05:00"));
    EXPECT_FALSE(nav->hasReturnPoint());
    EXPECT_EQ(nav->openType(), ContentType::series);
    EXPECT_EQ(nav->layer(), TvNavLayer::body);
    // The screen takes the keys back once the page has gone.
    ASSERT_TRUE(pumpUntil([&] { return refocused.count() > 0; }));
    EXPECT_TRUE(key(Qt::Key_Right));
    EXPECT_EQ(panel->episodePosition(), 1);
}

TEST_F(SeriesScreenTest, ViewSeriesFindsItsSeriesAfterTheListChangedUnderThePage)
{
    loadPlaylist(seriesPlaylist(), ContentSection::series);
    const auto idOf = [&](const QString &key) {
        return PinnedContentFilter::seriesId(*index->index().seriesMap->find(key));
    };
    for (const QString &key : {QStringLiteral("mar abierto"), QStringLiteral("ciudad oscura"), QStringLiteral("piloto unico")})
        wait(lists->addToHistory(idOf(key)));
    mount(QStringLiteral("Historial"), true);
    ASSERT_EQ(shownTitles(), (QStringList{QStringLiteral("Piloto Unico"), QStringLiteral("Ciudad Oscura"),
                                          QStringLiteral("Mar Abierto")}));
    const auto detail = [&] { return qobject_cast<SearchDetailPanel *>(pages.top()); };
    const auto press = [&](int k) { return detail()->handleKey(KeyInput::classify(k, true, false)); };

    // While the page is open another device's history drops the first series: the
    // page's series moves up a place.
    focusSeries(QStringLiteral("Ciudad Oscura"));
    EXPECT_TRUE(key(Qt::Key_Return));
    ASSERT_NE(detail(), nullptr);
    wait(lists->removeFromHistory(idOf(QStringLiteral("piloto unico"))));
    ASSERT_TRUE(pumpUntil([&] { return panel->seriesCount() == 2 && !panel->isLoading(); }));
    EXPECT_TRUE(press(Qt::Key_Return)); // "Ver serie"
    ASSERT_TRUE(pumpUntil([&] { return panel->isSeasonsLevel(); }));
    EXPECT_EQ(panel->activeSeries()->title, QStringLiteral("Ciudad Oscura"));

    // The page takes its own series out of the history: it has left the row, and
    // "Ver serie" opens no other series in its place.
    EXPECT_TRUE(key(Qt::Key_Escape));
    focusSeries(QStringLiteral("Mar Abierto"));
    EXPECT_TRUE(key(Qt::Key_Return));
    ASSERT_NE(detail(), nullptr);
    EXPECT_TRUE(press(Qt::Key_Right));
    EXPECT_TRUE(press(Qt::Key_Right));
    ASSERT_EQ(detail()->actions()[detail()->shownFocusedAction()].label, QStringLiteral("Quitar historial"));
    EXPECT_TRUE(press(Qt::Key_Return));
    ASSERT_TRUE(pumpUntil([&] { return panel->seriesCount() == 1 && !panel->isLoading(); }));
    EXPECT_TRUE(press(Qt::Key_Left));
    EXPECT_TRUE(press(Qt::Key_Left));
    EXPECT_TRUE(press(Qt::Key_Return)); // "Ver serie"
    EXPECT_EQ(pages.top(), nullptr);
    EXPECT_FALSE(panel->isSeasonsLevel());
}

TEST_F(SeriesScreenTest, AnEpisodePlaysWithTheWholeSeriesAsItsQueue)
{
    loadPlaylist(seriesPlaylist(), ContentSection::series);
    mount(std::nullopt);
    ASSERT_TRUE(openSeasonsOf(QStringLiteral("Ciudad Oscura")));
    // Down to season 2, Right to its second episode.
    EXPECT_TRUE(key(Qt::Key_Down));
    EXPECT_TRUE(key(Qt::Key_Right));
    EXPECT_EQ(panel->seasonPosition(), 1);
    EXPECT_EQ(panel->episodePosition(), 1);
    EXPECT_TRUE(key(Qt::Key_Return));
    ASSERT_TRUE(pumpUntil([&] { return plays.size() == 1 && lists->history().size() == 1; }));
    ASSERT_EQ(plays[0].queue.size(), 7);
    EXPECT_EQ(plays[0].at, 4) << "S1E1 S1E2 S1E3 S2E1 [S2E2]";
    EXPECT_EQ(plays[0].source.url, episodeOf(QStringLiteral("ciudad oscura"), 2, 2).url);
    EXPECT_EQ(plays[0].queue.last().url, episodeOf(QStringLiteral("ciudad oscura"), 3, 2).url);
    EXPECT_EQ(lists->history().first(), QStringLiteral("series:series netflix:ciudad oscura"));

    // A one-episode series plays without a queue.
    key(Qt::Key_Escape);
    ASSERT_TRUE(openSeasonsOf(QStringLiteral("Piloto Unico")));
    key(Qt::Key_Return);
    ASSERT_TRUE(pumpUntil([&] { return plays.size() == 2; }));
    EXPECT_TRUE(plays[1].queue.isEmpty());
    EXPECT_EQ(plays[1].source.url, episodeOf(QStringLiteral("piloto unico"), 1, 1).url);
}

TEST_F(SeriesScreenTest, ArrowsCrossSeasonsAndReachTheActions)
{
    loadPlaylist(seriesPlaylist(), ContentSection::series);
    mount(std::nullopt);
    ASSERT_TRUE(openSeasonsOf(QStringLiteral("Ciudad Oscura")));
    struct Step {
        int key;
        int season;
        int episode;
        SeriesBodyPanel::DetailFocus focus;
    };
    using F = SeriesBodyPanel::DetailFocus;
    const QList<Step> steps{
        {Qt::Key_Right, 0, 1, F::episodes}, {Qt::Key_Right, 0, 2, F::episodes}, {Qt::Key_Right, 1, 0, F::episodes},
        {Qt::Key_Left, 0, 2, F::episodes},  {Qt::Key_Down, 1, 0, F::episodes},  {Qt::Key_Down, 2, 0, F::episodes},
        {Qt::Key_Down, 2, 0, F::episodes},  {Qt::Key_Right, 2, 1, F::episodes}, {Qt::Key_Right, 2, 1, F::episodes},
        {Qt::Key_Up, 1, 0, F::episodes},    {Qt::Key_Up, 0, 0, F::episodes},    {Qt::Key_Up, 0, 0, F::actionButtons},
        {Qt::Key_Right, 0, 0, F::actionButtons}, {Qt::Key_Up, 0, 0, F::heroText}, {Qt::Key_Down, 0, 0, F::actionButtons},
        {Qt::Key_Down, 0, 0, F::episodes},
    };
    for (const Step &step : steps) {
        EXPECT_TRUE(key(step.key));
        EXPECT_EQ(panel->seasonPosition(), step.season);
        EXPECT_EQ(panel->episodePosition(), step.episode);
        EXPECT_EQ(panel->detailFocus(), step.focus);
    }
    EXPECT_EQ(panel->actionIndex(), 0) << "heroText → actions starts at the first button";
}

// A click or tap on one of the hero's five actions is OK on it, from wherever the focus
// stood; the grid level has no actions to tap.
TEST_F(SeriesScreenTest, TheHerosActionsAreTapsThatRunWhatOkRuns)
{
    loadPlaylist(seriesPlaylist(), ContentSection::series);
    mount(std::nullopt);
    panel->tapAction(0);
    EXPECT_FALSE(panel->isSeasonsLevel());
    EXPECT_TRUE(plays.isEmpty());
    ASSERT_TRUE(openSeasonsOf(QStringLiteral("Ciudad Oscura")));
    ASSERT_EQ(panel->detailFocus(), SeriesBodyPanel::DetailFocus::episodes);

    panel->tapAction(0);
    EXPECT_TRUE(panel->actionsFocused());
    EXPECT_EQ(panel->actionIndex(), 0);
    ASSERT_TRUE(pumpUntil([&] { return plays.size() == 1; }));
    EXPECT_EQ(plays[0].source.url, episodeOf(QStringLiteral("ciudad oscura"), 1, 1).url);
    EXPECT_EQ(plays[0].queue.size(), 7);

    const QString first = episodeOf(QStringLiteral("ciudad oscura"), 1, 1).url;
    panel->tapAction(1);
    EXPECT_EQ(urlChannel.calls, (QStringList{QStringLiteral("canLaunch ") + first, QStringLiteral("launch ") + first}));
    panel->tapAction(2);
    EXPECT_EQ(snacks.text(), QStringLiteral("Trailer no disponible para esta serie"));
    panel->tapAction(3);
    ASSERT_TRUE(pumpUntil([&] { return snacks.text() == QStringLiteral("Añadido a lista: Ciudad Oscura"); }));
    EXPECT_TRUE(lists->isInMyList(QStringLiteral("series:series netflix:ciudad oscura")));
    ASSERT_TRUE(pumpUntil([&] { return lists->isInHistory(QStringLiteral("series:series netflix:ciudad oscura")); }));
    panel->tapAction(4);
    EXPECT_EQ(panel->actionIndex(), 4);
    ASSERT_TRUE(pumpUntil([&] { return !lists->isInHistory(QStringLiteral("series:series netflix:ciudad oscura")); }));

    // Outside the row: nothing moves.
    panel->tapAction(5);
    panel->tapAction(-1);
    EXPECT_EQ(panel->actionIndex(), 4);
    EXPECT_EQ(plays.size(), 1);
}

TEST_F(SeriesScreenTest, TheHerosActionsSpeakAsWrittenAndOpenTheAddressOnlyWhenItCan)
{
    loadPlaylist(seriesPlaylist(), ContentSection::series);
    mount(std::nullopt);
    ASSERT_TRUE(openSeasonsOf(QStringLiteral("Ciudad Oscura")));
    key(Qt::Key_Up); // the actions
    ASSERT_TRUE(panel->actionsFocused());
    key(Qt::Key_Right);
    key(Qt::Key_Right);
    key(Qt::Key_Right);
    EXPECT_EQ(panel->actionIndex(), 3);
    EXPECT_TRUE(key(Qt::Key_Return));
    ASSERT_TRUE(pumpUntil([&] { return snacks.isVisible(); }));
    EXPECT_EQ(snacks.text(), QStringLiteral("Añadido a lista: Ciudad Oscura"));
    EXPECT_TRUE(key(Qt::Key_Return));
    ASSERT_TRUE(pumpUntil([&] { return snacks.text() == QStringLiteral("Quitado de lista: Ciudad Oscura"); }));
    clock->advance(2000);
    EXPECT_FALSE(snacks.isVisible());

    key(Qt::Key_Left);
    EXPECT_TRUE(key(Qt::Key_Return));
    EXPECT_EQ(snacks.text(), QStringLiteral("Trailer no disponible para esta serie"));

    // "Open ext. player": S1E1's address, once, when the channel can open it.
    key(Qt::Key_Left);
    ASSERT_EQ(panel->actionIndex(), 1);
    const QString first = episodeOf(QStringLiteral("ciudad oscura"), 1, 1).url;
    EXPECT_TRUE(key(Qt::Key_Return));
    EXPECT_EQ(urlChannel.calls, (QStringList{QStringLiteral("canLaunch ") + first, QStringLiteral("launch ") + first}));
    urlChannel.calls.clear();
    urlChannel.can = false;
    const int serial = snacks.serial();
    EXPECT_TRUE(key(Qt::Key_Return));
    EXPECT_EQ(urlChannel.calls, (QStringList{QStringLiteral("canLaunch ") + first})) << "no launch";
    EXPECT_EQ(snacks.serial(), serial) << "silent";
}

// "Remove from History" on a series another screen opened (Home's "More info", a
// search result), reached as a user does: the detail page's "Ver serie", an episode
// played, then the fifth action. The series shows alone, so the history's change
// reloads the screen at once and frees the series shown.
TEST_F(SeriesScreenTest, HistoryRemovalOnASeriesOpenedFromHomeOrSearchInASecondProcess)
{
    if (!qEnvironmentVariable("GLIBC_TUNABLES").contains(QStringLiteral("perturb")))
        GTEST_SKIP() << "run by RemovingASeriesOpenedFromHomeOrSearchFromTheHistoryReadsNoFreedMemory";
    loadPlaylist(seriesPlaylist(), ContentSection::series);
    const SeriesMap &all = *index->index().seriesMap;
    struct Case {
        const char *from;
        SeriesGroup series;
    };
    // Home's slide carries the series itself; a search result is an entry that stands
    // for its series, which the search screen looks up before opening the page.
    const QList<Case> cases{
        {"Home", *all.find(QStringLiteral("ciudad oscura"))},
        {"Search", *ContentDetailLauncher::seriesGroupForEntry(
                           CatalogSearch::seriesSearchEntry(episodeOf(QStringLiteral("mar abierto"), 1, 1), all),
                           index.get())},
    };
    const auto gridInstalls = [] { return LogCapture::perfTexts().filter(QStringLiteral("SERIES grid shown")).size(); };
    std::vector<QCoro::Task<>> openings;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.from);
        const QString title = c.series.title;
        const QString id = PinnedContentFilter::seriesId(c.series);
        panel.reset();
        nav->goToSectionBody(0, 0);
        openings.push_back(ContentDetailLauncher::openSeries(&pages, nav.get(), c.series, {}, detailServices()));
        auto *detail = qobject_cast<SearchDetailPanel *>(pages.top());
        ASSERT_NE(detail, nullptr);
        ASSERT_EQ(detail->actions().first().label, QStringLiteral("Ver serie"));
        EXPECT_TRUE(detail->handleKey(KeyInput::classify(Qt::Key_Return, true, false)));
        // The shell builds the Series section's screen as it opens.
        ASSERT_EQ(nav->openIndex(), kSeriesSection);
        mount(std::nullopt);
        ASSERT_TRUE(pumpUntil([&] {
            return panel->isSeasonsLevel() && panel->seriesCount() == 1 && panel->activeSeries()->title == title;
        }));
        const qsizetype played = plays.size();
        EXPECT_TRUE(key(Qt::Key_Return));
        ASSERT_TRUE(pumpUntil([&] { return plays.size() == played + 1 && lists->isInHistory(id); }));
        ASSERT_TRUE(pumpUntil([&] { return !panel->isLoading() && panel->isSeasonsLevel(); }));

        EXPECT_TRUE(key(Qt::Key_Up));
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(key(Qt::Key_Right));
        ASSERT_EQ(panel->actionLabels()[panel->actionIndex()], QStringLiteral("Quitar del historial"));
        // With no load running, the history's change reloads the screen within the
        // action itself: the list the action started from is freed before it reads.
        ASSERT_TRUE(pumpUntil([&] { return !panel->isLoadRunning(); }));
        const qsizetype installs = gridInstalls();
        EXPECT_TRUE(key(Qt::Key_Return));
        ASSERT_EQ(gridInstalls(), installs + 1) << "the screen was reloaded within the action";
        ASSERT_TRUE(pumpUntil([&] { return !lists->isInHistory(id); }));
        EXPECT_EQ(snacks.text(), QStringLiteral("Eliminado del historial: ") + title);
        EXPECT_EQ(panel->activeSeries()->title, title);
    }
}

TEST_F(SeriesScreenTest, RemovingASeriesOpenedFromHomeOrSearchFromTheHistoryReadsNoFreedMemory)
{
    // glibc overwrites every freed block (no per-thread cache keeps one aside), so a
    // read of the freed series meets garbage instead of the old bytes.
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's allocator ignores glibc's settings and keeps a freed block's
    // bytes, and the read that matters happens inside the string library, which the
    // sanitizer does not watch: have it overwrite freed blocks in the same way.
    const QByteArray options = qgetenv("ASAN_OPTIONS");
    qputenv("ASAN_OPTIONS", options + ":max_free_fill_size=65536:free_fill_byte=165");
    const auto restore = qScopeGuard([&] { qputenv("ASAN_OPTIONS", options); });
#endif
    QByteArray output;
    EXPECT_TRUE(secondProcessPasses(
            QStringLiteral("SeriesScreenTest.HistoryRemovalOnASeriesOpenedFromHomeOrSearchInASecondProcess"),
            "GLIBC_TUNABLES", QStringLiteral("glibc.malloc.tcache_count=0:glibc.malloc.perturb=165"), &output));
}

TEST_F(SeriesScreenTest, ASeriesOpenedElsewhereShowsAloneOnItsResumeEpisode)
{
    loadPlaylist(seriesPlaylist(), ContentSection::series);
    watched(episodeOf(QStringLiteral("ciudad oscura"), 2, 1), 600, 1000);
    index->openSeries(QStringLiteral("ciudad oscura"));
    mount(std::nullopt);
    EXPECT_EQ(shownTitles(), (QStringList{QStringLiteral("Ciudad Oscura")}));
    ASSERT_TRUE(pumpUntil([&] { return panel->isSeasonsLevel(); }));
    EXPECT_EQ(panel->seasonPosition(), 1);
    EXPECT_EQ(panel->episodePosition(), 0);
    EXPECT_TRUE(enrichment.calls.contains(QStringLiteral("fetch tv! Ciudad Oscura")));
}

// The screen asks for its focus again a little later; closed within that time, its
// waits end with it rather than staying parked on the clock (at exit, for good).
TEST_F(SeriesScreenTest, TheFocusRequestsLaterEndWithTheScreen)
{
    loadPlaylist(seriesPlaylist(), ContentSection::series);
    const int before = detachedTasksRunning();
    index->openSeries(QStringLiteral("ciudad oscura"));
    mount(std::nullopt);
    ASSERT_TRUE(pumpUntil([&] { return panel->isSeasonsLevel(); }));
    ASSERT_GT(detachedTasksRunning(), before);
    panel.reset();
    EXPECT_TRUE(pumpUntil([&] { return detachedTasksRunning() == before; }));
}

TEST_F(SeriesScreenTest, ABlockedSeriesOpenedElsewhereIsNotShown)
{
    loadPlaylist(seriesPlaylist(), ContentSection::series);
    wait(parental->addCustomKeyword(QStringLiteral("netflix")));
    index->openSeries(QStringLiteral("ciudad oscura"));
    mount(std::nullopt);
    EXPECT_EQ(shownTitles(), (QStringList{QStringLiteral("Mar Abierto")}));
    EXPECT_FALSE(panel->isSeasonsLevel());
}

TEST_F(SeriesScreenTest, EpisodesWithoutANumberTakeTheTitlesAndStillsOfTheirPlaceInTheSeason)
{
    // Two episodes the playlist gives no number: the cards number them 1 and 2, and
    // their TMDB titles and stills are those of episodes 1 and 2.
    SeriesGroup series;
    series.title = QStringLiteral("Reino Lejano");
    series.group = QStringLiteral("SERIES HBO");
    for (const QString &name : {QStringLiteral("Reino Lejano - Piloto"), QStringLiteral("Reino Lejano - El viaje")}) {
        M3UEntry entry;
        entry.name = name;
        entry.group = series.group;
        entry.section = ContentSection::series;
        entry.seriesTitle = series.title;
        entry.season = 1;
        entry.url = QStringLiteral("http://vod.example/reino/") + QString::number(qHash(name)) + QStringLiteral(".mkv");
        series.seasons[1] << entry;
    }
    VisualMetadata record;
    record.contentId = VodEnrichment::contentIdFor(seriesMetadataEntry(series));
    record.tmdbId = QStringLiteral("4242");
    enrichment.records.insert(record.contentId, record);
    TmdbClient::setUserToken(QStringLiteral("episode-titles-token"));
    const auto forget = qScopeGuard([] { TmdbClient::setUserToken(std::nullopt); });
    prefs->setString(TmdbEpisodeTitles::preferenceKey(QStringLiteral("4242"), 1),
                     QStringLiteral(R"({"at":%1,"eps":[{"n":0,"t":"Especial"},{"n":1,"t":"El comienzo"},)"
                                    R"({"n":2,"t":"La travesía","s":"http://img.example/still2.jpg"}]})")
                             .arg(Clock::instance().nowMs()));

    TmdbEpisodeTitles titles;
    SeasonRows rows(&enrichment, &titles);
    rows.setSeries(&series);
    rows.setFocus(0, 0, true);
    ASSERT_TRUE(pumpUntil([&] { return titles.forSeason(QStringLiteral("4242"), 1).has_value(); }));
    auto *episodes = qobject_cast<QAbstractItemModel *>(rows.data(rows.index(0), SeasonRows::EpisodesRole).value<QObject *>());
    ASSERT_NE(episodes, nullptr);
    ASSERT_EQ(episodes->rowCount(), 2);
    const auto role = [&](int row, int which) { return episodes->index(row, 0).data(which).toString(); };
    EXPECT_EQ(role(0, EpisodeRowModel::NumberRole), QStringLiteral("E01"));
    EXPECT_EQ(role(0, EpisodeRowModel::LabelRole), QStringLiteral("El comienzo"));
    EXPECT_EQ(role(1, EpisodeRowModel::NumberRole), QStringLiteral("E02"));
    EXPECT_EQ(role(1, EpisodeRowModel::LabelRole), QStringLiteral("La travesía"));
    EXPECT_EQ(role(1, EpisodeRowModel::ImageRole), QStringLiteral("http://img.example/still2.jpg"));
}

TEST_F(SeriesScreenTest, WithoutAnOpenLookupTheCardShowsTheLogoNotASpinner)
{
    loadPlaylist(seriesPlaylist(), ContentSection::series);
    mount(QStringLiteral("SERIES HBO"));
    ASSERT_EQ(shownTitles(), (QStringList{QStringLiteral("Mar Abierto")}));
    const QModelIndex card = panel->seriesModel()->index(0, 0);
    EXPECT_FALSE(card.data(SeriesGridModel::SpinningRole).toBool());
    EXPECT_EQ(card.data(SeriesGridModel::PosterRole).toString(), QStringLiteral("http://img.example/Mar Abierto.png"));
    EXPECT_EQ(card.data(SeriesGridModel::SubtitleRole).toString(), QStringLiteral("1T · 2ep"));
    AppStrings::setCurrentLocale(QStringLiteral("en"));
    EXPECT_EQ(card.data(SeriesGridModel::SubtitleRole).toString(), QStringLiteral("1S · 2ep"));
    AppStrings::setCurrentLocale(QStringLiteral("es"));

    // While a lookup is open it spins.
    enrichment.open.insert(VodEnrichment::contentIdFor(seriesMetadataEntry(*panel->seriesAt(0))));
    EXPECT_TRUE(card.data(SeriesGridModel::SpinningRole).toBool());
    EXPECT_TRUE(card.data(SeriesGridModel::PosterRole).toString().isEmpty());
}

} // namespace
} // namespace tesk::testing
