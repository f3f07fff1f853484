/*
 * Hands out the one secure store of the process: the store set through setInstance() while there
 * is one, otherwise a built-in store that answers each call with Unavailable.
 */
#include "core/platform/secure_store.h"

#include <atomic>

namespace tesk {

namespace {
std::atomic<SecureStore *> g_override{nullptr};

// Placeholder until the keychain-backed store lands: reports a missing service.
class UnavailableSecureStore final : public SecureStore {
public:
    QCoro::Task<SecureStoreResult> read(QString) override { co_return unavailable(); }
    QCoro::Task<SecureStoreResult> write(QString, QString) override { co_return unavailable(); }
    QCoro::Task<SecureStoreResult> remove(QString) override { co_return unavailable(); }

private:
    static SecureStoreResult unavailable()
    {
        return SecureStoreResult::failure(SecureStoreResult::Status::Unavailable, QStringLiteral("no secret service"));
    }
};
} // namespace

SecureStore &SecureStore::instance()
{
    // The acquire pairs with the release in setInstance(): a thread that sees the pointer also
    // sees the object behind it fully built.
    if (SecureStore *override = g_override.load(std::memory_order_acquire))
        return *override;
    static UnavailableSecureStore store;
    return store;
}

void SecureStore::setInstance(SecureStore *store)
{
    // Only the pointer is kept, so the caller still owns the store.
    g_override.store(store, std::memory_order_release);
}

} // namespace tesk
