/*
 * Checks the clean-up that goes with a change of section: queued metadata work is dropped on
 * leaving home, kept images go at once, and freed memory is returned after a delay. The effects
 * show in process-wide places, namely a callback, the image cache and the log, so the tests
 * prepare these first and clear up at the end.
 */
#include "shell/controllers/app_shell_controller.h"

#include "catalog/repositories/startup_memory_guard.h"
#include "platform/async/clock.h"
#include "platform/memory/image_memory_cache.h"
#include "platform/async/worker_pool.h"
#include "support/log_capture.h"
#include "support/wait.h"

#include <QImage>
#include <QThreadPool>

#include <gtest/gtest.h>

using namespace tesk;
using tesk::testing::LogCapture;

TEST(AppShellControllerTest, LeavingHomeForAnotherKindDropsQueuedMetadataWorkOnce)
{
    int queueClears = 0;
    StartupMemoryGuard::setMetadataQueueClearer([&] { ++queueClears; });
    AppShellController shell;
    const AppSection home{QStringLiteral("home"), QStringLiteral("Inicio"), ContentType::home, {}, true};
    const AppSection movies{QStringLiteral("movies"), QStringLiteral("Películas"), ContentType::movies, {}, true};
    const AppSection series{QStringLiteral("series"), QStringLiteral("Series"), ContentType::series, {}, true};
    shell.applyDynamicSections({home, movies, series}, std::nullopt);
    // The counts below depend on this start: the first selectSection must be a departure from
    // home.
    ASSERT_EQ(shell.selectedId(), QStringLiteral("home"));

    shell.selectSection(movies);
    EXPECT_EQ(queueClears, 1);
    shell.selectSection(series);
    shell.selectSection(home);
    EXPECT_EQ(queueClears, 1) << "only leaving home trims";
    shell.selectSection(home);
    EXPECT_EQ(queueClears, 1) << "the same section changes nothing";
    shell.selectSection(series);
    // Home was left twice in all, for movies and for series; moves between other sections or back
    // to home added nothing.
    EXPECT_EQ(queueClears, 2);
    // The callback refers to the local counter, so it must be removed before the test returns.
    StartupMemoryGuard::setMetadataQueueClearer({});
}

TEST(AppShellControllerTest, EveryChangeOfSectionDropsTheKeptImagesAndTrimsTheHeapOnceTheOldScreenIsGone)
{
    ScopedManualClock clock;
    LogCapture::clear();
    AppShellController shell;
    shell.setColdEntryTrim({});
    const AppSection home{QStringLiteral("home"), QStringLiteral("Inicio"), ContentType::home, {}, true};
    const AppSection search{QStringLiteral("search"), QStringLiteral("Buscar"), ContentType::search, {}, true};
    shell.applyDynamicSections({home, search}, std::nullopt);
    // Waiting for the pool first lets a trim already under way write its line, so a count of 0
    // means that none was started.
    const auto trims = [] {
        workerPool().waitForDone();
        return LogCapture::linesContaining(QStringLiteral("[Tesk][Memory] returned freed memory")).size();
    };

    ImageMemoryCache::instance().insert(QStringLiteral("poster-of-home"), QImage(40, 60, QImage::Format_ARGB32));
    shell.selectSection(search);
    EXPECT_EQ(ImageMemoryCache::instance().currentSize(), 0) << "the old screen's pictures are dropped";
    shell.selectSection(search);
    clock->advance(1499);
    EXPECT_EQ(trims(), 0) << "the old screen's lists are still being freed";
    // A new change restarts the wait of 1500 ms. After 1499 ms on search and 1499 ms on home
    // nothing has run, although 2998 ms have passed; one more millisecond brings a single trim for
    // both changes.
    shell.selectSection(home);
    clock->advance(1499);
    EXPECT_EQ(trims(), 0) << "a quick run through the menu trims once, at its end";
    clock->advance(1);
    EXPECT_TRUE(tesk::testing::pumpUntil([&] { return trims() == 1; }));
    LogCapture::clear();
}
