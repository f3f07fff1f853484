// The home screen in a real window (Xvfb, 1280 × 720), as the program shows it: the view
// the shell registers for home over the process-wide index, enrichment and ad services,
// with loopback TMDB, image and manifest hosts. Every picture is one colour, so what the
// billboard shows is read back from the window's pixels.
#include "../../metadata/metadata_test_env.h"
#include "screens/ads/ads_service.h"
#include "playlist/index/lazy_section_cache.h"
#include "shell/navigation/tv_nav_controller.h"
#include "shell/ui/image_provider.h"
#include "metadata/tmdb_enrichment_service.h"
#include "screens/detail/screen_views.h"
#include "screens/home/home_billboard_panel.h"
#include "screens/home/home_rail_builder.h"
#include "playlist/index/lazy_playlist_index.h"
#include "shell/section_body_panel.h"
#include "shell/view_url.h"
#include "support/body_in_window.h"
#include "support/needs_display.h"
#include "support/one_colour_png.h"
#include "support/rich_text_probe.h"
#include "support/shown_texts.h"
#include "support/wait.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QSemaphore>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace tesk::testing {
namespace {

constexpr QRgb kLogoColour = 0xFFC62828;     // the first film's playlist picture
constexpr QRgb kBackdropColour = 0xFF1565C0; // its TMDB backdrop
constexpr QRgb kAdColour = 0xFF2E7D32;       // the ad's picture

QStringList shownTexts(QQuickItem *root)
{
    QStringList shown;
    for (QQuickItem *text : testing::visibleTextItems(root))
        shown << text->property("text").toString();
    return shown;
}

class HomeOnDisplay : public MetadataTestEnv {};

TEST_F(HomeOnDisplay, TheBillboardShowsTheTitlesPicturesThenTheirBackdropsAndTheAdsColour)
{
    TESK_NEEDS_DISPLAY();
    testing::keepScreenViews();

    // Pictures: one colour each; "/probe.png" is what a title written as markup would
    // fetch, and the rich-text control's image shows that such a fetch would be seen.
    images.on("GET", QStringLiteral("/logo.png"), Reply::withBody(testing::oneColourPng(QSize(64, 36), kLogoColour), "image/png"));
    images.on("GET", QStringLiteral("/t/p/w1280/backdrop.png"),
              Reply::withBody(testing::oneColourPng(QSize(64, 36), kBackdropColour), "image/png"));
    images.on("GET", QStringLiteral("/ad.png"), Reply::withBody(testing::oneColourPng(QSize(64, 36), kAdColour), "image/png"));
    LoopbackServer markup;
    markup.on("GET", QStringLiteral("/control.png"), Reply::withBody(testing::oneColourPng(QSize(64, 36), kAdColour), "image/png"));
    markup.on("GET", QStringLiteral("/probe.png"), Reply::withBody(testing::oneColourPng(QSize(64, 36), kAdColour), "image/png"));

    // TMDB knows the first film; its answer waits until the test has seen the playlist's
    // picture.
    TmdbClient::setUserToken(QStringLiteral("home-token"));
    auto release = std::make_shared<QSemaphore>();
    tmdb.setFallback([](const RecordedRequest &) { return Reply::json(R"({"results":[]})"); });
    tmdb.on("GET", QStringLiteral("/3/search/movie"), [release](const RecordedRequest &request) {
        if (!request.target.contains("Alba"))
            return Reply::json(R"({"results":[]})");
        release->tryAcquire(1, 20'000);
        return Reply::json(R"({"results":[{"id":77,"title":"Alba Roja","release_date":"2025-01-01"}]})");
    });
    tmdb.on("GET", QStringLiteral("/3/movie/77"),
            Reply::json(R"({"id":77,"title":"Alba Roja","release_date":"2025-01-01",)"
                        R"("overview":"Una ciudad despierta en rojo.","backdrop_path":"/backdrop.png"})"));

    LoopbackServer adsServer;
    adsServer.on("GET", QStringLiteral("/ads/manifest.json"),
                 Reply::json(R"({"ads":[{"image":")" + images.url(QStringLiteral("/ad.png")).toString().toUtf8()
                             + R"(","title":"Casa","subtitle":"Abierto"}]})"));
    AdsService::setManifestAddress(adsServer.url(QStringLiteral("/ads/manifest.json")).toString());

    // Two films (the second's name written as markup) and two series: F F # S S.
    QTemporaryDir sections;
    LazySectionCache::setDirectory(sections.path());
    const QString logo = images.url(QStringLiteral("/logo.png")).toString();
    const QString probe = markup.url(QStringLiteral("/probe.png")).toString();
    const QString body = QStringLiteral("#EXTM3U\n"
                                        "#EXTINF:-1 tvg-logo=\"%1\" group-title=\"ESTRENOS\",Alba Roja (2025)\n"
                                        "http://v.example/movie/u/p/1.mkv\n"
                                        "#EXTINF:-1 group-title=\"ESTRENOS\",Beta <img src=\"%2\"> (2024)\n"
                                        "http://v.example/movie/u/p/2.mkv\n"
                                        "#EXTINF:-1 group-title=\"SERIES\",Uno S01E01\n"
                                        "http://v.example/series/u/p/3.mkv\n"
                                        "#EXTINF:-1 group-title=\"SERIES\",Dos S01E01\n"
                                        "http://v.example/series/u/p/4.mkv\n")
                                 .arg(logo, probe);
    LazyPlaylistIndex &index = LazyPlaylistIndex::instance();
    HomeRailBuilder::followIndexResets(index);
    tesk::testing::waitFor(index.loadFromString(body));
    tesk::testing::waitFor(index.loadSection(ContentSection::movies));
    tesk::testing::waitFor(index.loadSection(ContentSection::series));
    tesk::testing::waitFor(index.ensureSeriesMapReady());

    const QUrl homeBody(viewUrl(u"Tesk.Screens", u"HomeBillboard"));
    SectionBodyPanel::registerBody(ContentType::home, homeBody);
    TvNavController nav(0, 1, [](int) { return ContentType::home; });
    nav.configureMenu({0}, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    nav.goToSectionBody(0, 0);
    BodyInWindow shown;
    shown.engine.addImageProvider(QLatin1String(ImageProvider::kProviderId), new ImageProvider);
    ASSERT_EQ(shown.mount(homeBody, &nav, QVariant()), QString());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown.window));
    auto *panel = shown.view->findChild<HomeBillboardPanel *>();
    ASSERT_TRUE(panel);

    // Right of the texts, where the picture shows under the lightest shade.
    const QPoint probePoint(1200, 200);
    const auto at = [&] { return shown.window.grabWindow().pixel(probePoint); };
    // The shading darkens the picture: its colour is told by the leading channel.
    const auto reads = [](QRgb pixel, QRgb colour) {
        const int channels[3] = {qRed(pixel), qGreen(pixel), qBlue(pixel)};
        const int want[3] = {qRed(colour), qGreen(colour), qBlue(colour)};
        const int lead = int(std::max_element(want, want + 3) - want);
        for (int i = 0; i < 3; ++i)
            if (i != lead && channels[i] + 20 > channels[lead])
                return false;
        return true;
    };
    ASSERT_TRUE(runUntil([&] { return panel->view() == QLatin1String("content"); }));
    EXPECT_EQ(panel->badge(), QStringLiteral("1 / 5"));
    EXPECT_TRUE(runUntil([&] { return reads(at(), kLogoColour); })) << std::hex << at();
    release->release();
    EXPECT_TRUE(runUntil([&] { return reads(at(), kBackdropColour); })) << std::hex << at();
    EXPECT_TRUE(runUntil([&] { return shownTexts(shown.view.get()).contains(QStringLiteral("Una ciudad despierta en rojo.")); }));
    EXPECT_TRUE(shownTexts(shown.view.get()).contains(QStringLiteral("1 / 5")));

    // The second film: its name as written, never read as markup.
    QTest::keyClick(&shown.window, Qt::Key_Down);
    ASSERT_TRUE(runUntil([&] { return panel->currentIndex() == 1; }));
    (void)shown.window.grabWindow();
    bool markupShownAsText = false;
    for (QQuickItem *text : testing::visibleTextItems(shown.view.get())) {
        if (!text->property("text").toString().contains(QStringLiteral("<img")))
            continue;
        markupShownAsText = true;
        EXPECT_EQ(text->property("textFormat").toInt(), 0) << "Text.PlainText";
    }
    EXPECT_TRUE(markupShownAsText);
    std::unique_ptr<QObject> control =
            richTextShowingImage(shown.engine, shown.view.get(), markup.url(QStringLiteral("/control.png")));
    ASSERT_TRUE(control);
    ASSERT_TRUE(runUntil([&] { return !markup.requestsTo(QStringLiteral("/control.png")).isEmpty(); }));
    EXPECT_TRUE(markup.requestsTo(QStringLiteral("/probe.png")).isEmpty());
    control.reset();

    // The ad's place: its picture and the tag, in the interface language (English).
    ASSERT_TRUE(runUntil([&] { return !AdsService::instance().billboardAds().isEmpty(); }));
    QTest::keyClick(&shown.window, Qt::Key_Down);
    ASSERT_TRUE(runUntil([&] { return panel->view() == QLatin1String("ad"); }));
    EXPECT_TRUE(runUntil([&] { return reads(at(), kAdColour); })) << std::hex << at();
    const QStringList adTexts = shownTexts(shown.view.get());
    EXPECT_TRUE(adTexts.contains(QStringLiteral("ADVERTISEMENT")));
    EXPECT_TRUE(adTexts.contains(QStringLiteral("Casa")));
    EXPECT_TRUE(adTexts.contains(QStringLiteral("3 / 5")));

    shown.view.reset();
    AdsService::instance().dispose();
    AdsService::setManifestAddress(QString());
    index.resetForPlaylistSwitch();
    LazySectionCache::setDirectory(QString());
    SectionBodyPanel::registerBody(ContentType::home, QUrl());
}

} // namespace
} // namespace tesk::testing
