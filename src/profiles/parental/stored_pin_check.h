#pragma once

#include "platform/storage/secure_store.h"
#include "profiles/parental/pin_check.h"
#include "profiles/parental/pin_lockout.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

namespace tesk {

// Whether an older installation's stored form (not a PinRecord) holds `secret`.
using LegacyPinMatch = std::function<bool(const QString &stored, const QString &secret)>;

// Checks `secret` against the PIN stored under `key`, counting on `lockout`:
// refused unread while locked; no entry is a rejection nobody counts; a PinRecord is
// derived and compared; a legacy form that matches is rewritten as a record (a failed
// rewrite is only logged). Throws std::runtime_error, counting nothing, when the
// store cannot be read.
QCoro::Task<PinCheck> checkStoredPin(SecureStore &store, QString key, QString secret, PinLockout &lockout,
                                     LegacyPinMatch legacyMatch);

} // namespace tesk
