// The roads from Home to the real player, on the real root in a real window (Xvfb): the
// shell with the home and series bodies over a list whose film and episodes a loopback
// server serves with Range support, the detail page's own player (VideoPlayerScreen over
// libmpv, as the program plays), keys typed on the window. A film played for 20 s of its
// own time and left offers "Continuar" on its page, which resumes it there; an episode
// played from the seasons level ends and the next one is asked for.
#include "shell/ui/page_host.h"
#include "shell/app/app_root.h"
#include "playback/engine/mpv_player.h"
#include "screens/detail/search_detail_panel.h"
#include "screens/home/home_billboard_panel.h"
#include "playback/vod/video_player_screen.h"
#include "screens/series/series_body_panel.h"
#include "shell/view_url.h"
#include "support/log_capture.h"
#include "support/loopback_server.h"
#include "support/playback_media.h"
#include "support/root_over_loaded_list.h"
#include "support/wait.h"

#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

void qml_register_types_Tesk_Screens();

namespace tesk {
namespace {

class PlaybackRoadsOnDisplay : public testing::RootOverLoadedList {
protected:
    PlaybackRoadsOnDisplay()
        : RootOverLoadedList({{ContentType::home, viewUrl(u"Tesk.Screens", u"HomeBillboard")},
                              {ContentType::series, viewUrl(u"Tesk.Screens", u"SeriesBody")}})
    {
    }
    void SetUp() override
    {
        RootOverLoadedList::SetUp();
        if (IsSkipped())
            return;
        [[maybe_unused]] static const bool registered = (qml_register_types_Tesk_Screens(), true);
        ASSERT_TRUE(testing::PlaybackFixtures::instance().ready) << qPrintable(testing::PlaybackFixtures::instance().error);
    }

    // The list, loaded as the index holds a loaded list, then the root; the home body
    // with the keys, its slides made.
    HomeBillboardPanel *showHome()
    {
        const QString base = server.baseUrl();
        const QString list = QStringLiteral("#EXTM3U\n"
                                            "#EXTINF:-1 group-title=\"CINE Estrenos\",Largo Viaje (2025)\n%1/movie/u/p/1.mkv\n"
                                            "#EXTINF:-1 group-title=\"SERIES NETFLIX\",Ciudad Oscura S01E01\n%1/series/u/p/s01e01.mkv\n"
                                            "#EXTINF:-1 group-title=\"SERIES NETFLIX\",Ciudad Oscura S01E02\n%1/series/u/p/s01e02.mkv\n")
                                     .arg(base);
        LazyPlaylistIndex &index = LazyPlaylistIndex::instance();
        testing::waitFor(index.loadFromString(list));
        testing::waitFor(index.loadSection(ContentSection::movies));
        testing::waitFor(index.loadSection(ContentSection::series));
        testing::waitFor(index.ensureSeriesMapReady());
        if (!showRoot())
            return nullptr;
        HomeBillboardPanel *home = nullptr;
        // Home is the first section: Right takes the keys into its body.
        for (int press = 0; press < 3 && !(home && home->bodyFocused()); ++press) {
            key(Qt::Key_Right);
            (void)QTest::qWaitFor([&] {
                home = root()->rootItem()->findChild<HomeBillboardPanel *>();
                return home && home->bodyFocused();
            }, 3000);
        }
        if (!home || !QTest::qWaitFor([&] { return home->bodyFocused() && home->slideCount() >= 2; }, 15000))
            return nullptr;
        return home;
    }
    // Down until the slide shows `title`, then "Más info".
    bool openMoreInfo(HomeBillboardPanel *home, const QString &title)
    {
        for (int press = 0; press <= home->slideCount() && !home->title().contains(title); ++press) {
            const int at = home->currentIndex();
            key(Qt::Key_Down);
            (void)QTest::qWaitFor([&] { return home->currentIndex() != at; }, 3000);
        }
        if (!home->title().contains(title))
            return false;
        key(Qt::Key_Right);
        if (home->focusedButton() != 1)
            return false;
        key(Qt::Key_Return);
        return QTest::qWaitFor([&] { return detailPage() != nullptr; }, 5000);
    }
    SearchDetailPanel *detailPage() const { return qobject_cast<SearchDetailPanel *>(root()->pages()->top()); }
    VideoPlayerScreen *playerScreen() const { return qobject_cast<VideoPlayerScreen *>(root()->pages()->top()); }
    // Back until the detail page is on top again.
    bool backToDetailPage()
    {
        for (int press = 0; press < 3 && !detailPage(); ++press) {
            key(Qt::Key_Escape);
            (void)QTest::qWaitFor([&] { return detailPage() != nullptr; }, 3000);
        }
        return detailPage() != nullptr;
    }
    // The player on top once its engine plays: the highest position the engine has
    // reported, kept up to date from its own position events.
    std::shared_ptr<double> followPosition()
    {
        auto highest = std::make_shared<double>(-1);
        VideoPlayerScreen *screen = nullptr;
        if (!QTest::qWaitFor([&] { return (screen = playerScreen()) && screen->player(); }, 20000))
            return highest;
        QObject::connect(screen->player(), &MpvPlayer::propertyChanged, screen,
                         [highest](const QString &name, const QVariant &value) {
                             if (name == QLatin1String("time-pos") && value.isValid())
                                 *highest = std::max(*highest, value.toDouble());
                         });
        return highest;
    }

    testing::LoopbackServer server;
};

// The start of the byte range a request asks for ("Range: bytes=N-"); -1 without one.
qint64 roadsRangeStart(const testing::RecordedRequest &request)
{
    const QByteArray range = request.header("Range");
    return range.startsWith("bytes=") ? range.mid(6, range.indexOf('-') - 6).toLongLong() : -1;
}

TEST_F(PlaybackRoadsOnDisplay, AFilmLeftAfterTwentySecondsResumesThereFromItsPage)
{
    const QByteArray film = testing::PlaybackFixtures::instance().largeFilm();
    ASSERT_FALSE(film.isEmpty());
    // Served at about twice its own rate, as a provider's server sends a film: the engine
    // reads ahead of the picture, and has to ask for a far point rather than read to it.
    server.on("GET", QStringLiteral("/movie/u/p/1.mkv"), [film](const testing::RecordedRequest &request) {
        return testing::Reply::ranged(request, film, "video/x-matroska").throttled(96 * 1024, std::chrono::milliseconds(100));
    });
    HomeBillboardPanel *home = showHome();
    ASSERT_NE(home, nullptr);

    // Home, "Más info" on the film: its page; OK on "Reproducir": the real player asks
    // the server for the film.
    ASSERT_TRUE(openMoreInfo(home, QStringLiteral("Largo Viaje")));
    ASSERT_EQ(detailPage()->actions().first().id, QStringLiteral("play"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return detailPage()->isResumeLoaded(); }, 5000));
    EXPECT_FALSE(detailPage()->canResume()) << "never played yet";
    key(Qt::Key_Return);
    const std::shared_ptr<double> position = followPosition();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.requestsTo(QStringLiteral("/movie/u/p/1.mkv")).isEmpty(); }, 20000));

    // 20 s of the film's own time, told by the engine; then Back: the page, which now
    // offers to continue.
    ASSERT_TRUE(QTest::qWaitFor([&] { return *position >= 20.0; }, 90000)) << "the engine reached " << *position << " s";
    ASSERT_TRUE(backToDetailPage());
    SearchDetailPanel *page = detailPage();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->canResume(); }, 10000)) << "no \"Continuar\" after coming back";
    ASSERT_EQ(page->actions().value(1).id, QStringLiteral("resume"));
    const qint64 saved = page->resumeEntry()->position.count() / 1000;
    EXPECT_GE(saved, 20);
    EXPECT_LT(saved, testing::PlaybackFixtures::kLargeFilmSeconds);

    // "Continuar": the player seeks to the saved point, and the engine asks for the
    // film's middle, well past its start (and short of its index at the end).
    testing::LogCapture::clear();
    const int requestsBefore = int(server.requestsTo(QStringLiteral("/movie/u/p/1.mkv")).size());
    key(Qt::Key_Right);
    ASSERT_EQ(page->shownFocusedAction(), 1);
    key(Qt::Key_Return);
    const std::shared_ptr<double> resumed = followPosition();
    const QString seekLine = QStringLiteral("RESUME seek→%1s").arg(saved);
    ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const QStringList lines = testing::LogCapture::perfTexts();
                return std::any_of(lines.begin(), lines.end(), [&](const QString &line) { return line.startsWith(seekLine); });
            },
            20000))
            << qPrintable(testing::LogCapture::perfTexts().join(u'\n'));
    const auto middleAsked = [&] {
        const QList<testing::RecordedRequest> requests = server.requestsTo(QStringLiteral("/movie/u/p/1.mkv"));
        for (qsizetype i = requestsBefore; i < requests.size(); ++i) {
            const qint64 from = roadsRangeStart(requests[i]);
            if (from > film.size() / 4 && from < film.size() * 3 / 4)
                return true;
        }
        return false;
    };
    const auto asked = [&] {
        QStringList ranges;
        for (const testing::RecordedRequest &request : server.requestsTo(QStringLiteral("/movie/u/p/1.mkv")))
            ranges << QString::number(request.sequence) + QLatin1Char(':') + QString::fromLatin1(request.header("Range"));
        return ranges.join(u' ').toStdString();
    };
    ASSERT_TRUE(QTest::qWaitFor(middleAsked, 20000)) << "ranges asked of " << film.size() << " bytes: " << asked();
    // It plays on from there, not from the start.
    ASSERT_TRUE(QTest::qWaitFor([&] { return *resumed >= saved - 2; }, 20000)) << "the engine is at " << *resumed << " s";

    ASSERT_TRUE(backToDetailPage());
    key(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return root()->pages()->count() == 0; }, 5000));
}

TEST_F(PlaybackRoadsOnDisplay, AnEpisodeFromTheSeasonsEndsAndTheNextOneIsAskedFor)
{
    const QByteArray clip = testing::PlaybackFixtures::instance().clip;
    for (const QString &path : {QStringLiteral("/series/u/p/s01e01.mkv"), QStringLiteral("/series/u/p/s01e02.mkv")})
        server.on("GET", path,
                  [clip](const testing::RecordedRequest &request) { return testing::Reply::ranged(request, clip, "video/x-matroska"); });
    HomeBillboardPanel *home = showHome();
    ASSERT_NE(home, nullptr);

    // Home, "Más info" on the series: its page; "Ver serie": the Series section with the
    // series' seasons.
    ASSERT_TRUE(openMoreInfo(home, QStringLiteral("Ciudad Oscura")));
    ASSERT_EQ(detailPage()->actions().first().id, QStringLiteral("view_series"));
    key(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return root()->pages()->count() == 0; }, 5000));
    SeriesBodyPanel *series = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                series = root()->rootItem()->findChild<SeriesBodyPanel *>();
                return series && series->isSeasonsLevel() && series->bodyFocused();
            },
            15000));

    // Up to the hero's actions, OK on the first: the first episode with the series as
    // its queue; it ends and the player asks for the second.
    key(Qt::Key_Up);
    ASSERT_TRUE(series->actionsFocused());
    key(Qt::Key_Return);
    const std::shared_ptr<double> position = followPosition();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.requestsTo(QStringLiteral("/series/u/p/s01e01.mkv")).isEmpty(); }, 20000));
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/series/u/p/s01e02.mkv")).isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return *position >= testing::PlaybackFixtures::kClipSeconds - 1; }, 60000))
            << "the engine reached " << *position << " s";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.requestsTo(QStringLiteral("/series/u/p/s01e02.mkv")).isEmpty(); }, 60000));
    EXPECT_NE(playerScreen(), nullptr) << "the same player goes on";

    for (int press = 0; press < 3 && root()->pages()->count() > 0; ++press) {
        key(Qt::Key_Escape);
        (void)QTest::qWaitFor([&] { return root()->pages()->count() == 0; }, 3000);
    }
    EXPECT_EQ(root()->pages()->count(), 0);
}

} // namespace
} // namespace tesk
