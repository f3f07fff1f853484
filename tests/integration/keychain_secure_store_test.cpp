// The keychain store against a real Secret Service: run through
// with-secret-service.sh, which starts a private gnome-keyring.
#include "platform/storage/keychain_secure_store.h"
#include "support/log_capture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QUuid>

#include <gtest/gtest.h>

using tesk::ChunkedSecureStore;
using tesk::KeychainEntries;
using tesk::KeychainSecureStore;
using tesk::SecureStoreResult;
using Status = SecureStoreResult::Status;

namespace {

const QString kService = QStringLiteral("tesk_player_integration_test");

// Playlist credentials as the product keeps them: a JSON list, here well above
// the 2,560 bytes one Windows credential holds, with non-ASCII text throughout.
QString credentialsJson(const QString &password, int minBytes)
{
    QString json = QStringLiteral("[");
    for (int i = 0; json.toUtf8().size() < minBytes; ++i)
        json += QStringLiteral("{\"id\":\"pl-%1\",\"server\":\"http://127.0.0.1:8%2/\",\"user\":\"señal-%1 📺\",\"password\":\"%3-%1\"},")
                    .arg(i)
                    .arg(i % 10)
                    .arg(password);
    json += QStringLiteral("{}]");
    return json;
}

} // namespace

TEST(KeychainSecureStoreIntegration, KeepsShortAndLongValuesInTheKeyring)
{
    // Only ever against the throwaway keyring of the wrapper, never a user's own.
    ASSERT_EQ(qgetenv("TESK_SECRET_SERVICE_SESSION"), "1") << "run through tests/integration/with-secret-service.sh";

    const QString key = QStringLiteral("playlist.credentials");
    const QString password = QStringLiteral("pw-") + QUuid::createUuid().toString(QUuid::Id128);
    tesk::testing::LogCapture::registerSecret(password);
    const QString shortValue = QStringLiteral("user:") + password;
    const QString longValue = credentialsJson(password, 6000);
    ASSERT_GT(longValue.toUtf8().size(), 2560);

    {
        KeychainSecureStore store(kService);
        const SecureStoreResult written = QCoro::waitFor(store.write(key, shortValue));
        ASSERT_EQ(written.status, Status::Ok) << written.error.toStdString();
        const SecureStoreResult read = QCoro::waitFor(store.read(key));
        ASSERT_EQ(read.status, Status::Ok) << read.error.toStdString();
        EXPECT_EQ(read.value, shortValue);

        const SecureStoreResult overwritten = QCoro::waitFor(store.write(key, longValue));
        ASSERT_EQ(overwritten.status, Status::Ok) << overwritten.error.toStdString();
        EXPECT_EQ(QCoro::waitFor(store.read(key)).value, longValue);
    }

    // The keyring itself holds a part header and parts that each fit one Windows credential.
    KeychainEntries raw(kService);
    const SecureStoreResult header = QCoro::waitFor(raw.readEntry(key));
    ASSERT_EQ(header.status, Status::Ok) << header.error.toStdString();
    ASSERT_TRUE(header.value.startsWith(QStringLiteral("tesk-chunks:v1:"))) << header.value.toStdString();
    const int parts = header.value.section(u':', 2, 2).toInt();
    const QChar set = header.value.section(u':', 3, 3).at(0);
    EXPECT_EQ(parts, ChunkedSecureStore::splitUtf8(longValue, ChunkedSecureStore::kMaxEntryBytes).size());
    for (int i = 0; i < parts; ++i) {
        const SecureStoreResult part = QCoro::waitFor(raw.readEntry(ChunkedSecureStore::chunkKey(key, set, i)));
        ASSERT_EQ(part.status, Status::Ok) << part.error.toStdString();
        EXPECT_LE(part.value.toUtf8().size(), ChunkedSecureStore::kMaxEntryBytes);
    }

    // A new store (as after a restart) reads what the keyring holds.
    KeychainSecureStore restarted(kService);
    const SecureStoreResult reread = QCoro::waitFor(restarted.read(key));
    ASSERT_EQ(reread.status, Status::Ok) << reread.error.toStdString();
    EXPECT_EQ(reread.value, longValue);

    // The keyring file on disk is encrypted: the password is nowhere in it.
    const QString keyringDir = qEnvironmentVariable("TESK_KEYRING_DIR");
    ASSERT_TRUE(QDir(keyringDir).exists()) << keyringDir.toStdString();
    QDirIterator files(keyringDir, QDir::Files);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains(password.toUtf8())) << file.fileName().toStdString();
    }

    const SecureStoreResult removed = QCoro::waitFor(restarted.remove(key));
    ASSERT_EQ(removed.status, Status::Ok) << removed.error.toStdString();
    EXPECT_EQ(QCoro::waitFor(restarted.read(key)).status, Status::NotFound);
    for (int i = 0; i < parts; ++i)
        EXPECT_EQ(QCoro::waitFor(raw.readEntry(ChunkedSecureStore::chunkKey(key, set, i))).status, Status::NotFound);
    EXPECT_EQ(QCoro::waitFor(restarted.remove(key)).status, Status::NotFound);
}
