// Profiles, user lists, parental control and the security PIN against a real
// preference file and a real Secret Service (run through with-secret-service.sh).
// The second half runs in a new process, as after a restart of the player.
#include "content/account/local_profile_service.h"
#include "platform/async/clock.h"
#include "platform/json/json.h"
#include "platform/storage/keychain_secure_store.h"
#include "platform/preferences/preferences.h"
#include "profiles/user_content/user_content_state_repository.h"
#include "profiles/parental/parental_control_service.h"
#include "profiles/parental/security_service.h"
#include "support/qstring_printer.h"
#include "support/second_process.h"
#include "support/wait.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tesk;

namespace {

// Both processes open the keyring under this one service name, which is how the second finds the
// PIN records that the first wrote.
const QString kProfilesService = QStringLiteral("tesk_player_profiles_integration_test");
// Carries the first process's folder to the second. Its absence marks an ordinary run, in which
// the read-back test skips itself.
const char *kProfilesPhaseVariable = "TESK_PROFILES_STORE_PHASE_DIR";

// Blocks until the coroutine has finished, so the steps of a test take effect strictly in the
// order they are written.
template <typename T>
T run(QCoro::Task<T> task)
{
    return tesk::testing::waitFor(std::move(task));
}

QString preferencesPath(const QString &dir)
{
    return dir + QStringLiteral("/preferences.json");
}

// The preference file read as plain JSON, without the store's own code.
Json fileJson(const QString &dir)
{
    tesk::Preferences::flushAll(); // the store writes in the background
    QFile file(preferencesPath(dir));
    if (!file.open(QIODevice::ReadOnly))
        return Json();
    // With exceptions turned off, malformed text gives a discarded value instead of a throw. A
    // file that cannot be opened gives null, which has no items and contains no key.
    return Json::parse(file.readAll().toStdString(), nullptr, false);
}

QStringList fileKeys(const QString &dir, const char *prefix)
{
    QStringList keys;
    const Json all = fileJson(dir);
    for (const auto &[key, value] : all.items()) {
        if (key.rfind(prefix, 0) == 0)
            keys.append(QString::fromStdString(key));
    }
    // Plain string order decides how the expected lists below are written: "pf123|p1" comes before
    // "pf12|p1", because '3' sorts before '|'.
    keys.sort();
    return keys;
}

// The preferences hold structured values as JSON text inside a string, so callers compare the
// exact text. A missing key or a value that is not a string gives "<absent>", which turns up in
// the failure message.
std::string fileText(const QString &dir, const char *key)
{
    const Json all = fileJson(dir);
    return all.contains(key) && all[key].is_string() ? all[key].get<std::string>() : std::string("<absent>");
}

// PBKDF2 as the openssl tool computes it, for the record's salt and count.
QByteArray opensslPbkdf2(const QString &secret, const QByteArray &salt, int iterations)
{
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("kdf"), QStringLiteral("-keylen"), QStringLiteral("32"), QStringLiteral("-kdfopt"),
                   QStringLiteral("digest:SHA256"), QStringLiteral("-kdfopt"), QStringLiteral("pass:") + secret,
                   QStringLiteral("-kdfopt"), QStringLiteral("hexsalt:") + QString::fromLatin1(salt.toHex()),
                   QStringLiteral("-kdfopt"), QStringLiteral("iter:") + QString::number(iterations), QStringLiteral("PBKDF2")});
    // A tool that does not start or finish in time yields an empty array, which cannot equal a
    // 32-byte key, so the comparison in expectRecordOf fails.
    if (!openssl.waitForFinished(60000))
        return {};
    // The tool prints the key as hex pairs with colons between them; the colons are dropped before
    // decoding.
    return QByteArray::fromHex(openssl.readAllStandardOutput().trimmed().replace(':', ""));
}

// Checks a record of the form scheme$iterations$salt$key, with salt and key in base64. The key is
// computed again from the record's own salt, since the salt is not known beforehand.
void expectRecordOf(const QString &record, const QString &secret)
{
    const QStringList parts = record.split(QLatin1Char('$'));
    // The indexes below need all four parts. A failure here leaves this helper only; the calling
    // test goes on.
    ASSERT_EQ(parts.size(), 4) << record.toStdString();
    EXPECT_EQ(parts[0], QStringLiteral("pbkdf2-sha256"));
    EXPECT_EQ(parts[1], QStringLiteral("300000"));
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    EXPECT_EQ(salt.size(), 16);
    EXPECT_EQ(QByteArray::fromBase64(parts[3].toLatin1()), opensslPbkdf2(secret, salt, 300000));
}

struct Stores {
    explicit Stores(const QString &dir) : preferences(preferencesPath(dir)), secrets(kProfilesService) {}
    Preferences preferences;
    KeychainSecureStore secrets;
};

} // namespace

TEST(ProfilesStoreIntegration, EverythingSurvivesARestartAndNoSecretReachesThePreferences)
{
    // Stands before the stores are built, so a run outside the script ends before anything is
    // written to the session's keyring.
    ASSERT_EQ(qgetenv("TESK_SECRET_SERVICE_SESSION"), "1") << "run through tests/integration/with-secret-service.sh";
    QTemporaryDir dir;
    ScopedManualClock clock;
    Stores stores(dir.path());
    Preferences &prefs = stores.preferences;

    // What an older installation left: a bare parental digest of "4321" in the
    // preferences, the security PIN "1234" itself in the keyring, an empty profile list.
    prefs.setString(QStringLiteral("tesk_parental_pin_hash_v1"),
                    QString::fromLatin1(QCryptographicHash::hash("qivo_lok_w2:4321", QCryptographicHash::Sha256).toHex()));
    ASSERT_TRUE(run(stores.secrets.write(QStringLiteral("tesk_security_pin_v1"), QStringLiteral("1234"))).ok());
    prefs.setString(QStringLiteral("tesk.profiles.v1"), QStringLiteral("[]"));
    prefs.setStringList(QStringLiteral("tesk.user.my_list"), {QStringLiteral("old")});

    UserContentStateRepository lists(&prefs);
    LocalProfileService profiles(&prefs);
    // The sink has to be in place before init() and switchTo(), since the lists learn through it
    // which profile's keys to use.
    profiles.setScopeSink(&lists);
    ParentalControlService parental(&stores.secrets, &prefs);
    SecurityService security(&stores.secrets, &prefs);
    run(parental.init());
    run(lists.load());
    run(profiles.init());
    EXPECT_EQ(profiles.active().id, QStringLiteral("default"));

    // Scopes: the default profile takes the old list over once; profiles "12" and "123".
    run(lists.setScope(QStringLiteral("p1")));
    // The new entry goes in front of the one taken over, so the file ends up with ["d1","old"]
    // under the p1 key.
    run(lists.toggleMyList(QStringLiteral("d1")));
    // A new profile's id is the clock's time in milliseconds: 12 ms gives "12" and 123 ms gives
    // "123". One id is thus the beginning of the other, which the removal check in the second
    // process depends on.
    clock->setWallTime(QDateTime::fromMSecsSinceEpoch(12, Qt::UTC));
    const auto twelve = run(profiles.addProfile(QStringLiteral("Doce")));
    clock->setWallTime(QDateTime::fromMSecsSinceEpoch(123, Qt::UTC));
    // An empty name is replaced by a numbered one; as the third profile after "default" and "12"
    // it becomes "Perfil 3".
    const auto hundred = run(profiles.addProfile(QString()));
    ASSERT_TRUE(twelve && hundred);
    // Fixes the time of the wrong PINs below, and with it the stored end of the lock: 12:00:00
    // plus 300 s is 12:05:00.
    clock->setWallTime(QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC));
    for (const QString &id : {twelve->id, hundred->id}) {
        run(profiles.switchTo(id));
        run(lists.addToHistory(QStringLiteral("h") + id));
        // The ids are given as b, a but the key in the file reads "multi:a+b", so the same set of
        // playlists shares one scope in whatever order it was chosen.
        run(lists.setScope(UserContentStateRepository::multiScope({QStringLiteral("b"), QStringLiteral("a")})));
        run(lists.toggleMyList(QStringLiteral("m") + id));
        // Back to the single playlist, so that the next profile's history lands under "pf123|p1"
        // and not under the combined scope.
        run(lists.setScope(QStringLiteral("p1")));
    }
    run(profiles.switchTo(twelve->id));
    run(profiles.saveLocaleForActive(QStringLiteral("pt")));
    // Has to come before enableFilter() below: the filter is stored for the active profile, under
    // the key ending in ".12".
    run(parental.setActiveProfile(profiles.activeId()));

    // Legacy PINs: the right one accepted once and rewritten, the others refused.
    EXPECT_FALSE(run(parental.verifyPin(QStringLiteral("1234"))));
    EXPECT_TRUE(run(parental.verifyPin(QStringLiteral("4321"))));
    // Each service must refuse the other's PIN; the two records sit side by side in the same
    // keyring service.
    EXPECT_FALSE(run(security.verifyPin(QStringLiteral("4321"))));
    EXPECT_TRUE(run(security.verifyPin(QStringLiteral("1234"))));
    run(parental.enableFilter(QStringLiteral("horror")));

    // Three wrong parental PINs lock.
    for (const char *wrong : {"0000", "0001", "0002"})
        EXPECT_EQ(run(parental.checkPin(QString::fromLatin1(wrong))), PinCheck::rejected);
    // The third wrong PIN is itself still answered with "rejected". The lock shows from the next
    // call on, when even the right PIN is not accepted.
    EXPECT_EQ(run(parental.checkPin(QStringLiteral("4321"))), PinCheck::locked);

    // The store writes its file behind its changes; the next process reads the file.
    ASSERT_TRUE(run(prefs.flush()));
    // The name has to stay in step with the test below. As an EXPECT, a failure in the second
    // process still lets the clean-up run.
    EXPECT_TRUE(tesk::testing::secondProcessPasses(QStringLiteral("ProfilesStoreIntegration.ReadBackAfterARestart"),
                                                   kProfilesPhaseVariable, dir.path(), nullptr, 120000));

    // The keyring outlives the temporary folder, so the records are taken out by hand, and only
    // once the second process has read them.
    for (const char *key : {"tesk_parental_pin_hash_v1", "tesk_parental_recovery_v1", "tesk_security_pin_v1"})
        run(stores.secrets.remove(QString::fromLatin1(key)));
}

TEST(ProfilesStoreIntegration, ReadBackAfterARestart)
{
    const QString dir = qEnvironmentVariable(kProfilesPhaseVariable);
    if (dir.isEmpty())
        GTEST_SKIP() << "the second process of EverythingSurvivesARestartAndNoSecretReachesThePreferences";
    ScopedManualClock clock;
    Stores stores(dir);
    Preferences &prefs = stores.preferences;

    // The raw file is checked before any service is built in this process, so what it holds comes
    // from the first process alone.
    EXPECT_EQ(fileText(dir, "tesk.profiles.v1"),
              R"([{"id":"default","name":"TESK","color":4283404023},{"id":"12","name":"Doce","color":4293212469,"locale":"pt"},{"id":"123","name":"Perfil 3","color":4281649034}])");
    EXPECT_EQ(fileText(dir, "tesk.profiles.active"), "12");
    EXPECT_EQ(fileKeys(dir, "tesk.user."),
              (QStringList{QStringLiteral("tesk.user.history.p1"), QStringLiteral("tesk.user.history.pf123|p1"),
                           QStringLiteral("tesk.user.history.pf12|p1"),
                           QStringLiteral("tesk.user.my_list"), QStringLiteral("tesk.user.my_list.p1"),
                           QStringLiteral("tesk.user.my_list.pf123|multi:a+b"), QStringLiteral("tesk.user.my_list.pf12|multi:a+b"),
                           QStringLiteral("tesk.user.scope_migrated")}));
    EXPECT_EQ(fileJson(dir)["tesk.user.my_list.p1"], Json::parse(R"(["d1","old"])"));
    // The parental PIN record moved to the keyring keeps protection on, whatever the
    // old preference record said.
    EXPECT_EQ(fileText(dir, "tesk_parental_global_v2"), R"({"pinEnabled":true,"sessionUnlockedUntil":null})");
    EXPECT_EQ(fileText(dir, "tesk_parental_blocks_v2.12"),
              R"({"blockedPlaylistIds":[],"enabledFilterIds":["horror"],"customKeywords":[]})");

    // PIN records in the keyring only.
    const auto parentalRecord = run(stores.secrets.read(QStringLiteral("tesk_parental_pin_hash_v1")));
    const auto securityRecord = run(stores.secrets.read(QStringLiteral("tesk_security_pin_v1")));
    ASSERT_TRUE(parentalRecord.ok() && securityRecord.ok());
    expectRecordOf(parentalRecord.value, QStringLiteral("4321"));
    expectRecordOf(securityRecord.value, QStringLiteral("1234"));
    QFile file(preferencesPath(dir));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The whole text is searched, not single keys, so the derived key of either record would be
    // found under another name too.
    const QByteArray text = file.readAll();
    EXPECT_FALSE(text.contains("tesk_parental_pin_hash_v1"));
    EXPECT_FALSE(text.contains(parentalRecord.value.split(QLatin1Char('$')).last().toLatin1()));
    EXPECT_FALSE(text.contains(securityRecord.value.split(QLatin1Char('$')).last().toLatin1()));

    // The new process comes up on the same profile, with its lists and its blocks.
    UserContentStateRepository lists(&prefs);
    // The same order as in the first process: sink, then init(), then the parental service is told
    // which profile came up.
    LocalProfileService profiles(&prefs);
    profiles.setScopeSink(&lists);
    ParentalControlService parental(&stores.secrets, &prefs);
    run(parental.init());
    run(lists.load());
    run(profiles.init());
    run(parental.setActiveProfile(profiles.activeId()));
    run(lists.setScope(QStringLiteral("p1")));
    // Profile "12" is active again, so scope "p1" means "pf12|p1"; the "h123" of the other profile
    // must not appear.
    EXPECT_EQ(lists.history(), QStringList{QStringLiteral("h12")});
    // The filter stored is "horror", yet the group is named in Spanish: the filter matches by its
    // keywords, not by its id.
    EXPECT_TRUE(parental.isGroupBlocked(QStringLiteral("Terror")));

    // Still locked with the same end; 300 s on one wrong PIN locks again; the right one resets.
    EXPECT_EQ(fileText(dir, "tesk_parental_lockout_v1"), R"({"failedAttempts":3,"blockedUntil":"2026-01-01T12:05:00.000Z"})");
    EXPECT_EQ(run(parental.checkPin(QStringLiteral("4321"))), PinCheck::locked);
    // This process never sets its clock, which therefore has to start at 12:00:00, 300 s before
    // the stored end.
    EXPECT_EQ(parental.lockout().remainingSeconds(), 300);
    // Brings the clock exactly to the end of the lock. From that instant a PIN is judged again, so
    // the next answer is "rejected" and not "locked".
    clock->advance(300000);
    EXPECT_EQ(run(parental.checkPin(QStringLiteral("9999"))), PinCheck::rejected);
    // One wrong PIN was enough this time, where the first lock took three. An accepted PIN sets
    // the stored count back to 0.
    EXPECT_EQ(run(parental.checkPin(QStringLiteral("4321"))), PinCheck::locked);
    clock->advance(300000);
    EXPECT_EQ(run(parental.checkPin(QStringLiteral("4321"))), PinCheck::accepted);
    EXPECT_EQ(fileText(dir, "tesk_parental_lockout_v1"), R"({"failedAttempts":0,"blockedUntil":null})");

    // Removing profile "12" takes exactly its lists, not those of "123".
    run(profiles.removeProfile(QStringLiteral("12")));
    // Only the keys with "pf12|" are gone. Matching on "pf12" without the bar would have taken the
    // lists of "pf123" as well.
    EXPECT_EQ(fileKeys(dir, "tesk.user."),
              (QStringList{QStringLiteral("tesk.user.history.p1"), QStringLiteral("tesk.user.history.pf123|p1"),
                           QStringLiteral("tesk.user.my_list"),
                           QStringLiteral("tesk.user.my_list.p1"), QStringLiteral("tesk.user.my_list.pf123|multi:a+b"),
                           QStringLiteral("tesk.user.scope_migrated")}));
    // The removed profile was the active one, so the default takes its place.
    EXPECT_EQ(fileText(dir, "tesk.profiles.active"), "default");
}
