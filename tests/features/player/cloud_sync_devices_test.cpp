// Two devices of one account, each with its own preferences, watch-history database and
// playback languages, against one loopback backend: the second device is a second run
// of this program. Both change things while the other cannot see them; once both have
// synced, the lists are united, the later viewing wins per title and the later
// language choice wins, even when it reached the backend first.
#include "cloud/services/cloud_auth_service.h"
#include "cloud/services/cloud_sync_engine.h"
#include "cloud/services/supabase_client_provider.h"
#include "core/account/tesk_account_provider.h"
#include "core/i18n/language_controller.h"
#include "core/platform/clock.h"
#include "core/platform/secure_store.h"
#include "core/user_content/user_content_state_repository.h"
#include "features/player/playback_language_repository.h"
#include "features/player/watch_history_repository.h"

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
const QDateTime kStart(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);

// One device: its stores and its engine over the process's backend client.
struct Device {
    explicit Device(const QTemporaryDir &dir)
        : history(std::make_unique<WatchHistoryStore>(dir.filePath(QStringLiteral("history.db"))), &preferences.store())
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
                QStringLiteral("watch_history"), [watch] { return watch->exportPayloadBuilder(); },
                [watch](Json payload, bool) -> QCoro::Task<> { co_await watch->applyRemoteEntries(std::move(payload)); },
                [watch](std::function<void()> notify) {
                    QObject::connect(watch, &WatchHistoryRepository::changed, std::move(notify));
                });
        PlaybackLanguageRepository *remembered = &languages;
        engine->registerScope(
                QStringLiteral("playback_lang"), [remembered] { return remembered->exportPayload(); },
                [remembered](Json payload, bool newer) -> QCoro::Task<> {
                    co_await remembered->applyRemote(std::move(payload), newer);
                },
                [](std::function<void()> notify) { PlaybackLanguageRepository::onPersisted = std::move(notify); });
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

    testing::ScopedPreferences preferences;
    WatchHistoryRepository history;
    PlaybackLanguageRepository languages;
    UserContentStateRepository userContent;
    TeskAccountProvider account;
    LanguageController language;
    std::unique_ptr<CloudSyncEngine> engine;
};

class CloudSyncDevices : public ::testing::Test {
protected:
    void SetUp() override
    {
        SecureStore::setInstance(&secrets);
        SupabaseClientProvider::resetForTests();
    }
    void TearDown() override
    {
        SupabaseClientProvider::resetForTests();
        SecureStore::setInstance(nullptr);
    }
    InMemorySecureStore secrets;
};

TEST_F(CloudSyncDevices, OfflineEditsOnTwoDevicesMeetOnline)
{
    ScopedManualClock clock;
    clock->setWallTime(kStart);
    testing::LoopbackBackend backend;
    backend.setNow(kStart.toSecsSinceEpoch());
    backend.setTokenLifetime(24 * 3600);
    backend.addUser(QStringLiteral("ana@example.com"), QStringLiteral("pw"));
    testing::waitFor(SupabaseClientProvider::init({backend.baseUrl(), backend.anonKey()}));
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

// The second device (run by the test above): it chose its language five seconds in,
// before the first device's offline choice, and watched the shared title later.
TEST_F(CloudSyncDevices, SecondDeviceInASecondProcess)
{
    const QString address = qEnvironmentVariable(kSecondDevice);
    if (address.isEmpty())
        GTEST_SKIP() << "the second device of OfflineEditsOnTwoDevicesMeetOnline";
    ScopedManualClock clock;
    clock->setWallTime(kStart);
    testing::waitFor(SupabaseClientProvider::init({address, QStringLiteral("anon-key-for-tests")}));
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
