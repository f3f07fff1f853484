/*
 * Exercises the parental control service from the outside: a test calls it, waits for the
 * asynchronous result, then compares the service's state with the exact text left in the
 * preferences and the secure store. The fixture holds one preference store, one secure store and
 * one manual clock that outlive the service, so a restart can be played by building a second
 * service over the same data. Preferences hold the readable records (global flags, blocks per
 * profile, lockout), while PIN, recovery and session records live in the secure store. Calls made
 * after init() rely on it having loaded those records, and time moves when a test moves the clock.
 */
#include "profiles/parental/parental_control_service.h"

#include "platform/async/clock.h"
#include "profiles/parental/parental_test_support.h"
#include "support/qstring_printer.h"
#include "support/scoped_preferences.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QPasswordDigestor>
#include <QRegularExpression>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace tesk;
using tesk::testing::wait;
using tesk::testing::CountingSecureStore;

namespace {

// Members are destroyed in reverse order, so the service, declared last, goes before the stores
// whose addresses it holds. Keep it last when adding members.
struct ParentalTest : ::testing::Test {
    // A zone far from UTC makes local and UTC texts of one instant differ by hours, so a mix-up of
    // the two shows in the stored strings.
    tesk::testing::ScopedFarTimeZone zone;
    // Starts at 2026-01-01 12:00 UTC, which the lockout test relies on when it expects a lock
    // until 12:05.
    ScopedManualClock clock;
    tesk::testing::ScopedPreferences prefs;
    CountingSecureStore secrets;
    std::unique_ptr<ParentalControlService> service = std::make_unique<ParentalControlService>(&secrets, &prefs.store());

    // Plays a new start of the application: the stores and the clock keep their contents, the
    // service is rebuilt and loads again. The new service is constructed before the old one is
    // deleted, and a spy or pointer tied to the old service does not follow to the new one.
    void restart()
    {
        prefs.reopen();
        service = std::make_unique<ParentalControlService>(&secrets, &prefs.store());
        wait(service->init());
    }
    // The marker tells a key that was never written from one that holds an empty text.
    std::string stored(const QString &key) { return prefs->getString(key, QStringLiteral("<absent>")).toStdString(); }
    std::string stored(const char *key) { return stored(QString::fromUtf8(key)); }
    // Looks straight into the inner store, past the counting wrapper. A missing key gives an empty
    // string, so a check for an empty result also covers an absent record.
    QString secret(const char *key) { return secrets.inner.values().value(QString::fromUtf8(key)); }
};

} // namespace

TEST_F(ParentalTest, FiltersAndKeywordsBlockGroupsWithOrWithoutAPin)
{
    wait(service->init());
    EXPECT_FALSE(service->isGroupBlocked(QStringLiteral("XXX Adultos")));
    // One filter with a group name it must hide and one it must leave visible. The texts are UTF-8
    // and need fromUtf8, since several hold accented letters.
    struct Case {
        const char *filter;
        const char *blocked;
        const char *open;
    };
    const Case cases[] = {
        {"horror", "Películas de Terror", "Comedias"},
        {"religious", "Comisario Rex", "Documentales"},
        {"adult", "Erótico", "Deportes"},
        {"extreme_violence", "gore extremo", "Noticias"},
    };
    // Each round switches its filter off again, so a block seen in the next round can come from
    // that round's filter alone.
    for (const Case &c : cases) {
        wait(service->enableFilter(QString::fromUtf8(c.filter)));
        EXPECT_FALSE(service->state().pinEnabled);
        EXPECT_TRUE(service->isGroupBlocked(QString::fromUtf8(c.blocked))) << c.filter;
        EXPECT_FALSE(service->isGroupBlocked(QString::fromUtf8(c.open))) << c.filter;
        // The test handed to a worker gives the same answers, as they stood when it was made.
        const std::function<bool(const QString &)> test = service->groupBlockTest();
        EXPECT_TRUE(test(QString::fromUtf8(c.blocked))) << c.filter;
        EXPECT_FALSE(test(QString::fromUtf8(c.open))) << c.filter;
        wait(service->disableFilter(QString::fromUtf8(c.filter)));
        // The live service and a newly made test both forget the filter at once, while the test
        // made earlier still blocks. A worker therefore sees one fixed set of rules, and a caller
        // must ask for a new test after a change.
        EXPECT_FALSE(service->isGroupBlocked(QString::fromUtf8(c.blocked))) << c.filter;
        EXPECT_FALSE(service->groupBlockTest()(QString::fromUtf8(c.blocked))) << c.filter;
        EXPECT_TRUE(test(QString::fromUtf8(c.blocked))) << c.filter;
    }
    wait(service->addCustomKeyword(QStringLiteral("niños")));
    wait(service->addCustomKeyword(QStringLiteral("strasse")));
    EXPECT_EQ(service->state().customKeywords, (QStringList{QStringLiteral("NIÑOS"), QStringLiteral("STRASSE")}));
    // Matching ignores accents: the keyword is stored as NIÑOS, yet it blocks a name spelled with
    // a plain N. In the same way ß compares as SS, so STRASSE finds "Straße TV".
    EXPECT_TRUE(service->isGroupBlocked(QStringLiteral("Ninos Kids")));
    EXPECT_TRUE(service->isGroupBlocked(QStringLiteral("NIÑOS")));
    EXPECT_TRUE(service->isGroupBlocked(QStringLiteral("Straße TV")));
}

TEST_F(ParentalTest, KeywordsAreTrimmedUpperCaseUniqueAndAtMostTen)
{
    wait(service->init());
    wait(service->addCustomKeyword(QStringLiteral("  kids ")));
    wait(service->addCustomKeyword(QStringLiteral("kids")));
    // A keyword of blanks is empty once trimmed and is dropped, and the second "kids" becomes
    // KIDS, which is already there. One entry remains from three calls.
    wait(service->addCustomKeyword(QStringLiteral("   ")));
    EXPECT_EQ(service->state().customKeywords, QStringList{QStringLiteral("KIDS")});
    // Removal compares the text as given with the stored upper-case form, so "kids" does not
    // remove KIDS. Callers must pass the keyword as it appears in the state.
    wait(service->removeCustomKeyword(QStringLiteral("kids")));
    EXPECT_EQ(service->state().customKeywords, QStringList{QStringLiteral("KIDS")});
    // KIDS takes one of the ten places, so w0 to w8 fill the other nine and w9, w10 and w11 are
    // dropped without an error. That is why the last entry is W8.
    for (int i = 0; i < 12; ++i)
        wait(service->addCustomKeyword(QStringLiteral("w%1").arg(i)));
    EXPECT_EQ(service->state().customKeywords.size(), 10);
    EXPECT_EQ(service->state().customKeywords.last(), QStringLiteral("W8"));
}

// Compares whole strings, so key order, spacing and the three digits of milliseconds are part of
// the stored format. A change to any of them fails here even if the JSON means the same.
TEST_F(ParentalTest, StoredObjectsAreByteExactAndBlocksAreKeyedByProfile)
{
    clock->setWallTime(QDateTime(QDate(2026, 3, 1), QTime(20, 30, 0, 250), Qt::UTC));
    wait(service->init());
    // p2 goes in before p1 to show that the list keeps the order of insertion and is not sorted.
    wait(service->blockPlaylist(QStringLiteral("p2")));
    wait(service->blockPlaylist(QStringLiteral("p1")));
    wait(service->enableFilter(QStringLiteral("horror")));
    wait(service->addCustomKeyword(QStringLiteral("kids")));
    wait(service->unlockSession(5));
    // 20:35:00.250 UTC is 10:35 the next day at UTC+14, written without a zone.
    EXPECT_EQ(stored("tesk_parental_global_v2"), R"({"pinEnabled":false,"sessionUnlockedUntil":"2026-03-02T10:35:00.250"})");
    EXPECT_EQ(stored("tesk_parental_blocks_v2"),
              R"({"blockedPlaylistIds":["p2","p1"],"enabledFilterIds":["horror"],"customKeywords":["KIDS"]})");
    wait(service->lockSession());
    EXPECT_EQ(stored("tesk_parental_global_v2"), R"({"pinEnabled":false,"sessionUnlockedUntil":null})");

    // The default profile uses the bare key, another profile adds a dot and its id. The new
    // profile starts with no blocks, although the default one has two.
    wait(service->setActiveProfile(QStringLiteral("1767225300000")));
    EXPECT_TRUE(service->state().blockedPlaylistIds.isEmpty());
    // Unblocking an id that was not blocked is no error, and the profile ends up with a complete
    // record of three empty lists.
    wait(service->unblockPlaylist(QStringLiteral("none")));
    EXPECT_EQ(stored("tesk_parental_blocks_v2.1767225300000"),
              R"({"blockedPlaylistIds":[],"enabledFilterIds":[],"customKeywords":[]})");
}

TEST_F(ParentalTest, SessionEndsByItselfWithOneNoticeAndSurvivesRestartAndProfileSwitch)
{
    wait(service->init());
    wait(service->enableFilter(QStringLiteral("horror")));
    wait(service->unlockSession(5));
    // Made after the unlock, so the change signals of the setup above are not counted.
    QSignalSpy spy(service.get(), &ParentalControlService::changed);
    EXPECT_FALSE(service->isGroupBlocked(QStringLiteral("Terror")));
    EXPECT_FALSE(service->groupBlockTest()(QStringLiteral("Terror")));
    restart();
    // Going to another profile and back must neither end the session nor move its end: the session
    // belongs to the service as a whole, not to a profile.
    wait(service->setActiveProfile(QStringLiteral("42")));
    wait(service->setActiveProfile(QStringLiteral("default")));
    // Stops one millisecond short of the end. The end itself is already outside the session, so
    // the next single millisecond closes it.
    clock->advance(5 * 60 * 1000 - 1);
    EXPECT_TRUE(service->isSessionUnlocked());
    EXPECT_FALSE(service->isGroupBlocked(QStringLiteral("Terror")));
    // Attached after the profile switches, so it counts the notice of the session's end and not
    // theirs.
    QSignalSpy after(service.get(), &ParentalControlService::changed);
    clock->advance(1);
    EXPECT_FALSE(service->isSessionUnlocked());
    EXPECT_TRUE(service->isGroupBlocked(QStringLiteral("Terror")));
    EXPECT_EQ(after.count(), 1) << "the screens hear that the blocked groups hide again";
    EXPECT_EQ(spy.count(), 0); // the first service was left behind by the restart
    // An hour later there is still one notice: the end of a session is reported once and does not
    // repeat.
    clock->advance(60 * 60 * 1000);
    EXPECT_EQ(after.count(), 1);
}

TEST_F(ParentalTest, ASessionWithAZoneIsThatInstant)
{
    // The session end is kept beside the PIN, as UTC text.
    clock->setWallTime(QDateTime(QDate(2026, 1, 1), QTime(11, 59, 0), Qt::UTC));
    wait(service->init());
    wait(service->unlockSession(1));
    EXPECT_EQ(secret("tesk_parental_session_v1"), QStringLiteral("2026-01-01T12:00:00.000Z"));
    // One written by hand with another zone is that instant too.
    wait(secrets.inner.write(QStringLiteral("tesk_parental_session_v1"), QStringLiteral("2026-01-01T14:00:01+02:00")));
    // The clock still stands at 11:59:00 and the written text means 12:00:01 UTC, so 61 seconds
    // remain. Reading 14:00:01 without its offset would put the end at another instant and leave
    // the session open after the advance.
    restart();
    EXPECT_TRUE(service->isSessionUnlocked());
    clock->advance(61 * 1000);
    EXPECT_FALSE(service->isSessionUnlocked());
    // The preference reader keeps reading both forms (the record is still written).
    ParentalControlState state;
    ASSERT_TRUE(ParentalControlState::readGlobal(Json::parse(R"({"sessionUnlockedUntil":"2026-01-01T12:00:01Z"})"), state));
    EXPECT_EQ(state.sessionUnlockedUntil.toUTC(), QDateTime(QDate(2026, 1, 1), QTime(12, 0, 1), Qt::UTC));
}

// A session end written into the preference file by hand, however near, lifts
// nothing: not at start, not at a profile switch, not again and again.
TEST_F(ParentalTest, AForgedSessionEndInThePreferenceFileLiftsNothing)
{
    clock->setWallTime(QDateTime(QDate(2026, 5, 1), QTime(18, 0, 0), Qt::UTC));
    wait(service->init());
    wait(service->setupPin(QStringLiteral("1234")));
    wait(service->enableFilter(QStringLiteral("horror")));
    wait(service->blockPlaylist(QStringLiteral("p1")));
    // Ten minutes ahead lies within the length of a real session, so the text cannot be turned
    // down merely for being too far away. It is refused because the session is taken from the
    // secure store, not from this record.
    const QString forged = ParentalControlState::formatLocal(clock->now().addSecs(10 * 60));
    const QString global = QStringLiteral(R"({"pinEnabled":true,"sessionUnlockedUntil":"%1"})").arg(forged);
    // The forged end is fixed at 18:10 and the attempts run at 18:00, 18:01 and 18:02, so it lies
    // in the future each time.
    for (int attempt = 0; attempt < 3; ++attempt) {
        prefs->setString(QStringLiteral("tesk_parental_global_v2"), global);
        restart();
        EXPECT_FALSE(service->isSessionUnlocked());
        EXPECT_TRUE(service->isGroupBlocked(QStringLiteral("Terror")));
        EXPECT_EQ(service->state().blockedPlaylistIds, QStringList{QStringLiteral("p1")});
        wait(service->setActiveProfile(QStringLiteral("42")));
        wait(service->setActiveProfile(QStringLiteral("default")));
        EXPECT_FALSE(service->isSessionUnlocked());
        clock->advance(60 * 1000);
    }
    // The session the PIN opens still works, and survives a restart.
    wait(service->unlockSession(5));
    restart();
    EXPECT_TRUE(service->isSessionUnlocked());
    EXPECT_FALSE(service->isGroupBlocked(QStringLiteral("Terror")));
    // Locking must also clear the stored session, or the restart would open it again with minutes
    // left to run.
    wait(service->lockSession());
    restart();
    EXPECT_FALSE(service->isSessionUnlocked());
}

// When the secure store cannot be read at start, the PIN may be set: protection
// stays on whatever the preference file says, and no stored session opens.
TEST_F(ParentalTest, AnUnreadableStoreKeepsTheBlocks)
{
    wait(service->init());
    wait(service->setupPin(QStringLiteral("1234")));
    wait(service->enableFilter(QStringLiteral("horror")));
    wait(service->unlockSession(5)); // a session the store holds but cannot give
    // The preference record now claims that no PIN is set. With the store silent, the service
    // cannot confirm that and takes the stricter reading.
    prefs->setString(QStringLiteral("tesk_parental_global_v2"),
                     QStringLiteral(R"({"pinEnabled":false,"sessionUnlockedUntil":null})"));
    secrets.inner.setAvailable(false);
    restart();
    EXPECT_TRUE(service->state().pinEnabled);
    EXPECT_FALSE(service->isSessionUnlocked());
    EXPECT_TRUE(service->isGroupBlocked(QStringLiteral("Terror")));

    // With no PIN ever set, a store that answers leaves protection off.
    secrets.inner.setAvailable(true);
    // Switching off removes the PIN records, so the next start meets a store that answers and
    // holds no PIN. That differs from a store that does not answer, where protection stays on.
    ASSERT_TRUE(wait(service->disableParentalControl(QStringLiteral("1234"))));
    restart();
    EXPECT_FALSE(service->state().pinEnabled);
}

TEST_F(ParentalTest, TheLegacyRecordMovesOnceAndStays)
{
    const QString legacy = QStringLiteral(
        R"({"pinEnabled":true,"blockedPlaylistIds":["p9"],"enabledFilterIds":["adult"],"customKeywords":["KIDS"],"sessionUnlockedUntil":null})");
    // Written before any init(), so that the restart below is the first load to see it.
    prefs->setString(QStringLiteral("tesk_parental_state_v1"), legacy);
    restart();
    // The old single record is split in two: the PIN flag and session go to the global record, the
    // three lists to the default profile's blocks. The old text itself stays unchanged in its
    // place.
    EXPECT_EQ(stored("tesk_parental_global_v2"), R"({"pinEnabled":true,"sessionUnlockedUntil":null})");
    EXPECT_EQ(stored("tesk_parental_blocks_v2"),
              R"({"blockedPlaylistIds":["p9"],"enabledFilterIds":["adult"],"customKeywords":["KIDS"]})");
    EXPECT_EQ(stored("tesk_parental_state_v1"), legacy.toStdString());
    EXPECT_TRUE(service->isGroupBlocked(QStringLiteral("XXX")));
    // The old record still lists "adult". If it were read again at the next start, the filter just
    // switched off would come back.
    wait(service->disableFilter(QStringLiteral("adult")));
    restart();
    EXPECT_TRUE(service->state().enabledFilterIds.isEmpty()); // not migrated again
}

TEST_F(ParentalTest, UndecodableBlocksReadAsEmptyAndAreNotRewrittenUntilAChange)
{
    // The value is valid JSON, but it holds a string where a list belongs, so the record as a
    // whole does not decode.
    prefs->setString(QStringLiteral("tesk_parental_blocks_v2.7"), QStringLiteral(R"({"blockedPlaylistIds":"p1"})"));
    wait(service->init());
    wait(service->setActiveProfile(QStringLiteral("7")));
    EXPECT_TRUE(service->state().blockedPlaylistIds.isEmpty());
    EXPECT_EQ(stored("tesk_parental_blocks_v2.7"), R"({"blockedPlaylistIds":"p1"})");
    // The first change writes a full new record from the empty state, so the undecodable text is
    // lost at this point and p1 is not carried over.
    wait(service->blockPlaylist(QStringLiteral("p2")));
    EXPECT_EQ(stored("tesk_parental_blocks_v2.7"), R"({"blockedPlaylistIds":["p2"],"enabledFilterIds":[],"customKeywords":[]})");
}

TEST_F(ParentalTest, PinRecordsArePbkdf2InTheSecureStoreOnly)
{
    wait(service->init());
    const QString code = wait(service->setupPin(QStringLiteral("2580")));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9]{8}$")).match(code).hasMatch()) << code.toStdString();
    EXPECT_TRUE(service->state().pinEnabled);
    EXPECT_EQ(stored("tesk_parental_global_v2"), R"({"pinEnabled":true,"sessionUnlockedUntil":null})");
    // A record reads algorithm$iterations$salt$key. Base64 has no dollar sign, so the split gives
    // exactly four parts, and the assertion below guards the indexing.
    const QStringList parts = secret("tesk_parental_pin_hash_v1").split(QLatin1Char('$'));
    ASSERT_EQ(parts.size(), 4);
    EXPECT_EQ(parts[0], QStringLiteral("pbkdf2-sha256"));
    EXPECT_EQ(parts[1], QStringLiteral("300000"));
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    EXPECT_EQ(salt.size(), 16);
    // Derives the key again from the PIN with the stored salt and count, which proves the record
    // can be checked from its own fields: 300000 rounds and 32 bytes out.
    EXPECT_EQ(QByteArray::fromBase64(parts[3].toLatin1()),
              QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, "2580", salt, 300000, 32));
    EXPECT_TRUE(secret("tesk_parental_recovery_v1").startsWith(QStringLiteral("pbkdf2-sha256$300000$")));
    EXPECT_NE(secret("tesk_parental_recovery_v1").split(QLatin1Char('$'))[2], parts[2]); // a salt per record
    // Reads the raw file rather than the preference store, so a secret written under any key would
    // be found.
    QFile file(prefs.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_FALSE(text.contains(parts[3].toLatin1()));
    EXPECT_FALSE(text.contains("2580"));
    EXPECT_FALSE(text.contains(code.toLatin1()));
}

TEST_F(ParentalTest, ChangeDisableAndRecoveryCode)
{
    wait(service->init());
    EXPECT_FALSE(wait(service->verifyPin(QStringLiteral("1111")))); // no PIN stored
    const QString code = wait(service->setupPin(QStringLiteral("1111")));
    const QString record = secret("tesk_parental_pin_hash_v1");
    // A wrong current PIN returns false and leaves the record as it was, byte for byte, salt
    // included.
    EXPECT_FALSE(wait(service->changePin(QStringLiteral("9999"), QStringLiteral("2222"))));
    EXPECT_EQ(secret("tesk_parental_pin_hash_v1"), record);
    EXPECT_TRUE(wait(service->changePin(QStringLiteral("1111"), QStringLiteral("2222"))));
    EXPECT_TRUE(wait(service->verifyPin(QStringLiteral("2222"))));
    EXPECT_FALSE(wait(service->verifyPin(QStringLiteral("1111"))));

    wait(service->enableFilter(QStringLiteral("adult")));
    prefs->setString(QStringLiteral("tesk_parental_blocks_v2.5"), QStringLiteral(R"({"blockedPlaylistIds":["x"]})"));
    wait(service->unlockSession());
    // Switching off clears the active profile's blocks, the session and the secure store. Blocks
    // of profile 5 stay as they were written, because that profile is not active.
    EXPECT_TRUE(wait(service->disableParentalControl(QStringLiteral("2222"))));
    EXPECT_FALSE(service->state().pinEnabled);
    EXPECT_TRUE(service->state().enabledFilterIds.isEmpty());
    EXPECT_FALSE(service->isSessionUnlocked());
    EXPECT_EQ(stored("tesk_parental_blocks_v2.5"), R"({"blockedPlaylistIds":["x"]})");
    EXPECT_TRUE(secrets.inner.values().isEmpty());

    // The recovery code stands in for a forgotten PIN.
    const QString second = wait(service->setupPin(QStringLiteral("3333")));
    EXPECT_EQ(wait(service->recoverWithCode(code)), PinCheck::rejected); // the old code died with its PIN
    EXPECT_EQ(wait(service->recoverWithCode(second)), PinCheck::accepted);
    EXPECT_FALSE(service->state().pinEnabled);
    EXPECT_TRUE(secrets.inner.values().isEmpty());
}

TEST_F(ParentalTest, ALegacyDigestMovesToTheSecureStoreAndIsAcceptedOnceThenRewritten)
{
    // SHA-256 of "qivo_lok_w2:4321", as older installations kept it in the preferences.
    const QString digest = QStringLiteral("%1").arg(QString::fromLatin1(
        QCryptographicHash::hash("qivo_lok_w2:4321", QCryptographicHash::Sha256).toHex()));
    prefs->setString(QStringLiteral("tesk_parental_pin_hash_v1"), digest);
    restart();
    EXPECT_FALSE(prefs->contains(QStringLiteral("tesk_parental_pin_hash_v1")));
    // At start the digest is moved as it stands, since a new record needs the PIN itself and that
    // is known only when someone enters it.
    EXPECT_EQ(secret("tesk_parental_pin_hash_v1"), digest);
    EXPECT_FALSE(wait(service->verifyPin(QStringLiteral("1234"))));
    EXPECT_EQ(secret("tesk_parental_pin_hash_v1"), digest);
    // The right PIN matches the old digest and is at hand in that moment, so the record is
    // replaced with PBKDF2. The second check then passes against the new form.
    EXPECT_TRUE(wait(service->verifyPin(QStringLiteral("4321"))));
    EXPECT_TRUE(secret("tesk_parental_pin_hash_v1").startsWith(QStringLiteral("pbkdf2-sha256$300000$")));
    EXPECT_TRUE(wait(service->verifyPin(QStringLiteral("4321"))));
}

TEST_F(ParentalTest, ThreeWrongPinsLockForFiveMinutesAcrossARestart)
{
    wait(service->init());
    wait(service->setupPin(QStringLiteral("1234")));
    EXPECT_EQ(wait(service->checkPin(QStringLiteral("0000"))), PinCheck::rejected);
    EXPECT_EQ(wait(service->checkPin(QStringLiteral("0001"))), PinCheck::rejected);
    EXPECT_FALSE(service->lockout().isLocked());
    // The third wrong PIN is still answered as rejected; the lock it causes is reported from the
    // next attempt on.
    EXPECT_EQ(wait(service->checkPin(QStringLiteral("0002"))), PinCheck::rejected);
    EXPECT_TRUE(service->lockout().isLocked());
    EXPECT_EQ(stored("tesk_parental_lockout_v1"), R"({"failedAttempts":3,"blockedUntil":"2026-01-01T12:05:00.000Z"})");
    const int readsBefore = secrets.reads;
    // While locked, even the right PIN is turned away, and so is a recovery code. The lock is
    // tested before the secure store is read, which the unchanged read count proves.
    EXPECT_EQ(wait(service->checkPin(QStringLiteral("1234"))), PinCheck::locked);
    EXPECT_EQ(wait(service->recoverWithCode(QStringLiteral("00000000"))), PinCheck::locked);
    EXPECT_EQ(secrets.reads, readsBefore);

    restart();
    EXPECT_EQ(service->lockout().remainingSeconds(), 300);
    // One second is left, so the attempt below is still locked. It does not prolong the lock,
    // which ends on time a second later.
    clock->advance(299 * 1000);
    EXPECT_EQ(wait(service->checkPin(QStringLiteral("1234"))), PinCheck::locked);
    clock->advance(1000);
    // The end of a lock does not reset the count of failures, so a single further mistake locks
    // for another 300 seconds. An accepted PIN brings the count back to 0.
    EXPECT_EQ(wait(service->checkPin(QStringLiteral("0003"))), PinCheck::rejected);
    EXPECT_EQ(service->lockout().remainingSeconds(), 300); // one more wrong PIN locks again
    clock->advance(300 * 1000);
    EXPECT_EQ(wait(service->checkPin(QStringLiteral("1234"))), PinCheck::accepted);
    EXPECT_EQ(stored("tesk_parental_lockout_v1"), R"({"failedAttempts":0,"blockedUntil":null})");
}

TEST_F(ParentalTest, StoreFailuresReachTheCallerWithoutCountingAndLongLocksAreCut)
{
    wait(service->init());
    wait(service->setupPin(QStringLiteral("1234")));
    secrets.inner.setAvailable(false);
    // A store that cannot answer says nothing about the PIN, so the error goes to the caller and
    // no attempt is counted. Otherwise three failed reads would lock out a user who made no
    // mistake.
    for (int i = 0; i < 3; ++i)
        EXPECT_THROW(wait(service->checkPin(QStringLiteral("0000"))), std::runtime_error);
    EXPECT_EQ(service->lockout().failedAttempts(), 0);

    prefs->setString(QStringLiteral("tesk_parental_lockout_v1"),
                     QStringLiteral(R"({"failedAttempts":3,"blockedUntil":"2027-01-01T00:00:00.000Z"})"));
    restart();
    // The stored end is a year ahead of the clock, but no lock may last longer than five minutes,
    // so it is cut to 300 seconds.
    EXPECT_EQ(service->lockout().remainingSeconds(), 300);
}

TEST_F(ParentalTest, SetupFailsWithoutEnablingWhenARecordCannotBeStored)
{
    wait(service->init());
    secrets.inner.setAvailable(false);
    EXPECT_THROW(wait(service->setupPin(QStringLiteral("1234"))), std::runtime_error);
    EXPECT_FALSE(service->state().pinEnabled);
    // The flag is not written ahead of the PIN records, so a failed setup leaves no global record
    // claiming a PIN that does not exist.
    EXPECT_EQ(stored("tesk_parental_global_v2"), "<absent>");
}

// The preference file is the user's to edit: what it says must not lift protection.
TEST_F(ParentalTest, EditingThePreferenceFileDoesNotLiftProtection)
{
    wait(service->init());
    wait(service->setupPin(QStringLiteral("1234")));
    wait(service->enableFilter(QStringLiteral("horror")));
    // Three kinds of edit: text that is not JSON, a valid record with the flag off, and a flag of
    // the wrong type. None may outweigh the PIN record in the secure store.
    const QStringList edits{QStringLiteral("not json"), QStringLiteral(R"({"pinEnabled":false,"sessionUnlockedUntil":null})"),
                            QStringLiteral(R"({"pinEnabled":"no"})")};
    for (const QString &edit : edits) {
        prefs->setString(QStringLiteral("tesk_parental_global_v2"), edit);
        restart();
        EXPECT_TRUE(service->state().pinEnabled) << edit.toStdString();
    }

    // A session end further ahead than the 30 minutes a session lasts is over.
    prefs->setString(QStringLiteral("tesk_parental_global_v2"),
                     QStringLiteral(R"({"pinEnabled":true,"sessionUnlockedUntil":"2099-01-01T00:00:00.000"})"));
    restart();
    EXPECT_FALSE(service->isSessionUnlocked());
    EXPECT_TRUE(service->isGroupBlocked(QStringLiteral("Terror")));
    // A real session of 30 minutes lasts its 30 minutes.
    wait(service->unlockSession());
    EXPECT_TRUE(service->isSessionUnlocked());
    clock->advance(30 * 60 * 1000 - 1);
    EXPECT_TRUE(service->isSessionUnlocked());
    clock->advance(1);
    EXPECT_FALSE(service->isSessionUnlocked());

    // A session end that is not text fails the read of the global record.
    ParentalControlState state;
    // A wrong type makes the read return false, while null is a valid value meaning no session.
    EXPECT_FALSE(ParentalControlState::readGlobal(Json::parse(R"({"pinEnabled":true,"sessionUnlockedUntil":1e15})"), state));
    EXPECT_TRUE(ParentalControlState::readGlobal(Json::parse(R"({"pinEnabled":true,"sessionUnlockedUntil":null})"), state));
}

TEST_F(ParentalTest, SwitchingOffKeepsProtectionWhenThePinRecordsCannotBeRemoved)
{
    wait(service->init());
    const QString code = wait(service->setupPin(QStringLiteral("1234")));
    wait(service->enableFilter(QStringLiteral("horror")));
    // The store still reads and checks the PIN, but refuses to delete. The right PIN and the right
    // code both get as far as removal and fail there.
    secrets.refuseRemovals = true;
    QSignalSpy spy(service.get(), &ParentalControlService::changed);
    EXPECT_THROW(wait(service->disableParentalControl(QStringLiteral("1234"))), std::runtime_error);
    EXPECT_THROW(wait(service->recoverWithCode(code)), std::runtime_error);
    // Removal has to succeed before the state changes. Were the filters cleared first, a failed
    // removal would leave the PIN in place with nothing protected.
    EXPECT_TRUE(service->state().pinEnabled);
    EXPECT_EQ(service->state().enabledFilterIds, QStringList{QStringLiteral("horror")});
    EXPECT_EQ(spy.count(), 0);
    EXPECT_FALSE(secret("tesk_parental_pin_hash_v1").isEmpty());

    secrets.refuseRemovals = false;
    EXPECT_TRUE(wait(service->disableParentalControl(QStringLiteral("1234"))));
    EXPECT_FALSE(service->state().pinEnabled);
    restart();
    EXPECT_FALSE(service->state().pinEnabled) << "no PIN record is left to keep protection on";
}

TEST_F(ParentalTest, CopyingBlocksSkipsTheActiveProfileAndReportsAFailedWrite)
{
    wait(service->init());
    wait(service->enableFilter(QStringLiteral("horror")));
    QSignalSpy spy(service.get(), &ParentalControlService::changed);
    // Two profiles are written but one signal is sent for the whole copy. "default" is the active
    // profile here, and the ids 12 and 123 share a beginning, so a key matched by its prefix would
    // show.
    EXPECT_TRUE(wait(service->applyBlocksToProfiles({QStringLiteral("default"), QStringLiteral("12"), QStringLiteral("123")})));
    const std::string blocks = R"({"blockedPlaylistIds":[],"enabledFilterIds":["horror"],"customKeywords":[]})";
    EXPECT_EQ(stored("tesk_parental_blocks_v2.12"), blocks);
    EXPECT_EQ(stored("tesk_parental_blocks_v2.123"), blocks);
    EXPECT_EQ(spy.count(), 1);

    // The preference file replaced by a folder: nothing can be written.
    ASSERT_TRUE(QFile::remove(prefs.filePath()));
    ASSERT_TRUE(QDir().mkdir(prefs.filePath()));
    // A failed write comes back as false rather than as an exception, and no change is announced
    // for it.
    EXPECT_FALSE(wait(service->applyBlocksToProfiles({QStringLiteral("77")})));
    EXPECT_EQ(spy.count(), 1);
    QDir(prefs.filePath()).removeRecursively();
}
