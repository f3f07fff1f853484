// A profile the program cannot write (read-only, or a file where one of its folders
// should be) keeps nothing the user changes there. The start sets what the user is told:
// once per start, in their language, what is not kept and where; and nothing they had
// is overwritten to make room.
#include "platform/notices/user_notices.h"
#include "platform/preferences/preferences.h"
#include "platform/storage/sqlite_worker.h"
#include "shell/app/app_startup.h"
#include "shell/app/profile_claim.h"
#include "support/log_capture.h"
#include "support/scoped_language.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>

using namespace tesk;

namespace {

const QByteArray kUsersFile = "notes the user keeps here\n";

// A file of the user's where the folder `name` of `home` should be.
bool putFileInPlaceOfFolder(const QString &home, const QString &name)
{
    QFile file(QDir(home).filePath(name));
    return file.open(QIODevice::WriteOnly) && file.write(kUsersFile) == kUsersFile.size();
}

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Two stores over `folder` (the watch history and a catalogue store) each run a job.
void useTwoDatabasesIn(const QString &folder)
{
    for (const char *name : {"tesk_watch_history.db", "tesk_catalog_v1.db"}) {
        SqliteWorker::Options options;
        options.path = QDir(folder).filePath(QString::fromLatin1(name));
        options.schema = {1, {"CREATE TABLE t (k TEXT PRIMARY KEY)"}};
        SqliteWorker worker(std::move(options));
        auto job = [](SQLite::Database &db) { return db.execAndGet("SELECT count(*) FROM t").getInt(); };
        EXPECT_THROW(tesk::testing::waitFor(worker.run(std::move(job))), SqliteUnavailable) << name;
    }
}

// Settings changed again and again on a folder that cannot be written: each refused.
void changeSettingsIn(const QString &folder)
{
    Preferences preferences(QDir(folder).filePath(QStringLiteral("preferences.json")));
    for (int volume = 0; volume < 5; ++volume) {
        EXPECT_FALSE(preferences.setInt(QStringLiteral("volume"), volume));
        EXPECT_FALSE(tesk::testing::waitFor(preferences.flush()));
    }
}

} // namespace

TEST(ProfileThatCannotBeWritten, TheUserIsToldOnceInTheirLanguageWhatIsNotKeptAndWhere)
{
    struct Case {
        const char *name;
        QString blocked; // the folder of the home a file stands in place of
        QString folder;  // the folder the program cannot write, in the home
        std::function<void(const QString &folder)> use;
        QString told; // in French, with %1 for the folder
        int settingsLines; // what the log says of the settings, twice used
    };
    const Case cases[] = {
        {"the configuration folder", QStringLiteral("config"), QStringLiteral("config/tesk/tesk_player"),
         changeSettingsIn,
         QStringLiteral("Impossible d'enregistrer les réglages : impossible d'écrire dans %1."), 2},
        {"the database folder", QStringLiteral("tesk_cache"), QStringLiteral("tesk_cache"), useTwoDatabasesIn,
         QStringLiteral("Impossible d'enregistrer l'historique de lecture et le catalogue : impossible d'écrire "
                        "dans %1."),
         0},
    };
    PreferenceWriter::setRetryDelayForTesting(std::chrono::milliseconds(20));
    const auto restore = qScopeGuard([] {
        PreferenceWriter::setRetryDelayForTesting(PreferenceWriter::kRetryDelay);
        PreferenceWriter::setDiskFullNotice({});
        PreferenceWriter::unwritableNotice().resetForTesting();
        SqliteWorker::unwritableFolderNotice().resetForTesting();
        UserNotices::resetForTesting();
    });
    tesk::testing::ScopedLanguage french(QStringLiteral("fr"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case is a start of its own.
        PreferenceWriter::unwritableNotice().resetForTesting();
        SqliteWorker::unwritableFolderNotice().resetForTesting();
        QTemporaryDir home;
        ASSERT_TRUE(putFileInPlaceOfFolder(home.path(), c.blocked));
        const QString folder = home.filePath(c.folder);
        const QString configuration = home.filePath(QStringLiteral("config/tesk/tesk_player"));
        ASSERT_TRUE(startApplication(nullptr, [] { return StartupHooks(); }, configuration));
        const auto release = qScopeGuard([] { ProfileClaim::release(); });
        QStringList told;
        UserNotices::resetForTesting();
        UserNotices::setDisplay([&told](const QString &text) {
            told << text;
            return true;
        });
        tesk::testing::LogCapture::clear();

        c.use(folder);
        c.use(folder);
        ASSERT_TRUE(tesk::testing::deliverPostedEvents());
        EXPECT_EQ(told, QStringList{c.told.arg(QDir::toNativeSeparators(folder))});
        EXPECT_EQ(bytesOf(home.filePath(c.blocked)), kUsersFile) << "the user's file stays as it was";
        EXPECT_EQ(tesk::testing::LogCapture::linesContaining(QStringLiteral("[Prefs]")).size(), c.settingsLines)
                << "one line per store, not one per change: "
                << tesk::testing::LogCapture::linesContaining(QStringLiteral("[Prefs]")).join(u"; ").toStdString();
    }
}
