// Two players on one profile each write their whole preferences over the other's
// changes. A second start on a profile in use must end with its notice before it
// builds or writes anything, and every write of the first player stays: its settings
// and its wrong-PIN counts.
#include "platform/async/clock.h"
#include "platform/preferences/preferences.h"
#include "profiles/parental/pin_lockout.h"
#include "shell/app/app_startup.h"
#include "shell/app/profile_claim.h"
#include "shell/ui/application_exit.h"
#include "support/second_process.h"
#include "support/wait.h"

#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tesk;

namespace {

constexpr char kProfileVariable[] = "TESK_SECOND_START_PROFILE";
const QString kLockoutKey = QStringLiteral("tesk_security_lockout_v1");

QString preferencesIn(const QString &folder)
{
    return folder + QStringLiteral("/preferences.json");
}

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// What a start writes first, were it let through: its preferences, with the PIN
// lockout it read at its start.
StartupHooks writingHooks(const QString &folder)
{
    StartupHooks hooks;
    hooks.toolkitBinding = [folder] {
        Preferences second(preferencesIn(folder));
        PinLockout(kLockoutKey, &second).reset();
        second.setString(QStringLiteral("written_by"), QStringLiteral("second"));
    };
    return hooks;
}

} // namespace

TEST(SecondStart, EndsWithItsNoticeAndEveryWriteOfTheFirstPlayerStays)
{
    QTemporaryDir profile;
    // The first player holds the profile.
    ASSERT_TRUE(startApplication(nullptr, [] { return StartupHooks(); }, profile.path()));
    const auto release = qScopeGuard([] { ProfileClaim::release(); });
    const QString file = preferencesIn(profile.path());
    {
        Preferences first(file);
        PinLockout lockout(kLockoutKey, &first);
        first.setString(QStringLiteral("app_language"), QStringLiteral("fr"));
        lockout.recordRejection();
        lockout.recordRejection();
        ASSERT_TRUE(tesk::testing::waitFor(first.flush()));
        const QByteArray before = bytesOf(file);

        QByteArray output;
        EXPECT_TRUE(tesk::testing::secondProcessPasses(QStringLiteral("SecondStart.AWindowInASecondProcess"),
                                                       kProfileVariable, profile.path(), &output));
        EXPECT_TRUE(output.contains("Tesk Player est déjà en cours d'exécution.")) << output.toStdString();
        EXPECT_EQ(bytesOf(file), before) << "the second start wrote nothing";

        // The first player goes on over its own values.
        lockout.recordRejection();
        first.setBool(QStringLiteral("later"), true);
        ASSERT_TRUE(tesk::testing::waitFor(first.flush()));
    }
    Preferences restarted(file);
    PinLockout lockout(kLockoutKey, &restarted);
    EXPECT_EQ(lockout.failedAttempts(), 3);
    EXPECT_TRUE(lockout.isLocked());
    EXPECT_EQ(restarted.getString(QStringLiteral("app_language")), QStringLiteral("fr"));
    EXPECT_EQ(restarted.getBool(QStringLiteral("later")), true);
    EXPECT_FALSE(restarted.contains(QStringLiteral("written_by")));
}

// The second start itself, run by the test above in a process of its own.
TEST(SecondStart, AWindowInASecondProcess)
{
    const QString folder = qEnvironmentVariable(kProfileVariable);
    if (folder.isEmpty())
        GTEST_SKIP() << "run by SecondStart.EndsWithItsNoticeAndEveryWriteOfTheFirstPlayerStays";
    ScopedManualClock clock;
    int exits = 0;
    ApplicationExit::setHandlerForTesting([&exits] { ++exits; });
    QQuickWindow window;
    bool built = false;
    EXPECT_FALSE(startApplication(&window, [&built, folder] {
        built = true;
        return writingHooks(folder);
    }, folder));
    EXPECT_FALSE(built);
    const QList<QQuickItem *> shown = window.contentItem()->childItems();
    ASSERT_EQ(shown.size(), 1);
    const QQuickItem *notice = shown.first();
    EXPECT_EQ(notice->objectName(), QStringLiteral("alreadyRunning"));
    EXPECT_EQ(notice->property("message").toString(), QStringLiteral("Tesk Player est déjà en cours d'exécution."));
    clock->advance(ProfileClaim::kNoticeMs - 1);
    EXPECT_EQ(exits, 0);
    clock->advance(1);
    EXPECT_EQ(exits, 1) << "the program ends after its notice";
    ApplicationExit::setHandlerForTesting({});
}
