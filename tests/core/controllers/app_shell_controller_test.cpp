/*
 * Checks that moving the shell's selection away from home to another kind of section runs the
 * metadata queue clearer once per departure, while moves between other sections, back to home or
 * onto the current section leave it alone.
 */
#include "core/controllers/app_shell_controller.h"

#include "core/content/repositories/startup_memory_guard.h"

#include <gtest/gtest.h>

using namespace tesk;

TEST(AppShellControllerTest, LeavingHomeForAnotherKindDropsQueuedMetadataWorkOnce)
{
    int queueClears = 0;
    // The clearer is set through a static call and holds a reference to a local counter, so it has
    // to be replaced before this test returns.
    StartupMemoryGuard::setMetadataQueueClearer([&] { ++queueClears; });
    AppShellController shell;
    const AppSection home{QStringLiteral("home"), QStringLiteral("Inicio"), ContentType::home, {}, true};
    const AppSection movies{QStringLiteral("movies"), QStringLiteral("Películas"), ContentType::movies, {}, true};
    const AppSection series{QStringLiteral("series"), QStringLiteral("Series"), ContentType::series, {}, true};
    shell.applyDynamicSections({home, movies, series}, std::nullopt);
    ASSERT_EQ(shell.selectedId(), QStringLiteral("home"));

    shell.selectSection(movies);
    EXPECT_EQ(queueClears, 1);
    shell.selectSection(series);
    shell.selectSection(home);
    EXPECT_EQ(queueClears, 1) << "only leaving home trims";
    shell.selectSection(home);
    EXPECT_EQ(queueClears, 1) << "the same section changes nothing";
    shell.selectSection(series);
    EXPECT_EQ(queueClears, 2);
    StartupMemoryGuard::setMetadataQueueClearer({});
}
