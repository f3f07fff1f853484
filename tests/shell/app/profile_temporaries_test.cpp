// A write killed midway leaves its temporary beside its file (a list's body runs to tens
// of megabytes). A start that holds the profile's lock knows that no other process
// writes there and removes them at once; a start without the lock leaves them to their
// age, as another process may still be filling them.
#include "platform/async/clock.h"
#include "shell/app/app_startup.h"
#include "shell/app/profile_claim.h"
#include "shell/ui/application_exit.h"
#include "support/left_behind_files.h"
#include "support/second_process.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tesk;

namespace {

constexpr char kTemporariesProfileVariable[] = "TESK_TEMPORARIES_PROFILE";
const QString kTemporariesHash = QStringLiteral("0123456789abcdef0123456789abcdef01234567");

struct KilledWrites {
    QStringList temporaries; // what killed writes left
    QStringList files;       // the program's own files beside them
};

// What writes killed a minute ago left in the profile's folders (configuration, data,
// cache), beside whole files of the program. False when they could not be made.
bool leaveKilledWrites(const QString &configuration, KilledWrites &profile)
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (QFileInfo(configuration).isDir() || QDir().mkpath(configuration)) {
        profile.temporaries << configuration + QStringLiteral("/preferences.json.Xa81Qz");
        profile.files << configuration + QStringLiteral("/preferences.json");
    }
    profile.temporaries << cache + QStringLiteral("/tesk_rawm3u_") + kTemporariesHash + QStringLiteral(".m3u.aB12cD")
                        << cache + QStringLiteral("/tesk_section_v3_") + kTemporariesHash + QStringLiteral("_movies.json.Zz09Yy")
                        << data + QStringLiteral("/tesk_cache/playlists/lista.json.k3Lm9P")
                        << cache + QStringLiteral("/tesk_tmdb_cache/603.json.q1W2e3.part");
    profile.files << cache + QStringLiteral("/tesk_rawm3u_") + kTemporariesHash + QStringLiteral(".m3u")
                  << data + QStringLiteral("/tesk_cache/tesk_watch_history.db")
                  << data + QStringLiteral("/tesk_cache/tesk_catalog_v1.db-wal");
    const QDateTime killedAt = QDateTime::currentDateTime().addSecs(-60);
    for (const QString &path : profile.temporaries + profile.files)
        if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !tesk::testing::leaveFile(path, killedAt))
            return false;
    return true;
}

QStringList stillThere(const QStringList &paths)
{
    QStringList found;
    for (const QString &path : paths)
        if (QFile::exists(path))
            found << path;
    return found;
}

void removeKilledWrites(const KilledWrites &profile)
{
    for (const QString &path : profile.temporaries + profile.files)
        QFile::remove(path);
}

} // namespace

// A start that holds the lock removes them at once. One where no lock can be made (a
// file stands where the configuration folder's parent should be) still runs, without
// the lock, and leaves them to their age: another process may be writing there.
TEST(ProfileTemporaries, AStartRemovesThemAtOnceOnlyWhenItHoldsTheLock)
{
    struct Case {
        const char *name;
        bool fileInPlaceOfTheFolder;
        bool removed;
    };
    const Case cases[] = {
        {"the lock is taken", false, true},
        {"no lock can be made", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        if (c.fileInPlaceOfTheFolder) {
            QFile blocker(home.filePath(QStringLiteral("config")));
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        }
        const QString configuration = home.filePath(QStringLiteral("config/tesk/tesk_player"));
        KilledWrites profile;
        ASSERT_TRUE(leaveKilledWrites(configuration, profile));
        const auto cleanUp = qScopeGuard([&profile] {
            ProfileClaim::release();
            removeKilledWrites(profile);
        });
        ASSERT_TRUE(startApplication(nullptr, [] { return StartupHooks(); }, configuration));
        EXPECT_EQ(ProfileClaim::isHeld(), c.removed);
        EXPECT_EQ(stillThere(profile.temporaries), c.removed ? QStringList() : profile.temporaries);
        EXPECT_EQ(stillThere(profile.files), profile.files);
    }
}

// A second start while a player holds the profile: it ends with its notice and removes
// nothing (the player may be filling those temporaries).
TEST(ProfileTemporaries, AStartRefusedForARunningPlayerLeavesThem)
{
    QTemporaryDir home;
    const QString configuration = home.filePath(QStringLiteral("config/tesk/tesk_player"));
    ASSERT_TRUE(ProfileClaim::claim(configuration));
    const auto release = qScopeGuard([] { ProfileClaim::release(); });
    QByteArray output;
    EXPECT_TRUE(tesk::testing::secondProcessPasses(QStringLiteral("ProfileTemporaries.ARefusedStartInASecondProcess"),
                                                   kTemporariesProfileVariable, configuration, &output))
            << output.toStdString();
}

// The refused start of the test above, in a process of its own.
TEST(ProfileTemporaries, ARefusedStartInASecondProcess)
{
    const QString configuration = qEnvironmentVariable(kTemporariesProfileVariable);
    if (configuration.isEmpty())
        GTEST_SKIP() << "run by ProfileTemporaries.AStartRefusedForARunningPlayerLeavesThem";
    ScopedManualClock clock; // the notice's time never runs out here
    ApplicationExit::setHandlerForTesting([] {});
    KilledWrites profile;
    ASSERT_TRUE(leaveKilledWrites(configuration, profile));
    EXPECT_FALSE(startApplication(nullptr, [] { return StartupHooks(); }, configuration));
    EXPECT_EQ(stillThere(profile.temporaries), profile.temporaries);
    EXPECT_EQ(stillThere(profile.files), profile.files);
    removeKilledWrites(profile);
    ApplicationExit::setHandlerForTesting({});
}
