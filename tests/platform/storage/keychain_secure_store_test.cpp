// The keychain store on a machine without a secret service. The store against a
// real keyring is exercised by the keychain integration test (tests/integration).
#include "platform/storage/keychain_secure_store.h"
#include "support/log_capture.h"

#include <QDirIterator>
#include <QFile>
#include <QUuid>

#include <gtest/gtest.h>

using tesk::KeychainSecureStore;
using tesk::SecureStoreResult;
using Status = SecureStoreResult::Status;

namespace {

// Points the session bus at nothing for the test, so that it can never reach a
// keyring of the machine it runs on.
class NoSessionBus {
public:
    NoSessionBus()
    {
        for (const char *name : kNames) {
            m_saved.push_back({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
            qunsetenv(name);
        }
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tesk-no-session-bus");
    }
    ~NoSessionBus()
    {
        for (const Saved &saved : m_saved) {
            if (saved.wasSet)
                qputenv(saved.name, saved.value);
            else
                qunsetenv(saved.name);
        }
    }

private:
    static constexpr const char *kNames[] = {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY"};
    struct Saved {
        const char *name;
        QByteArray value;
        bool wasSet;
    };
    std::vector<Saved> m_saved;
};

QStringList filesContaining(const QString &root, const QString &needle)
{
    QStringList found;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle.toUtf8()))
            found << file.fileName();
    }
    return found;
}

} // namespace

TEST(KeychainSecureStore, WithoutSecretServiceAnswersUnavailableAndKeepsNothingInTheClear)
{
    NoSessionBus noBus;
    KeychainSecureStore store(QStringLiteral("tesk_player_tests"));
    const QString secret = QStringLiteral("pw-") + QUuid::createUuid().toString(QUuid::Id128);
    tesk::testing::LogCapture::registerSecret(secret);

    const SecureStoreResult results[] = {
        QCoro::waitFor(store.write(QStringLiteral("playlist.password"), secret)),
        QCoro::waitFor(store.write(QStringLiteral("playlist.long"), secret.repeated(100))),
        QCoro::waitFor(store.read(QStringLiteral("playlist.password"))),
        QCoro::waitFor(store.remove(QStringLiteral("playlist.password"))),
    };
    for (const SecureStoreResult &result : results) {
        EXPECT_EQ(result.status, Status::Unavailable) << result.error.toStdString();
        EXPECT_TRUE(result.error.contains(QStringLiteral("no secret service"))) << result.error.toStdString();
        EXPECT_FALSE(result.error.contains(secret));
        EXPECT_TRUE(result.value.isEmpty());
    }
    // QtKeychain's plaintext fallback would have written the secret to a settings file.
    EXPECT_EQ(filesContaining(qEnvironmentVariable("TESK_TEST_HOME"), secret), QStringList());
}
