/*
 * Drives ApkInstaller from the request to the hand-over, with a loopback server as the source of
 * the package and a recording channel in place of the platform's installer. A test sets the
 * server's reply for one path, starts a download with the expected digest, then reads the state,
 * percentage, error text and what reached the channel. Time in the fixture comes from a manual
 * clock, so the stall limit is reached by advancing it, not by waiting. The channel registry is
 * shared by the process: the fixture registers its handler before a test and removes it
 * afterwards, which the final test, run without the fixture, relies on.
 */
#include "settings/update/apk_installer.h"

#include "platform/async/clock.h"
#include "platform/channels/platform_channels.h"
#include "platform/async/worker_pool.h"

#include "support/log_capture.h"
#include "support/loopback_server.h"
#include "support/wait.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThreadPool>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace tesk {
namespace {

using testing::Reply;

// The platform's side of "tesk/installer", recording what it was asked.
class RecordingInstallerChannel final : public ChannelHandler {
public:
    // The permission bits are read during the install call, because that is the moment the
    // platform would open the file. Any other method gets a successful reply holding false, which
    // is not the same as having no handler.
    ChannelReply handle(const QString &method, const QVariantList &args) override
    {
        methods << method;
        if (method == QLatin1String("canInstall"))
            return ChannelReply::success(canInstall);
        if (method == QLatin1String("install")) {
            // value(0) yields an empty variant when there are no arguments, so a malformed call is
            // recorded as an empty path.
            const QString path = args.value(0).toMap().value(QStringLiteral("path")).toString();
            installs << path;
            fileMode = modeOf(path);
            folderMode = modeOf(QFileInfo(path).path());
            return ChannelReply::success(installAnswer);
        }
        return ChannelReply::success(false);
    }
    // Tests change these two to choose the platform's answers.
    bool canInstall = true;
    bool installAnswer = true;
    QStringList methods;
    QStringList installs;
    // Both modes belong to the latest install call and are zero before the first.
    unsigned fileMode = 0;
    unsigned folderMode = 0;

private:
    static unsigned modeOf(const QString &path)
    {
        struct stat info {};
        // The mask drops the file type and keeps the permission bits: 0100600 becomes 0600. A
        // failed stat gives 0, which matches neither expected mode.
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? unsigned(info.st_mode & 07777) : 0;
    }
};

// The factor 131 walks through all 256 byte values, and i / 4096 shifts the pattern by one from
// block to block: byte 0 is 0, byte 1 is 131, byte 4096 is 1. Neighbouring blocks therefore
// differ, and swapping them changes the digest. The whole pattern repeats after 256 blocks,
// 1048576 bytes.
QByteArray packageOf(qsizetype size)
{
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + i / 4096) & 0xff);
    return bytes;
}

// Gives 64 lower-case hex digits.
QString digestOf(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}


// Holds what a download needs. The installer is declared last and so is destroyed first, while the
// server, channel and clock still exist. TearDown withdraws the channel before that member dies.
class ApkInstallerTest : public ::testing::Test {
protected:
    void SetUp() override { PlatformChannels::instance().registerChannel(QStringLiteral("tesk/installer"), &channel); }
    void TearDown() override { PlatformChannels::instance().registerChannel(QStringLiteral("tesk/installer"), nullptr); }

    // The path stays the same between calls, so a test changes what the next download receives by
    // calling this again.
    QString serve(const Reply &reply)
    {
        server.on("GET", QStringLiteral("/pkg.apk"), reply);
        return server.url(QStringLiteral("/pkg.apk")).toString();
    }
    // Returns when the download has ended. A test that has to act halfway keeps the task instead
    // and waits for it later.
    bool run(const QString &url, const QString &digest) { return testing::waitFor(installer.downloadAndInstall(url, digest)); }

    ScopedManualClock clock;
    RecordingInstallerChannel channel;
    testing::LoopbackServer server;
    ApkInstaller installer{nullptr};
};

TEST_F(ApkInstallerTest, AVerifiedPackageIsHandedOverFromAPrivateFolder)
{
    // 1048576 bytes is the smallest size accepted; the failure cases show one byte less being
    // refused.
    const QByteArray package = packageOf(1048576);
    const QString url = serve(Reply::withBody(package, "application/vnd.android.package-archive"));
    // The upper-case digest checks that the comparison ignores case, since digestOf writes lower
    // case.
    ASSERT_TRUE(run(url, digestOf(package).toUpper()));
    EXPECT_EQ(installer.state(), InstallerState::installing);
    EXPECT_EQ(installer.percent(), 100);
    ASSERT_EQ(channel.installs.size(), 1);
    const QString path = channel.installs[0];
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("tesk_update.apk"));
    EXPECT_EQ(channel.fileMode, 0600u);
    EXPECT_EQ(channel.folderMode, 0700u);
    // A separate program hashes the file on disk, so the check does not lean on the hashing under
    // test. Its output is the digest, a space and the path, hence the first field. The package
    // must still exist after the hand-over for this to work.
    QProcess sum;
    sum.start(QStringLiteral("sha256sum"), {path});
    ASSERT_TRUE(sum.waitForFinished());
    EXPECT_EQ(QString::fromLatin1(sum.readAllStandardOutput()).section(QLatin1Char(' '), 0, 0), digestOf(package));
    const auto requests = server.requestsTo(QStringLiteral("/pkg.apk"));
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].header("Cache-Control"), QByteArray("no-cache"));

    // The next attempt starts in a fresh folder and removes this one.
    const QString oldFolder = QFileInfo(path).path();
    installer.reset();
    ASSERT_TRUE(run(url, digestOf(package)));
    // The old folder is removed by the next attempt, not by the hand-over, so the platform can
    // still read the package in between.
    EXPECT_FALSE(QFileInfo::exists(oldFolder));
    EXPECT_NE(QFileInfo(channel.installs[1]).path(), oldFolder);
}

TEST_F(ApkInstallerTest, EveryFailureEndsInErrorWithItsReasonAndLeavesNoFile)
{
    // 1052672 bytes: above the minimum size, and 4096 above the cap that the last case sets.
    const QByteArray package = packageOf(1048576 + 4096);
    // errorContains is a regular expression, so literal brackets and dots in it are escaped.
    struct Case {
        const char *what;
        Reply reply;
        QString digest;
        QString errorContains;
    };
    // Each case breaks one thing. The small package carries its own correct digest, so only its
    // size can fail it, and the wrong digest comes with a complete package. A missing digest ends
    // in the same error as a wrong one: the check cannot be left out.
    const QList<Case> cases = {
            {"one byte too small", Reply::withBody(packageOf(1048575), "application/octet-stream"),
             digestOf(packageOf(1048575)), QStringLiteral("el archivo descargado no parece un APK \\(demasiado pequeño\\)")},
            {"404", Reply::text("gone", 404), digestOf(package), QStringLiteral("HTTP 404")},
            {"another digest", Reply::withBody(package, "application/octet-stream"), digestOf(package + "x"),
             QStringLiteral("huella SHA-256")},
            {"no digest", Reply::withBody(package, "application/octet-stream"), QString(), QStringLiteral("huella SHA-256")},
            {"cut short", Reply::withBody(package, "application/octet-stream").cutShort(500000), digestOf(package),
             QStringLiteral("descarga incompleta: 500000 de 1052672 bytes|la conexión con 127\\.0\\.0\\.1:\\d+ se cortó")},
            {"over the cap", Reply::withBody(package, "application/octet-stream"), digestOf(package),
             QStringLiteral("límite")},
    };
    for (const Case &failure : cases) {
        SCOPED_TRACE(failure.what);
        // One installer serves the whole loop, so the normal cap is put back for every case but
        // the last.
        installer.setMaxPackageBytes(QByteArray(failure.what) == "over the cap" ? 1048576 : ApkInstaller::kMaxPackageBytes);
        const int installsBefore = int(channel.installs.size());
        EXPECT_FALSE(run(serve(failure.reply), failure.digest));
        EXPECT_EQ(installer.state(), InstallerState::error);
        // The network layer reports a cut either as a broken connection or as a short body.
        EXPECT_TRUE(installer.errorText().contains(QRegularExpression(failure.errorContains)))
                << installer.errorText().toStdString();
        // The percentage falls back to zero even when part of the package had arrived.
        EXPECT_EQ(installer.percent(), 0);
        EXPECT_EQ(channel.installs.size(), installsBefore);
        // The path is kept after a failure, which is what lets the next line look for the folder.
        // An empty path would make that check say nothing.
        ASSERT_FALSE(installer.packagePath().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(installer.packagePath()).path()));
    }
    EXPECT_FALSE(testing::LogCapture::linesContaining(QStringLiteral("UPDATE FALLO: HTTP 404")).isEmpty());
}

TEST_F(ApkInstallerTest, WithoutALengthTheProgressStaysUnknownUntilTheEnd)
{
    const QByteArray package = packageOf(3 * 1048576);
    QList<double> seen;
    // Notifications from other states are left out, so the list holds progress during the download
    // alone.
    QObject::connect(&installer, &ApkInstaller::changed, [this, &seen] {
        if (installer.state() == InstallerState::downloading)
            seen << installer.progress();
    });
    ASSERT_TRUE(run(serve(Reply::withBody(package, "application/octet-stream").withoutLength()), digestOf(package)));
    ASSERT_GE(seen.size(), 2);
    // 0.0 is reported at the start, before a piece arrives. After that -1.0 stands for an unknown
    // total; it does not change with later pieces, so they cause no further notification.
    EXPECT_EQ(seen.first(), 0.0);
    for (qsizetype i = 1; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], -1.0);
    EXPECT_EQ(seen.size(), 2) << "one notification for the first piece only";
    // MB here means 1048576 bytes, as the package is three times that.
    EXPECT_FALSE(testing::LogCapture::linesContaining(QStringLiteral("UPDATE descargado 3 MB")).isEmpty());
}

TEST_F(ApkInstallerTest, AKnownLengthNotifiesAtMostOncePerPercent)
{
    const QByteArray package = packageOf(4 * 1048576);
    QList<double> seen;
    QObject::connect(&installer, &ApkInstaller::changed, [this, &seen] {
        if (installer.state() == InstallerState::downloading)
            seen << installer.progress();
    });
    // Pieces of 65536 bytes are 1/64 of the package, about 1.56 percent each.
    ASSERT_TRUE(run(serve(Reply::withBody(package, "application/octet-stream").throttled(65536, std::chrono::milliseconds(1))),
                    digestOf(package)));
    ASSERT_GE(seen.size(), 3);
    // Zero to one hundred percent makes 101 values, with one to spare.
    EXPECT_LE(seen.size(), 102);
    // The small tolerance absorbs rounding when two doubles are subtracted.
    for (qsizetype i = 1; i < seen.size(); ++i)
        EXPECT_GE(seen[i] - seen[i - 1], 0.01 - 1e-9);
}

TEST_F(ApkInstallerTest, AStalledDownloadFailsAfterThirtySecondsWithoutAByte)
{
    const QByteArray package = packageOf(2 * 1048576);
    // The task is kept, not awaited, so that the test can move the clock while the download hangs.
    QCoro::Task<bool> running =
            installer.downloadAndInstall(serve(Reply::withBody(package, "application/octet-stream").stalled(1048576)),
                                         digestOf(package));
    // The server stops after half of the 2097152 bytes. Waiting for 50 percent first makes sure
    // the last piece is in, so the thirty seconds count from there.
    ASSERT_TRUE(testing::pumpUntil([this] { return installer.percent() == 50; }));
    // One millisecond short of the limit must change nothing; the next advance completes the
    // 30000.
    clock->advance(29'999);
    EXPECT_EQ(installer.state(), InstallerState::downloading);
    clock->advance(1);
    EXPECT_FALSE(testing::waitFor(std::move(running)));
    EXPECT_EQ(installer.state(), InstallerState::error);
    EXPECT_TRUE(installer.errorText().contains(QStringLiteral("30 s"))) << installer.errorText().toStdString();
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(installer.packagePath()).path()));
    server.stop();
}

TEST_F(ApkInstallerTest, OneDownloadAtATimeAndTheInstallersAnswersDecide)
{
    const QByteArray package = packageOf(1048576);
    // The reply stops after 4096 bytes, which keeps the first download open while the second is
    // tried.
    const QString url = serve(Reply::withBody(package, "application/octet-stream").stalled(4096));
    QCoro::Task<bool> first = installer.downloadAndInstall(url, digestOf(package));
    EXPECT_EQ(installer.state(), InstallerState::downloading);
    ASSERT_TRUE(server.waitForRequests(1));
    // The second call returns false at once and leaves the running download's state alone; the
    // request count further down confirms it never reached the server.
    EXPECT_FALSE(testing::waitFor(installer.downloadAndInstall(url, digestOf(package))));
    EXPECT_EQ(installer.state(), InstallerState::downloading);
    clock->advance(30'000);
    EXPECT_FALSE(testing::waitFor(std::move(first)));
    EXPECT_EQ(server.requestsTo(QStringLiteral("/pkg.apk")).size(), 1);

    // The installer does not open.
    channel.installAnswer = false;
    // The package arrives whole and matches its digest, so the failure comes from the channel's
    // answer alone, and the file is removed.
    EXPECT_FALSE(run(serve(Reply::withBody(package, "application/octet-stream")), digestOf(package)));
    EXPECT_EQ(installer.errorText(), QStringLiteral("el instalador no se abrió"));
    EXPECT_FALSE(QFileInfo::exists(installer.packagePath()));

    // Nothing answers the channel (as on this platform): no permission, no request.
    PlatformChannels::instance().registerChannel(QStringLiteral("tesk/installer"), nullptr);
    // Clears the earlier requests so that the zero below speaks for this attempt.
    server.clearRequests();
    EXPECT_FALSE(run(serve(Reply::withBody(package, "application/octet-stream")), digestOf(package)));
    EXPECT_EQ(installer.state(), InstallerState::noPermission);
    // A missing permission is a state of its own, not an error, so no error is set.
    EXPECT_EQ(installer.error(), std::nullopt);
    EXPECT_EQ(server.requestCount(), 0);
    installer.reset();
    EXPECT_EQ(installer.state(), InstallerState::idle);
    EXPECT_EQ(installer.percent(), 0);
    server.stop();
}

TEST_F(ApkInstallerTest, ThePackageIsWrittenFromTheFetchersPiecesWithNoWorkerWaitingForThem)
{
    const QByteArray package = packageOf(2 * 1048576);
    QCoro::Task<bool> running =
            installer.downloadAndInstall(serve(Reply::withBody(package, "application/octet-stream").stalled(1048576)),
                                         digestOf(package));
    ASSERT_TRUE(testing::pumpUntil([this] { return installer.percent() == 50; }));
    // Half the package is in and the server waits: no worker thread is held for the rest.
    EXPECT_TRUE(testing::pumpUntil([] { return workerPool().activeThreadCount() == 0; }))
            << workerPool().activeThreadCount() << " worker(s) busy while no piece arrives";
    // The stalled half must be ended through the clock before the task can be awaited.
    clock->advance(30'000);
    EXPECT_FALSE(testing::waitFor(std::move(running)));
    server.stop();

    // A whole package written piece by piece hashes and hands over as one file.
    testing::LoopbackServer steady;
    // A second server, because the fixture's own has just been stopped.
    steady.on("GET", QStringLiteral("/pkg.apk"),
              Reply::withBody(package, "application/octet-stream").throttled(65536, std::chrono::milliseconds(1)));
    ASSERT_TRUE(run(steady.url(QStringLiteral("/pkg.apk")).toString(), digestOf(package)));
    ASSERT_FALSE(channel.installs.isEmpty());
    EXPECT_EQ(QFileInfo(channel.installs.last()).size(), package.size());
}

// The walk the running program takes on this platform: nothing answers "tesk/installer".
TEST(ApkInstallerWithNoInstaller, EveryStepEndsInThePermissionNoticeWithoutARequestOrAFile)
{
    // A handler left registered by an earlier test would make the rest of this test meaningless.
    ASSERT_FALSE(PlatformChannels::instance().hasHandler(QStringLiteral("tesk/installer")));
    EXPECT_FALSE(ApkInstaller::installerAnswers());
    testing::LoopbackServer server;
    server.on("GET", QStringLiteral("/pkg.apk"), Reply::withBody(packageOf(1048576), "application/octet-stream"));
    ApkInstaller installer(nullptr);
    // A question nobody answers counts as no.
    EXPECT_FALSE(testing::waitFor(installer.canUpdateSilently()));
    EXPECT_FALSE(testing::waitFor(installer.canInstall()));
    // The second round shows that reset leaves the installer ready to be used again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        EXPECT_FALSE(testing::waitFor(installer.downloadAndInstall(server.url(QStringLiteral("/pkg.apk")).toString(),
                                                                   digestOf(packageOf(1048576)))));
        EXPECT_EQ(installer.state(), InstallerState::noPermission);
        EXPECT_EQ(installer.error(), std::nullopt);
        // The permission is asked before a path is chosen, unlike the failed downloads, which keep
        // theirs.
        EXPECT_TRUE(installer.packagePath().isEmpty());
        // "Abrir ajustes de permiso": nobody answers, and the dialog starts over.
        testing::waitFor(installer.openInstallPermissionSettings());
        installer.reset();
        EXPECT_EQ(installer.state(), InstallerState::idle);
        EXPECT_EQ(installer.percent(), 0);
    }
    EXPECT_EQ(server.requestCount(), 0);
}

} // namespace
} // namespace tesk
