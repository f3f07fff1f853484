#pragma once

#include <QHash>
#include <QString>

#include <QCoro/QCoroTask>

namespace tesk {

// Outcome of one secure-store call.
struct SecureStoreResult {
    enum class Status {
        Ok,          // done; for a read, `value` holds the text
        NotFound,    // read or remove of a key that is not stored
        Unavailable, // no secret service (the caller shows a clear message; nothing is stored in the clear)
        Failed,      // the service refused or failed
    };
    Status status = Status::Failed;
    QString value;
    QString error; // for logs and messages; never contains the secret

    bool ok() const { return status == Status::Ok; }
    static SecureStoreResult success(QString value = {}) { return {Status::Ok, std::move(value), {}}; }
    static SecureStoreResult notFound() { return {Status::NotFound, {}, {}}; }
    static SecureStoreResult failure(Status status, QString error) { return {status, {}, std::move(error)}; }
};

// Secrets (playlist credentials, the security PIN) protected by the operating
// system's per-user store. There is no plaintext fallback anywhere.
class SecureStore {
public:
    virtual ~SecureStore() = default;
    virtual QCoro::Task<SecureStoreResult> read(QString key) = 0;
    virtual QCoro::Task<SecureStoreResult> write(QString key, QString value) = 0;
    virtual QCoro::Task<SecureStoreResult> remove(QString key) = 0;

    // The process-wide store (the system keychain unless a test installed another).
    static SecureStore &instance();
    // Installs a store (tests); nullptr restores the system keychain. Caller keeps ownership.
    static void setInstance(SecureStore *store);
};

// In-memory store for unit tests; can be switched to fail like a missing service.
class InMemorySecureStore final : public SecureStore {
public:
    QCoro::Task<SecureStoreResult> read(QString key) override;
    QCoro::Task<SecureStoreResult> write(QString key, QString value) override;
    QCoro::Task<SecureStoreResult> remove(QString key) override;

    void setAvailable(bool available) { m_available = available; }
    const QHash<QString, QString> &values() const { return m_values; }
    int writeCount() const { return m_writes; }

private:
    QHash<QString, QString> m_values;
    bool m_available = true;
    int m_writes = 0;
};

} // namespace tesk
