#include "cloud/services/cloud_auth_service.h"
#include "cloud/services/cloud_sync_engine.h"
#include "cloud/services/supabase_client_provider.h"
#include "core/account/tesk_account_provider.h"
#include "core/i18n/language_controller.h"
#include "core/platform/clock.h"
#include "core/platform/secure_store.h"
#include "core/user_content/user_content_state_repository.h"

#include "support/log_capture.h"
#include "support/loopback_backend.h"
#include "support/scoped_preferences.h"
#include "support/wait.h"

#include <gtest/gtest.h>

namespace tesk {
namespace {

using testing::LoopbackBackend;

// An owner of a synced scope: its payload, its change notification and what it was handed.
struct FakeOwner {
    Json state = Json::object();
    std::function<void()> notify;
    QList<std::pair<Json, bool>> applied;

    void change(Json next)
    {
        state = std::move(next);
        if (notify)
            notify();
    }
};

const QStringList kFiveScopes = {QStringLiteral("user_content.default"), QStringLiteral("watch_history"),
                                 QStringLiteral("playback_lang"), QStringLiteral("weather_places"),
                                 QStringLiteral("app_settings")};

class CloudSyncTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SecureStore::setInstance(&secrets);
        SupabaseClientProvider::resetForTests();
        backend.setNow(clock->nowMs() / 1000);
        backend.setTokenLifetime(24 * 3600);
        testing::waitFor(SupabaseClientProvider::init({backend.baseUrl(), backend.anonKey()}));
        userContent = std::make_unique<UserContentStateRepository>(&preferences.store());
        testing::waitFor(userContent->load());
        language = std::make_unique<LanguageController>(preferences.store());
        testing::waitFor(language->init());
        CloudSyncEngine::Services services{userContent.get(), &account, &preferences.store(),
                                           [this]() -> LanguageController * { return rootShown ? language.get() : nullptr; }};
        engine = std::make_unique<CloudSyncEngine>(services);
        for (auto [name, owner] : {std::pair{"watch_history", &watch}, std::pair{"playback_lang", &playback},
                                   std::pair{"weather_places", &weather}}) {
            engine->registerScope(
                    QString::fromLatin1(name), [owner] { return owner->state; },
                    [owner](Json payload, bool newer) -> QCoro::Task<> {
                        if (payload.contains("fail"))
                            throw std::runtime_error("malformed");
                        owner->applied << std::pair{payload, newer};
                        if (newer)
                            owner->state = payload;
                        co_return;
                    },
                    [owner](std::function<void()> notify) { owner->notify = std::move(notify); });
        }
        testing::waitFor(engine->initialize());
    }

    void TearDown() override
    {
        settle();
        engine.reset();
        LanguageController::setOnLocaleChanged({});
        SupabaseClientProvider::resetForTests();
        SecureStore::setInstance(nullptr);
        for (const QString &token : backend.issuedTokens())
            testing::LogCapture::registerSecret(token);
        EXPECT_EQ(backend.violations(), 0) << backend.violationLog().join(u'\n').toStdString();
    }

    QString signIn(const QString &email)
    {
        backend.addUser(email, QStringLiteral("pw"));
        EXPECT_EQ(testing::waitFor(CloudAuthService::instance().signInWithPassword(email, QStringLiteral("pw"))), std::nullopt);
        settle();
        return backend.userId(email);
    }
    // Runs the event loop until the engine has nothing running (a sync it started on an event).
    void settle()
    {
        ASSERT_TRUE(testing::pumpUntil([this] { return !engine || !engine->isBusy(); }));
    }
    void advance(qint64 ms)
    {
        clock->advance(ms);
        backend.setNow(clock->nowMs() / 1000);
        settle();
    }
    QString stored(const QString &key) { return preferences->getString(key).value_or(QStringLiteral("<none>")); }
    int selects()
    {
        int count = 0;
        for (const auto &request : backend.server().requestsTo(QStringLiteral("/rest/v1/user_sync")))
            count += request.method == "GET";
        return count;
    }

    ScopedManualClock clock;
    testing::ScopedPreferences preferences;
    InMemorySecureStore secrets;
    LoopbackBackend backend;
    TeskAccountProvider account;
    FakeOwner watch, playback, weather;
    std::unique_ptr<UserContentStateRepository> userContent;
    std::unique_ptr<LanguageController> language;
    bool rootShown = true;
    std::unique_ptr<CloudSyncEngine> engine;
};

TEST_F(CloudSyncTest, FirstSignInUploadsEveryScopeOnceWithTheTimesItStores)
{
    clock->advance(33'123);
    const QString user = signIn(QStringLiteral("ana@example.com"));
    EXPECT_EQ(backend.upsertCount(), 5);
    for (const QString &scope : kFiveScopes) {
        SCOPED_TRACE(scope.toStdString());
        const QStringList sent = backend.acceptedTimes(user, scope);
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(stored(QStringLiteral("tesk.sync.ts.") + scope), sent[0]);
    }
    // Uploads of merged lists carry the upload's time; the later-change-wins scopes the
    // time of their last local change, none here.
    EXPECT_EQ(backend.acceptedTimes(user, QStringLiteral("watch_history"))[0], QStringLiteral("2026-01-01T12:00:33.123Z"));
    EXPECT_EQ(backend.acceptedTimes(user, QStringLiteral("app_settings"))[0], QStringLiteral("1970-01-01T00:00:00.000Z"));
    EXPECT_EQ(backend.row(user, QStringLiteral("app_settings"))->updatedAt, QStringLiteral("1970-01-01T00:00:00.000000+00:00"));
    EXPECT_EQ(backend.row(user, QStringLiteral("app_settings"))->payload.dump(), R"({"appLocale":"en","use24h":true})");
    EXPECT_EQ(backend.row(user, QStringLiteral("user_content.default"))->payload.dump(), R"({"myList":[],"history":[]})");
    EXPECT_EQ(stored(QStringLiteral("tesk.sync.uid")), user);

    // Nothing changed: a second sync uploads nothing.
    testing::waitFor(engine->syncNow());
    EXPECT_EQ(backend.upsertCount(), 5);
}

TEST_F(CloudSyncTest, ChangesGoUpAfterSixQuietSecondsAndAFailedUploadWaitsForTheNextChange)
{
    signIn(QStringLiteral("ana@example.com"));
    ASSERT_EQ(backend.upsertCount(), 5);
    watch.change(Json{{"a", Json::object()}});
    advance(1000);
    watch.change(Json{{"b", Json::object()}});
    advance(1000);
    watch.change(Json{{"c", Json::object()}});
    advance(5999);
    EXPECT_EQ(backend.upsertCount(), 5) << "7.999 s after the first change";
    EXPECT_EQ(engine->dirtyScopes(), QStringList{QStringLiteral("watch_history")});
    advance(1);
    EXPECT_EQ(backend.upsertCount(), 6);
    EXPECT_EQ(backend.upsertCount(QStringLiteral("watch_history")), 2);

    // A notification that changed nothing uploads nothing.
    watch.notify();
    advance(6000);
    EXPECT_EQ(backend.upsertCount(), 6);

    // A 500 keeps the scope for the next batch; no timer of its own.
    backend.setFailUpserts(true);
    watch.change(Json{{"d", Json::object()}});
    advance(6000);
    backend.setFailUpserts(false);
    EXPECT_EQ(engine->dirtyScopes(), QStringList{QStringLiteral("watch_history")});
    advance(60'000);
    EXPECT_EQ(backend.upsertCount(), 6);
    weather.change(Json{{"locations", Json::array()}});
    advance(6000);
    EXPECT_EQ(backend.upsertCount(QStringLiteral("watch_history")), 3);
    EXPECT_EQ(backend.upsertCount(QStringLiteral("weather_places")), 2);
    EXPECT_TRUE(engine->dirtyScopes().isEmpty());
}

TEST_F(CloudSyncTest, ChangesWhileSignedOutAreNotMarked)
{
    watch.change(Json{{"a", Json::object()}});
    EXPECT_TRUE(engine->dirtyScopes().isEmpty());
    advance(6000);
    EXPECT_EQ(backend.server().requestCount(), 0);
}

TEST_F(CloudSyncTest, AnUnreadableRowEndsTheSyncWithoutUploading)
{
    struct Case {
        const char *what;
        Json scope;
        Json payload;
    };
    const QList<Case> cases = {
            {"a list holding a number", "user_content.default", Json{{"myList", Json::array({1})}}},
            {"a payload that is text", "weather_places", "text"},
            {"a scope that is a number", 5, Json::object()},
            {"a merge that fails", "watch_history", Json{{"fail", true}}},
    };
    int n = 0;
    for (const Case &broken : cases) {
        SCOPED_TRACE(broken.what);
        const QString email = QStringLiteral("user%1@example.com").arg(++n);
        const QString user = backend.addUser(email, QStringLiteral("pw"));
        backend.injectRow(user, broken.scope, broken.payload, QStringLiteral("2026-01-01T12:00:00Z"));
        const int before = backend.upsertCount();
        signIn(email);
        EXPECT_EQ(backend.upsertCount(), before);
        EXPECT_TRUE(backend.acceptedTimes(user, QStringLiteral("watch_history")).isEmpty());
    }
}

TEST_F(CloudSyncTest, ARowIsNewerOnlyAfterTheLastLocalChange)
{
    const QString user = signIn(QStringLiteral("ana@example.com"));
    // A local change at 12:00:00.000.
    weather.change(Json{{"locations", Json::array({"here"})}});
    ASSERT_TRUE(testing::pumpUntil([this] { return preferences->contains(QStringLiteral("tesk.sync.changed.weather_places")); }));
    EXPECT_EQ(stored(QStringLiteral("tesk.sync.changed.weather_places")), QStringLiteral("2026-01-01T12:00:00.000Z"));

    struct Case {
        const char *updatedAt;
        bool newer;
        qint64 localEditAfterMs; // a local (offline) edit this long after 12:00:00 before the sync
    };
    const QList<Case> cases = {
            {"2026-01-01T12:00:00.000000+00:00", false, -1},
            {"2026-01-01T14:00:00+02:00", false, -1},
            {"yesterday", false, -1},
            {"2026-01-01T12:00:00.0005Z", true, -1},
            {"2026-01-01T12:00:00.900Z", false, 1000},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.updatedAt);
        if (row.localEditAfterMs >= 0) {
            clock->advance(row.localEditAfterMs);
            weather.change(Json{{"locations", Json::array({"offline edit"})}});
            ASSERT_TRUE(testing::pumpUntil([this] {
                return stored(QStringLiteral("tesk.sync.changed.weather_places")) == QStringLiteral("2026-01-01T12:00:01.000Z");
            }));
        }
        backend.injectRow(user, "weather_places", Json{{"locations", Json::array({"remote"})}},
                          QString::fromLatin1(row.updatedAt));
        weather.applied.clear();
        testing::waitFor(engine->syncNow());
        ASSERT_EQ(weather.applied.size(), 1);
        EXPECT_EQ(weather.applied[0].second, row.newer);
    }
    // The newer row gave its time; the later offline edit then won and went up with its own.
    EXPECT_EQ(backend.acceptedTimes(user, QStringLiteral("weather_places")).last(),
              QStringLiteral("2026-01-01T12:00:01.000Z"));
    EXPECT_EQ(backend.row(user, QStringLiteral("weather_places"))->payload.dump(), R"({"locations":["offline edit"]})");
}

TEST_F(CloudSyncTest, AppSettingsFromANewerRowOnly)
{
    const QString user = signIn(QStringLiteral("ana@example.com"));
    testing::waitFor(language->setLocale(QStringLiteral("es")));
    ASSERT_TRUE(testing::pumpUntil([this] { return preferences->contains(QStringLiteral("tesk.sync.changed.app_settings")); }));

    backend.injectRow(user, "app_settings", Json{{"appLocale", "pt"}, {"use24h", false}},
                      QStringLiteral("2026-01-01T11:59:59Z"));
    testing::waitFor(engine->syncNow());
    EXPECT_EQ(LanguageController::currentLocale(), QStringLiteral("es"));
    EXPECT_TRUE(account.use24h());

    backend.injectRow(user, "app_settings", Json{{"appLocale", "de"}, {"use24h", false}},
                      QStringLiteral("2026-01-01T12:00:01Z"));
    testing::waitFor(engine->syncNow());
    EXPECT_EQ(LanguageController::currentLocale(), QStringLiteral("es"));
    EXPECT_FALSE(account.use24h());

    backend.injectRow(user, "app_settings", Json{{"appLocale", "pt"}, {"use24h", false}},
                      QStringLiteral("2026-01-01T12:00:02Z"));
    testing::waitFor(engine->syncNow());
    EXPECT_EQ(language->locale(), QStringLiteral("pt"));
    EXPECT_EQ(LanguageController::currentLocale(), QStringLiteral("pt"));
    EXPECT_EQ(stored(QStringLiteral("app_language")), QStringLiteral("pt"));
    // The merged choice is no local change: its time is the row's.
    EXPECT_EQ(stored(QStringLiteral("tesk.sync.changed.app_settings")), QStringLiteral("2026-01-01T12:00:02.000Z"));

    // Before the root exists: the process-wide language and its stored choice.
    rootShown = false;
    backend.injectRow(user, "app_settings", Json{{"appLocale", "fr"}}, QStringLiteral("2026-01-01T12:00:03Z"));
    testing::waitFor(engine->syncNow());
    EXPECT_EQ(LanguageController::currentLocale(), QStringLiteral("fr"));
    EXPECT_EQ(language->locale(), QStringLiteral("pt"));
    EXPECT_EQ(stored(QStringLiteral("app_language")), QStringLiteral("fr"));
}

TEST_F(CloudSyncTest, UserListsGoUpUnderTheirOwnScope)
{
    // Lists stored before playlist scopes existed are not moved in this test.
    preferences->setBool(QStringLiteral("tesk.user.scope_migrated"), true);
    const QString user = signIn(QStringLiteral("ana@example.com"));
    // Another profile's row is left alone.
    backend.injectRow(user, "user_content.pf2|p1", Json{{"myList", Json::array({"theirs"})}},
                      QStringLiteral("2026-01-01T12:00:00Z"));
    testing::waitFor(engine->syncNow());
    EXPECT_TRUE(userContent->myList().isEmpty());

    // A change, then a playlist switch within six seconds: the old scope's own lists go up.
    testing::waitFor(userContent->toggleMyList(QStringLiteral("movie_a")));
    advance(2000);
    testing::waitFor(userContent->setScope(QStringLiteral("p1")));
    testing::waitFor(userContent->toggleMyList(QStringLiteral("movie_b")));
    advance(6000);
    EXPECT_EQ(backend.row(user, QStringLiteral("user_content.default"))->payload.dump(),
              R"({"myList":["movie_a"],"history":[]})");
    EXPECT_EQ(backend.row(user, QStringLiteral("user_content.p1"))->payload.dump(),
              R"({"myList":["movie_b"],"history":[]})");
    EXPECT_EQ(backend.row(user, QStringLiteral("user_content.pf2|p1"))->payload.dump(), R"({"myList":["theirs"]})");

    // The current scope's row is united with the local lists.
    backend.injectRow(user, "user_content.p1", Json{{"myList", Json::array({"movie_c"})}},
                      QStringLiteral("2026-01-01T12:00:00Z"));
    testing::waitFor(engine->syncNow());
    EXPECT_EQ(userContent->myList(), (QStringList{QStringLiteral("movie_b"), QStringLiteral("movie_c")}));
}

TEST_F(CloudSyncTest, AnotherAccountGetsItsOwnRowsAndNoCredentialGoesUp)
{
    const QString first = signIn(QStringLiteral("ana@example.com"));
    ASSERT_EQ(backend.rows(first).size(), 5);
    testing::waitFor(userContent->toggleMyList(QStringLiteral("http://h/live/u/p/1.ts")));
    testing::waitFor(userContent->toggleMyList(QStringLiteral("movie_x")));
    const QStringList firstTimes = backend.acceptedTimes(first, QStringLiteral("user_content.default"));

    const QString second = signIn(QStringLiteral("bea@example.com"));
    EXPECT_EQ(backend.rows(second).size(), 5);
    for (const QString &scope : kFiveScopes)
        EXPECT_EQ(stored(QStringLiteral("tesk.sync.ts.") + scope), backend.acceptedTimes(second, scope).value(0));
    EXPECT_EQ(stored(QStringLiteral("tesk.sync.uid")), second);
    EXPECT_EQ(backend.acceptedTimes(first, QStringLiteral("user_content.default")), firstTimes);
    // The user lists keep a channel under its credential-free id: it goes up without
    // the user name and password.
    const Json sent = backend.row(second, QStringLiteral("user_content.default"))->payload;
    ASSERT_EQ(sent["myList"].size(), 2u) << sent.dump();
    EXPECT_EQ(sent["myList"][0], "movie_x");
    EXPECT_TRUE(sent["myList"][1].get<std::string>().starts_with("http://h/live/")) << sent.dump();
    EXPECT_EQ(sent.dump().find("/u/p/"), std::string::npos) << sent.dump();
    // Still listed here.
    EXPECT_TRUE(userContent->isInMyList(QStringLiteral("http://h/live/u/p/1.ts")));
}

TEST_F(CloudSyncTest, OneSyncAtATimeAndRequestsMeanwhileRunOnceAfter)
{
    signIn(QStringLiteral("ana@example.com"));
    const int before = selects();
    QCoro::Task<> first = engine->syncNow();
    EXPECT_TRUE(engine->isBusy());
    QCoro::Task<> second = engine->syncNow();
    QCoro::Task<> third = engine->syncNow();
    testing::waitFor(std::move(third));
    testing::waitFor(std::move(first));
    testing::waitFor(std::move(second));
    EXPECT_EQ(selects(), before + 2);
}

} // namespace
} // namespace tesk
