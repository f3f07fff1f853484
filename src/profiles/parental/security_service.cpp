/*
 * Reads the security settings once and checks an entered PIN against the stored one. init fills
 * m_config or leaves its defaults. checkPin hands the secure store, the PIN key and the shared
 * m_lockout to checkStoredPin and turns a thrown error into a rejection; verifyPin reduces that
 * result to yes or no. Settings and PIN come from the secure store, while the lockout counter is
 * kept in the preferences.
 */
#include "profiles/parental/security_service.h"

#include "platform/json/json.h"
#include "profiles/parental/pin_record.h"
#include "profiles/parental/stored_pin_check.h"

#include <QDebug>

namespace tesk {

namespace {

const QString kConfigKey = QStringLiteral("tesk_security_config_v1");
const QString kSecurityPinKey = QStringLiteral("tesk_security_pin_v1");
const QString kSecurityLockoutKey = QStringLiteral("tesk_security_lockout_v1");

// Missing and null members take their default; any other non-boolean fails the record.
bool readFlag(const Json &object, const char *key, bool &out)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return true;
    if (!it->is_boolean())
        return false;
    out = it->get<bool>();
    return true;
}

std::optional<SecurityConfig> decodeConfig(const QString &text)
{
    const auto parsed = json::parse(text.toUtf8());
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    // Starts from the defaults, so {"pinEnabled": true} changes that flag alone, while one flag of
    // a wrong type discards the whole record.
    SecurityConfig config;
    if (!readFlag(*parsed, "maskCredentials", config.maskCredentials) || !readFlag(*parsed, "pinEnabled", config.pinEnabled)
        || !readFlag(*parsed, "hideSensitiveInfo", config.hideSensitiveInfo))
        return std::nullopt;
    return config;
}

} // namespace

SecurityService &SecurityService::instance()
{
    static SecurityService service;
    return service;
}

SecurityService::SecurityService(SecureStore *secureStore, Preferences *preferences)
    : m_secureStore(secureStore), m_lockout(kSecurityLockoutKey, preferences)
{
}

SecureStore &SecurityService::secureStore() const
{
    return m_secureStore ? *m_secureStore : SecureStore::instance();
}

QCoro::Task<> SecurityService::init()
{
    // True from the start of the first call, not from the end of its read: a second call meanwhile
    // returns at once, and config() may still hold the defaults.
    if (m_initialized)
        co_return;
    m_initialized = true; // one read per process, also when it fails
    const SecureStoreResult stored = co_await secureStore().read(kConfigKey);
    if (!stored.ok())
        co_return;
    if (const auto config = decodeConfig(stored.value))
        m_config = *config;
    else
        qWarning() << "security settings unreadable; defaults used";
}

QCoro::Task<bool> SecurityService::verifyPin(QString entered)
{
    // A locked check also answers false; a caller that must tell the two apart needs checkPin.
    co_return co_await checkPin(std::move(entered)) == PinCheck::accepted;
}

QCoro::Task<PinCheck> SecurityService::checkPin(QString entered)
{
    // An older installation kept the PIN itself.
    const LegacyPinMatch legacy = [](const QString &stored, const QString &candidate) {
        return PinRecord::constantTimeEquals(stored.toUtf8(), candidate.toUtf8());
    };
    try {
        // checkStoredPin is a coroutine, so its exceptions surface at this co_await, which
        // therefore has to stay inside the try.
        co_return co_await checkStoredPin(secureStore(), kSecurityPinKey, entered.trimmed(), m_lockout, legacy);
    } catch (const std::exception &error) {
        qWarning() << "security PIN check:" << error.what();
        co_return PinCheck::rejected; // no store: refused, not counted
    }
}

} // namespace tesk
