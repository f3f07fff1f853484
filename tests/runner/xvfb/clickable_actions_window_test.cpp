// The detail page's chips and the series hero's actions under a mouse, in the real
// program with its default device mode (Xvfb, private keyring, the films and series
// fixture served on loopback): keys reach a film's page and move the focus off "Play",
// a click on "Play" plays the film; keys reach a series' page, a click on its first
// chip shows the seasons, and a click on the hero's first action plays the episode.
#include "support/loopback_server.h"
#include "support/playback_media.h"
#include "support/wait.h"
#include "support/window/films_series_list.h"
#include "support/window/keyring_sources.h"
#include "support/window/player_session.h"

#include <QTest>

#include <gtest/gtest.h>

#include <optional>

#ifdef TESK_PLAYLIST_SEED
namespace tesk::testing {
namespace {

// The logo colour of the first film of "CINE Acción".
constexpr QRgb kFirstFilm = qRgb(229, 57, 53);

bool showsColourAt(const QImage &p, QRgb colour, int y)
{
    for (int x = 0; x + 20 < p.width(); ++x)
        if (nearColour(p.pixel(x, y), colour, 6) && nearColour(p.pixel(x + 20, y), colour, 6))
            return true;
    return false;
}

// Runs of at least `length` pixels for which `test` holds along row `y`, left of `right`:
// their centres.
QList<int> runCentres(const QImage &p, int y, int right, int length, const std::function<bool(QRgb)> &test)
{
    QList<int> centres;
    int run = 0;
    for (int x = 0; x <= right; ++x) {
        if (x < right && test(p.pixel(x, y))) {
            ++run;
            continue;
        }
        if (run >= length)
            centres << x - run / 2;
        run = 0;
    }
    return centres;
}

// The rows of `p` between `top` and `bottom` that hold the most runs (at least
// `atLeast`): how many there are, and the run centres along the middle one.
struct BusiestRows {
    int rows = 0;
    QList<QPoint> centres;
};

BusiestRows busiestRows(const QImage &p, int top, int bottom, int right, int length, int atLeast,
                        const std::function<bool(QRgb)> &test)
{
    QList<int> rows;
    qsizetype most = atLeast;
    for (int y = top; y < bottom; ++y) {
        const qsizetype count = runCentres(p, y, right, length, test).size();
        if (count > most) {
            most = count;
            rows.clear();
        }
        if (count == most)
            rows << y;
    }
    BusiestRows found;
    found.rows = int(rows.size());
    if (rows.isEmpty())
        return found;
    const int y = rows[rows.size() / 2];
    for (int x : runCentres(p, y, right, length, test))
        found.centres << QPoint(x, y);
    return found;
}

// The detail page's action chips, left to right: their faces stand out from the page's
// dark left side (the outlined "Atrás" does not). At least three of them.
QList<QPoint> detailChips(const QImage &p)
{
    return busiestRows(p, p.height() * 3 / 10, p.height() * 9 / 10, p.width() * 3 / 4, 40, 3,
                       [](QRgb q) { return qGray(q) >= 20; })
            .centres;
}

// The seasons level's hero: its first action is the one filled white (a block of rows
// around its label, where a focused chip's outline is two or three); its centre.
std::optional<QPoint> primaryHeroAction(const QImage &p)
{
    const BusiestRows found = busiestRows(p, p.height() / 10, p.height() * 6 / 10, p.width() / 2, 60, 1,
                                          [](QRgb q) { return nearColour(q, qRgb(255, 255, 255), 8); });
    if (found.rows < 12 || found.centres.size() != 1)
        return std::nullopt;
    return found.centres.first();
}

TEST(ClickableActionsWindow, AClickOnPlayPlaysTheFilmAndTheSeriesHeroPlaysItsEpisode)
{
    ASSERT_TRUE(PlaybackFixtures::instance().ready) << PlaybackFixtures::instance().error.toStdString();
    LoopbackServer server;
    const QString body = serveFilmsSeriesList(server, PlaybackFixtures::instance().clip);
    ASSERT_FALSE(body.isEmpty());
    server.on("GET", QStringLiteral("/list.m3u8"), Reply::text(body.toUtf8()));

    const KeyringSourcesKept kept;
    PlayerSession session; // no device mode stored: "auto", the desktop's layout
    ASSERT_TRUE(session.startOnList(QStringLiteral(TESK_PLAYLIST_SEED), server.url(QStringLiteral("/list.m3u8")).toString(),
                                    QStringLiteral("Fixture")))
            << session.output().toStdString();

    // The film group's grid, then the first film's page.
    ASSERT_TRUE(session.sendKeys({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Right"), QStringLiteral("Down"),
                                  QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Right")}));
    const int filmRowY = 380; // the first grid row's posters under the films' hero
    QImage grid = session.waitForPicture([&](const QImage &p) { return showsColourAt(p, kFirstFilm, filmRowY); }, 30000);
    ASSERT_TRUE(showsColourAt(grid, kFirstFilm, filmRowY)) << PlayerSession::save(grid, QStringLiteral("click_films")).toStdString();
    ASSERT_TRUE(session.sendKeys({QStringLiteral("Return")}));
    // The page: the grid gone, the chips shown.
    QImage page = session.waitForPicture(
            [&](const QImage &p) { return !showsColourAt(p, kFirstFilm, filmRowY) && !detailChips(p).isEmpty(); }, 20000);
    QList<QPoint> chips = detailChips(page);
    ASSERT_FALSE(chips.isEmpty() || showsColourAt(page, kFirstFilm, filmRowY))
            << PlayerSession::save(page, QStringLiteral("click_film_page")).toStdString();

    // The focus two chips away from "Play": the click, not OK, decides what runs.
    ASSERT_TRUE(session.sendKeys({QStringLiteral("Right"), QStringLiteral("Right")}));
    ASSERT_TRUE(session.click(chips.first()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.requestsTo(QStringLiteral("/movie/accion0.mp4")).isEmpty(); }, 30000))
            << PlayerSession::save(session.grab(), QStringLiteral("click_film_play")).toStdString() << "\n"
            << session.output().right(3000).toStdString();

    // Back to the grid, then the series group, its grid and the series' page.
    // (Back may first hide the player's controls: it is given until the grid shows.)
    grid = session.grab();
    for (int press = 0; press < 4 && !showsColourAt(grid, kFirstFilm, filmRowY); ++press) {
        ASSERT_TRUE(session.sendKeys({QStringLiteral("Escape")}));
        grid = session.waitForPicture([&](const QImage &p) { return showsColourAt(p, kFirstFilm, filmRowY); }, 5000);
    }
    ASSERT_TRUE(showsColourAt(grid, kFirstFilm, filmRowY)) << PlayerSession::save(grid, QStringLiteral("click_back")).toStdString();
    ASSERT_TRUE(session.sendKeys({QStringLiteral("Left"), QStringLiteral("Left"), QStringLiteral("Down"), QStringLiteral("Right"),
                                  QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Right")}));
    const int seriesRowY = 350; // the series grid starts under a 38 % hero
    grid = session.waitForPicture([&](const QImage &p) { return showsColourAt(p, kCiudadOscura, seriesRowY); }, 30000);
    ASSERT_TRUE(showsColourAt(grid, kCiudadOscura, seriesRowY))
            << PlayerSession::save(grid, QStringLiteral("click_series")).toStdString();
    ASSERT_TRUE(session.sendKeys({QStringLiteral("Return")}));
    page = session.waitForPicture(
            [&](const QImage &p) { return !showsColourAt(p, kCiudadOscura, seriesRowY) && !detailChips(p).isEmpty(); }, 20000);
    chips = detailChips(page);
    ASSERT_FALSE(chips.isEmpty() || showsColourAt(page, kCiudadOscura, seriesRowY))
            << PlayerSession::save(page, QStringLiteral("click_series_page")).toStdString();

    // "View series" by click: the seasons, whose hero's first action plays by click.
    ASSERT_TRUE(session.click(chips.first()));
    const QImage seasons = session.waitForPicture([](const QImage &p) { return primaryHeroAction(p).has_value(); }, 20000);
    const std::optional<QPoint> play = primaryHeroAction(seasons);
    ASSERT_TRUE(play) << PlayerSession::save(seasons, QStringLiteral("click_seasons")).toStdString();
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/series/ciudad/s01e01.mkv")).isEmpty());
    ASSERT_TRUE(session.click(*play));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.requestsTo(QStringLiteral("/series/ciudad/s01e01.mkv")).isEmpty(); }, 30000))
            << PlayerSession::save(session.grab(), QStringLiteral("click_episode")).toStdString();

    ASSERT_TRUE(session.requestClose());
    EXPECT_EQ(session.waitForExit(20000), 0) << session.output().right(3000).toStdString();
}

} // namespace
} // namespace tesk::testing
#endif
