// The metadata service keys against a real Secret Service: run through
// with-secret-service.sh, which starts a private gnome-keyring. The second half runs in a
// new process, as after a restart of the player.
#include "metadata/metadata_config.h"
#include "metadata/tmdb_client.h"
#include "platform/storage/keychain_secure_store.h"
#include "platform/preferences/preferences.h"
#include "support/log_capture.h"
#include "support/second_process.h"
#include "support/wait.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

using namespace tesk;

namespace {

// Puts a random token into the keyring through MetadataConfig, checks that the preference file
// does not contain it, then starts the other test in a child process that must load the same
// token. The temporary directory links the two: its path goes through an environment variable, and
// it holds the preference file and the token to compare with. Both tests install their own global
// SecureStore and Preferences before calling MetadataConfig.
const QString kMetadataService = QStringLiteral("tesk_player_metadata_integration_test");
const char *kMetadataPhaseVariable = "TESK_METADATA_KEYS_PHASE_DIR";

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(MetadataKeysIntegration, TokenSurvivesARestartInTheKeyringOnly)
{
    // The test stores an entry in the session's keyring, so it stops here unless the wrapper has
    // provided a private one.
    ASSERT_EQ(qgetenv("TESK_SECRET_SERVICE_SESSION"), "1") << "run through tests/integration/with-secret-service.sh";
    QTemporaryDir dir;
    const QString token = QStringLiteral("eyJhbGciOiJIUzI1NiJ9.") + QUuid::createUuid().toString(QUuid::Id128);
    tesk::testing::LogCapture::registerSecret(token);
    {
        // The inner scope closes the file, which puts the token on disk before the child process
        // reads it.
        QFile file(dir.filePath(QStringLiteral("token.txt")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(token.toUtf8());
    }
    const QString preferencesPath = dir.filePath(QStringLiteral("preferences.json"));
    Preferences preferences(preferencesPath);
    Preferences::setInstance(&preferences);
    KeychainSecureStore store(kMetadataService);
    SecureStore::setInstance(&store);

    ASSERT_TRUE(tesk::testing::waitFor(MetadataConfig::setTmdbToken(token)));
    preferences.setString(QStringLiteral("written"), QStringLiteral("yes"));
    // The store writes its file behind its changes: the file is read once they landed.
    ASSERT_TRUE(tesk::testing::waitFor(preferences.flush()));
    EXPECT_FALSE(readBytes(preferencesPath).contains(token.toUtf8()));

    QByteArray output;
    EXPECT_TRUE(tesk::testing::secondProcessPasses(QStringLiteral("MetadataKeysIntegration.ReadBackAfterARestart"),
                                                   kMetadataPhaseVariable, dir.path(), &output));
    EXPECT_FALSE(output.contains(token.toUtf8()));

    // Comes after the child has finished, which still needs the stored token, and before the store
    // stops being the global instance.
    EXPECT_TRUE(tesk::testing::waitFor(MetadataConfig::setTmdbToken(QString())));
    SecureStore::setInstance(nullptr);
    Preferences::setInstance(nullptr);
}

TEST(MetadataKeysIntegration, ReadBackAfterARestart)
{
    // Unset in an ordinary run, so the test skips itself; the parent sets it to its temporary
    // directory.
    const QString dir = qEnvironmentVariable(kMetadataPhaseVariable);
    if (dir.isEmpty())
        GTEST_SKIP() << "the second process of TokenSurvivesARestartInTheKeyringOnly";
    const QString token = QString::fromUtf8(readBytes(dir + QStringLiteral("/token.txt")));
    tesk::testing::LogCapture::registerSecret(token);
    Preferences preferences(dir + QStringLiteral("/preferences.json"));
    Preferences::setInstance(&preferences);
    KeychainSecureStore store(kMetadataService);
    SecureStore::setInstance(&store);

    tesk::testing::waitFor(MetadataConfig::init());
    // EXPECT_TRUE on a comparison prints just the expression when it fails; EXPECT_EQ would print
    // the token into output the parent searches for it.
    EXPECT_TRUE(TmdbClient::token() == token);
    EXPECT_FALSE(preferences.contains(QStringLiteral("tmdb_read_token")));

    SecureStore::setInstance(nullptr);
    Preferences::setInstance(nullptr);
}
