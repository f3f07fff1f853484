// The program's start sets what the user is told when the settings cannot be written
// for a full disk: in the language of the moment it is shown, once.
#include "platform/notices/user_notices.h"
#include "platform/preferences/preferences.h"
#include "shell/app/app_startup.h"
#include "shell/app/profile_claim.h"
#include "support/full_disk.h"
#include "support/scoped_language.h"
#include "support/wait.h"

#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tesk;

TEST(SettingsOnAFullDisk, TheUserIsToldOnceInTheirLanguage)
{
    QTemporaryDir profile;
    ASSERT_TRUE(startApplication(nullptr, [] { return StartupHooks(); }, profile.path()));
    QStringList told;
    UserNotices::resetForTesting();
    UserNotices::setDisplay([&told](const QString &text) {
        told << text;
        return true;
    });
    // The display writes into the local told, so it must go before told is destroyed; declared
    // later, the guard runs first. The claim and the notice would otherwise outlive this test.
    const auto restore = qScopeGuard([] {
        ProfileClaim::release();
        PreferenceWriter::setDiskFullNotice({});
        UserNotices::resetForTesting();
    });
    tesk::testing::ScopedLanguage french(QStringLiteral("fr"));
    Preferences preferences(profile.filePath(QStringLiteral("preferences.json")));
    {
        tesk::testing::FullDisk full(profile.path());
        EXPECT_TRUE(preferences.setString(QStringLiteral("app_language"), QStringLiteral("fr")));
        // setString returns true even on the full disk; the failure surfaces when flush tries to
        // write.
        EXPECT_FALSE(tesk::testing::waitFor(preferences.flush()));
        // A second failed write, so that a notice given per failure would leave two entries in
        // told.
        EXPECT_TRUE(preferences.setBool(QStringLiteral("tesk_use_24h"), true));
        EXPECT_FALSE(tesk::testing::waitFor(preferences.flush()));
        ASSERT_TRUE(tesk::testing::deliverPostedEvents());
    }
    EXPECT_EQ(told, QStringList{QStringLiteral("Impossible d'enregistrer les réglages : le disque est plein. Ils seront "
                                               "enregistrés dès qu'il y aura de la place.")});
    // Room is back once the block ends. The value differs from the true set above, so there is
    // something to write, and two failed flushes must not stop a later one.
    EXPECT_TRUE(preferences.setBool(QStringLiteral("tesk_use_24h"), false));
    EXPECT_TRUE(tesk::testing::waitFor(preferences.flush()));
}
