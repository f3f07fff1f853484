#include "shell/app/profile_claim.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <vector>

using namespace tesk;

namespace {

constexpr char kProfileVariable[] = "TESK_HELD_PROFILE";

QProcessEnvironment environmentWithProfile(const QString &folder)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kProfileVariable), folder);
    return environment;
}

// This test program with only `test`, the profile in its environment; `inOwnNamespace`
// runs it as the first process of a process namespace of its own (unshare).
void startTest(QProcess &process, const QString &test, const QString &folder, bool inOwnNamespace = false)
{
    process.setProcessEnvironment(environmentWithProfile(folder));
    const QStringList arguments{QStringLiteral("--gtest_filter=") + test};
    if (!inOwnNamespace) {
        process.start(QCoreApplication::applicationFilePath(), arguments);
        return;
    }
    process.start(QStringLiteral("unshare"), QStringList{QStringLiteral("--user"), QStringLiteral("--map-root-user"),
                                                         QStringLiteral("--pid"), QStringLiteral("--fork"),
                                                         QStringLiteral("--mount-proc"), QStringLiteral("--kill-child"),
                                                         QCoreApplication::applicationFilePath()}
                                                 + arguments);
}

// What the process says of the profile ("holding", "claimed" or "refused"), among the
// test program's own lines.
QByteArray answerOf(QProcess &process)
{
    QByteArray output;
    for (;;) {
        for (const QByteArray &line : output.split('\n'))
            if (line == "holding" || line == "claimed" || line == "refused")
                return line;
        if (process.bytesAvailable() == 0 && !process.waitForReadyRead(60000))
            return output;
        output += process.readAllStandardOutput();
    }
}

// Whether this machine lets a user make a process namespace of its own.
bool ownNamespacesAllowed()
{
    QProcess probe;
    probe.start(QStringLiteral("unshare"), {QStringLiteral("--user"), QStringLiteral("--map-root-user"),
                                            QStringLiteral("--pid"), QStringLiteral("--fork"),
                                            QStringLiteral("--mount-proc"), QStringLiteral("true")});
    return probe.waitForFinished(60000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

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

// The start the tests below run: claims the profile, says whether it got it and keeps
// it until its standard input closes.
TEST(ProfileClaim, ClaimsTheProfileInASecondProcess)
{
    const QString folder = qEnvironmentVariable(kProfileVariable);
    if (folder.isEmpty())
        GTEST_SKIP() << "run by the ProfileClaim tests";
    std::printf(ProfileClaim::claim(folder) ? "claimed\n" : "refused\n");
    std::fflush(stdout);
    std::getchar();
}

// A lock file that outlived its player, whatever it holds and wherever it was written,
// never keeps the next start out: a power cut right after its creation (empty), a
// file of noise a month old, the lock of a player of another host or machine.
TEST(ProfileClaim, ALockFileLeftBehindNeverKeepsTheNextStartOut)
{
    const QByteArray host = QSysInfo::machineHostName().toUtf8();
    struct Case {
        const char *name;
        QByteArray content;
        qint64 ageDays;
    };
    const Case cases[] = {
        {"empty", QByteArray(), 0},
        {"noise, a month old", QByteArray("\x93\x01zz\xff\n\n#?", 9), 30},
        {"another host's player", QByteArray("4242\ntesk_player\nanother-box\n0f1e2d3c4b5a69788796a5b4c3d2e1f0\n"), 0},
        {"this host name, another machine",
         QByteArray("1\ntesk_player\n") + host + QByteArray("\nffffffffffffffffffffffffffffffff\n"), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir profile;
        QFile lock(profile.filePath(QStringLiteral("tesk_player.lock")));
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        ASSERT_EQ(lock.write(c.content), c.content.size());
        lock.close();
        if (c.ageDays > 0)
            ASSERT_TRUE(lock.open(QIODevice::ReadWrite)
                        && lock.setFileTime(QDateTime::currentDateTime().addDays(-c.ageDays),
                                            QFileDevice::FileModificationTime));
        lock.close();
        EXPECT_TRUE(ProfileClaim::claim(profile.path()));
        ProfileClaim::release();
    }
}

// A player killed inside a process namespace of its own, where the next start (in one
// of its own too) gets the same process id and name: what a lock file says of its
// holder proves nothing there.
TEST(ProfileClaim, AHolderKilledInItsOwnProcessNamespaceKeepsNobodyOut)
{
    if (!ownNamespacesAllowed())
        GTEST_SKIP() << "this machine does not let a user make process namespaces (unshare --user --pid)";
    QTemporaryDir profile;
    QProcess holder;
    startTest(holder, QStringLiteral("ProfileClaim.HoldsTheProfileInASecondProcess"), profile.path(), true);
    ASSERT_EQ(answerOf(holder), QByteArray("holding"));
    // The player itself, the child of unshare, is killed; unshare ends once it is gone.
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(holder.processId()));
    ASSERT_TRUE(children.open(QIODevice::ReadOnly));
    const pid_t player = pid_t(children.readAll().trimmed().toLongLong());
    ASSERT_GT(player, 0);
    ASSERT_EQ(::kill(player, SIGKILL), 0);
    ASSERT_TRUE(holder.waitForFinished(60000));
    ASSERT_TRUE(QFile::exists(profile.filePath(QStringLiteral("tesk_player.lock"))));

    QProcess next;
    startTest(next, QStringLiteral("ProfileClaim.ClaimsTheProfileInASecondProcess"), profile.path(), true);
    EXPECT_EQ(answerOf(next), QByteArray("claimed"));
    next.closeWriteChannel();
    EXPECT_TRUE(next.waitForFinished(60000));
}

// Starts at the same moment on one profile: exactly one of them owns it.
TEST(ProfileClaim, TenStartsAtOnceGiveExactlyOneOwner)
{
    QTemporaryDir profile;
    std::vector<std::unique_ptr<QProcess>> starts;
    for (int i = 0; i < 10; ++i) {
        starts.push_back(std::make_unique<QProcess>());
        startTest(*starts.back(), QStringLiteral("ProfileClaim.ClaimsTheProfileInASecondProcess"), profile.path());
    }
    int claimed = 0;
    int refused = 0;
    for (const auto &start : starts) {
        const QByteArray said = answerOf(*start);
        claimed += said == "claimed";
        refused += said == "refused";
    }
    EXPECT_EQ(claimed, 1);
    EXPECT_EQ(refused, 9);
    for (const auto &start : starts) {
        start->closeWriteChannel();
        EXPECT_TRUE(start->waitForFinished(60000));
    }
}

// The process that holds a profile holds it under every spelling of its folder: a
// symbolic link to it, a path through "..", a doubled separator. The kernel's lock
// belongs to the open file, so opening the file again under another name would find
// it held, by this very process.
TEST(ProfileClaim, TheHolderKeepsItsProfileUnderEverySpellingOfItsFolder)
{
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("profile"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("other"))));

    const QString link = root.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(folder, link));

    ASSERT_TRUE(ProfileClaim::claim(folder));
    for (const QString &spelling : {link, root.path() + QStringLiteral("/other/../profile"),
                                    root.path() + QStringLiteral("//profile"), folder + QStringLiteral("/")})
        EXPECT_TRUE(ProfileClaim::claim(spelling)) << spelling.toStdString();
    ProfileClaim::release();
}
