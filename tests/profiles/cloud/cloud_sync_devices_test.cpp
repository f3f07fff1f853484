// Two devices of one account, each with its own preferences, watch-history database and
// playback languages, against one loopback backend: the second device is a second run
// of this program. Both change things while the other cannot see them; once both have
// synced, the lists are united, the later viewing wins per title and the later
// language choice wins, even when it reached the backend first. A device that starts
// and then takes the playlist's list scope (as the loader does) merges that scope's row
// before its own list goes up, also when its first read fails.
#include "profiles/cloud/cloud_auth_service.h"
#include "profiles/cloud/cloud_sync_engine.h"
#include "profiles/cloud/supabase_client_holder.h"
#include "content/account/playlist_account_store.h"
#include "platform/i18n/language_controller.h"
#include "platform/async/clock.h"
#include "platform/storage/secure_store.h"
#include "profiles/user_content/user_content_state_repository.h"
#include "playback/tracks/playback_language_repository.h"
#include "playback/history/watch_history_repository.h"

#include "support/loopback_backend.h"
#include "support/scoped_preferences.h"
#include "support/second_process.h"
#include "support/wait.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tesk {
namespace {

const char *kSecondDevice = "TESK_SECOND_DEVICE_BACKEND";
const char *kListDevice = "TESK_LIST_DEVICE";
// The list scope of the free catalogue: the same on every device.
const QString kFreeScope = QStringLiteral("free");

// The preferences of one device, in a folder that may outlive this process.
struct DevicePreferences {
    explicit DevicePreferences(const QString &folder) : file(folder + QStringLiteral("/preferences.json"))
    {
        Preferences::setInstance(&file);
    }
    ~DevicePreferences() { Preferences::setInstance(nullptr); }
    Preferences &store() { return file; }
    Preferences file;
};
const QDateTime kStart(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);

// One device: its stores and its engine over the process's backend client.
struct Device {
    explicit Device(const QTemporaryDir &dir) : Device(dir.path()) {}
    explicit Device(const QString &folder)
        : preferences(folder)
        , history(std::make_unique<WatchHistoryStore>(folder + QStringLiteral("/history.db")), &preferences.store())
        , languages(&preferences.store())
        , userContent(&preferences.store())
        , language(preferences.store())
    {
        testing::waitFor(history.initialize());
        testing::waitFor(languages.initialize());
        testing::waitFor(userContent.load());
        testing::waitFor(language.init());
        engine = std::make_unique<CloudSyncEngine>(CloudSyncEngine::Services{
                &userContent, &account, &preferences.store(), [this]() -> LanguageController * { return &language; }});
        WatchHistoryRepository *watch = &history;
        engine->registerWorkerBuiltScope(
                QStringLiteral("watch_history"), [watch] { return watch->exportPayloadBuilderAfterCatchUp(); },
                [watch](Json payload, bool) -> QCoro::Task<> { co_await watch->applyRemoteEntries(std::move(payload)); },
                [watch](std::function<void()> notify) {
                    QObject::connect(watch, &WatchHistoryRepository::changed, std::move(notify));
                },
                [watch] { return watch->removeAll(); });
        PlaybackLanguageRepository *remembered = &languages;
        engine->registerScope(
                QStringLiteral("playback_lang"), [remembered] { return remembered->exportPayload(); },
                [remembered](Json payload, bool newer) -> QCoro::Task<> {
                    co_await remembered->applyRemote(std::move(payload), newer);
                },
                [](std::function<void()> notify) { PlaybackLanguageRepository::onPersisted = std::move(notify); },
                [remembered] { return remembered->clear(); });
        testing::waitFor(engine->initialize());
    }
    ~Device()
    {
        LanguageController::setOnLocaleChanged({});
        PlaybackLanguageRepository::onPersisted = {};
        testing::waitFor(history.waitForPrune());
    }

    void signIn()
    {
        EXPECT_EQ(testing::waitFor(CloudAuthService::instance().signInWithPassword(QStringLiteral("ana@example.com"),
                                                                                   QStringLiteral("pw"))),
                  std::nullopt);
        settle();
    }
    void settle() { ASSERT_TRUE(testing::pumpUntil([this] { return !engine->isBusy(); })); }
    // Six quiet seconds: the changes go up.
    void upload(ManualClock &clock)
    {
        clock.advance(CloudSyncEngine::kDebounceMs);
        settle();
    }
    void watched(const QString &id, const QDateTime &at)
    {
        WatchHistoryEntry entry;
        entry.entryId = id;
        entry.title = id;
        entry.position = std::chrono::minutes(10);
        entry.duration = std::chrono::minutes(90);
        entry.watchedAt = at;
        entry.lastResumedAt = at;
        testing::waitFor(history.save(entry));
    }

    DevicePreferences preferences;
    WatchHistoryRepository history;
    PlaybackLanguageRepository languages;
    UserContentStateRepository userContent;
    PlaylistAccountStore account;
    LanguageController language;
    std::unique_ptr<CloudSyncEngine> engine;
};

// The backend at the tests' start time, with the account both devices use.
QString openAccount(testing::LoopbackBackend &backend)
{
    backend.setNow(kStart.toSecsSinceEpoch());
    backend.setTokenLifetime(24 * 3600);
    return backend.addUser(QStringLiteral("ana@example.com"), QStringLiteral("pw"));
}

class CloudSyncDevices : public ::testing::Test {
protected:
    void SetUp() override
    {
        SecureStore::setInstance(&secrets);
        SupabaseClientHolder::resetForTests();
    }
    void TearDown() override
    {
        SupabaseClientHolder::resetForTests();
        SecureStore::setInstance(nullptr);
    }
    InMemorySecureStore secrets;
};

TEST_F(CloudSyncDevices, OfflineEditsOnTwoDevicesMeetOnline)
{
    ScopedManualClock clock;
    clock->setWallTime(kStart);
    testing::LoopbackBackend backend;
    openAccount(backend);
    testing::waitFor(SupabaseClientHolder::init({backend.baseUrl(), backend.anonKey()}));
    QTemporaryDir dir;
    Device first(dir);
    first.signIn();
    ASSERT_EQ(backend.upsertCount(), 4);

    // Offline, ten seconds in: a list entry, a viewing and the language.
    backend.setOffline(true);
    clock->advance(10'000);
    testing::waitFor(first.userContent.toggleMyList(QStringLiteral("movie_first")));
    first.watched(QStringLiteral("movie_shared"), kStart.addSecs(10));
    testing::waitFor(first.language.setLocale(QStringLiteral("fr")));
    clock->advance(6000);
    first.settle();
    EXPECT_FALSE(first.engine->dirtyScopes().isEmpty());
    backend.setOffline(false);

    // The second device changes its own things and syncs before the first is back.
    ASSERT_TRUE(testing::secondProcessPasses(QStringLiteral("CloudSyncDevices.SecondDeviceInASecondProcess"), kSecondDevice,
                                             backend.baseUrl()));
    const QString user = backend.userId(QStringLiteral("ana@example.com"));
    EXPECT_EQ(backend.row(user, QStringLiteral("app_settings"))->payload["appLocale"], "pt");

    // Back online: the first device merges and uploads.
    testing::waitFor(first.engine->syncNow());
    EXPECT_EQ(first.userContent.myList(), (QStringList{QStringLiteral("movie_first"), QStringLiteral("movie_second")}));
    EXPECT_EQ(backend.row(user, QStringLiteral("user_content.default"))->payload["myList"].size(), 2u);
    // The later viewing of the shared title came from the second device, into the database.
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"),
                 {dir.filePath(QStringLiteral("history.db")),
                  QStringLiteral("SELECT last_ms FROM watch_history WHERE entry_id = 'movie_shared'")});
    ASSERT_TRUE(sqlite.waitForFinished());
    EXPECT_EQ(QString::fromLatin1(sqlite.readAllStandardOutput()).trimmed(),
              QString::number(kStart.addSecs(20).toMSecsSinceEpoch()));
    // The first device's offline choice is later than the second's, which was uploaded first.
    EXPECT_EQ(LanguageController::currentLocale(), QStringLiteral("fr"));
    EXPECT_EQ(backend.row(user, QStringLiteral("app_settings"))->payload["appLocale"], "fr");
    EXPECT_EQ(backend.row(user, QStringLiteral("app_settings"))->updatedAt,
              QStringLiteral("2026-01-01T12:00:10.000000+00:00"));
    EXPECT_EQ(backend.violations(), 0);
}

TEST_F(CloudSyncDevices, TheLoadersListScopeIsMergedBeforeItGoesUp)
{
    for (const bool firstReadFails : {false, true}) {
        SCOPED_TRACE(firstReadFails ? "the first read answers 500" : "every read answers");
        ScopedManualClock clock;
        clock->setWallTime(kStart);
        testing::LoopbackBackend backend;
        const QString user = openAccount(backend);
        QTemporaryDir secondFolder;
        const QString second = backend.baseUrl() + QLatin1Char('|') + secondFolder.path();

        // Device B lists its film and syncs before device A starts.
        ASSERT_TRUE(testing::secondProcessPasses(QStringLiteral("CloudSyncDevices.ListDeviceInASecondProcess"), kListDevice,
                                                 second + QStringLiteral("|add")));
        ASSERT_TRUE(backend.row(user, QStringLiteral("user_content.free")));
        ASSERT_EQ(backend.row(user, QStringLiteral("user_content.free"))->payload["myList"], Json::array({"movie_from_B"}));

        // Device A starts: its first sync runs before the loader sets the list scope.
        SupabaseClientHolder::resetForTests();
        testing::waitFor(SupabaseClientHolder::init({backend.baseUrl(), backend.anonKey()}));
        QTemporaryDir dir;
        Device first(dir);
        if (firstReadFails)
            backend.failSelects(1);
        first.signIn();
        testing::waitFor(first.userContent.setScope(kFreeScope));
        first.settle();
        testing::waitFor(first.userContent.toggleMyList(QStringLiteral("movie_from_A")));
        // (After a failed first read, the read is tried again at the same six seconds.)
        EXPECT_EQ(first.engine->retryDelayMs(), firstReadFails ? 6000 : 0);
        first.upload(clock.clock);
        EXPECT_EQ(first.userContent.myList(), (QStringList{QStringLiteral("movie_from_A"), QStringLiteral("movie_from_B")}));
        EXPECT_EQ(backend.row(user, QStringLiteral("user_content.free"))->payload["myList"],
                  Json::array({"movie_from_A", "movie_from_B"}));

        // Device B syncs again and holds both films.
        EXPECT_TRUE(testing::secondProcessPasses(QStringLiteral("CloudSyncDevices.ListDeviceInASecondProcess"), kListDevice,
                                                 second + QStringLiteral("|check")));
        EXPECT_EQ(backend.violations(), 0);
        testing::waitFor(CloudAuthService::instance().signOut());
        SupabaseClientHolder::resetForTests();
    }
}

// Device B of the test above, over its own folder: "add" lists its film and syncs;
// "check" syncs again and holds both devices' films.
TEST_F(CloudSyncDevices, ListDeviceInASecondProcess)
{
    const QStringList parts = qEnvironmentVariable(kListDevice).split(QLatin1Char('|'));
    if (parts.size() != 3)
        GTEST_SKIP() << "device B of TheLoadersListScopeIsMergedBeforeItGoesUp";
    ScopedManualClock clock;
    clock->setWallTime(kStart);
    testing::waitFor(SupabaseClientHolder::init({parts[0], QStringLiteral("anon-key-for-tests")}));
    Device second(parts[1]);
    testing::waitFor(second.userContent.setScope(kFreeScope));
    if (parts[2] == QLatin1String("add"))
        testing::waitFor(second.userContent.toggleMyList(QStringLiteral("movie_from_B")));
    second.signIn();
    second.upload(clock.clock);
    EXPECT_TRUE(second.userContent.isInMyList(QStringLiteral("movie_from_B")));
    if (parts[2] == QLatin1String("check")) {
        EXPECT_TRUE(second.userContent.isInMyList(QStringLiteral("movie_from_A")));
    }
    EXPECT_TRUE(second.engine->dirtyScopes().isEmpty());
    // What this device holds has landed on its disk before the next run reads it.
    EXPECT_TRUE(testing::waitFor(second.preferences.store().flush()));
}

// The second device (run by the test above): it chose its language five seconds in,
// before the first device's offline choice, and watched the shared title later.
TEST_F(CloudSyncDevices, SecondDeviceInASecondProcess)
{
    const QString address = qEnvironmentVariable(kSecondDevice);
    if (address.isEmpty())
        GTEST_SKIP() << "the second device of OfflineEditsOnTwoDevicesMeetOnline";
    ScopedManualClock clock;
    clock->setWallTime(kStart);
    testing::waitFor(SupabaseClientHolder::init({address, QStringLiteral("anon-key-for-tests")}));
    QTemporaryDir dir;
    Device second(dir);
    clock->advance(5000);
    testing::waitFor(second.language.setLocale(QStringLiteral("pt")));
    testing::waitFor(second.userContent.toggleMyList(QStringLiteral("movie_second")));
    second.watched(QStringLiteral("movie_shared"), kStart.addSecs(20));
    second.signIn();
    EXPECT_TRUE(second.userContent.isInMyList(QStringLiteral("movie_second")));
    EXPECT_EQ(LanguageController::currentLocale(), QStringLiteral("pt"));
}

} // namespace
} // namespace tesk
