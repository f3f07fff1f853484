/*
 * Checks the clock bar, the poster grid arithmetic and the profile greeting at exact times and
 * widths. Everything timed runs on a manual clock that is installed before the controller under
 * test is built, so that its timers land on that clock. Advancing it fires them without real
 * waiting. The weather flags and the active profile are singletons, so what one test sets there
 * stays for the next.
 */
#include "platform/async/clock.h"
#include "shell/ui/shell_weather.h"
#include "shell/ui/clock_weather_bar_controller.h"
#include "shell/ui/vod_layout.h"
#include "shell/profile_identity_widgets.h"
#include "support/qt_printing.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace tesk {
namespace {

// Takes a local wall time and returns it in UTC, so the bar's local text comes out the same in
// every time zone.
QDateTime localAt(int h, int m, int s, int ms)
{
    return QDateTime(QDate(2026, 3, 7), QTime(h, m, s, ms), Qt::LocalTime).toUTC();
}

TEST(TeskClockWeatherBar, TicksEverySecondToTheMinuteThenEveryMinute)
{
    ManualClock clock(localAt(10, 0, 20, 700));
    Clock::setInstance(&clock);
    {
        ClockWeatherBarController bar;
        QSignalSpy redraws(&bar, &ClockWeatherBarController::changed);
        EXPECT_EQ(bar.timeText(), QStringLiteral("10:00"));
        // 39 one-second ticks, each a redraw although the text stays at 10:00.
        clock.advance(39'000); // 10:00:59.700
        EXPECT_EQ(redraws.count(), 39);
        clock.advance(1'000); // 10:01:00.700: the minute phase starts
        EXPECT_EQ(bar.timeText(), QStringLiteral("10:01"));
        // Taken after the boundary, so the checks below count only redraws of the minute phase.
        const int atBoundary = int(redraws.count());
        // The minute runs from 10:01:00.700, so the next redraw is due at 10:02:00.700 and 59,999
        // ms falls one short.
        clock.advance(59'999);
        EXPECT_EQ(redraws.count(), atBoundary) << "no second ticks any more";
        clock.advance(1);
        EXPECT_EQ(redraws.count(), atBoundary + 1);
        EXPECT_EQ(bar.timeText(), QStringLiteral("10:02"));
    }
    Clock::setInstance(nullptr);
}

TEST(TeskClockWeatherBar, RemovedBeforeTheMinuteNothingRestarts)
{
    ManualClock clock(localAt(10, 0, 20, 700));
    Clock::setInstance(&clock);
    auto bar = std::make_unique<ClockWeatherBarController>();
    clock.advance(9'300); // 10:00:30
    bar.reset();
    EXPECT_EQ(clock.pendingCount(), 0) << "the timers went with the view";
    // Goes well past the minute boundary, where a timer left behind would fire.
    clock.advance(120'000);
    Clock::setInstance(nullptr);
}

TEST(TeskClockWeatherBar, TwelveAndTwentyFourHourTexts)
{
    struct Case {
        QTime time;
        bool use24h;
        const char *text;
    };
    const Case cases[] = {
        {QTime(0, 5), false, "12:05 AM"}, {QTime(19, 5), false, "7:05 PM"}, {QTime(12, 0), false, "12:00 PM"},
        {QTime(9, 5), true, "09:05"},     {QTime(23, 59), true, "23:59"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ClockWeatherBarController::formatTime(c.time, c.use24h), QString::fromLatin1(c.text));
}

TEST(TeskClockWeatherBar, UsesTheWeatherClockFlag)
{
    ManualClock clock(localAt(19, 5, 0, 0));
    Clock::setInstance(&clock);
    ClockWeatherBarController bar;
    EXPECT_EQ(bar.timeText(), QStringLiteral("19:05"));
    ShellWeather::instance().setFlags(false, false);
    EXPECT_EQ(bar.timeText(), QStringLiteral("7:05 PM"));
    // The singleton outlives this test, so both flags are left true for those that follow.
    ShellWeather::instance().setFlags(true, true);
    Clock::setInstance(nullptr);
}

TEST(TeskVodLayout, ColumnsAndTileHeights)
{
    struct Case {
        double width;
        int columns;
        double tile;
    };
    // From 600 up the given height of 177 is used. Below that it follows the column width: at 540,
    // (540 - 32 - 3 x 14) / 4 = 116.5, times 1.5 plus 28 is 202.75. At 360, three columns of 100
    // give 178.
    const Case cases[] = {{1280, 7, 177}, {600, 7, 177}, {540, 4, 202.75}, {480, 4, (480 - 32 - 42) / 4.0 * 1.5 + 28},
                          {360, 3, 178}};
    for (const Case &c : cases) {
        const auto grid = VodLayout::responsiveGrid(c.width, 177);
        EXPECT_EQ(grid.columns, c.columns) << c.width;
        EXPECT_DOUBLE_EQ(grid.tileHeight, c.tile) << c.width;
        EXPECT_EQ(grid.spacing, 14);
    }
}

TEST(ProfileWelcomeSplash, ShownAt900MsHiddenAt3000MsAndRestartedBySwitches)
{
    ScopedManualClock clock;
    ProfileWelcomeSplash splash;
    clock->advance(899);
    EXPECT_FALSE(splash.shown());
    clock->advance(1);
    EXPECT_TRUE(splash.shown());
    // 900 + 2,099 = 2,999 ms since construction, the last moment it is shown.
    clock->advance(2'099);
    EXPECT_TRUE(splash.shown());
    clock->advance(1);
    EXPECT_FALSE(splash.shown());

    // A switch shows the greeting at once, without the 900 ms wait, and a blank name gives "?" as
    // its initial.
    ShellActiveProfile::instance().set(QStringLiteral("1700000000000"), QStringLiteral("  "), 0xFFE53935);
    EXPECT_TRUE(splash.shown());
    EXPECT_EQ(ShellActiveProfile::instance().initial(), QStringLiteral("?"));
    clock->advance(1'500);
    ShellActiveProfile::instance().set(QStringLiteral("1700000000000"), QStringLiteral("ana"), 0xFFE53935);
    // 1,500 + 600 = 2,100 ms since the switch, the same time the first greeting stayed up. Had the
    // rename restarted it, it would still be showing.
    clock->advance(600);
    EXPECT_FALSE(splash.shown()) << "a rename does not restart the greeting";
    ShellActiveProfile::instance().set(QStringLiteral("default"), QStringLiteral("TESK"), 0xFF4F8EF7);
    EXPECT_TRUE(splash.shown());
}

} // namespace
} // namespace tesk
