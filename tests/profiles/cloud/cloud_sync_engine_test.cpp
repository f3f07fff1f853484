/*
 * Drives CloudSyncEngine against a loopback backend under a clock moved by hand, and checks what
 * goes up, when, with which time, and what a backend row may change on the device. The fixture
 * connects the engine to real user lists, language and account settings and to three fake scope
 * owners. A typical test signs in, changes an owner, moves the time with advance() and then
 * compares the backend's rows with the local state and the stored tesk.sync preferences. Sign-in
 * has to come before the change, because changes made while signed out are not marked for upload.
 * TearDown lets running work finish before it takes the engine and its surroundings apart.
 */
#include "profiles/cloud/cloud_auth_service.h"
#include "profiles/cloud/cloud_sync_engine.h"
#include "profiles/cloud/supabase_client_holder.h"
#include "content/account/playlist_account_store.h"
#include "platform/i18n/language_controller.h"
#include "platform/async/clock.h"
#include "platform/storage/secure_store.h"
#include "profiles/user_content/user_content_state_repository.h"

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
    // What the engine exports for this scope. It is replaced by change(), by a newer row, and by
    // an empty object when the engine clears the scope.
    Json state = Json::object();
    // Filled when the engine subscribes to the scope, and empty until then, which is why change()
    // tests it first.
    std::function<void()> notify;
    // Each merged payload with the engine's verdict on whether the row is newer. Rows that lose
    // are recorded too, so a test can tell "read and rejected" from "not read".
    QList<std::pair<Json, bool>> applied;
    // Runs while a row of this owner is being merged.
    std::function<void()> duringMerge;

    // The state is replaced before the notification, so an engine that exports in response sees
    // the new payload.
    void change(Json next)
    {
        state = std::move(next);
        if (notify)
            notify();
    }
};

// The scopes a first sign-in uploads, hence the count of 5 in the tests. The middle three are
// registered by the fixture; the lists and app_settings come from the engine's services.
const QStringList kFiveScopes = {QStringLiteral("user_content.default"), QStringLiteral("watch_history"),
                                 QStringLiteral("playback_lang"), QStringLiteral("weather_places"),
                                 QStringLiteral("app_settings")};

// The preferences, secret store, client and locale callback are reached through process-wide
// hooks, so SetUp installs them afresh and TearDown undoes them. Without that, one test's session
// or callbacks would reach the next.
class CloudSyncTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SecureStore::setInstance(&secrets);
        SupabaseClientHolder::resetForTests();
        backend.setNow(clock->nowMs() / 1000);
        // A day is far longer than the under two minutes a test moves the clock, so no token runs
        // out halfway through.
        backend.setTokenLifetime(24 * 3600);
        testing::waitFor(SupabaseClientHolder::init({backend.baseUrl(), backend.anonKey()}));
        userContent = std::make_unique<UserContentStateRepository>(&preferences.store());
        testing::waitFor(userContent->load());
        language = std::make_unique<LanguageController>(preferences.store());
        testing::waitFor(language->init());
        // The controller is looked up through a function at the time of use, so a test can make it
        // disappear by clearing rootShown, as if the application root did not exist yet.
        CloudSyncEngine::Services services{userContent.get(), &account, &preferences.store(),
                                           [this]() -> LanguageController * { return rootShown ? language.get() : nullptr; }};
        engine = std::make_unique<CloudSyncEngine>(services);
        for (auto [name, owner] : {std::pair{"watch_history", &watch}, std::pair{"playback_lang", &playback},
                                   std::pair{"weather_places", &weather}}) {
            // The callbacks capture the owner pointer by value, so they stay valid after the loop
            // variable is gone. The owners are fixture members and outlive the engine, which
            // TearDown resets.
            engine->registerScope(
                    QString::fromLatin1(name), [owner] { return owner->state; },
                    [owner](Json payload, bool newer) -> QCoro::Task<> {
                        // Thrown before anything is recorded or replaced, so a failing merge
                        // leaves the owner as it was.
                        if (payload.contains("fail"))
                            throw std::runtime_error("malformed");
                        owner->applied << std::pair{payload, newer};
                        // Runs after the verdict was given but before it is acted on: with a newer
                        // row, a change made in here is overwritten by the payload just below.
                        if (owner->duringMerge)
                            owner->duringMerge();
                        // The fake does not unite lists as the real owners do: a newer row
                        // replaces the state whole, and an older one leaves it alone.
                        if (newer)
                            owner->state = payload;
                        co_return;
                    },
                    [owner](std::function<void()> notify) { owner->notify = std::move(notify); },
                    [owner]() -> QCoro::Task<> {
                        // Clearing goes through change(), so the engine is notified of it just as
                        // of a user's edit. The account tests depend on such an emptied scope not
                        // going up for the next account.
                        owner->change(Json::object());
                        co_return;
                    });
        }
        testing::waitFor(engine->initialize());
    }

    void TearDown() override
    {
        // A sync still running would use the engine and the backend, so it has to end before
        // either is taken down.
        settle();
        engine.reset();
        // The callback belongs to the class, not to one controller, and would otherwise outlive
        // this test's engine.
        LanguageController::setOnLocaleChanged({});
        SupabaseClientHolder::resetForTests();
        SecureStore::setInstance(nullptr);
        for (const QString &token : backend.issuedTokens())
            testing::LogCapture::registerSecret(token);
        // Checked here so that every test of the fixture fails on a request the backend objected
        // to, with its log as the message.
        EXPECT_EQ(backend.violations(), 0) << backend.violationLog().join(u'\n').toStdString();
    }

    // Adds the account on first use, so a test can prepare a user and its rows beforehand and sign
    // in later. Signing in starts a sync by itself; when this returns, that sync is over, and the
    // returned id finds the user's rows.
    QString signIn(const QString &email)
    {
        if (backend.userId(email).isEmpty())
            backend.addUser(email, QStringLiteral("pw"));
        EXPECT_EQ(testing::waitFor(CloudAuthService::instance().signInWithPassword(email, QStringLiteral("pw"))), std::nullopt);
        settle();
        return backend.userId(email);
    }
    // Runs the event loop until the engine has nothing running (a sync it started on an event).
    void settle()
    {
        // The engine may be missing when SetUp stopped early. A timeout marks the test as failed
        // but leaves only this helper; the caller goes on.
        ASSERT_TRUE(testing::pumpUntil([this] { return !engine || !engine->isBusy(); }));
    }
    // Moves the device's clock first, gives the backend the same time in whole seconds, then lets
    // the work that fell due finish. Tests that call clock->advance() directly leave the backend's
    // time behind and wait for nothing.
    void advance(qint64 ms)
    {
        clock->advance(ms);
        backend.setNow(clock->nowMs() / 1000);
        settle();
    }
    void signOut()
    {
        testing::waitFor(CloudAuthService::instance().signOut());
        settle();
    }
    // The payload of a row that must exist (null, and a failure, when it does not).
    Json payloadOf(const QString &user, const QString &scope)
    {
        const std::optional<LoopbackBackend::Row> row = backend.row(user, scope);
        if (!row) {
            ADD_FAILURE() << "no row " << scope.toStdString();
            return Json();
        }
        return row->payload;
    }
    // Whether any row of `user` holds `text`.
    bool rowsHold(const QString &user, const std::string &text)
    {
        // Searches the dumped JSON, so keys, values and parts of either match: "movie_ana" is also
        // found in "movie_ana_last".
        for (const LoopbackBackend::Row &row : backend.rows(user))
            if (row.payload.dump().find(text) != std::string::npos)
                return true;
        return false;
    }
    // The marker makes a missing key differ from one stored as an empty string.
    QString stored(const QString &key) { return preferences->getString(key).value_or(QStringLiteral("<none>")); }
    int selects()
    {
        int count = 0;
        // Only GET requests count, so uploads to the same path do not change the number.
        for (const auto &request : backend.server().requestsTo(QStringLiteral("/rest/v1/user_sync")))
            count += request.method == "GET";
        return count;
    }

    ScopedManualClock clock;
    testing::ScopedPreferences preferences;
    InMemorySecureStore secrets;
    LoopbackBackend backend;
    PlaylistAccountStore account;
    FakeOwner watch, playback, weather;
    std::unique_ptr<UserContentStateRepository> userContent;
    std::unique_ptr<LanguageController> language;
    bool rootShown = true;
    // Declared last, so it would also be destroyed first: it holds pointers to the lists, the
    // account and the preferences above.
    std::unique_ptr<CloudSyncEngine> engine;
};

TEST_F(CloudSyncTest, FirstSignInUploadsEveryScopeOnceWithTheTimesItStores)
{
    // An uneven step lets the upload's time, 12:00:33.123, be told from the start of the test and
    // shows that milliseconds are kept.
    clock->advance(33'123);
    const QString user = signIn(QStringLiteral("ana@example.com"));
    EXPECT_EQ(backend.upsertCount(), 5);
    for (const QString &scope : kFiveScopes) {
        SCOPED_TRACE(scope.toStdString());
        const QStringList sent = backend.acceptedTimes(user, scope);
        ASSERT_EQ(sent.size(), 1);
        // The stored time has to equal the sent one character for character, not just as a moment.
        EXPECT_EQ(stored(QStringLiteral("tesk.sync.ts.") + scope), sent[0]);
    }
    // Uploads of merged lists carry the upload's time; the later-change-wins scopes the
    // time of their last local change, none here.
    EXPECT_EQ(backend.acceptedTimes(user, QStringLiteral("watch_history"))[0], QStringLiteral("2026-01-01T12:00:33.123Z"));
    EXPECT_EQ(backend.acceptedTimes(user, QStringLiteral("app_settings"))[0], QStringLiteral("1970-01-01T00:00:00.000Z"));
    // The backend gives the same moment back in another form, with microseconds and an offset, so
    // times read from rows cannot be compared as text with those sent.
    EXPECT_EQ(backend.row(user, QStringLiteral("app_settings"))->updatedAt, QStringLiteral("1970-01-01T00:00:00.000000+00:00"));
    // Comparing the dumped text fixes the order of the keys as well as their values.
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
    // The changes came at 0, 1 and 2 s and each one restarts the wait, so the upload is due at 8
    // s. 2000 + 5999 = 7999 ms is one millisecond short.
    advance(5999);
    EXPECT_EQ(backend.upsertCount(), 5) << "7.999 s after the first change";
    EXPECT_EQ(engine->dirtyScopes(), QStringList{QStringLiteral("watch_history")});
    advance(1);
    EXPECT_EQ(backend.upsertCount(), 6);
    // One upload from sign-in and one for the three changes together.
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
    // Still six: the refused upload is not counted, and a minute without a change starts no new
    // attempt.
    EXPECT_EQ(backend.upsertCount(), 6);
    weather.change(Json{{"locations", Json::array()}});
    advance(6000);
    // The weather change starts the batch, and the history left over from the failure goes up with
    // it.
    EXPECT_EQ(backend.upsertCount(QStringLiteral("watch_history")), 3);
    EXPECT_EQ(backend.upsertCount(QStringLiteral("weather_places")), 2);
    EXPECT_TRUE(engine->dirtyScopes().isEmpty());
}

TEST_F(CloudSyncTest, ChangesWhileSignedOutAreNotMarked)
{
    watch.change(Json{{"a", Json::object()}});
    EXPECT_TRUE(engine->dirtyScopes().isEmpty());
    advance(6000);
    // Covers the whole test, so setting up the client and the engine sends nothing either while
    // nobody is signed in.
    EXPECT_EQ(backend.server().requestCount(), 0);
}

TEST_F(CloudSyncTest, AnUnreadableRowEndsTheSyncWithoutUploading)
{
    struct Case {
        const char *what;
        // JSON rather than a string, so that a row can carry a scope of the wrong type.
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
        // A fresh account for each case makes each sync a first one, with nothing merged earlier
        // that could go up.
        const QString email = QStringLiteral("user%1@example.com").arg(++n);
        const QString user = backend.addUser(email, QStringLiteral("pw"));
        // The row is in place before sign-in, so the very first read meets it.
        backend.injectRow(user, broken.scope, broken.payload, QStringLiteral("2026-01-01T12:00:00Z"));
        const int before = backend.upsertCount();
        signIn(email);
        // One bad row holds back all the scopes, not just its own: going on could overwrite rows
        // that were not merged yet.
        EXPECT_EQ(backend.upsertCount(), before);
        EXPECT_TRUE(backend.acceptedTimes(user, QStringLiteral("watch_history")).isEmpty());
    }
}

TEST_F(CloudSyncTest, ARowIsNewerOnlyAfterTheLastLocalChange)
{
    const QString user = signIn(QStringLiteral("ana@example.com"));
    // A local change at 12:00:00.000.
    weather.change(Json{{"locations", Json::array({"here"})}});
    // The time of a change reaches the preferences a little after the change, so the test waits
    // for it before comparing rows against it.
    ASSERT_TRUE(testing::pumpUntil([this] { return preferences->contains(QStringLiteral("tesk.sync.changed.weather_places")); }));
    EXPECT_EQ(stored(QStringLiteral("tesk.sync.changed.weather_places")), QStringLiteral("2026-01-01T12:00:00.000Z"));

    struct Case {
        const char *updatedAt;
        bool newer;
        qint64 localEditAfterMs; // a local (offline) edit this long after 12:00:00 before the sync
    };
    // Measured against the local change at 12:00:00.000: an equal time is not newer, 14:00 at
    // +02:00 is that same moment, and an unreadable time does not count as newer. Half a
    // millisecond later does, so the comparison must not round to milliseconds. The last row, at
    // .900, loses to an edit made offline at 12:00:01.000.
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
        // Emptied for each case, so the size below counts this sync's merges alone.
        weather.applied.clear();
        testing::waitFor(engine->syncNow());
        // The owner is handed the row even when it is older; the flag tells it what to do with the
        // payload.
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

    // One second older than the local choice of "es", so neither the language nor the clock format
    // may change.
    backend.injectRow(user, "app_settings", Json{{"appLocale", "pt"}, {"use24h", false}},
                      QStringLiteral("2026-01-01T11:59:59Z"));
    testing::waitFor(engine->syncNow());
    EXPECT_EQ(LanguageController::currentLocale(), QStringLiteral("es"));
    EXPECT_TRUE(account.use24h());

    // This row is newer, and its clock format is taken although its language is not: a locale that
    // is not adopted does not hold back the other setting.
    backend.injectRow(user, "app_settings", Json{{"appLocale", "de"}, {"use24h", false}},
                      QStringLiteral("2026-01-01T12:00:01Z"));
    testing::waitFor(engine->syncNow());
    EXPECT_EQ(LanguageController::currentLocale(), QStringLiteral("es"));
    EXPECT_FALSE(account.use24h());

    // Each row is stamped a second after the one before, because a merged row's time becomes the
    // local time that the next one has to beat.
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
    // The changes came at 0 and 2 s, so both scopes are due at 8 s. By then p1 is the current
    // scope, and the default row must still get the default lists and not those on screen.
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
    // Local entries keep their place at the front, and those known only to the row follow.
    EXPECT_EQ(userContent->myList(), (QStringList{QStringLiteral("movie_b"), QStringLiteral("movie_c")}));
}

TEST_F(CloudSyncTest, AnotherAccountStartsFromItsOwnRowsAndTheFirstGetsItsDataBack)
{
    const QString ana = signIn(QStringLiteral("ana@example.com"));
    // An id that is itself an address with a user and password in its path. It has to work on this
    // device without its text reaching the backend.
    testing::waitFor(userContent->toggleMyList(QStringLiteral("http://h/live/u/p/1.ts")));
    testing::waitFor(userContent->toggleMyList(QStringLiteral("movie_x")));
    weather.change(Json{{"locations", Json::array({"Lima"})}});
    const Json picture = {{"imageUrl", "http://h/images/u/p/ana.jpg?token=s3cret"}, {"title", "Ana"}};
    watch.change(Json{{"movie_ana", picture}});
    advance(6000);
    // The last change, a second before signing out, goes up to its own account first.
    watch.change(Json{{"movie_ana", picture}, {"movie_ana_last", Json::object()}});
    // One second is less than the six quiet ones, so only the sign-out itself can have sent the
    // last change.
    advance(1000);
    signOut();
    EXPECT_TRUE(payloadOf(ana, QStringLiteral("watch_history")).contains("movie_ana_last"));
    // No address with credentials or a query went up: list ids are left out, pictures emptied.
    const Json lists = payloadOf(ana, QStringLiteral("user_content.default"));
    // Both entries are present in the row, yet its text holds no "/u/p/", so the address is
    // represented without its path.
    EXPECT_EQ(lists["myList"].size(), 2u) << lists.dump();
    EXPECT_FALSE(rowsHold(ana, "/u/p/"));
    EXPECT_FALSE(rowsHold(ana, "s3cret"));
    EXPECT_EQ(payloadOf(ana, QStringLiteral("watch_history"))["movie_ana"]["imageUrl"], "");
    // Signed out, the device still shows Ana's things.
    EXPECT_TRUE(userContent->isInMyList(QStringLiteral("movie_x")));
    EXPECT_TRUE(watch.state.contains("movie_ana_last"));

    // Bea has a film of her own in the backend.
    const QString bea = backend.addUser(QStringLiteral("bea@example.com"), QStringLiteral("pw"));
    backend.injectRow(bea, "watch_history", Json{{"movie_bea", Json::object()}}, QStringLiteral("2026-01-01T11:00:00Z"));
    signIn(QStringLiteral("bea@example.com"));
    for (const char *anas : {"movie_ana", "movie_x", "live", "Lima"})
        EXPECT_FALSE(rowsHold(bea, anas)) << anas;
    // The fake takes a row only when it is newer, so Bea's row of 11:00 being taken shows that the
    // times of Ana's later changes do not count against Bea.
    EXPECT_EQ(watch.state, (Json{{"movie_bea", Json::object()}}));
    EXPECT_TRUE(userContent->myList().isEmpty());
    EXPECT_EQ(weather.state, Json::object());
    // The device settings Ana left are not Bea's: nothing of them goes up until Bea changes them.
    for (const char *scope : {"app_settings", "weather_places", "playback_lang"})
        EXPECT_FALSE(backend.row(bea, QString::fromLatin1(scope))) << scope;
    weather.change(Json{{"locations", Json::array({"Quito"})}});
    advance(6000);
    EXPECT_EQ(payloadOf(bea, QStringLiteral("weather_places")).dump(), R"({"locations":["Quito"]})");
    EXPECT_FALSE(rowsHold(ana, "Quito"));

    // Ana again: her own things come back and are synced; nothing of Bea's reaches her rows.
    signOut();
    signIn(QStringLiteral("ana@example.com"));
    EXPECT_TRUE(userContent->isInMyList(QStringLiteral("movie_x")));
    // The full address can only come from a copy kept on this device, since Ana's rows did not
    // contain it.
    EXPECT_TRUE(userContent->isInMyList(QStringLiteral("http://h/live/u/p/1.ts")));
    EXPECT_TRUE(watch.state.contains("movie_ana_last"));
    EXPECT_FALSE(watch.state.contains("movie_bea"));
    EXPECT_EQ(weather.state, (Json{{"locations", Json::array({"Lima"})}}));
    EXPECT_EQ(stored(QStringLiteral("tesk.sync.uid")), ana);
    for (const char *beas : {"movie_bea", "Quito"})
        EXPECT_FALSE(rowsHold(ana, beas)) << beas;
}

TEST_F(CloudSyncTest, ChangesThatCouldNotGoUpBeforeSignOutStayWithTheirAccount)
{
    const QString ana = signIn(QStringLiteral("ana@example.com"));
    watch.change(Json{{"movie_offline", Json::object()}});
    // The backend goes away before the six seconds are over, so the upload tried at sign-out fails
    // too. Signing out must complete all the same and keep the change for Ana.
    backend.setOffline(true);
    signOut();
    backend.setOffline(false);
    EXPECT_FALSE(rowsHold(ana, "movie_offline"));

    const QString bea = signIn(QStringLiteral("bea@example.com"));
    // The unsent change is still on the device at Bea's first sync, the moment it could slip into
    // the wrong account.
    EXPECT_FALSE(rowsHold(bea, "movie_offline"));
    signOut();
    signIn(QStringLiteral("ana@example.com"));
    // Signing in again is enough to send it; no new change is needed.
    EXPECT_TRUE(payloadOf(ana, QStringLiteral("watch_history")).contains("movie_offline"));
    EXPECT_FALSE(rowsHold(bea, "movie_offline"));
}

TEST_F(CloudSyncTest, ASwitchedScopeIsReadBeforeAnythingOfItGoesUp)
{
    preferences->setBool(QStringLiteral("tesk.user.scope_migrated"), true);
    const QString user = signIn(QStringLiteral("ana@example.com"));
    // Another device's film in the list of playlist p1.
    backend.injectRow(user, "user_content.p1", Json{{"myList", Json::array({"movie_from_b"})}, {"history", Json::array()}},
                      QStringLiteral("2026-01-01T12:00:00Z"));
    // Its first two reads fail: nothing of p1 goes up meanwhile.
    backend.failSelects(2);
    testing::waitFor(userContent->setScope(QStringLiteral("p1")));
    testing::waitFor(userContent->toggleMyList(QStringLiteral("movie_from_a")));
    settle();
    EXPECT_EQ(engine->retryDelayMs(), 6000);
    advance(6000);
    EXPECT_EQ(engine->retryDelayMs(), 12000);
    // The local film has been due since the six quiet seconds passed. Sending it before the row
    // was read would have replaced the other device's list.
    EXPECT_EQ(payloadOf(user, QStringLiteral("user_content.p1"))["myList"], Json::array({"movie_from_b"}));
    EXPECT_FALSE(engine->isMerged(QStringLiteral("user_content.p1")));
    advance(12000);
    EXPECT_TRUE(engine->isMerged(QStringLiteral("user_content.p1")));
    EXPECT_EQ(userContent->myList(), (QStringList{QStringLiteral("movie_from_a"), QStringLiteral("movie_from_b")}));
    EXPECT_EQ(payloadOf(user, QStringLiteral("user_content.p1"))["myList"],
              Json::array({"movie_from_a", "movie_from_b"}));
    EXPECT_EQ(engine->retryDelayMs(), 0);

    // A switch read that succeeds: one select of that scope's row only.
    backend.injectRow(user, "user_content.p2", Json{{"myList", Json::array({"movie_p2"})}}, QStringLiteral("2026-01-01T12:00:00Z"));
    // This local number hides the fixture's selects() for the rest of the test.
    const int selects = backend.selectCount();
    testing::waitFor(userContent->setScope(QStringLiteral("p2")));
    settle();
    EXPECT_EQ(backend.selectCount(), selects + 1);
    EXPECT_EQ(userContent->myList(), QStringList{QStringLiteral("movie_p2")});
    EXPECT_TRUE(engine->isMerged(QStringLiteral("user_content.p2")));
}

TEST_F(CloudSyncTest, AFailedFirstReadHoldsEveryUploadAndIsRetriedWithAGrowingWait)
{
    preferences->setBool(QStringLiteral("tesk.user.scope_migrated"), true);
    const QString user = backend.addUser(QStringLiteral("ana@example.com"), QStringLiteral("pw"));
    backend.injectRow(user, "user_content.default", Json{{"myList", Json::array({"from_b"})}}, QStringLiteral("2026-01-01T12:00:00Z"));
    backend.failSelects(3);
    signIn(QStringLiteral("ana@example.com"));
    testing::waitFor(userContent->toggleMyList(QStringLiteral("mine")));
    // At the start of each round one more read has failed. The local change is overdue after the
    // first round, yet nothing goes up until the read at 6 + 12 + 24 = 42 s succeeds.
    for (qint64 wait : {6000, 12000, 24000}) {
        SCOPED_TRACE(wait);
        EXPECT_EQ(engine->retryDelayMs(), wait);
        EXPECT_EQ(backend.upsertCount(), 0);
        advance(wait);
    }
    // Three failed reads and the one that answered.
    EXPECT_EQ(backend.selectCount(), 4);
    EXPECT_EQ(engine->retryDelayMs(), 0);
    EXPECT_EQ(payloadOf(user, QStringLiteral("user_content.default"))["myList"], Json::array({"mine", "from_b"}));
    // Each of the five scopes goes up once, and the lists already hold both films, so no upload
    // was made before the merge.
    EXPECT_EQ(backend.upsertCount(), 5);
}

TEST_F(CloudSyncTest, AChangeMadeWhileAnotherScopeMergesKeepsItsOwnTime)
{
    const QString user = signIn(QStringLiteral("ana@example.com"));
    // Another device chose Fahrenheit at 12:00:05; the watch history row comes first.
    backend.injectRow(user, "watch_history", Json{{"film", Json::object()}}, QStringLiteral("2026-01-01T12:00:01Z"));
    backend.injectRow(user, "weather_places", Json{{"useFahrenheit", true}}, QStringLiteral("2026-01-01T12:00:05Z"));
    // Only the device's clock moves, to 12:00:10, five seconds past the time of the other device's
    // weather row.
    clock->advance(10'000);
    // At 12:00:10, while the history merges, the user here chooses Celsius.
    watch.duringMerge = [this] {
        watch.duringMerge = {};
        weather.change(Json{{"useFahrenheit", false}});
    };
    testing::waitFor(engine->syncNow());
    settle();
    // The time of the change made here stays; merging the row must not replace it with 12:00:05.
    EXPECT_EQ(stored(QStringLiteral("tesk.sync.changed.weather_places")), QStringLiteral("2026-01-01T12:00:10.000Z"));
    ASSERT_FALSE(weather.applied.isEmpty());
    // The change happened after this sync had begun, so the row has to be compared with the change
    // time as it is when the weather scope's turn comes, not as it was at the start.
    EXPECT_FALSE(weather.applied.last().second) << "the other device's earlier choice must not win";
    EXPECT_EQ(weather.state, (Json{{"useFahrenheit", false}}));
    EXPECT_EQ(payloadOf(user, QStringLiteral("weather_places")), (Json{{"useFahrenheit", false}}));
    EXPECT_EQ(backend.acceptedTimes(user, QStringLiteral("weather_places")).last(), QStringLiteral("2026-01-01T12:00:10.000Z"));
}

TEST_F(CloudSyncTest, OneSyncAtATimeAndRequestsMeanwhileRunOnceAfter)
{
    signIn(QStringLiteral("ana@example.com"));
    const int before = selects();
    // The task starts running at the call, without being awaited, so the engine is already busy on
    // the next line.
    QCoro::Task<> first = engine->syncNow();
    EXPECT_TRUE(engine->isBusy());
    QCoro::Task<> second = engine->syncNow();
    QCoro::Task<> third = engine->syncNow();
    // Awaited out of order on purpose: each task has to finish whichever one is waited for first.
    testing::waitFor(std::move(third));
    testing::waitFor(std::move(first));
    testing::waitFor(std::move(second));
    // One read for the running sync and one shared by the two requests made meanwhile. Three would
    // mean that they queued up separately, and one that they were dropped.
    EXPECT_EQ(selects(), before + 2);
}

} // namespace
} // namespace tesk
