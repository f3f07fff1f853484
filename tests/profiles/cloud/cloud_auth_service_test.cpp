/*
 * Drives the sign-in service against a backend on the loopback address and checks the texts it
 * returns, the requests it sends and what it leaves in storage. Each operation yields nothing on
 * success and a text for the user on failure. The client sits in a process-wide holder, which the
 * fixture empties before and after each test. A test then prepares the store or the backend as it
 * needs and has the holder make a client, mostly through start(). Calling restart() repeats that
 * over the same store, so whatever is still signed in afterwards came from the stored record.
 */
#include "profiles/cloud/cloud_auth_service.h"
#include "profiles/cloud/supabase_client.h"
#include "profiles/cloud/supabase_client_holder.h"
#include "platform/async/clock.h"
#include "platform/storage/secure_store.h"

#include "support/log_capture.h"
#include "support/loopback_backend.h"
#include "support/scoped_preferences.h"
#include "support/wait.h"

#include <QFile>

#include <gtest/gtest.h>

namespace tesk {
namespace {

using testing::LoopbackBackend;

// The text that each of the three sign-in operations returns while the holder has no usable
// backend.
const QString kNotConfigured = QStringLiteral("La cuenta en la nube no está configurada en esta versión.");

class CloudAuthTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The store has to be in place before a client is made, because start() restores the
        // session from it.
        SecureStore::setInstance(&secrets);
        SupabaseClientHolder::resetForTests();
        // The clock counts milliseconds and the backend seconds. Both must show the same time, or
        // the expiry the backend gives a token would not fit the client's idea of now.
        backend.setNow(clock->nowMs() / 1000);
    }
    void TearDown() override
    {
        // The client goes first, while the store it was made over is still set. The store is a
        // member of the fixture, so the global pointer to it must be cleared before the fixture is
        // destroyed.
        SupabaseClientHolder::resetForTests();
        SecureStore::setInstance(nullptr);
        // The backend makes up its tokens while the test runs, so they can be registered only now.
        for (const QString &token : backend.issuedTokens())
            testing::LogCapture::registerSecret(token);
        EXPECT_EQ(backend.violations(), 0) << backend.violationLog().join(u'\n').toStdString();
    }

    // SetUp leaves this call to the tests, so that one can change the store first or start with
    // another address. The wait ends when the start is complete, so the login state can be read
    // right after it.
    void start() { testing::waitFor(SupabaseClientHolder::init({backend.baseUrl(), backend.anonKey()})); }
    // A restart of the program: the client made again over the same secure store.
    void restart()
    {
        SupabaseClientHolder::resetForTests();
        // Cleared between the two clients, so a later request count covers only what the new one
        // sent.
        backend.server().clearRequests();
        start();
    }
    CloudAuthService &auth() { return CloudAuthService::instance(); }
    // An absent record reads as an empty string, so a test can take empty to mean that nothing is
    // stored.
    QString storedSession() const { return secrets.values().value(QStringLiteral("tesk_cloud_session_v1")); }

    // Time moves only when a test advances it, which lets a test place itself an exact number of
    // seconds before a token's expiry.
    ScopedManualClock clock;
    testing::ScopedPreferences preferences;
    InMemorySecureStore secrets;
    LoopbackBackend backend;
};

TEST_F(CloudAuthTest, MailedCodeSignsInWithTheNormalisedAddressAndKeepsTheSessionOnlyInTheSecureStore)
{
    start();
    // The blanks and capitals are deliberate, and the same raw form is used again for the
    // verification: each of the two operations has to normalise the address by itself.
    EXPECT_EQ(testing::waitFor(auth().sendOtp(QStringLiteral(" Ana@Example.COM "))), std::nullopt);
    const auto otp = backend.server().requestsTo(QStringLiteral("/auth/v1/otp"));
    ASSERT_EQ(otp.size(), 1);
    EXPECT_TRUE(otp[0].body.contains("\"email\":\"ana@example.com\"")) << otp[0].body.toStdString();
    EXPECT_TRUE(otp[0].body.contains("\"create_user\":true"));

    const std::optional<QString> code = backend.mailboxCode(QStringLiteral("ana@example.com"));
    ASSERT_TRUE(code);
    testing::LogCapture::registerSecret(*code);
    // The code gets a leading blank, as from a careless paste. The body check below expects it
    // between the quotes without that blank.
    EXPECT_EQ(testing::waitFor(auth().verifyOtp(QStringLiteral(" Ana@Example.COM "), QStringLiteral(" ") + *code)), std::nullopt);
    const auto verify = backend.server().requestsTo(QStringLiteral("/auth/v1/verify"));
    ASSERT_EQ(verify.size(), 1);
    EXPECT_TRUE(verify[0].body.contains("\"type\":\"email\""));
    EXPECT_TRUE(verify[0].body.contains("\"token\":\"" + code->toUtf8() + "\""));

    EXPECT_EQ(auth().currentEmail(), QStringLiteral("ana@example.com"));
    ASSERT_FALSE(storedSession().isEmpty());
    const QString accessToken = SupabaseClientHolder::clientOrNull()->session()->accessToken;
    // Finding the token here first proves that it is the right string to look for, which gives its
    // absence from the preference file a meaning.
    EXPECT_TRUE(storedSession().contains(accessToken));
    // Nothing of the session in the preference file.
    QFile file(preferences.filePath());
    // A preference file that was never written cannot be opened and counts as empty, which also
    // means that no session is in it.
    const QByteArray stored = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    EXPECT_FALSE(stored.contains(accessToken.toUtf8()));
    EXPECT_FALSE(stored.contains("ana@example.com"));
    // Covers every request of the test, those sent before there was a session included.
    for (const auto &request : backend.server().requests())
        EXPECT_EQ(request.header("apikey"), backend.anonKey().toUtf8());
}

TEST_F(CloudAuthTest, InputRulesDecideWhatIsSent)
{
    start();
    // One character each side of the at-sign and a dot pass; no dot after it fails, unsent.
    EXPECT_EQ(testing::waitFor(auth().sendOtp(QStringLiteral("a@b"))), QStringLiteral("Ingresa un email válido."));
    EXPECT_EQ(testing::waitFor(auth().signInWithPassword(QStringLiteral("a@b"), QStringLiteral("pw"))),
              QStringLiteral("Ingresa un email válido."));
    // Three blanks count as no code, since the code is trimmed before it is checked.
    EXPECT_EQ(testing::waitFor(auth().verifyOtp(QStringLiteral("a@b.c"), QStringLiteral("   "))),
              QStringLiteral("Ingresa el código que recibiste por email."));
    EXPECT_EQ(testing::waitFor(auth().signInWithPassword(QStringLiteral("a@b.c"), QString())),
              QStringLiteral("Ingresa tu contraseña."));
    // One count for all four refused calls above: each was stopped before a request was made.
    EXPECT_EQ(backend.server().requestCount(), 0);

    // A password of one blank is sent as it is.
    backend.addUser(QStringLiteral("a@b.c"), QStringLiteral(" "));
    EXPECT_EQ(testing::waitFor(auth().signInWithPassword(QStringLiteral("A@B.C"), QStringLiteral(" "))), std::nullopt);
    const auto token = backend.server().requestsTo(QStringLiteral("/auth/v1/token"));
    ASSERT_EQ(token.size(), 1);
    EXPECT_EQ(token[0].queryValue(u"grant_type"), QStringLiteral("password"));
    EXPECT_TRUE(token[0].body.contains("\"password\":\" \""));
    EXPECT_EQ(auth().currentEmail(), QStringLiteral("a@b.c"));
}

TEST_F(CloudAuthTest, FailuresBecomeTheBackendsWordsOrTheConnectionTexts)
{
    start();
    backend.addUser(QStringLiteral("ana@example.com"), QStringLiteral("secret-pass"));
    testing::LogCapture::registerSecret(QStringLiteral("secret-pass"));
    testing::waitFor(auth().sendOtp(QStringLiteral("ana@example.com")));
    // A refusal that carries the backend's own message is handed on word for word, here in
    // English, while the app's own texts are Spanish.
    EXPECT_EQ(testing::waitFor(auth().verifyOtp(QStringLiteral("ana@example.com"), QStringLiteral("000000"))),
              QStringLiteral("Token has expired or is invalid"));
    EXPECT_EQ(testing::waitFor(auth().signInWithPassword(QStringLiteral("ana@example.com"), QStringLiteral("wrong"))),
              QStringLiteral("Invalid login credentials"));

    // An answer without a session.
    backend.setOverride(QStringLiteral("/auth/v1/token"), testing::Reply::json("{}"));
    // The password is right this time. What fails the sign-in is that the reply holds no session,
    // and this is reported as wrong credentials, not as a connection problem.
    EXPECT_EQ(testing::waitFor(auth().signInWithPassword(QStringLiteral("ana@example.com"), QStringLiteral("secret-pass"))),
              QStringLiteral("Email o contraseña incorrectos."));
    backend.setOverride(QStringLiteral("/auth/v1/verify"), testing::Reply::json("{\"user\":null}"));
    EXPECT_EQ(testing::waitFor(auth().verifyOtp(QStringLiteral("ana@example.com"), QStringLiteral("1"))),
              QStringLiteral("Código inválido o expirado."));

    // All three cases must end in the same three texts. The 500 does carry a message, but "boom"
    // is not shown to the user, unlike the messages of the refusals above.
    struct Case {
        const char *what;
        std::optional<testing::Reply> reply; // none: the backend is gone
    };
    const QList<Case> cases = {
            {"500", testing::Reply::json("{\"message\":\"boom\"}", 500)},
            {"4xx without words", testing::Reply::text("nope", 400)},
            {"closed port", std::nullopt},
    };
    // The closed port has to come last: it replaces the client by one with a dead address, and
    // overrides on the fixture's backend would no longer be reached.
    for (const Case &failure : cases) {
        SCOPED_TRACE(failure.what);
        std::unique_ptr<LoopbackBackend> gone;
        if (failure.reply) {
            for (const char *path : {"/auth/v1/otp", "/auth/v1/verify", "/auth/v1/token"})
                backend.setOverride(QString::fromLatin1(path), failure.reply);
        } else {
            // A second backend is started only to learn an address on this machine and then
            // stopped, so that connecting there fails. The holder is emptied next, because its
            // client still points at the fixture's backend.
            gone = std::make_unique<LoopbackBackend>();
            const QString address = gone->baseUrl();
            gone.reset(); // its port is closed now
            SupabaseClientHolder::resetForTests();
            testing::waitFor(SupabaseClientHolder::init({address, backend.anonKey()}));
        }
        EXPECT_EQ(testing::waitFor(auth().sendOtp(QStringLiteral("ana@example.com"))),
                  QStringLiteral("No se pudo enviar el código. Revisa tu conexión."));
        EXPECT_EQ(testing::waitFor(auth().verifyOtp(QStringLiteral("ana@example.com"), QStringLiteral("123456"))),
                  QStringLiteral("No se pudo verificar el código."));
        EXPECT_EQ(testing::waitFor(auth().signInWithPassword(QStringLiteral("ana@example.com"), QStringLiteral("secret-pass"))),
                  QStringLiteral("No se pudo iniciar sesión. Revisa tu conexión."));
        EXPECT_FALSE(auth().isLoggedIn());
    }
}

TEST_F(CloudAuthTest, WithoutAUsableBackendEveryOperationSaysSoAndNothingIsSent)
{
    // Three ways to be unusable: no address, plain http to a host that is not this machine, and a
    // good address without a key.
    for (const QString &address : {QString(), QStringLiteral("http://example.com"), backend.baseUrl()}) {
        SCOPED_TRACE(address.toStdString());
        SupabaseClientHolder::resetForTests();
        // The loopback address is usable; without a key it is not.
        testing::waitFor(SupabaseClientHolder::init({address, address == backend.baseUrl() ? QString() : backend.anonKey()}));
        EXPECT_FALSE(SupabaseClientHolder::ready());
        EXPECT_FALSE(auth().available());
        EXPECT_EQ(testing::waitFor(auth().sendOtp(QStringLiteral("ana@example.com"))), kNotConfigured);
        EXPECT_EQ(testing::waitFor(auth().verifyOtp(QStringLiteral("ana@example.com"), QStringLiteral("1"))), kNotConfigured);
        EXPECT_EQ(testing::waitFor(auth().signInWithPassword(QStringLiteral("ana@example.com"), QStringLiteral("p"))),
                  kNotConfigured);
        EXPECT_EQ(auth().currentEmail(), std::nullopt);
        // Signing out without a client has to finish quietly, as there is nothing to tell a
        // backend and nothing to delete.
        testing::waitFor(auth().signOut());
    }
    // The build of this suite has no backend.
    SupabaseClientHolder::resetForTests();
    testing::waitFor(SupabaseClientHolder::init());
    EXPECT_FALSE(SupabaseClientHolder::ready());
    EXPECT_EQ(backend.server().requestCount(), 0);
}

TEST_F(CloudAuthTest, StoredSessionIsRestoredRefreshedWhenDueAndDroppedWhenRefused)
{
    start();
    backend.addUser(QStringLiteral("ana@example.com"), QStringLiteral("pw-1"));
    backend.setTokenLifetime(3600);
    ASSERT_EQ(testing::waitFor(auth().signInWithPassword(QStringLiteral("ana@example.com"), QStringLiteral("pw-1"))),
              std::nullopt);
    const QString userId = backend.userId(QStringLiteral("ana@example.com"));

    // A restart: signed in at once, without a request.
    restart();
    // The clock has not moved, so the stored token still has its full 3600 s and no refresh is
    // due.
    EXPECT_EQ(auth().currentEmail(), QStringLiteral("ana@example.com"));
    EXPECT_EQ(backend.server().requestCount(), 0);

    // Within 60 s of the expiry: one refresh, then the call with the rotated token, stored.
    const QString before = storedSession();
    // Moves on by 3541 s, which leaves the token 59 s, one second inside the margin. The token is
    // still valid, so the refresh comes from the client's clock and not from a refusal.
    clock->advance(qint64(3600 - 59) * 1000);
    backend.setNow(clock->nowMs() / 1000);
    // Fetched after restart(), since that made a new client.
    SupabaseClient *client = SupabaseClientHolder::clientOrNull();
    // The token is a parameter so that authorized() can run the same call again with a newer one.
    // The user's id stays fixed.
    auto select = [client, userId](QString token) { return client->backend().selectRows(token, userId); };
    // An empty result means that the work got no answer for this user, as in the last two calls of
    // this test. Otherwise it holds the backend's answer.
    const std::optional<BackendAnswer> rows = testing::waitFor(client->authorized(userId, select));
    ASSERT_TRUE(rows);
    EXPECT_TRUE(rows->isSuccess());
    EXPECT_EQ(backend.refreshCount(), 1);
    EXPECT_NE(storedSession(), before);
    // The record has to follow the rotation, or the next restart would begin with the old refresh
    // token.
    EXPECT_TRUE(storedSession().contains(client->session()->refreshToken));

    // A 401 (the token revoked on the backend): one refresh and one more try.
    backend.revokeAccessTokens();
    const std::optional<BackendAnswer> again = testing::waitFor(client->authorized(userId, select));
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->isSuccess());
    EXPECT_EQ(backend.refreshCount(), 2);

    // Work for another user never runs.
    EXPECT_FALSE(testing::waitFor(client->authorized(QStringLiteral("user-other"), select)));

    // The refresh refused: signed out, the record gone.
    backend.revokeRefreshTokens();
    // Both kinds must be revoked. With a working access token the call would simply succeed, and
    // the refused refresh would never be tried.
    backend.revokeAccessTokens();
    EXPECT_FALSE(testing::waitFor(client->authorized(userId, select)));
    EXPECT_FALSE(auth().isLoggedIn());
    EXPECT_FALSE(secrets.values().contains(QStringLiteral("tesk_cloud_session_v1")));
}

TEST_F(CloudAuthTest, SignOutDeletesTheRecordEvenWhenTheBackendCannotBeTold)
{
    start();
    backend.addUser(QStringLiteral("ana@example.com"), QStringLiteral("pw-1"));
    ASSERT_EQ(testing::waitFor(auth().signInWithPassword(QStringLiteral("ana@example.com"), QStringLiteral("pw-1"))),
              std::nullopt);
    testing::waitFor(auth().signOut());
    EXPECT_EQ(backend.logoutCount(), 1);
    const auto logout = backend.server().requestsTo(QStringLiteral("/auth/v1/logout"));
    ASSERT_EQ(logout.size(), 1);
    // In Supabase this scope ends the current session only and leaves the user's other devices
    // signed in.
    EXPECT_EQ(logout[0].queryValue(u"scope"), QStringLiteral("local"));
    EXPECT_FALSE(secrets.values().contains(QStringLiteral("tesk_cloud_session_v1")));

    ASSERT_EQ(testing::waitFor(auth().signInWithPassword(QStringLiteral("ana@example.com"), QStringLiteral("pw-1"))),
              std::nullopt);
    // Set only after the second sign-in, which still needs the backend.
    backend.setOffline(true);
    testing::waitFor(auth().signOut());
    EXPECT_FALSE(auth().isLoggedIn());
    EXPECT_FALSE(secrets.values().contains(QStringLiteral("tesk_cloud_session_v1")));
    // Shows that the session is gone for good: with the record deleted, a new client finds nothing
    // to restore.
    restart();
    EXPECT_FALSE(auth().isLoggedIn());
}

TEST_F(CloudAuthTest, WithoutASecureStoreTheSessionLastsForThisProcessOnly)
{
    // Must come before start(), so that the client meets a store that is unavailable from the
    // beginning.
    secrets.setAvailable(false);
    start();
    backend.addUser(QStringLiteral("ana@example.com"), QStringLiteral("pw-1"));
    ASSERT_EQ(testing::waitFor(auth().signInWithPassword(QStringLiteral("ana@example.com"), QStringLiteral("pw-1"))),
              std::nullopt);
    EXPECT_TRUE(auth().isLoggedIn());
    restart();
    EXPECT_FALSE(auth().isLoggedIn());
    // The preference file must not become a substitute place for the session when the secure store
    // is missing.
    QFile file(preferences.filePath());
    const QByteArray stored = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    EXPECT_FALSE(stored.contains("at-user"));
    EXPECT_FALSE(stored.contains("rt-user"));
}

} // namespace
} // namespace tesk
