// The main road in the real program, driven by the remote's keys in a real window: a
// list served on loopback is the default source; Search finds "ma", the first card
// shows the film's red logo, OK opens its detail page and plays it, a scrub past a
// tenth and Back return to the page and to the same card, the watch history and the
// user's history hold the film, and "Continuar" resumes it from the saved point.
#include "support/one_colour_png.h"
#include "support/window/keyring_sources.h"
#include "support/window/player_session.h"

#include "support/loopback_server.h"
#include "support/playback_media.h"
#include "support/wait.h"

#include <QBuffer>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#if defined(TESK_PLAYLIST_SEED)
namespace tesk::testing {
namespace {

constexpr QRgb kRed = 0xFFFF0000;

// The film with Range support ("bytes=N-"), as a web server sends it.
Reply filmPart(const RecordedRequest &request)
{
    return Reply::ranged(request, PlaybackFixtures::instance().film, "video/x-matroska");
}

QImage waitForSearchPicture(PlayerSession &session, const std::function<bool(const QImage &)> &ready, int timeoutMs = 20000)
{
    return session.waitForPicture(ready, timeoutMs);
}

// The first card of the first rail (a 1280 × 720 window: the body right of the 52 px
// sidebar, the search bar, the rail's header, then the cards).
QRect firstCard(const QImage &p)
{
    return QRect(int(p.width() * 76 / 1280.0), int(p.height() * 120 / 720.0), int(p.width() * 100 / 1280.0),
                 int(p.height() * 100 / 720.0));
}

bool showsRedFirstCard(const QImage &p)
{
    return pixelShare(p, firstCard(p), [](QRgb q) { return nearColour(q, kRed, 40); }) > 0.4;
}

// The focused card's white outline just left of the first card.
bool firstCardFocused(const QImage &p)
{
    const QRect edge(int(p.width() * 72 / 1280.0), int(p.height() * 130 / 720.0), 4, int(p.height() * 80 / 720.0));
    return pixelShare(p, edge, [](QRgb q) { return nearColour(q, 0xFFFFFFFF, 30); }) > 0.5;
}

// The detail page: the title's white letters in the text column (the page shows a
// spinner in their place while it waits for a record).
QRect titleArea(const QImage &p)
{
    return QRect(int(p.width() * 60 / 1280.0), int(p.height() * 270 / 720.0), int(p.width() * 500 / 1280.0),
                 int(p.height() * 90 / 720.0));
}

bool showsDetailTitle(const QImage &p)
{
    return pixelShare(p, titleArea(p), isLightText) > 0.02;
}

bool showsVideo(const QImage &p)
{
    const QRect middle(p.width() / 4, p.height() / 4, p.width() / 2, p.height() / 2);
    return pixelShare(p, middle, isVideoColour) > 0.2;
}

// The search's first result, dimmed behind the keyboard while the user types: the film's
// red logo darkened above the keyboard's panel.
bool showsDimmedFirstResult(const QImage &p)
{
    const QRect card(int(p.width() * 140 / 1280.0), int(p.height() * 40 / 720.0), int(p.width() * 150 / 1280.0),
                     int(p.height() * 90 / 720.0));
    return pixelShare(p, card, [](QRgb q) { return qRed(q) >= 40 && qGreen(q) * 3 < qRed(q) && qBlue(q) * 3 < qRed(q); })
           > 0.8;
}

// The detail page's buttons with a filled face along the row they sit on ("Volver", the
// last, has only an outline): runs of at least 40 px lighter than the page.
int filledButtons(const QImage &p)
{
    const int y = int(p.height() * 395 / 720.0);
    int buttons = 0;
    int run = 0;
    for (int x = 0; x < p.width(); ++x) {
        run = qGray(p.pixel(x, y)) >= 20 ? run + 1 : 0;
        buttons += run == 40 ? 1 : 0;
    }
    return buttons;
}

bool pictureMoves(PlayerSession &session, const QImage &before)
{
    return pumpUntil([&] { return session.grab() != before; }, 15000);
}

QString findFile(const QString &folder, const QString &name)
{
    QDirIterator files(folder, {name}, QDir::Files, QDirIterator::Subdirectories);
    return files.hasNext() ? files.next() : QString();
}

// The payload of the watch history's row of `entryId` in the program's database; empty
// while there is none (or no database yet).
QJsonObject watchHistoryRow(PlayerSession &session, const QString &entryId)
{
    const QString database = findFile(session.homeFolder(), QStringLiteral("tesk_watch_history.db"));
    if (database.isEmpty())
        return {};
    QProcess query;
    query.start(QStringLiteral("sqlite3"),
                {database, QStringLiteral("SELECT payload FROM watch_history WHERE entry_id = '%1'").arg(entryId)});
    if (!query.waitForFinished(10000))
        return {};
    return QJsonDocument::fromJson(query.readAllStandardOutput().trimmed()).object();
}

TEST(SearchAndPlayOnDisplay, AFilmFoundOnTheKeysPlaysReturnsToItsCardAndResumes)
{
    ASSERT_TRUE(PlaybackFixtures::instance().ready) << qPrintable(PlaybackFixtures::instance().error);
    LoopbackServer host;
    const QString base = host.baseUrl();
    const QByteArray list = QStringLiteral(
            "#EXTM3U\n"
            "#EXTINF:-1 tvg-logo=\"%1/red.png\" group-title=\"Cine Accion\",Mapa Rojo\n%1/film.mkv\n"
            "#EXTINF:-1 group-title=\"Cine Drama\",El Amante\n%1/amante.mkv\n"
            "#EXTINF:-1 group-title=\"Cine Drama\",Cima <img src=\"%1/t.png\">\n%1/cima.mkv\n"
            "#EXTINF:-1 group-title=\"Noticias\",Canal Uno\n%1/uno.ts\n")
                                   .arg(base)
                                   .toUtf8();
    host.on("GET", QStringLiteral("/list.m3u"), Reply::text(list));
    host.on("GET", QStringLiteral("/red.png"), Reply::withBody(testing::oneColourPng(QSize(64, 64), kRed), "image/png"));
    host.on("GET", QStringLiteral("/t.png"), Reply::withBody(testing::oneColourPng(QSize(64, 64), kRed), "image/png"));
    host.on("GET", QStringLiteral("/film.mkv"), &filmPart);

    // The list it seeds is not left for the next programs of this keyring.
    const KeyringSourcesKept kept;
    PlayerSession session;
    {
        // The list as the only, default source, in the session's keyring; the TV layout.
        QString seedErrors;
        ASSERT_EQ(session.runInHome(QStringLiteral(TESK_PLAYLIST_SEED),
                                    {base + QStringLiteral("/list.m3u"), QStringLiteral("Prueba")}, &seedErrors),
                  0)
                << qPrintable(seedErrors);
        QDir().mkpath(QFileInfo(session.preferencesFile()).absolutePath());
        QFile preferences(session.preferencesFile());
        ASSERT_TRUE(preferences.open(QIODevice::WriteOnly));
        preferences.write(R"({"tesk.device.mode":"tv"})");
    }
    ASSERT_TRUE(session.startPastTerms()) << qPrintable(session.output());
    ASSERT_TRUE(session.waitForOutput(QStringLiteral("LazyIndex ready"), 60000)) << qPrintable(session.output());

    // Search: its menu slot is above the main sections. A menu rebuilt while the keys
    // travel can move the cursor: then the keys are given again.
    // Keys are given once the menu shows the list's sections.
    // The menu first shows every section, then the list's own once it is loaded.
    ASSERT_TRUE(QTest::qWaitFor(
            [&] { return session.output().count(QStringLiteral("[Tesk][Shell] sections shown:")) >= 2; }, 60000))
            << qPrintable(session.output());
    for (int attempt = 0; attempt < 3 && !session.output().contains(QStringLiteral("tipo=search")); ++attempt) {
        ASSERT_TRUE(session.sendKeys({QStringLiteral("Up"), QStringLiteral("Right")}));
        session.waitForOutput(QStringLiteral("tipo=search"), 3000);
    }
    ASSERT_TRUE(session.output().contains(QStringLiteral("tipo=search"))) << qPrintable(session.output());
    // "m" (row 2), "a" (row 1), then down to the function row and right to "✓".
    ASSERT_TRUE(session.sendKeys({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Right"),
                                  QStringLiteral("Right"), QStringLiteral("Return"), QStringLiteral("Up"),
                                  QStringLiteral("Left"), QStringLiteral("Left"), QStringLiteral("Return")}));
    // The search starts 400 ms after the last letter: its results show dimmed behind the
    // keyboard before "✓" takes the keys to them.
    const QImage typed = waitForSearchPicture(session, showsDimmedFirstResult);
    PlayerSession::save(typed, QStringLiteral("search-typed"));
    ASSERT_TRUE(showsDimmedFirstResult(typed)) << qPrintable(session.output());
    ASSERT_TRUE(session.sendKeys({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
                                  QStringLiteral("Right"), QStringLiteral("Right"), QStringLiteral("Right"),
                                  QStringLiteral("Right"), QStringLiteral("Right"), QStringLiteral("Right"),
                                  QStringLiteral("Return")}));
    const QImage rails = waitForSearchPicture(session, showsRedFirstCard);
    PlayerSession::save(rails, QStringLiteral("search-rails"));
    ASSERT_TRUE(showsRedFirstCard(rails)) << qPrintable(session.output());
    EXPECT_FALSE(host.requestsTo(QStringLiteral("/red.png")).isEmpty());

    // OK: the film's page with its title; OK on "Reproducir": the film plays.
    ASSERT_TRUE(session.sendKeys({QStringLiteral("Return")}));
    const QImage page = waitForSearchPicture(session, [&](const QImage &p) { return !showsRedFirstCard(p) && showsDetailTitle(p); });
    PlayerSession::save(page, QStringLiteral("search-detail-page"));
    ASSERT_TRUE(showsDetailTitle(page));
    ASSERT_TRUE(session.sendKeys({QStringLiteral("Return")}));
    const QImage video = waitForSearchPicture(session, showsVideo);
    PlayerSession::save(video, QStringLiteral("search-playing"));
    ASSERT_TRUE(showsVideo(video)) << qPrintable(session.output());
    EXPECT_TRUE(pictureMoves(session, video)) << "the picture does not move";

    // A scrub of 10 s committed with OK; Back closes the player (a second Back first
    // when the first only hid its controls): the page; Back again: the rails, on the
    // same card. Back comes at once after the scrub, while the seek may still be on its
    // way: the position kept is the one scrubbed to.
    ASSERT_TRUE(session.sendKeys({QStringLiteral("Right"), QStringLiteral("Return")}));
    for (int escapes = 0; escapes < 2 && !showsDetailTitle(session.grab()); ++escapes) {
        ASSERT_TRUE(session.sendKeys({QStringLiteral("Escape")}));
        waitForSearchPicture(session, showsDetailTitle, 5000);
    }
    const QImage back = waitForSearchPicture(session, showsDetailTitle);
    PlayerSession::save(back, QStringLiteral("search-back-on-page"));
    ASSERT_TRUE(showsDetailTitle(back));
    ASSERT_TRUE(session.sendKeys({QStringLiteral("Escape")}));
    const QImage again = waitForSearchPicture(session, [](const QImage &p) { return showsRedFirstCard(p) && firstCardFocused(p); });
    PlayerSession::save(again, QStringLiteral("search-back-on-rails"));
    ASSERT_TRUE(showsRedFirstCard(again) && firstCardFocused(again));

    // The watch history holds the film by its history id, past the scrub and short of
    // the end; the user's history starts with its content id. The player's close
    // writes the position on the database's own thread, which a busy machine can run
    // after the rails are back: the row is waited for.
    QJsonObject row;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        row = watchHistoryRow(session, QStringLiteral("movie_mapa rojo"));
        return !row.isEmpty();
    }, 20000)) << "no row for movie_mapa rojo";
    const int seconds = row[QStringLiteral("positionSeconds")].toInt();
    EXPECT_GE(seconds, 6);
    EXPECT_LE(seconds, 54);
    QFile preferences(session.preferencesFile());
    ASSERT_TRUE(preferences.open(QIODevice::ReadOnly));
    const QJsonObject stored = QJsonDocument::fromJson(preferences.readAll()).object();
    QStringList historyKeys;
    for (auto it = stored.begin(); it != stored.end(); ++it)
        if (it.key().startsWith(QStringLiteral("tesk.user.history.")))
            historyKeys << it.key();
    ASSERT_EQ(historyKeys.size(), 1) << qPrintable(stored.keys().join(u' '));
    EXPECT_EQ(stored[historyKeys.first()].toArray().first().toString(), QStringLiteral("mapa_rojo_0"));

    // OK, Right to "Continuar", OK: the film goes on from the saved point.
    const int filmRequests = int(host.requestsTo(QStringLiteral("/film.mkv")).size());
    ASSERT_TRUE(session.sendKeys({QStringLiteral("Return")}));
    ASSERT_TRUE(showsDetailTitle(waitForSearchPicture(session, [](const QImage &p) { return !showsRedFirstCard(p) && showsDetailTitle(p); })));
    // The resume point is read when the page opens: "Continuar" joins the buttons then.
    const QImage resumable = waitForSearchPicture(session, [](const QImage &p) { return filledButtons(p) == 6; });
    PlayerSession::save(resumable, QStringLiteral("search-detail-resumable"));
    ASSERT_EQ(filledButtons(resumable), 6) << "no \"Continuar\" on the page";
    ASSERT_TRUE(session.sendKeys({QStringLiteral("Right"), QStringLiteral("Return")}));
    const QImage resumed = waitForSearchPicture(session, showsVideo);
    PlayerSession::save(resumed, QStringLiteral("search-resumed"));
    EXPECT_TRUE(showsVideo(resumed));
    // The player seeks to the saved point once the film's length is known. (On loopback
    // the engine reads the whole 2 MB film through instead of asking for a Range there:
    // it reads through any seek shorter than the socket's receive window.)
    EXPECT_GT(host.requestsTo(QStringLiteral("/film.mkv")).size(), filmRequests);
    const QString seekLine = QStringLiteral("RESUME seek→") + QString::number(seconds) + QLatin1Char('s');
    EXPECT_TRUE(session.waitForOutput(seekLine, 20000)) << qPrintable(seekLine);
    EXPECT_TRUE(pictureMoves(session, resumed)) << "the resumed picture does not move";
    EXPECT_TRUE(host.requestsTo(QStringLiteral("/t.png")).isEmpty()) << "an image named in a title was fetched";

    ASSERT_TRUE(session.requestClose());
    EXPECT_EQ(session.waitForExit(), 0) << qPrintable(session.output());
}

} // namespace
} // namespace tesk::testing
#endif
