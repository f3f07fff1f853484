/*
 * Checks how the device mode is stored, read back and announced, and how a screen size is sorted
 * into phone or tablet. init() takes the mode from the preferences and setSetting() stores a new
 * one; both are asynchronous, so the tests wait for them before looking at the result.
 */
#include "shell/device/device_profile.h"

#include "support/scoped_preferences.h"
#include "support/qt_printing.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace tesk {
namespace {

using Setting = DeviceProfile::Setting;

TEST(DeviceProfile, StoredNameReadsAsItsModeAndAnythingElseAsAuto)
{
    struct Case {
        std::optional<QString> stored;
        Setting setting;
        bool usesTouch;
    };
    // The stored name must match exactly: "TV" and " tv" are neither folded nor trimmed and read
    // as Auto. Tv is the one mode in the table that turns touch off.
    const Case cases[] = {
        {std::nullopt, Setting::Auto, true}, {QStringLiteral("auto"), Setting::Auto, true},
        {QStringLiteral("phone"), Setting::Phone, true}, {QStringLiteral("tablet"), Setting::Tablet, true},
        {QStringLiteral("tv"), Setting::Tv, false},     {QStringLiteral("TV"), Setting::Auto, true},
        {QStringLiteral(" tv"), Setting::Auto, true},   {QString(), Setting::Auto, true},
    };
    for (const Case &c : cases) {
        testing::ScopedPreferences prefs;
        if (c.stored)
            prefs->setString(QStringLiteral("tesk.device.mode"), *c.stored);
        DeviceProfile profile(nullptr);
        QSignalSpy changed(&profile, &DeviceProfile::changed);
        QCoro::waitFor(profile.init());
        EXPECT_EQ(profile.setting(), c.setting) << qPrintable(c.stored.value_or(QStringLiteral("<none>")));
        EXPECT_EQ(profile.usesTouch(), c.usesTouch);
        EXPECT_EQ(changed.count(), 1) << "init notifies even when nothing is stored";
    }
}

TEST(DeviceProfile, ModeSurvivesARestartOverTheSamePreferences)
{
    testing::ScopedPreferences prefs;
    {
        DeviceProfile profile(nullptr);
        QCoro::waitFor(profile.init());
        // Attached after init(), whose own notification would otherwise make the count 2.
        QSignalSpy changed(&profile, &DeviceProfile::changed);
        QCoro::waitFor(profile.setSetting(Setting::Tv));
        EXPECT_EQ(changed.count(), 1);
        EXPECT_FALSE(profile.usesTouch());
    }
    // The first profile is already destroyed, so the second can get Tv only from what was stored.
    prefs.reopen();
    DeviceProfile restarted(nullptr);
    QCoro::waitFor(restarted.init());
    EXPECT_EQ(restarted.setting(), Setting::Tv);
    EXPECT_EQ(prefs->getString(QStringLiteral("tesk.device.mode"), QString()), QStringLiteral("tv"));
}

TEST(DeviceProfile, SettingTheSameModeWritesNothingAndNotifiesNobody)
{
    testing::ScopedPreferences prefs;
    DeviceProfile profile(nullptr);
    QCoro::waitFor(profile.setSetting(Setting::Tablet));
    // Removing the key makes a needless write visible: if setting Tablet again stored anything,
    // the key would be back.
    prefs->remove(QStringLiteral("tesk.device.mode"));

    QSignalSpy changed(&profile, &DeviceProfile::changed);
    QCoro::waitFor(profile.setSetting(Setting::Tablet));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(prefs->contains(QStringLiteral("tesk.device.mode")));
}

TEST(DeviceProfile, DetectedKindFromTheShorterSide)
{
    // The limit is 600 on the shorter side, inclusive: 600 x 600 is a tablet, while 599.5 x 2000
    // is a phone however long the other side. A side that is not a number gives Phone, even next
    // to 900.
    EXPECT_EQ(DeviceProfile::detectedKind({1280, 720}), DeviceProfile::Kind::Tablet);
    EXPECT_EQ(DeviceProfile::detectedKind({360, 800}), DeviceProfile::Kind::Phone);
    EXPECT_EQ(DeviceProfile::detectedKind({600, 600}), DeviceProfile::Kind::Tablet);
    EXPECT_EQ(DeviceProfile::detectedKind({599.5, 2000}), DeviceProfile::Kind::Phone);
    EXPECT_EQ(DeviceProfile::detectedKind({qQNaN(), 900}), DeviceProfile::Kind::Phone);
}

} // namespace
} // namespace tesk
