/*
 * Checks that the developer settings report what the preference store holds and that init() sends
 * one changed signal, not one per value. Both keys are stored before init() runs; the image
 * inspector, which the test leaves unset, must read as false.
 */
#include "platform/preferences/developer_settings.h"

#include "support/scoped_preferences.h"
#include "support/qt_printing.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace tesk {
namespace {

TEST(DeveloperSettingsProvider, InitNotifiesOnceAndTheValuesComeFromTheStore)
{
    testing::ScopedPreferences prefs;
    prefs->setBool(QStringLiteral("developer_performance_overlay"), true);
    prefs->setString(QStringLiteral("hero_synopsis_language"), QStringLiteral("en"));

    DeveloperSettings &provider = DeveloperSettings::instance();
    QSignalSpy changed(&provider, &DeveloperSettings::changed);
    QCoro::waitFor(provider.init());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(provider.performanceOverlay());
    EXPECT_FALSE(provider.imageInspector());
    EXPECT_EQ(provider.heroSynopsisLanguage(), QStringLiteral("en"));
}

} // namespace
} // namespace tesk
