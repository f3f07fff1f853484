#pragma once

#include "platform/storage/chunked_secure_store.h"

namespace tesk {

// Entries of the operating system's secret service through QtKeychain: the
// credential store on Windows, the Secret Service (GNOME Keyring, KWallet) on
// Linux. Never falls back to a plaintext file: without a service every call
// answers Unavailable.
class KeychainEntries final : public SecretEntries {
public:
    explicit KeychainEntries(QString service);

    QCoro::Task<SecureStoreResult> readEntry(QString key) override;
    QCoro::Task<SecureStoreResult> writeEntry(QString key, QString value) override;
    QCoro::Task<SecureStoreResult> removeEntry(QString key) override;

private:
    QString m_service;
};

// The product's secure store: keychain entries, long values split into parts.
class KeychainSecureStore final : public ChunkedSecureStore {
public:
    // The service name the product's secrets are filed under.
    static QString defaultService();
    explicit KeychainSecureStore(QString service = defaultService());
};

} // namespace tesk
