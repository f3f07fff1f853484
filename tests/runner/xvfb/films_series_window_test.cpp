// The films and series screens in the real program (Xvfb, private keyring): the
// fixture served on loopback as the default source, its logos as coloured pictures and
// its films and episodes as short clips. Keys reach a film group (the first row's
// colours in the hand-derived order), play a film, reach a series group, open the
// series' seasons and play its first episode, which ends and hands over to the second;
// the watch history and the user's history are read back from the program's files.
#include "support/loopback_server.h"
#include "support/playback_media.h"
#include "support/wait.h"
#include "support/window/films_series_list.h"
#include "support/window/keyring_sources.h"
#include "support/window/player_session.h"

#include <QColor>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#ifdef TESK_PLAYLIST_SEED
namespace tesk::testing {
namespace {

// The first row of "CINE Acción", newest first: the colours of its films' logos.
const QList<QRgb> kActionRow{qRgb(229, 57, 53), qRgb(67, 160, 71),  qRgb(30, 136, 229), qRgb(253, 216, 53),
                             qRgb(142, 36, 170), qRgb(0, 172, 193), qRgb(251, 140, 0)};

// Leftmost column (within the grid's first row band) where `colour` covers a run of
// pixels; -1 when it is nowhere.
int columnOf(const QImage &image, QRgb colour, int y)
{
    for (int x = 0; x < image.width(); ++x)
        if (nearColour(image.pixel(x, y), colour, 6) && x + 20 < image.width() && nearColour(image.pixel(x + 20, y), colour, 6))
            return x;
    return -1;
}

QString sqlite(const QString &database, const QString &query)
{
    QProcess process;
    process.start(QStringLiteral("sqlite3"), {database, query});
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

TEST(FilmsSeriesWindow, FilmsSeriesSeasonsAndAnEpisodeThatMovesOn)
{
    ASSERT_TRUE(PlaybackFixtures::instance().ready) << PlaybackFixtures::instance().error.toStdString();
    LoopbackServer server;
    // Every film and episode is the short clip.
    QString body = serveFilmsSeriesList(server, PlaybackFixtures::instance().clip);
    ASSERT_FALSE(body.isEmpty());
    const QString base = server.url(QStringLiteral("/")).toString().chopped(1);
    // A film whose name is markup that would fetch a picture if it were read as such.
    server.on("GET", QStringLiteral("/t.png"), Reply{});
    body += QStringLiteral("#EXTINF:-1 tvg-logo=\"\" group-title=\"CINE Acción\",<img src=\"%1/t.png\"> (2001)\n%1/movie/markup.mp4\n")
                    .arg(base);
    server.on("GET", QStringLiteral("/list.m3u8"), Reply::text(body.toUtf8()));

    const KeyringSourcesKept kept;
    PlayerSession session;
    ASSERT_TRUE(session.startOnList(QStringLiteral(TESK_PLAYLIST_SEED), server.url(QStringLiteral("/list.m3u8")).toString(),
                                    QStringLiteral("Fixture")))
            << session.output().toStdString();

    // The film group: its first row in the hand-derived order.
    ASSERT_TRUE(session.sendKeys({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Right"), QStringLiteral("Down"),
                                  QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Right")}));
    const int rowY = 380; // the first grid row's posters (the hero takes 42 % of 720)
    QImage films;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        films = session.grab();
        for (QRgb colour : kActionRow)
            if (columnOf(films, colour, rowY) < 0)
                return false;
        return true;
    }, 30000)) << PlayerSession::save(films, QStringLiteral("films_series_row")).toStdString() << "\n"
                << session.output().right(4000).toStdString();
    PlayerSession::save(films, QStringLiteral("films_series_row"));
    for (int i = 1; i < kActionRow.size(); ++i)
        EXPECT_LT(columnOf(films, kActionRow[i - 1], rowY), columnOf(films, kActionRow[i], rowY)) << i;

    // OK opens the film's detail page, "Reproducir" plays it; Escapes close the player
    // and the page, and the grid is back.
    ASSERT_TRUE(session.sendKeys({QStringLiteral("Return"), QStringLiteral("Return")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.requestsTo(QStringLiteral("/movie/accion0.mp4")).isEmpty(); }, 30000));
    ASSERT_TRUE(session.sendKeys({QStringLiteral("Escape"), QStringLiteral("Escape")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return columnOf(session.grab(), kActionRow[0], rowY) >= 0; }, 20000))
            << PlayerSession::save(session.grab(), QStringLiteral("films_series_after_film")).toStdString();

    // The series group: the series' own logo, no spinner over it.
    // The column's rows are made in a worker once the section is entered: the Downs wait
    // until its third row (the series group, under "Nuevas temporadas" and "Historial")
    // is drawn, or they move over a shorter column.
    ASSERT_TRUE(session.sendKeys({QStringLiteral("Left"), QStringLiteral("Left"), QStringLiteral("Down"),
                                  QStringLiteral("Right")}));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QImage shot = session.grab();
        for (int y = 130; y < 152; ++y)
            for (int x = 60; x < 260; ++x)
                if (qGray(shot.pixel(x, y)) > 160)
                    return true;
        return false;
    }, 20000)) << PlayerSession::save(session.grab(), QStringLiteral("films_series_column")).toStdString();
    ASSERT_TRUE(session.sendKeys({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Right")}));
    const int seriesRowY = 350; // the series grid starts under a 38 % hero
    QImage series;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        series = session.grab();
        return columnOf(series, kCiudadOscura, seriesRowY) >= 0;
    }, 30000)) << PlayerSession::save(series, QStringLiteral("films_series_series")).toStdString();
    PlayerSession::save(series, QStringLiteral("films_series_series"));

    // The seasons: the hero's background is the series' logo blurred (its hue, darkened
    // towards the left), the white primary action under the title, and below the actions
    // the focused episode outlined in the accent colour.
    const QRgb accent = qRgb(0, 200, 255);
    const int logoHue = QColor(kCiudadOscura).hsvHue();
    const auto seasonsShown = [&](const QImage &image) {
        const double backdrop = pixelShare(image, QRect(image.width() * 7 / 10, 60, image.width() / 5, 180), [&](QRgb p) {
            const QColor colour(p);
            return qAbs(colour.hsvHue() - logoHue) <= 8 && colour.hsvSaturation() > 200 && colour.value() > 40;
        });
        const double primaryAction = pixelShare(image, QRect(82, 210, 140, 30), [](QRgb p) { return nearColour(p, qRgb(255, 255, 255), 8); });
        const double outline = pixelShare(image, QRect(0, 400, image.width(), 200), [&](QRgb p) { return nearColour(p, accent, 12); });
        return backdrop > 0.9 && primaryAction > 0.5 && outline > 0.0005;
    };
    // Its detail page, "Ver serie", then OK on the focused first episode: it plays, ends
    // and, after the countdown, hands over to the second.
    ASSERT_TRUE(session.sendKeys({QStringLiteral("Return"), QStringLiteral("Return")}));
    QImage seasons;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        seasons = session.grab();
        return seasonsShown(seasons);
    }, 20000)) << PlayerSession::save(seasons, QStringLiteral("films_series_seasons")).toStdString();
    PlayerSession::save(seasons, QStringLiteral("films_series_seasons"));
    ASSERT_TRUE(session.sendKeys({QStringLiteral("Return")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.requestsTo(QStringLiteral("/series/ciudad/s01e01.mkv")).isEmpty(); }, 30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.requestsTo(QStringLiteral("/series/ciudad/s01e02.mkv")).isEmpty(); }, 60000))
            << PlayerSession::save(session.grab(), QStringLiteral("films_series_episode")).toStdString();
    ASSERT_TRUE(session.sendKeys({QStringLiteral("Escape")}));
    // The seasons again.
    QImage back;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        back = session.grab();
        return seasonsShown(back);
    }, 20000)) << PlayerSession::save(back, QStringLiteral("films_series_back")).toStdString();
    ASSERT_TRUE(session.requestClose());
    EXPECT_EQ(session.waitForExit(20000), 0);
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/t.png")).isEmpty()) << "a title was read as markup";

    // The first episode was saved as watched to its end.
    QString database;
    for (QDirIterator it(session.homeFolder(), {QStringLiteral("tesk_watch_history.db")}, QDir::Files,
                         QDirIterator::Subdirectories);
         it.hasNext();)
        database = it.next();
    ASSERT_FALSE(database.isEmpty());
    const QString row = sqlite(database, QStringLiteral("SELECT entry_id, json_extract(payload, '$.positionSeconds'), "
                                                        "json_extract(payload, '$.durationSeconds') FROM watch_history "
                                                        "WHERE entry_id LIKE 'series_%ciudad oscura%s1e1'"));
    const QStringList fields = row.split(QLatin1Char('|'));
    ASSERT_EQ(fields.size(), 3) << row.toStdString();
    EXPECT_GE(fields[1].toDouble(), 0.95 * fields[2].toDouble()) << row.toStdString();
    // The user's history starts with the series.
    QFile preferences(session.preferencesFile());
    ASSERT_TRUE(preferences.open(QIODevice::ReadOnly));
    const QJsonObject stored = QJsonDocument::fromJson(preferences.readAll()).object();
    QString first;
    for (auto it = stored.begin(); it != stored.end(); ++it)
        if (it.key() == QLatin1String("tesk.user.history") || it.key().startsWith(QLatin1String("tesk.user.history.")))
            first = it.value().toVariant().toStringList().value(0);
    EXPECT_EQ(first, QStringLiteral("series:series netflix:ciudad oscura"));
}

} // namespace
} // namespace tesk::testing
#endif
