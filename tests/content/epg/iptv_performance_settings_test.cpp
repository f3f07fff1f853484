/*
 * Checks a stored on/off switch that narrows the shared programme guide. The settings object reads
 * its value from the preferences during init, and setEnabled both stores the new value and trims
 * the guide held by the EpgCache singleton. Signal spies count how often each side reports a
 * change.
 */
#include "content/epg/iptv_performance_settings.h"

#include "content/epg/epg_cache.h"
#include "platform/async/clock.h"
#include "support/scoped_preferences.h"
#include "support/wait.h"
#include "support/time_units.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace tesk;
using tesk::testing::kHour;

namespace {


TEST(IptvPerformanceSettings, FirstStartWritesTheDefaultOnce)
{
    tesk::testing::ScopedPreferences preferences;
    IptvPerformanceSettings settings(nullptr);
    QSignalSpy spy(&settings, &IptvPerformanceSettings::changed);
    tesk::testing::waitFor(settings.init());
    // The repeated call must stay silent: the spy below sees one signal for both.
    tesk::testing::waitFor(settings.init());
    EXPECT_FALSE(settings.enabled());
    EXPECT_EQ(preferences->getBool(QStringLiteral("iptv_performance_mode_v1")), false);
    EXPECT_EQ(spy.count(), 1);

    // Written straight to the store, so only a new object that runs init can pick it up.
    preferences->setBool(QStringLiteral("iptv_performance_mode_v1"), true);
    IptvPerformanceSettings restarted(nullptr);
    tesk::testing::waitFor(restarted.init());
    EXPECT_TRUE(restarted.enabled());
    EXPECT_EQ(restarted.guideWindowHours(), 48);
}

TEST(IptvPerformanceSettings, SwitchingOnTrimsTheSharedGuideToFortyEightHours)
{
    tesk::testing::ScopedPreferences preferences;
    ScopedManualClock clock;
    const qint64 now = clock->nowMs();
    EpgProgramList week;
    // Starts run from -6 h to +162 h in 12 h steps, 15 programmes in all; +54 h is the first
    // beyond the 48 h window.
    for (qint64 start = now - 6 * kHour; start < now + 7 * 24 * kHour; start += 12 * kHour)
        week.append(EpgProgram{QStringLiteral("a"), QStringLiteral("P"), std::nullopt, start, start + kHour, {}, {}});
    EpgProgramMap programs;
    programs.insert(QStringLiteral("a"), week);
    EpgCache &guide = EpgCache::instance();
    guide.update(EpgLibrary(EpgChannelMap(), programs));

    IptvPerformanceSettings settings(nullptr);
    tesk::testing::waitFor(settings.init());
    // Both spies attach after init and the guide update, so signals from the setup are not
    // counted.
    QSignalSpy settingSpy(&settings, &IptvPerformanceSettings::changed);
    QSignalSpy guideSpy(&guide, &EpgCache::changed);
    tesk::testing::waitFor(settings.setEnabled(true));
    tesk::testing::waitFor(settings.setEnabled(true));
    EXPECT_EQ(settingSpy.count(), 1);
    EXPECT_EQ(guideSpy.count(), 1);
    EXPECT_EQ(preferences->getBool(QStringLiteral("iptv_performance_mode_v1")), true);
    const EpgProgramList kept = *guide.library().programs().find(QStringLiteral("a"));
    EXPECT_EQ(kept.size(), 5); // -6 h, +6 h, +18 h, +30 h, +42 h
    EXPECT_LE(kept.last().start, now + 48 * kHour);

    // Switching off keeps the trimmed guide; with an empty guide only the switch changes.
    tesk::testing::waitFor(settings.setEnabled(false));
    EXPECT_EQ(guide.library().programCount(), 5);
    guide.update(EpgLibrary());
    // Cleared after the update, so a signal from emptying the guide cannot count against the
    // switch.
    guideSpy.clear();
    tesk::testing::waitFor(settings.setEnabled(true));
    EXPECT_EQ(guideSpy.count(), 0);
}

} // namespace
