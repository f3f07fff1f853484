#pragma once

#include "platform/preferences/preferences.h"
#include "platform/storage/secure_store.h"
#include "profiles/parental/pin_check.h"
#include "profiles/parental/pin_lockout.h"

#include <QString>

#include <QCoro/QCoroTask>

namespace tesk {

// The security settings record, JSON under the secure-store key "tesk_security_config_v1".
struct SecurityConfig {
    bool maskCredentials = true;
    bool pinEnabled = false; // editing a protected playlist source asks for the security PIN
    bool hideSensitiveInfo = true;
};

// The security PIN that guards protected playlist sources. Nothing in the program
// sets the PIN or the settings: both are read as found in the secure store. The PIN
// entry ("tesk_security_pin_v1") is a PBKDF2 record (PinRecord); an older entry
// holding the PIN itself is accepted once and rewritten as a record. Wrong PINs are
// counted process-wide under "tesk_security_lockout_v1" (PinLockout).
// UI thread only.
class SecurityService {
public:
    static SecurityService &instance();
    // Null arguments: the process-wide stores, looked up at each use.
    explicit SecurityService(SecureStore *secureStore = nullptr, Preferences *preferences = nullptr);

    // Reads the settings once per process; anything unreadable leaves the defaults.
    QCoro::Task<> init();
    bool isInitialized() const { return m_initialized; }
    const SecurityConfig &config() const { return m_config; }

    // Whether the trimmed text is the stored security PIN. Never fails: an unreadable
    // store answers false (without counting it as a wrong PIN).
    QCoro::Task<bool> verifyPin(QString entered);
    // The same check with the lock's outcome told apart.
    QCoro::Task<PinCheck> checkPin(QString entered);

    PinLockout &lockout() { return m_lockout; }

private:
    SecureStore &secureStore() const;

    SecureStore *m_secureStore = nullptr;
    SecurityConfig m_config;
    bool m_initialized = false;
    PinLockout m_lockout;
};

} // namespace tesk
