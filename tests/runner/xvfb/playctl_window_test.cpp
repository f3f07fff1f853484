// playctl in a real window (run under xvfb-run): the VOD player screen over the
// program's root plays a film from a loopback server, OK pauses it, and two Escapes
// (hide the controls, close the screen) end the program with status 0.
#include "support/window/player_session.h"

#include "support/live_stream_server.h"
#include "support/loopback_server.h"
#include "support/wait.h"
#include "support/playback_media.h"

#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#ifdef TESK_PLAYCTL
namespace tesk::testing {
namespace {

double colourShare(const QImage &picture)
{
    const QRect middle(picture.width() / 4, picture.height() / 4, picture.width() / 2, picture.height() / 2);
    return pixelShare(picture, middle, isVideoColour);
}

// The live full-screen view with its controls up: the header's dark band across the top
// and its red LIVE badge at the right end (the preview page shows neither there).
bool showsLiveHeader(const QImage &picture)
{
    if (picture.isNull())
        return false;
    const QRect badgeCorner(picture.width() - 120, 0, 120, 64);
    const QRect band(picture.width() / 4, 8, picture.width() / 2, 48);
    const double red = pixelShare(picture, badgeCorner, [](QRgb p) { return nearColour(p, qRgb(0xE5, 0x39, 0x35), 40); });
    return red > 0.05 && pixelShare(picture, band, isVideoColour) < 0.05;
}

// The VOD player's controls are up: their progress track runs across the whole width,
// through the black band left of the 4:3 picture, where bare video is black.
bool showsControls(const QImage &picture)
{
    if (picture.isNull())
        return false;
    for (int y = picture.height() * 75 / 100; y < picture.height() * 85 / 100; ++y) {
        const QRect row(picture.width() * 2 / 100, y, picture.width() * 9 / 100, 1);
        if (pixelShare(picture, row, [](QRgb p) { return qGray(p) > 40; }) > 0.8)
            return true;
    }
    return false;
}

// The first picture of a start on a busy machine: with two processors shared with
// five busy loops, it took more than 15 s (the program, its views, the software
// renderer and the player all start in that time).
QImage waitForVideo(PlayerSession &session, int timeoutMs = 30000)
{
    return session.waitForPicture([](const QImage &picture) { return colourShare(picture) > 0.2; }, timeoutMs);
}

// Waits until the window shows something other than `before`.
bool pictureChanges(PlayerSession &session, const QImage &before)
{
    return tesk::testing::pumpUntil([&] { return session.grab() != before; }, 15000);
}

// The picture once it agrees in three grabs in a row a tenth of a second apart (more
// than a frame of the test film), or a null image when it keeps moving.
QImage pictureHoldingStill(PlayerSession &session)
{
    QImage last;
    int same = 0;
    const bool still = tesk::testing::pumpUntil([&] {
        QTest::qWait(100); // the grabs' spacing: stillness is the same picture over time
        const QImage now = session.grab();
        same = now == last ? same + 1 : 0;
        last = now;
        return same >= 2;
    }, 15000);
    return still ? last : QImage();
}

TEST(PlayctlWindow, PlaysAFilmPausesOnOkAndClosesWithTwoEscapes)
{
    ASSERT_TRUE(PlaybackFixtures::instance().ready) << qPrintable(PlaybackFixtures::instance().error);
    LoopbackServer server;
    server.on("GET", QStringLiteral("/film.mkv"),
              Reply::withBody(PlaybackFixtures::instance().film, "video/x-matroska"));

    PlayerSession session(QStringLiteral(TESK_PLAYCTL));
    ASSERT_TRUE(session.start({QStringLiteral("--title"), QStringLiteral("Prueba"),
                               server.url(QStringLiteral("/film.mkv")).toString()}));
    ASSERT_NE(session.waitForWindow(), 0u) << qPrintable(session.output());

    const QImage first = waitForVideo(session);
    PlayerSession::save(first, QStringLiteral("playctl-video"));
    ASSERT_GT(colourShare(first), 0.2) << "no video colours in the window\n" << qPrintable(session.output());
    EXPECT_TRUE(pictureChanges(session, first)) << "the picture does not move";
    const auto requests = server.requestsTo(QStringLiteral("/film.mkv"));
    ASSERT_FALSE(requests.isEmpty());
    EXPECT_EQ(requests.first().header("Referer"), QByteArray("http://127.0.0.1/"));

    // Each key is judged by what it shows before the next one goes: Down opens the
    // second tier when the controls are already up, and a still picture alone does not
    // tell that OK was handled (a player starved of processor on a busy machine stops
    // moving too). A Down sent on such a picture would be handled after OK, and the
    // first Escape would then only close the second tier.
    auto controlsComeUp = [&] { return pumpUntil([&] { return showsControls(session.grab()); }, 15000); };
    ASSERT_TRUE(session.sendKeys({QStringLiteral("Return")}));
    ASSERT_TRUE(controlsComeUp()) << "OK on bare video did not bring the controls up";
    QImage stillPaused = pictureHoldingStill(session);
    ASSERT_FALSE(stillPaused.isNull()) << "the picture still moves after OK";
    // The controls hide themselves 6 s after the last key, and a busy machine can take
    // that long over the pause: Down brings them back on bare video, so that the
    // first Escape meets them up.
    if (!showsControls(stillPaused)) {
        ASSERT_TRUE(session.sendKeys({QStringLiteral("Down")}));
        ASSERT_TRUE(controlsComeUp()) << "Down on bare video did not bring the controls up";
        stillPaused = pictureHoldingStill(session);
    }
    PlayerSession::save(stillPaused, QStringLiteral("playctl-paused"));
    ASSERT_TRUE(showsControls(stillPaused)) << "the controls are not up over the paused picture";

    ASSERT_TRUE(session.sendKeys({QStringLiteral("Escape")}));
    // The controls leave the picture; the program is still running after that.
    EXPECT_TRUE(pictureChanges(session, stillPaused)) << "the first Escape did not hide the controls";
    EXPECT_EQ(session.waitForExit(0), -1) << "the first Escape only hides the controls";
    ASSERT_TRUE(session.sendKeys({QStringLiteral("Escape")}));
    EXPECT_EQ(session.waitForExit(10000), 0) << qPrintable(session.output());
}

// Closing the window while a film plays (WM_DELETE_WINDOW) still writes its position.
TEST(PlayctlWindow, ClosingTheWindowKeepsTheFilmsWatchPosition)
{
    ASSERT_TRUE(PlaybackFixtures::instance().ready) << qPrintable(PlaybackFixtures::instance().error);
    LoopbackServer server;
    server.on("GET", QStringLiteral("/film.mkv"),
              Reply::withBody(PlaybackFixtures::instance().film, "video/x-matroska"));
    PlayerSession session(QStringLiteral(TESK_PLAYCTL));
    ASSERT_TRUE(session.start({QStringLiteral("--title"), QStringLiteral("Cuarenta"), QStringLiteral("--start"),
                               QStringLiteral("40"), server.url(QStringLiteral("/film.mkv")).toString()}));
    ASSERT_NE(session.waitForWindow(), 0u) << qPrintable(session.output());
    ASSERT_GT(colourShare(waitForVideo(session)), 0.2) << "no video colours in the window";

    ASSERT_TRUE(session.requestClose());
    EXPECT_EQ(session.waitForExit(15000), 0) << qPrintable(session.output());
    QString database;
    QDirIterator files(session.homeFolder(), {QStringLiteral("tesk_watch_history.db")}, QDir::Files,
                       QDirIterator::Subdirectories);
    if (files.hasNext())
        database = files.next();
    ASSERT_FALSE(database.isEmpty()) << "no watch history was written";
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), {database, QStringLiteral("SELECT payload FROM watch_history;")});
    ASSERT_TRUE(sqlite.waitForFinished(10000));
    const QJsonDocument row = QJsonDocument::fromJson(sqlite.readAllStandardOutput().trimmed());
    ASSERT_TRUE(row.isObject()) << "no entry in the watch history";
    EXPECT_EQ(row[QStringLiteral("title")].toString(), QStringLiteral("Cuarenta"));
    const double position = row[QStringLiteral("positionSeconds")].toDouble();
    EXPECT_GE(position, 40) << "played from 40 s";
    EXPECT_LT(position, 60);
}

TEST(PlayctlWindow, TheLivePreviewAndItsFullScreenViewShowOneStream)
{
    ASSERT_TRUE(PlaybackFixtures::instance().ready) << qPrintable(PlaybackFixtures::instance().error);
    LiveStreamServer stream(PlaybackFixtures::instance().transportStream,
                            PlaybackFixtures::instance().transportStreamBytesPerSecond());
    PlayerSession session(QStringLiteral(TESK_PLAYCTL));
    ASSERT_TRUE(session.start({QStringLiteral("--live"), QStringLiteral("--title"), QStringLiteral("Canal"), stream.url()}));
    ASSERT_NE(session.waitForWindow(), 0u) << qPrintable(session.output());

    const QImage preview = waitForVideo(session);
    PlayerSession::save(preview, QStringLiteral("playctl-live-preview"));
    ASSERT_GT(colourShare(preview), 0.2) << "no video in the preview\n" << qPrintable(session.output());

    ASSERT_TRUE(session.sendKeys({QStringLiteral("Return")}));
    ASSERT_TRUE(pictureChanges(session, preview)) << "OK did not open the full-screen view";
    const QImage full = waitForVideo(session);
    PlayerSession::save(full, QStringLiteral("playctl-live-fullscreen"));
    EXPECT_GT(colourShare(full), 0.2) << "no video full screen";
    // Two Escapes peel the two tiers of controls that two Downs brought up. A further
    // Down, handled after them, brings the header back only if the view is still open.
    ASSERT_TRUE(session.sendKeys({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Escape"),
                                  QStringLiteral("Escape"), QStringLiteral("Down")}));
    ASSERT_TRUE(tesk::testing::pumpUntil([&] { return showsLiveHeader(session.grab()); }, 15000))
            << "the full-screen view closed too early";
    PlayerSession::save(session.grab(), QStringLiteral("playctl-live-controls"));
    EXPECT_GT(colourShare(session.grab()), 0.2) << "no video under the controls";
    // The controls hide on their own; the next Escape then closes the view.
    ASSERT_TRUE(tesk::testing::pumpUntil([&] { return !showsLiveHeader(session.grab()); }, 30000))
            << "the controls did not hide";
    const QImage beforeClosing = session.grab();
    ASSERT_TRUE(session.sendKeys({QStringLiteral("Escape")}));
    ASSERT_TRUE(pictureChanges(session, beforeClosing)) << "Escape did not close the full-screen view";
    const QImage back = waitForVideo(session);
    PlayerSession::save(back, QStringLiteral("playctl-live-back"));
    EXPECT_GT(colourShare(back), 0.2) << "the preview did not take the picture back";
    EXPECT_EQ(stream.requestCount(), 1);

    ASSERT_TRUE(session.sendKeys({QStringLiteral("Escape")}));
    EXPECT_EQ(session.waitForExit(10000), 0) << qPrintable(session.output());
    stream.stop();
}

} // namespace
} // namespace tesk::testing
#endif
