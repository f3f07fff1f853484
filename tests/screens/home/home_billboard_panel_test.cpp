// The home billboard: its slide sequence from the real index, the rotation with and
// without ads, the keys and buttons, refreshes that change nothing, parental blocks and
// the metadata asked for ahead.
#include "home_test_support.h"

#include "catalog/repositories/content_locator.h"
#include "platform/channels/platform_channel.h"
#include "platform/channels/platform_channels.h"
#include "support/qt_printing.h"

#include <QSemaphore>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>

namespace tesk::testing {
namespace {

// Three films, then thirty series in ten provider groups of three; "Serie 7" has its
// newest episode S02E05.
QString filmsAndSeries()
{
    QString body;
    for (int i = 0; i < 3; ++i)
        body += filmLine(i, 2020 + i);
    for (int s = 0; s < 30; ++s) {
        const QString name = QStringLiteral("Serie %1").arg(s);
        const QString group = QStringLiteral("SERIES G%1").arg(s / 3);
        body += episodeLine(name, 1, 1, group);
        if (s == 7)
            body += episodeLine(name, 2, 5, group);
    }
    return body;
}

// F: film, S: series, #: ad place.
QString shape(const QList<HomeSlide> &slides)
{
    QString text;
    for (const HomeSlide &slide : slides)
        text += slide.isAd ? u'#' : slide.item->kind == HomeRailItemKind::movie ? u'F' : u'S';
    return text;
}

QByteArray adManifest(int duration, const char *link = nullptr)
{
    QByteArray ad = R"({"image":"https://ads.example/house.png","title":"Casa","duration":)" + QByteArray::number(duration);
    if (link)
        ad += R"(,"link":")" + QByteArray(link) + '"';
    return R"({"ads":[)" + ad + "}]}";
}

// Records every call of the URL opener.
class RecordingOpener final : public ChannelHandler {
public:
    ChannelReply handle(const QString &method, const QVariantList &args) override
    {
        calls << method + QLatin1Char(' ') + (args.isEmpty() ? QString() : args[0].toString());
        return ChannelReply::success(true);
    }
    QStringList calls;
};

class BillboardTest : public HomeTest {
protected:
    // Loads the list with its films and series and mounts the screen on it.
    HomeBillboardPanel &showBillboard(const QString &body, bool waitForSeries = true)
    {
        loadPlaylist(body, {ContentSection::movies, ContentSection::series});
        drive(index->ensureSeriesMapReady());
        mount();
        EXPECT_TRUE(settled());
        if (waitForSeries) {
            EXPECT_TRUE(runUntil([&] { return shape(panel->slides()).contains(u'S') && !panel->isRefreshing(); }, 400));
        }
        return *panel;
    }
    void serveAds(const QByteArray &manifest)
    {
        adsServer.on("GET", QStringLiteral("/ads/manifest.json"), Reply::json(manifest));
        drive(ads->refresh());
    }
};

} // namespace

TEST_F(BillboardTest, FilmsAndSeriesAlternateInRunsOfTwoWithAdPlacesBetween)
{
    showBillboard(filmsAndSeries());
    EXPECT_EQ(shape(panel->slides()), QStringLiteral("FF#SS#F#SS#SS#SS#SS#SS#SS#SS#SS#SS"))
            << "3 films and the 20 newest series; no ad at the end";
    EXPECT_EQ(panel->view(), QStringLiteral("content"));
    EXPECT_EQ(panel->badge(), QStringLiteral("1 / 34"));
    EXPECT_EQ(panel->kicker(), QStringLiteral("PELÍCULA · ÚLTIMAS SUBIDAS"));
    EXPECT_EQ(panel->buttons(), (QStringList{"Ver ahora", "Más info", "Ver más"}));
    EXPECT_EQ(panel->hint(), QStringLiteral("▲▼ cambiar   ·   ◀▶ botones   ·   OK elegir   ·   ← menú"));
    EXPECT_TRUE(ContentLocator::instance().billboardReady());

    // The series kickers: a newest episode with season and episode numbers.
    QStringList kickers;
    for (const HomeSlide &slide : panel->slides())
        if (!slide.isAd && slide.item->label() == QStringLiteral("Serie 7"))
            kickers << HomeSlides::kicker(*slide.item);
    EXPECT_EQ(kickers, QStringList{"SERIE · NUEVO EPISODIO T2 E5"});

    // The cap of 24 titles, and a list that runs out going on alone.
    QList<HomeRailItem> films;
    QList<HomeRailItem> series;
    for (int i = 0; i < 20; ++i) {
        films << HomeRailItem{HomeRailItemKind::movie, M3UEntry{}, std::nullopt, std::nullopt};
        series << HomeRailItem{HomeRailItemKind::series, std::nullopt, SeriesGroup{}, std::nullopt};
    }
    EXPECT_EQ(shape(HomeSlides::buildSequence(films, series)), QStringLiteral("FF#SS#FF#SS#FF#SS#FF#SS#FF#SS#FF#SS"));
    EXPECT_EQ(shape(HomeSlides::buildSequence(films.mid(0, 5), {})), QStringLiteral("FF#FF#F"));
    EXPECT_EQ(shape(HomeSlides::buildSequence({}, series.mid(0, 1))), QStringLiteral("S"));
}

TEST_F(BillboardTest, WithoutTitlesTheEmptyViewWaitsAndTheSectionsArePreloaded)
{
    loadPlaylist(m3uLine(QStringLiteral("Noticias"), QStringLiteral("Canal 1"), QStringLiteral("http://l/1.ts"))
                         + m3uLine(QStringLiteral("RADIO Pop"), QStringLiteral("Pop FM"), QStringLiteral("http://r/1.mp3")),
                 {});
    mount();
    ASSERT_TRUE(settled());
    EXPECT_EQ(panel->view(), QStringLiteral("empty"));
    EXPECT_EQ(panel->emptyText(), QStringLiteral("Cargando lo último…"));
    EXPECT_TRUE(panel->buttons().isEmpty());
    ASSERT_TRUE(runUntil([&] { return index->isSectionReady(ContentSection::radio); }));
    EXPECT_TRUE(index->isSectionReady(ContentSection::live));
    EXPECT_TRUE(index->isSectionReady(ContentSection::movies));

    // Without slides only Back, Left and Up act.
    EXPECT_FALSE(press(Qt::Key_Down));
    EXPECT_FALSE(press(Qt::Key_Return));
    EXPECT_TRUE(press(Qt::Key_Up));
    EXPECT_EQ(nav->layer(), TvNavLayer::menu);
}

TEST_F(BillboardTest, AdPlacesShowTheNextAdOrAreSkippedAndTheirDelaysAreClamped)
{
    showBillboard(filmsAndSeries());
    // Waits `ms` and checks that the billboard turns from slide `from` to `to` just then.
    const auto turnsAfter = [&](qint64 ms, int from, int to) {
        clock->advance(ms - 1);
        const bool waited = panel->currentIndex() == from;
        clock->advance(1);
        return waited && panel->currentIndex() == to;
    };
    // No active ad: Down from the slide before an ad place lands on the slide after it.
    press(Qt::Key_Down);
    ASSERT_EQ(panel->currentIndex(), 1);
    press(Qt::Key_Down);
    EXPECT_EQ(panel->currentIndex(), 3);
    press(Qt::Key_Up);
    EXPECT_EQ(panel->currentIndex(), 1) << "moving back skips it too";
    EXPECT_TRUE(turnsAfter(15'000, 1, 3)) << "after a key the billboard waits 15 s, then skips the ad place";
    EXPECT_TRUE(turnsAfter(8'000, 3, 4)) << "a title stays 8 s when the timer moves on";

    const struct {
        int duration;
        qint64 byKey;
        qint64 byTimer;
    } cases[] = {{90, 60'000, 90'000}, {5, 15'000, 5'000}, {0, 15'000, 1'000}, {-3, 15'000, 1'000}};
    for (const auto &c : cases) {
        serveAds(adManifest(c.duration));
        ASSERT_EQ(ads->billboardAds().size(), 1);
        // By key: from slide 4 down to the ad place 5.
        while (panel->currentIndex() != 4)
            press(Qt::Key_Down);
        press(Qt::Key_Down);
        ASSERT_EQ(panel->currentIndex(), 5);
        EXPECT_EQ(panel->view(), QStringLiteral("ad"));
        EXPECT_EQ(panel->adTitle(), QStringLiteral("Casa"));
        EXPECT_EQ(panel->adImage(), QStringLiteral("https://ads.example/house.png"));
        EXPECT_EQ(panel->badge(), QStringLiteral("6 / 34"));
        EXPECT_TRUE(turnsAfter(c.byKey, 5, 6)) << "by key, duration " << c.duration;
        // By the timer: slide 4 turns into the ad place.
        press(Qt::Key_Up);
        press(Qt::Key_Up);
        ASSERT_EQ(panel->currentIndex(), 4);
        ASSERT_TRUE(turnsAfter(15'000, 4, 5));
        EXPECT_TRUE(turnsAfter(c.byTimer, 5, 6)) << "by the timer, duration " << c.duration;
    }
}

TEST_F(BillboardTest, ButtonsMoveWithLeftAndRightAndRunOnOk)
{
    RecordingOpener opener;
    PlatformChannels::instance().registerChannel(QLatin1String(channels::kUrlLauncher), &opener);
    showBillboard(filmsAndSeries());

    // Left on the first button leaves for the menu; Right stops on the last.
    EXPECT_TRUE(press(Qt::Key_Right));
    EXPECT_TRUE(press(Qt::Key_Right, KeyInput::Phase::Repeat));
    EXPECT_TRUE(press(Qt::Key_Right));
    EXPECT_EQ(panel->focusedButton(), 2);
    EXPECT_FALSE(press(Qt::Key_Left, KeyInput::Phase::Up)) << "releases are not taken";
    press(Qt::Key_Left);
    press(Qt::Key_Left);
    EXPECT_EQ(panel->focusedButton(), 0);
    press(Qt::Key_Left);
    EXPECT_EQ(nav->layer(), TvNavLayer::menu);
    EXPECT_FALSE(press(Qt::Key_Down)) << "outside the body layer the keys are the shell's";
    nav->goToSectionBody(kHome, 0);

    // "Ver ahora" plays the film's address.
    EXPECT_TRUE(press(Qt::Key_Return));
    ASSERT_EQ(played.size(), 1);
    EXPECT_EQ(played[0].url, panel->slides()[0].item->entry->url);
    EXPECT_EQ(played[0].title, panel->slides()[0].item->entry->name);
    // "Más info" opens the film's page; a key repeat acts like a press.
    press(Qt::Key_Right);
    EXPECT_TRUE(press(Qt::Key_Return, KeyInput::Phase::Repeat));
    ASSERT_EQ(openedEntries.size(), 1);
    EXPECT_EQ(openedEntries[0].url, played[0].url);

    // On a series, "Ver ahora" plays its newest episode and "Más info" opens the series.
    while (!panel->slides()[panel->currentIndex()].item || panel->slides()[panel->currentIndex()].item->kind != HomeRailItemKind::series)
        press(Qt::Key_Down);
    const HomeRailItem series = *panel->slides()[panel->currentIndex()].item;
    press(Qt::Key_Return);
    ASSERT_EQ(played.size(), 2);
    EXPECT_EQ(played[1].url, series.latestEpisode->url);
    press(Qt::Key_Right);
    press(Qt::Key_Return);
    ASSERT_EQ(openedSeries.size(), 1);
    EXPECT_EQ(openedSeries[0].title, series.seriesGroup->title);

    // "Ver más" opens the series section's body at row 0; Back comes home again.
    press(Qt::Key_Right);
    press(Qt::Key_Return);
    EXPECT_EQ(nav->openIndex(), kSeries);
    EXPECT_EQ(nav->layer(), TvNavLayer::body);
    EXPECT_EQ(nav->listIndex(), 0);
    nav->handleBack();
    EXPECT_EQ(nav->openIndex(), kHome);
    EXPECT_EQ(nav->layer(), TvNavLayer::body);

    // An ad with a link: one button; OK shows the link and opens nothing.
    serveAds(adManifest(10, "https://maker.example/offer"));
    while (panel->currentIndex() != 1)
        press(Qt::Key_Up);
    press(Qt::Key_Down);
    ASSERT_EQ(panel->view(), QStringLiteral("ad"));
    EXPECT_EQ(panel->buttons(), QStringList{"Más info"});
    press(Qt::Key_Right);
    EXPECT_EQ(panel->focusedButton(), 0);
    press(Qt::Key_Return);
    EXPECT_EQ(snacks.text(), QStringLiteral("Visita: https://maker.example/offer"));
    EXPECT_TRUE(opener.calls.isEmpty());
    EXPECT_EQ(played.size(), 2);
    EXPECT_EQ(openedEntries.size(), 1);
    // Without a link there is no button and OK does nothing.
    serveAds(adManifest(10));
    press(Qt::Key_Up);
    press(Qt::Key_Down);
    ASSERT_EQ(panel->view(), QStringLiteral("ad"));
    EXPECT_TRUE(panel->buttons().isEmpty());
    snacks.clearSnackBars();
    EXPECT_TRUE(press(Qt::Key_Return));
    EXPECT_FALSE(snacks.isVisible());

    // Back is the shell's navigation.
    EXPECT_TRUE(press(Qt::Key_Escape));
    EXPECT_NE(nav->layer(), TvNavLayer::body);
    PlatformChannels::instance().registerChannel(QLatin1String(channels::kUrlLauncher), nullptr);
}

TEST_F(BillboardTest, ARefreshWithTheSameTitlesKeepsTheSlideAndItsTimer)
{
    showBillboard(filmsAndSeries());
    press(Qt::Key_Down);
    const qint64 pressedAt = clock->monotonicMs();
    press(Qt::Key_Right);
    const int refreshes = panel->refreshCount();
    QSignalSpy changes(panel.get(), &HomeBillboardPanel::changed);

    // A section load notifies: 400 ms later the billboard refreshes and finds the same titles.
    drive(index->loadSection(ContentSection::live));
    clock->advance(400);
    ASSERT_TRUE(runUntil([&] { return panel->refreshCount() > refreshes && !panel->isRefreshing(); }, 0));
    EXPECT_EQ(panel->currentIndex(), 1);
    EXPECT_EQ(panel->focusedButton(), 1);
    EXPECT_EQ(changes.count(), 0);
    // The turn still comes 15 s after the key, not 8 s after the refresh.
    clock->advance(pressedAt + 15'000 - clock->monotonicMs() - 1);
    EXPECT_EQ(panel->currentIndex(), 1);
    clock->advance(1);
    EXPECT_EQ(panel->currentIndex(), 3);
}

TEST_F(BillboardTest, ANoticeDuringARefreshRunsOneMoreAndTheSeriesMapBringsTheSeries)
{
    // 401 films: the film pick runs in a worker, held there until the test lets it go.
    QString body;
    for (int i = 0; i < 401; ++i)
        body += filmLine(i, 2000 + i % 20);
    for (int s = 0; s < 4; ++s)
        body += episodeLine(QStringLiteral("Serie %1").arg(s), 1, 1);
    loadPlaylist(body, {ContentSection::movies});
    auto gate = std::make_shared<QSemaphore>();
    auto started = std::make_shared<std::atomic<int>>(0);
    HomeBillboardServices services;
    services.index = index.get();
    services.userContent = lists.get();
    services.parental = parental.get();
    services.ads = ads.get();
    services.enrichment = enrichment.get();
    services.picks.pickFilms = [gate, started](const M3UEntryList &entries) {
        if (started->fetch_add(1) == 0)
            gate->acquire();
        return HomeRailBuilder::_buildRecentMovies(entries);
    };
    panel = std::make_unique<HomeBillboardPanel>(std::move(services));
    panel->setNav(nav.get());
    panel->start();
    ASSERT_TRUE(runUntil([&] { return started->load() == 1; }, 0));
    ASSERT_TRUE(panel->isRefreshing());

    // The series section's notice falls inside the running refresh.
    drive(index->loadSection(ContentSection::series));
    gate->release();
    ASSERT_TRUE(runUntil([&] { return !panel->isRefreshing(); }, 0));
    EXPECT_GE(panel->refreshCount(), 2) << "the notice is kept: one more refresh after the running one";
    // The series map is built after the section; its notice brings the series in,
    // although the film and series rails of the same index were kept.
    ASSERT_TRUE(runUntil([&] { return shape(panel->slides()).contains(u'S'); }));
    EXPECT_EQ(shape(panel->slides()).count(u'S'), 3) << "three series of their one provider group";
}

TEST_F(BillboardTest, TitlesOfBlockedGroupsNeverShowAndAParentalChangeRefreshes)
{
    QString body;
    for (int i = 0; i < 3; ++i)
        body += filmLine(i, 2024, QStringLiteral("ESTRENOS"));
    body += filmLine(10, 2025, QStringLiteral("PELICULAS PROHIBIDAS"));
    body += episodeLine(QStringLiteral("Serie Prohibida"), 1, 1, QStringLiteral("SERIES PROHIBIDAS"));
    body += episodeLine(QStringLiteral("Serie Libre"), 1, 1, QStringLiteral("SERIES"));
    showBillboard(body);
    EXPECT_TRUE(sequence().contains(QStringLiteral("Film 10")));
    EXPECT_TRUE(sequence().contains(QStringLiteral("Serie Prohibida")));

    tesk::testing::waitFor(parental->addCustomKeyword(QStringLiteral("prohibid")));
    ASSERT_TRUE(runUntil([&] { return !sequence().contains(QStringLiteral("Film 10")) && !panel->isRefreshing(); }));
    EXPECT_FALSE(sequence().contains(QStringLiteral("Serie Prohibida")));
    EXPECT_TRUE(sequence().contains(QStringLiteral("Serie Libre")));
    EXPECT_EQ(sequence().size(), 6);
}

TEST_F(BillboardTest, TheTitleInViewIsAskedForAtOnceAndTheFollowingThroughTheDebounce)
{
    showBillboard(filmsAndSeries());
    // Slides 0 and 1 are films, 3 and 4 series: film 0 at once; of the others only the
    // last survives the debounce.
    ASSERT_TRUE(tmdb.waitForRequests(1));
    ASSERT_TRUE(runUntil([&] { return enrichment->inFlightCount() == 0; }, 0));
    clock->advance(600);
    ASSERT_TRUE(runUntil([&] { return tmdb.requestCount() > 0 && enrichment->inFlightCount() == 0 && enrichment->queuedCount() == 0; }, 0));
    // The titles asked for, in order (a search with a year is asked again without it).
    QStringList asked;
    for (const RecordedRequest &request : tmdb.requests()) {
        const QString title = request.path.section(u'/', -1) + QLatin1Char(' ') + request.queryValue(u"query");
        if (!asked.contains(title))
            asked << title;
    }
    EXPECT_EQ(panel->slides()[0].item->label(), QStringLiteral("Film 2")) << "the newest film leads";
    EXPECT_EQ(asked, (QStringList{QStringLiteral("movie Film 2"), QStringLiteral("tv ") + panel->slides()[4].item->label()}));
}

} // namespace tesk::testing
