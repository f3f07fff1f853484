/*
 * Checks what is settled around the program's window: its starting rectangle for a given DPI, the
 * arguments handed on as UTF-8, and the moment it becomes visible. The first two are plain calls
 * with expected values. The last one needs a real window and a running event loop, because the
 * reveal depends on frames being swapped.
 */
#include "window_setup.h"
#include "support/qt_printing.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace tesk::runner {
namespace {

TEST(WindowSetup, GeometryScalesWithTheScreensDpi)
{
    // 96 DPI is scale 1, so 144 gives 1.5: 10 becomes 15 and 1280 becomes 1920.
    EXPECT_EQ(scaledWindowGeometry(96), QRect(10, 10, 1280, 720));
    EXPECT_EQ(scaledWindowGeometry(144), QRect(15, 15, 1920, 1080));
    // The offset would be 12.5 here; it is cut to 12, not rounded up to 13.
    EXPECT_EQ(scaledWindowGeometry(120), QRect(12, 12, 1600, 900));
    EXPECT_EQ(scaledWindowGeometry(100), QRect(10, 10, 1333, 750)) << "cut to whole numbers";
    // A DPI of zero gives the same rectangle as 96.
    EXPECT_EQ(scaledWindowGeometry(0), QRect(10, 10, 1280, 720));
}

TEST(WindowSetup, ArgumentsAfterTheProgramNameAsUtf8)
{
    const std::vector<QByteArray> args =
            commandLineArgumentsUtf8({QStringLiteral("/opt/tesk_player"), QStringLiteral("--a b"), QString(),
                                      QStringLiteral("canción")});
    ASSERT_EQ(args.size(), 3u);
    EXPECT_EQ(args[0], QByteArray("--a b"));
    // An empty argument keeps its place, so later ones do not shift.
    EXPECT_EQ(args[1], QByteArray());
    EXPECT_EQ(args[2], QByteArray("canci\xc3\xb3n"));
    EXPECT_TRUE(commandLineArgumentsUtf8({QStringLiteral("/opt/tesk_player")}).empty());
}

TEST(WindowSetup, TheWindowStaysTransparentUntilItsFirstFrameWithContent)
{
    // Has to come before the window sets up its scene graph; the software renderer needs no GPU.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QQuickWindow window;
    window.resize(200, 100);
    int revealed = 0;
    revealOnFirstFrame(window, [&revealed] { ++revealed; });
    EXPECT_EQ(window.opacity(), 0.0);
    // Frames as the reveal sees them: queued after its own handler of the same frame,
    // so when one is counted here the reveal has already decided about it.
    int framesHandled = 0;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&framesHandled] { ++framesHandled; },
                     Qt::QueuedConnection);
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&framesHandled] { return framesHandled > 0; }, 5000)) << "no frame was drawn";
    EXPECT_EQ(revealed, 0) << "revealed before the application drew anything";
    EXPECT_EQ(window.opacity(), 0.0);

    QQuickItem root; // what the application puts in the window
    // Sets only the visual parent, which takes no ownership, so the item can live on the stack.
    // Declared after the window, it is destroyed first.
    root.setParentItem(window.contentItem());
    root.setSize(QSizeF(200, 100));
    ASSERT_TRUE(QTest::qWaitFor([&revealed] { return revealed == 1; }, 2000));
    EXPECT_EQ(window.opacity(), 1.0);
    // Taken before the update, so the wait below ends only with a frame handled after this point.
    const int framesBefore = framesHandled;
    window.update(); // a later frame reveals nothing again
    ASSERT_TRUE(QTest::qWaitFor([&] { return framesHandled > framesBefore; }, 5000)) << "no later frame";
    EXPECT_EQ(revealed, 1);
}

} // namespace
} // namespace tesk::runner
