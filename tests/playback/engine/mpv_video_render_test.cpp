#include "playback/engine/mpv_player.h"
#include "playback/engine/mpv_software_renderer.h"
#include "playback/engine/mpv_video_item.h"
#include "playback/engine/player_qml_types.h"

#include "player_test_await.h"
#include "player_test_media.h"
#include "support/needs_display.h"

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>

namespace tesk {
namespace {

using testing::LoopbackMediaServer;
using testing::PlayerTestMedia;
using testing::awaitFor;
using testing::countNear;
using testing::countSaturated;

constexpr QRgb kRed = qRgb(255, 0, 0);
constexpr QRgb kBlue = qRgb(0, 0, 255);
constexpr QRgb kGreen = qRgb(0, 255, 0);

// A player for the window tests: real video output, no sound.
std::unique_ptr<MpvPlayer> makeSilentPlayer()
{
    MpvPlayerConfig config;
    config.audioOutput = QStringLiteral("null");
    return std::make_unique<MpvPlayer>(config);
}

void prepareWindow(QQuickWindow &window, QSize size)
{
    window.setColor(Qt::black);
    window.resize(size);
}

MpvVideoItem *makeVideoItem(QQuickWindow &window, MpvPlayer *player)
{
    auto *item = new MpvVideoItem(window.contentItem());
    item->setSize(QSizeF(160, 120));
    item->setPlayer(player);
    return item;
}

// Most of `area` within the tolerance of `colour`.
bool mostlyNear(const QImage &image, const QRect &area, QRgb colour)
{
    return countNear(image, area, colour) > area.width() * area.height() * 9 / 10;
}

TEST(MpvSoftwareRender, DrawsDecodedVideoWithoutAGpu)
{
    ASSERT_TRUE(PlayerTestMedia::instance().ready) << PlayerTestMedia::instance().error.toStdString();
    const QSize size(320, 240);
    const QRect whole(QPoint(0, 0), size);
    struct Case {
        const char *file;
        std::function<bool(const QImage &)> showsVideo;
    };
    const QList<Case> cases = {
        // The test pattern is full of saturated colour; a black or grey frame has none.
        {PlayerTestMedia::kPattern,
         [whole](const QImage &image) { return countSaturated(image, whole) > whole.width() * whole.height() / 5; }},
        // Red on top, blue below: the picture is right side up.
        {PlayerTestMedia::kSplit,
         [](const QImage &image) {
             return mostlyNear(image, QRect(0, 10, 320, 100), kRed) && mostlyNear(image, QRect(0, 130, 320, 100), kBlue);
         }},
    };
    LoopbackMediaServer server;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        MpvPlayerConfig config = testing::headlessConfig();
        config.videoOutput = QStringLiteral("libmpv");
        MpvPlayer player(config);
        MpvSoftwareRenderer renderer(&player);
        ASSERT_TRUE(renderer.isValid());
        EXPECT_EQ(player.videoOutputState(), MpvVideoOutputState::Ready);
        EXPECT_EQ(countSaturated(renderer.renderFrame(size), whole), 0); // nothing loaded yet

        QSignalSpy frames(&renderer, &MpvSoftwareRenderer::frameReady);
        const auto result = awaitFor(player.open(server.mediaUrl(c.file)));
        ASSERT_TRUE(result && result->ok());
        QImage frame;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                frame = renderer.renderFrame(size);
                return c.showsVideo(frame);
            },
            8000));
        EXPECT_EQ(frame.size(), size);
        EXPECT_GE(frames.count(), 1);
    }
}

// Needs an X display with OpenGL; ctest runs it under a virtual X server
// (MpvVideoItemOnDisplay in tests/CMakeLists.txt).
TEST(MpvVideoItemOnDisplay, VideoPlaysBeneathAQmlOverlay)
{
    TESK_NEEDS_DISPLAY();
    ASSERT_TRUE(PlayerTestMedia::instance().ready) << PlayerTestMedia::instance().error.toStdString();
    registerPlayerQmlTypes();
    LoopbackMediaServer server;

    auto player = makeSilentPlayer();
    ASSERT_TRUE(player->isValid());

    QQuickWindow window;
    prepareWindow(window, QSize(640, 480));
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import Tesk.Player
        Item {
            id: root
            required property MpvPlayer player
            width: 640; height: 480
            MpvVideoItem { objectName: "video"; anchors.fill: parent; player: root.player }
            Rectangle { x: 40; y: 40; width: 120; height: 80; color: "#00ff00" }
        }
    )",
                      QUrl());
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    std::unique_ptr<QObject> root(
        component.createWithInitialProperties({{QStringLiteral("player"), QVariant::fromValue(player.get())}}));
    ASSERT_TRUE(root) << component.errorString().toStdString();
    auto *rootItem = qobject_cast<QQuickItem *>(root.get());
    rootItem->setParentItem(window.contentItem());
    auto *video = root->findChild<MpvVideoItem *>(QStringLiteral("video"));
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->player(), player.get());
    // The item holds opens until the render thread has made its context.
    EXPECT_EQ(player->videoOutputState(), MpvVideoOutputState::Pending);

    // Opened before the window is shown: the open waits for the render context.
    auto open = player->open(server.mediaUrl(PlayerTestMedia::kSplit));
    EXPECT_TRUE(player->hasPendingOpen());
    // Asked after every earlier request: a load sent before would be in the playlist.
    EXPECT_TRUE(player->mpvPropertyWaiting(QStringLiteral("playlist")).toList().isEmpty());
    EXPECT_TRUE(server.requestsFor("/media/split.mkv").empty());
    window.show();
    const auto result = awaitFor(std::move(open));
    ASSERT_TRUE(result);
    ASSERT_EQ(result->status, MpvOpenStatus::Loaded) << result->errorText().toStdString();
    EXPECT_TRUE(video->isRenderContextReady());
    EXPECT_EQ(player->videoOutputState(), MpvVideoOutputState::Ready);

    const QRect overlay(45, 45, 110, 70);
    const QRect upperVideo(200, 20, 400, 180);
    const QRect lowerVideo(20, 260, 600, 200);
    QImage grab;
    const bool shown = QTest::qWaitFor(
        [&] {
            grab = window.grabWindow();
            return mostlyNear(grab, upperVideo, kRed) && mostlyNear(grab, lowerVideo, kBlue);
        },
        10000);
    EXPECT_TRUE(shown) << "red " << countNear(grab, upperVideo, kRed) << ", blue " << countNear(grab, lowerVideo, kBlue)
                       << " of " << upperVideo.width() * upperVideo.height() << " / "
                       << lowerVideo.width() * lowerVideo.height();
    EXPECT_TRUE(mostlyNear(grab, overlay, kGreen));

    // The player may go first: the item lets go of the render context at its next
    // sync, and only then is the core released.
    player.reset();
    EXPECT_EQ(video->player(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            grab = window.grabWindow();
            return mostlyNear(grab, upperVideo, qRgb(0, 0, 0)) && mostlyNear(grab, lowerVideo, qRgb(0, 0, 0));
        },
        5000));
    EXPECT_TRUE(mostlyNear(grab, overlay, kGreen));
    EXPECT_TRUE(MpvEngine::waitForReleases(std::chrono::seconds(10)));
}

// Freeing a render context waits for the core; inside the scene graph's sync it would
// hold the GUI thread that long. Whether the item lets go of a context by a change of
// player, by leaving the scene or by going away, the context is freed between frames.
TEST(MpvVideoItemOnDisplay, RenderContextsAreFreedOutsideTheSync)
{
    TESK_NEEDS_DISPLAY();
    registerPlayerQmlTypes();
    auto first = makeSilentPlayer();
    auto second = makeSilentPlayer();
    auto third = makeSilentPlayer();
    ASSERT_TRUE(first->isValid() && second->isValid() && third->isValid());

    QQuickWindow window;
    prepareWindow(window, QSize(320, 240));
    // Both signals come from the render thread, around every sync.
    std::atomic<bool> inSync{false};
    QObject::connect(&window, &QQuickWindow::beforeSynchronizing, &window, [&inSync] { inSync = true; },
                     Qt::DirectConnection);
    QObject::connect(&window, &QQuickWindow::afterSynchronizing, &window, [&inSync] { inSync = false; },
                     Qt::DirectConnection);
    std::atomic<int> freed{0};
    std::atomic<int> freedInSync{0};
    MpvVideoItem::setRenderContextFreedHook([&] {
        ++freed;
        if (inSync)
            ++freedInSync;
    });
    struct HookReset {
        ~HookReset() { MpvVideoItem::setRenderContextFreedHook({}); }
    } hookReset;

    auto waitForFreed = [&](int count) {
        window.update();
        return QTest::qWaitFor([&] { return freed.load() >= count; }, 10000);
    };
    MpvVideoItem *replacing = makeVideoItem(window, first.get());
    MpvVideoItem *leaving = makeVideoItem(window, second.get());
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return replacing->isRenderContextReady() && leaving->isRenderContextReady(); },
                                10000));

    replacing->setPlayer(third.get());
    leaving->setParentItem(nullptr);
    ASSERT_TRUE(waitForFreed(2)) << "freed " << freed.load();
    ASSERT_TRUE(QTest::qWaitFor([&] { return replacing->isRenderContextReady(); }, 10000));

    delete replacing;
    ASSERT_TRUE(waitForFreed(3)) << "freed " << freed.load();
    EXPECT_EQ(freedInSync.load(), 0);
    delete leaving;
    first.reset();
    second.reset();
    third.reset();
    EXPECT_TRUE(MpvEngine::waitForReleases(std::chrono::seconds(10)));
}

// libmpv's renderer turns OpenGL dithering off when it is made; the scene graph draws
// with it on and never sets it. Left off, every kind of scene-graph draw gets new
// pipelines in the frame after a video is shown (on a software rasterizer a shader
// compile each, a long frame the UI thread waits for). The scene graph's state is the
// same in every frame, before and after a video item takes a player.
TEST(MpvVideoItemOnDisplay, VideoLeavesTheSceneGraphsDrawingStateAsItWas)
{
    TESK_NEEDS_DISPLAY();
    registerPlayerQmlTypes();
    auto player = makeSilentPlayer();
    ASSERT_TRUE(player->isValid());

    QQuickWindow window;
    prepareWindow(window, QSize(320, 240));
    // No player yet: the first frames are the scene graph's alone.
    MpvVideoItem *item = makeVideoItem(window, nullptr);
    // On the render thread at the end of each frame, with the window's context current.
    std::atomic<int> frames{0};
    std::atomic<int> ditherOffFrames{0};
    QObject::connect(
            &window, &QQuickWindow::afterRendering, &window,
            [&] {
                if (!QOpenGLContext::currentContext()->functions()->glIsEnabled(GL_DITHER))
                    ++ditherOffFrames;
                ++frames;
            },
            Qt::DirectConnection);
    auto waitForFrames = [&](int count) {
        const int until = frames.load() + count;
        return QTest::qWaitFor(
                [&] {
                    window.update();
                    return frames.load() >= until;
                },
                10000);
    };
    window.show();
    ASSERT_TRUE(waitForFrames(1));
    // OpenGL's own default, which the scene graph draws with.
    ASSERT_EQ(ditherOffFrames.load(), 0);

    item->setPlayer(player.get());
    ASSERT_TRUE(QTest::qWaitFor([&] { return item->isRenderContextReady(); }, 10000));
    // The frames that made the render context and drew through it, and some after.
    ASSERT_TRUE(waitForFrames(3));
    EXPECT_EQ(ditherOffFrames.load(), 0) << "of " << frames.load() << " frames";

    delete item;
    player.reset();
    EXPECT_TRUE(MpvEngine::waitForReleases(std::chrono::seconds(10)));
}

} // namespace
} // namespace tesk
