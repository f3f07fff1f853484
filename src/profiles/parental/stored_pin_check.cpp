/*
 * Runs one PIN check from the store to the lockout counter. The lock is tested before and after
 * the read, the entry is compared as a PinRecord or as a legacy form, and the outcome resets the
 * counter or adds a rejection. The early exits and thrown errors leave the counter untouched.
 */
#include "profiles/parental/stored_pin_check.h"

#include "profiles/parental/pin_record.h"

#include <QDebug>

#include <stdexcept>

namespace tesk {

QCoro::Task<PinCheck> checkStoredPin(SecureStore &store, QString key, QString secret, PinLockout &lockout,
                                     LegacyPinMatch legacyMatch)
{
    if (lockout.isLocked())
        co_return PinCheck::locked;
    const SecureStoreResult stored = co_await store.read(key);
    // Tested before ok(), whose failure throws: an absent PIN is an answer, not a store error.
    if (stored.status == SecureStoreResult::Status::NotFound)
        co_return PinCheck::rejected;
    if (!stored.ok())
        throw std::runtime_error("PIN unreadable: " + stored.error.toStdString());
    if (lockout.isLocked())
        co_return PinCheck::locked; // another check locked it while this one read
    bool accepted = false;
    if (PinRecord::isRecord(stored.value)) {
        accepted = co_await PinRecord::matches(stored.value, secret);
    } else if (legacyMatch(stored.value, secret)) {
        accepted = true;
        const QString record = co_await PinRecord::create(secret);
        const SecureStoreResult written = co_await store.write(key, record);
        if (!written.ok())
            qWarning() << "PIN kept in its old form:" << written.error;
    }
    if (accepted)
        lockout.reset();
    else
        lockout.recordRejection();
    co_return accepted ? PinCheck::accepted : PinCheck::rejected;
}

} // namespace tesk
