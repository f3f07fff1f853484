/*
 * Loads the security settings and checks an entered PIN against the secure store, with a lockout
 * that is told of each compared try. The settings path keeps its defaults when nothing usable is
 * stored. The PIN path asks the lockout first, reads the stored value, compares, and then reports
 * the outcome back to the lockout.
 */
#include "features/security/application/security_service.h"

#include "core/platform/json.h"
#include "features/security/application/pin_record.h"

#include <QDebug>

namespace tesk {

namespace {

const QString kConfigKey = QStringLiteral("tesk_security_config_v1");
const QString kPinKey = QStringLiteral("tesk_security_pin_v1");
const QString kLockoutKey = QStringLiteral("tesk_security_lockout_v1");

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

// One flag of the wrong type voids the whole record: {"pinEnabled": 1} gives nullopt, while
// {"pinEnabled": true} is accepted and leaves the other two flags at their defaults.
std::optional<SecurityConfig> decodeConfig(const QString &text)
{
    const auto parsed = json::parse(text.toUtf8());
    if (!parsed || !parsed->is_object())
        return std::nullopt;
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
    : m_secureStore(secureStore), m_lockout(kLockoutKey, preferences)
{
}

// A null pointer from the constructor selects the process-wide store, resolved at each use. A
// store passed in must outlive this object.
SecureStore &SecurityService::secureStore() const
{
    return m_secureStore ? *m_secureStore : SecureStore::instance();
}

QCoro::Task<> SecurityService::init()
{
    if (m_initialized)
        co_return;
    // Set before the await, so a second call during the read doesn't start another.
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
    // Locked and rejected both become false; callers that must tell them apart use checkPin.
    co_return co_await checkPin(std::move(entered)) == PinCheck::accepted;
}

QCoro::Task<PinCheck> SecurityService::checkPin(QString entered)
{
    if (m_lockout.isLocked())
        co_return PinCheck::locked;
    // Spaces around the entry don't count: " 1234 " is compared as "1234".
    const QString pin = entered.trimmed();
    const SecureStoreResult stored = co_await secureStore().read(kPinKey);
    if (!stored.ok())
        co_return PinCheck::rejected; // no PIN, or no store: nothing to count
    if (m_lockout.isLocked())
        co_return PinCheck::locked; // another check locked it while this one read
    bool accepted = false;
    if (PinRecord::isRecord(stored.value)) {
        accepted = co_await PinRecord::matches(stored.value, pin);
    } else {
        // An older installation kept the PIN itself; replace it by a record at its first match.
        accepted = PinRecord::constantTimeEquals(stored.value.toUtf8(), pin.toUtf8());
        if (accepted) {
            const QString record = co_await PinRecord::create(pin);
            // A failed write doesn't turn a matching PIN away: accepted stays true.
            const SecureStoreResult written = co_await secureStore().write(kPinKey, record);
            if (!written.ok())
                qWarning() << "security PIN kept in its old form:" << written.error;
        }
    }
    // Only a finished comparison gets here; the early returns above leave the lockout's count
    // alone.
    if (accepted)
        m_lockout.reset();
    else
        m_lockout.recordRejection();
    co_return accepted ? PinCheck::accepted : PinCheck::rejected;
}

} // namespace tesk
