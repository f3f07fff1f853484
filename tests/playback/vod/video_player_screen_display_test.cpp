// The VOD player screen on the real root in a real window (1280 x 720, xcb, OpenGL; run
// under a virtual X server as its own ctest test): the video is drawn, the control tier
// marks the focused button, and the picture modes fit, fill, crop and stretch place the
// picture as they should.
#include "../player_test_harness.h"

#include "shell/app/app_root.h"
#include "playback/engine/player_qml_types.h"
#include "playback/engine/screen_wake_lock.h"
#include "shell/ui/snack_bar_host.h"
#include "playback/vod/video_player_screen.h"
#include "../engine/player_test_media.h"
#include "support/needs_display.h"
#include "support/qstring_printer.h"
#include "support/scoped_preferences.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

using namespace tesk;
using namespace tesk::testing;

namespace {

constexpr QRgb kRed = qRgb(255, 0, 0);
constexpr QRgb kBlue = qRgb(0, 0, 255);
constexpr QRgb kAccent = qRgb(0x4F, 0x8E, 0xF7);

bool mostly(const QImage &image, const QRect &area, QRgb colour)
{
    return countNear(image, area, colour) > area.width() * area.height() * 8 / 10;
}

} // namespace

TEST(VideoPlayerScreenOnDisplay, PictureModesAndTheFocusedButtonOnTheRealRoot)
{
    TESK_NEEDS_DISPLAY();
    ASSERT_TRUE(PlayerTestMedia::instance().ready) << PlayerTestMedia::instance().error.toStdString();
    registerPlayerQmlTypes();
    ScopedPreferences prefs;
    PlayerHarness harness;
    LoopbackMediaServer media;

    QQuickWindow window;
    window.resize(1280, 720);
    auto *root = new AppRoot(&window);
    ASSERT_TRUE(root->show(&window));
    window.show();
    window.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    VideoPlayerScreen::Services services;
    services.player = harness.services();
    services.player.engine = MpvPlayerConfig();
    services.player.engine.audioOutput = QStringLiteral("null");
    SnackBarHost *snacks = root->snackBars();
    PlayableSource source;
    source.url = media.mediaUrl(PlayerTestMedia::kSplit);
    source.title = QStringLiteral("Split");
    source.hasStartPosition = true;
    auto screen = std::make_unique<VideoPlayerScreen>(source, QList<PlayableSource>{}, 0, services);
    screen->start();
    auto pushed = pushPage(root->pages(), screen.get());

    QImage picture;
    const auto waitFor = [&](const std::function<bool(const QImage &)> &ready) {
        return QTest::qWaitFor(
                [&] {
                    picture = window.grabWindow();
                    return ready(picture);
                },
                10'000);
    };
    // Fit: the 4:3 picture between bars, red above blue.
    ASSERT_TRUE(waitFor([](const QImage &p) {
        return mostly(p, QRect(200, 40, 880, 200), kRed) && mostly(p, QRect(200, 420, 880, 200), kBlue)
            && countNear(p, QRect(0, 0, 150, 720), kRed) + countNear(p, QRect(1130, 0, 150, 720), kBlue) == 0;
    })) << "fit";

    // The primary tier: the 22 x 3 accent underline below the focused "play".
    QTest::keyClick(&window, Qt::Key_Up);
    ASSERT_EQ(screen->tierText(), QStringLiteral("primary"));
    ASSERT_TRUE(waitFor([](const QImage &p) { return countNear(p, QRect(560, 560, 160, 140), kAccent) >= 60; }))
            << "no accent underline under the focused button";

    // The secondary tier's first button is "screen" (no audio choice, no subtitles).
    QTest::keyClick(&window, Qt::Key_Down);
    ASSERT_EQ(screen->tierText(), QStringLiteral("secondary"));
    ASSERT_EQ(screen->currentActions().first().id, QStringLiteral("screen"));

    QTest::keyClick(&window, Qt::Key_Return);
    EXPECT_EQ(snacks->text(), QStringLiteral("Pantalla: Llenar · 320x240"));
    EXPECT_TRUE(waitFor([](const QImage &p) { return mostly(p, QRect(0, 20, 60, 120), kRed); })) << "fill";
    QTest::keyClick(&window, Qt::Key_Return);
    EXPECT_TRUE(waitFor([](const QImage &p) { return mostly(p, QRect(0, 20, 60, 120), kRed); })) << "crop";
    QTest::keyClick(&window, Qt::Key_Return);
    EXPECT_EQ(snacks->text(), QStringLiteral("Pantalla: Estirar · 320x240"));
    EXPECT_TRUE(waitFor([](const QImage &p) {
        return mostly(p, QRect(0, 20, 60, 300), kRed) && mostly(p, QRect(1220, 20, 60, 300), kRed);
    })) << "stretch";

    QTest::keyClick(&window, Qt::Key_Escape);
    QTest::keyClick(&window, Qt::Key_Escape);
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return root->pages()->count() == 0; }));
    screen->close();
}
