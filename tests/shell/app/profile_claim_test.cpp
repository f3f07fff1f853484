#include "shell/app/profile_claim.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

using namespace tesk;

namespace {

constexpr char kProfileVariable[] = "TESK_HELD_PROFILE";

} // namespace

// A running player keeps its profile; one that was killed leaves its lock file behind,
// and the next start takes it over instead of refusing for good.
TEST(ProfileClaim, ARunningPlayerKeepsItsProfileAndAKilledOnesIsTakenOver)
{
    QTemporaryDir profile;
    QProcess holder;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kProfileVariable), profile.path());
    holder.setProcessEnvironment(environment);
    holder.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--gtest_filter=ProfileClaim.HoldsTheProfileInASecondProcess")});
    QByteArray output;
    while (!output.contains("holding") && holder.waitForReadyRead(60000))
        output += holder.readAllStandardOutput();
    ASSERT_TRUE(output.contains("holding")) << output.toStdString();

    EXPECT_FALSE(ProfileClaim::claim(profile.path()));
    holder.kill();
    ASSERT_TRUE(holder.waitForFinished(60000));
    EXPECT_TRUE(QFile::exists(profile.filePath(QStringLiteral("tesk_player.lock")))) << "a killed player leaves it";
    EXPECT_TRUE(ProfileClaim::claim(profile.path()));
    ProfileClaim::release();
}

// The player the test above kills: it holds the profile until it is killed.
TEST(ProfileClaim, HoldsTheProfileInASecondProcess)
{
    const QString folder = qEnvironmentVariable(kProfileVariable);
    if (folder.isEmpty())
        GTEST_SKIP() << "run by ProfileClaim.ARunningPlayerKeepsItsProfileAndAKilledOnesIsTakenOver";
    ASSERT_TRUE(ProfileClaim::claim(folder));
    std::printf("holding\n");
    std::fflush(stdout);
    // Until the test kills it (its standard input stays open meanwhile).
    std::getchar();
}
