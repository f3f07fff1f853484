// Home in the real program, in a real window: a list served on loopback is the default
// source and a manifest of house ads lies in the program's cache folder (a default
// build asks no server for one). After the terms the billboard shows the first film's
// red picture; in its body Down, Down reaches the ad's place, which shows the ad's
// green picture, downloaded from the address the manifest gives.
#include "support/one_colour_png.h"
#include "support/window/keyring_sources.h"
#include "support/window/player_session.h"

#include "support/loopback_server.h"
#include "support/wait.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#if defined(TESK_PLAYLIST_SEED)
namespace tesk::testing {
namespace {

// The right of the billboard, under the position badge: the slide's picture with the
// lightest shade over it.
QRect pictureArea(const QImage &p)
{
    return QRect(int(p.width() * 1000 / 1280.0), int(p.height() * 130 / 720.0), int(p.width() * 240 / 1280.0),
                 int(p.height() * 150 / 720.0));
}

bool leads(QRgb pixel, int channel)
{
    const int values[3] = {qRed(pixel), qGreen(pixel), qBlue(pixel)};
    for (int i = 0; i < 3; ++i)
        if (i != channel && values[i] + 60 > values[channel])
            return false;
    return true;
}

bool showsRed(const QImage &p)
{
    return pixelShare(p, pictureArea(p), [](QRgb q) { return leads(q, 0); }) > 0.8;
}

bool showsGreen(const QImage &p)
{
    return pixelShare(p, pictureArea(p), [](QRgb q) { return leads(q, 1); }) > 0.8;
}

TEST(HomeWindow, TheBillboardShowsTheFirstFilmAndTheAdOfTheCachedManifest)
{
    LoopbackServer host;
    const QString base = host.baseUrl();
    const QByteArray list = QStringLiteral(
            "#EXTM3U\n"
            "#EXTINF:-1 tvg-logo=\"%1/red.png\" group-title=\"ESTRENOS\",Alba Roja (2025)\n%1/movie/u/p/1.mkv\n"
            "#EXTINF:-1 group-title=\"ESTRENOS\",Bruma (2024)\n%1/movie/u/p/2.mkv\n"
            "#EXTINF:-1 group-title=\"SERIES\",Uno S01E01\n%1/series/u/p/3.mkv\n"
            "#EXTINF:-1 group-title=\"Noticias\",Canal Uno\n%1/uno.ts\n")
                                   .arg(base)
                                   .toUtf8();
    host.on("GET", QStringLiteral("/list.m3u"), Reply::text(list));
    host.on("GET", QStringLiteral("/red.png"), Reply::withBody(oneColourPng(QSize(64, 36), 0xFFD32F2F), "image/png"));
    host.on("GET", QStringLiteral("/ad.png"), Reply::withBody(oneColourPng(QSize(64, 36), 0xFF2E7D32), "image/png"));

    // The list it seeds is not left for the next programs of this keyring.
    const KeyringSourcesKept kept;
    PlayerSession session;
    QString seedErrors;
    ASSERT_EQ(session.runInHome(QStringLiteral(TESK_PLAYLIST_SEED),
                                {base + QStringLiteral("/list.m3u"), QStringLiteral("Prueba")}, &seedErrors),
              0)
            << qPrintable(seedErrors);
    const QString manifest = session.homeFolder() + QStringLiteral("/cache/tesk/tesk_player/tesk_ads_manifest.json");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(manifest).absolutePath()));
    QFile file(manifest);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"ads":[{"image":")" + (base + QStringLiteral("/ad.png")).toUtf8() + R"(","title":"Casa"}]})");
    file.close();

    ASSERT_TRUE(session.startPastTerms()) << qPrintable(session.output());
    const QImage first = session.waitForPicture(showsRed, 60000);
    PlayerSession::save(first, QStringLiteral("home-first-film"));
    ASSERT_TRUE(showsRed(first)) << qPrintable(session.output());
    EXPECT_FALSE(host.requestsTo(QStringLiteral("/red.png")).isEmpty());

    // Into the billboard, then two slides on: the ad's place (films F F, then the ad).
    ASSERT_TRUE(session.sendKeys({QStringLiteral("Right"), QStringLiteral("Down"), QStringLiteral("Down")}));
    const QImage ad = session.waitForPicture(showsGreen, 20000);
    PlayerSession::save(ad, QStringLiteral("home-ad"));
    ASSERT_TRUE(showsGreen(ad)) << qPrintable(session.output());
    EXPECT_FALSE(host.requestsTo(QStringLiteral("/ad.png")).isEmpty());

    ASSERT_TRUE(session.requestClose());
    EXPECT_EQ(session.waitForExit(), 0) << qPrintable(session.output());
}

} // namespace
} // namespace tesk::testing
#endif
