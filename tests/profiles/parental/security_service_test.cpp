/*
 * Runs SecurityService over an in-memory secret store and scoped preferences. The settings and the
 * PIN entry live in the secret store, while the wrong-PIN lockout lives in the preferences. Tests
 * seed raw values, call the service and then read the raw values back, so the stored formats are
 * pinned as well as the answers. A restart is played by building a new service over the same
 * storage. The last test checks the PIN record parser by itself.
 */
#include "profiles/parental/security_service.h"

#include "platform/async/clock.h"
#include "profiles/parental/pin_record.h"
#include "support/qstring_printer.h"
#include "support/scoped_preferences.h"
#include "support/wait.h"

#include <QPasswordDigestor>

#include <gtest/gtest.h>

using namespace tesk;
using tesk::testing::wait;

namespace {

// The service holds pointers to the secrets and preferences, so they are declared before it and
// outlive it.
struct SecurityServiceTest : ::testing::Test {
    ScopedManualClock clock;
    tesk::testing::ScopedPreferences prefs;
    InMemorySecureStore secrets;
    std::unique_ptr<SecurityService> service = std::make_unique<SecurityService>(&secrets, &prefs.store());

    void seed(const char *key, const QString &value) { wait(secrets.write(QString::fromUtf8(key), value)); }
    // The new service knows only what the old one left in storage. The secret store is the same
    // object throughout, and the manual clock keeps its time.
    void restart()
    {
        prefs.reopen();
        service = std::make_unique<SecurityService>(&secrets, &prefs.store());
    }
    // Reads the raw entry past the service, to show whether it is still a plain PIN or already a
    // record.
    QString pinEntry() { return secrets.values().value(QStringLiteral("tesk_security_pin_v1")); }
};

} // namespace

TEST_F(SecurityServiceTest, SettingsRecordReadOnceWithDefaults)
{
    struct Case {
        const char *record;
        bool mask, pin, hide;
    };
    // The defaults are true, false, true. A missing field, a null, a value that is not a boolean
    // ("yes"), broken JSON and a JSON array all fall back to them.
    const Case cases[] = {
        {nullptr, true, false, true},
        {R"({"pinEnabled":true})", true, true, true},
        {R"({"maskCredentials":false,"pinEnabled":null,"hideSensitiveInfo":false})", false, false, false},
        {"not json", true, false, true},
        {"[true]", true, false, true},
        {R"({"pinEnabled":"yes"})", true, false, true},
    };
    // Each row removes the earlier record and starts a new service, so nothing carries over from
    // the row before.
    for (const Case &c : cases) {
        wait(secrets.remove(QStringLiteral("tesk_security_config_v1")));
        if (c.record)
            seed("tesk_security_config_v1", QString::fromUtf8(c.record));
        restart();
        wait(service->init());
        EXPECT_EQ(service->config().maskCredentials, c.mask) << (c.record ? c.record : "none");
        EXPECT_EQ(service->config().pinEnabled, c.pin) << (c.record ? c.record : "none");
        EXPECT_EQ(service->config().hideSensitiveInfo, c.hide) << (c.record ? c.record : "none");
    }
    seed("tesk_security_config_v1", QStringLiteral(R"({"pinEnabled":false})"));
    wait(service->init()); // once per process
    EXPECT_TRUE(service->config().hideSensitiveInfo);
}

TEST_F(SecurityServiceTest, NoPinEntryRefusesEverything)
{
    seed("tesk_security_config_v1", QStringLiteral(R"({"pinEnabled":true})"));
    wait(service->init());
    EXPECT_FALSE(wait(service->verifyPin(QStringLiteral("1234"))));
    // An empty PIN must not count as equal to an entry that is missing.
    EXPECT_FALSE(wait(service->verifyPin(QString())));
}

TEST_F(SecurityServiceTest, APlainLegacyPinIsAcceptedOnceTrimmedThenStoredAsARecord)
{
    seed("tesk_security_pin_v1", QStringLiteral("1234"));
    // A wrong PIN leaves the plain entry as it was; only an accepted one rewrites it.
    EXPECT_FALSE(wait(service->verifyPin(QStringLiteral("4321"))));
    EXPECT_EQ(pinEntry(), QStringLiteral("1234"));
    EXPECT_TRUE(wait(service->verifyPin(QStringLiteral("  1234 "))));
    // The record is algorithm, rounds, salt and digest joined by '$'. Base64 never contains '$',
    // so the split always gives four parts.
    const QStringList parts = pinEntry().split(QLatin1Char('$'));
    ASSERT_EQ(parts.size(), 4);
    EXPECT_EQ(parts[0], QStringLiteral("pbkdf2-sha256"));
    EXPECT_EQ(parts[1], QStringLiteral("300000"));
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    EXPECT_EQ(salt.size(), 16);
    // The digest is worked out again from the stored salt and "1234" without spaces, which proves
    // that the trimmed PIN was hashed.
    EXPECT_EQ(QByteArray::fromBase64(parts[3].toLatin1()),
              QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, "1234", salt, 300000, 32));
    // From here the entry is a record, so these two calls go through the digest instead of the
    // plain comparison.
    EXPECT_TRUE(wait(service->verifyPin(QStringLiteral("1234"))));
    EXPECT_FALSE(wait(service->verifyPin(QStringLiteral("9999"))));
}

TEST_F(SecurityServiceTest, WrongPinsLockTheServiceAcrossARestart)
{
    seed("tesk_security_pin_v1", QStringLiteral("1234"));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(wait(service->checkPin(QStringLiteral("0000"))), PinCheck::rejected);
    // The right PIN, but three rejections have already locked the service.
    EXPECT_EQ(wait(service->checkPin(QStringLiteral("1234"))), PinCheck::locked);
    EXPECT_EQ(pinEntry(), QStringLiteral("1234")); // refused unread: not migrated either
    // The lock ends 300 s after the third rejection: the manual clock stands at 12:00:00, which
    // gives 12:05:00.
    EXPECT_EQ(prefs->getString(QStringLiteral("tesk_security_lockout_v1"), {}),
              QStringLiteral(R"({"failedAttempts":3,"blockedUntil":"2026-01-01T12:05:00.000Z"})"));
    restart();
    EXPECT_EQ(wait(service->checkPin(QStringLiteral("1234"))), PinCheck::locked);
    // Reaches the stored end time exactly, and that moment already counts as unlocked.
    clock->advance(300000);
    EXPECT_EQ(wait(service->checkPin(QStringLiteral("1234"))), PinCheck::accepted);
    EXPECT_EQ(service->lockout().failedAttempts(), 0);
}

TEST_F(SecurityServiceTest, AnUnreadableStoreAnswersFalseWithoutCounting)
{
    seed("tesk_security_pin_v1", QStringLiteral("1234"));
    // Switched off after seeding, so the right PIN is stored but cannot be read.
    secrets.setAvailable(false);
    // Four tries, one more than the three that lock, so any counting would show.
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(wait(service->verifyPin(QStringLiteral("1234"))));
    EXPECT_EQ(service->lockout().failedAttempts(), 0);
    wait(service->init());
    EXPECT_FALSE(service->config().pinEnabled);
}

TEST(PinRecordTest, MalformedRecordsAreNotRecordsAndNeverMatch)
{
    // Salt and digest have the valid sizes of 16 and 32 bytes, so each near-record below fails on
    // the one part that was changed.
    const QString salt = QString::fromLatin1(QByteArray(16, 'a').toBase64());
    const QString digest = QString::fromLatin1(QByteArray(32, 'b').toBase64());
    // Ten rounds are accepted, so a record need not carry the 300000 that the service writes.
    EXPECT_TRUE(PinRecord::isRecord(QStringLiteral("pbkdf2-sha256$10$") + salt + QLatin1Char('$') + digest));
    // In order: no fields at all, zero rounds, too many rounds, a bad digest, another algorithm.
    const QString bad[] = {
        QStringLiteral("1234"),
        QStringLiteral("pbkdf2-sha256$0$") + salt + QLatin1Char('$') + digest,
        QStringLiteral("pbkdf2-sha256$99999999$") + salt + QLatin1Char('$') + digest,
        QStringLiteral("pbkdf2-sha256$10$") + salt + QStringLiteral("$short"),
        QStringLiteral("pbkdf2-sha1$10$") + salt + QLatin1Char('$') + digest,
    };
    for (const QString &text : bad) {
        EXPECT_FALSE(PinRecord::isRecord(text)) << text.toStdString();
        // matches() gets the malformed text directly and has to answer false without a prior
        // isRecord() call.
        EXPECT_FALSE(tesk::testing::waitFor(PinRecord::matches(text, QStringLiteral("1234"))));
    }
}
