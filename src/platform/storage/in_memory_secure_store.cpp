/*
 * Keeps secrets in a map in memory, with a switch, m_available, that makes each operation fail as
 * if the system had no secret service.
 */
#include "platform/storage/secure_store.h"

namespace tesk {

QCoro::Task<SecureStoreResult> InMemorySecureStore::read(QString key)
{
    if (!m_available)
        co_return SecureStoreResult::failure(SecureStoreResult::Status::Unavailable, QStringLiteral("no secret service"));
    auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        co_return SecureStoreResult::notFound();
    co_return SecureStoreResult::success(*it);
}

QCoro::Task<SecureStoreResult> InMemorySecureStore::write(QString key, QString value)
{
    if (!m_available)
        co_return SecureStoreResult::failure(SecureStoreResult::Status::Unavailable, QStringLiteral("no secret service"));
    // Counted after the availability check: a refused write adds nothing, while storing the same
    // value again does.
    ++m_writes;
    m_values.insert(key, value);
    co_return SecureStoreResult::success();
}

QCoro::Task<SecureStoreResult> InMemorySecureStore::remove(QString key)
{
    if (!m_available)
        co_return SecureStoreResult::failure(SecureStoreResult::Status::Unavailable, QStringLiteral("no secret service"));
    // The map tells whether it held the key, so removing the same key twice answers NotFound the
    // second time.
    if (!m_values.remove(key))
        co_return SecureStoreResult::notFound();
    co_return SecureStoreResult::success();
}

} // namespace tesk
