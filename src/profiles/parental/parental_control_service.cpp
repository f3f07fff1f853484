#include "profiles/parental/parental_control_service.h"

#include <QPointer>

#include "platform/async/clock.h"
#include "profiles/parental/content_filters.h"
#include "profiles/parental/pin_record.h"
#include "profiles/parental/stored_pin_check.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace tesk {

namespace {

// Whether a group title holds one of the normalised keywords.
bool carriesKeyword(const QString &groupTitle, const QStringList &keywords)
{
    if (keywords.isEmpty())
        return false;
    const QString title = normaliseForFiltering(groupTitle);
    for (const QString &keyword : keywords) {
        if (title.contains(keyword))
            return true;
    }
    return false;
}

const QString kGlobalKey = QStringLiteral("tesk_parental_global_v2");
const QString kBlocksKey = QStringLiteral("tesk_parental_blocks_v2");
const QString kLegacyStateKey = QStringLiteral("tesk_parental_state_v1");
const QString kPinKey = QStringLiteral("tesk_parental_pin_hash_v1");
const QString kRecoveryKey = QStringLiteral("tesk_parental_recovery_v1");
const QString kLockoutKey = QStringLiteral("tesk_parental_lockout_v1");
// The end of the unlocked session, kept beside the PIN: the preference file is the
// user's to edit, and an end written there must not lift anything.
const QString kSessionKey = QStringLiteral("tesk_parental_session_v1");

// Older installations kept a bare SHA-256 hex digest of this prefix and the PIN. It
// is only ever compared once, then replaced by a PBKDF2 record.
const QByteArray kLegacyDigestPrefix = QByteArrayLiteral("qivo_lok_w2:");

bool isLegacyDigest(const QString &stored)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    return hex.match(stored).hasMatch();
}

QByteArray legacyDigest(const QString &secret)
{
    return QCryptographicHash::hash(kLegacyDigestPrefix + secret.toUtf8(), QCryptographicHash::Sha256).toHex();
}

std::optional<Json> readObject(const Preferences &store, const QString &key)
{
    const auto text = store.getString(key);
    if (!text)
        return std::nullopt;
    return json::parse(text->toUtf8()).value_or(Json());
}

} // namespace

ParentalControlService &ParentalControlService::instance()
{
    static ParentalControlService service;
    return service;
}

ParentalControlService::ParentalControlService(SecureStore *secureStore, Preferences *preferences, QObject *parent)
    : QObject(parent), m_secureStore(secureStore), m_preferences(preferences), m_lockout(kLockoutKey, preferences)
{
}

Preferences &ParentalControlService::store() const
{
    return m_preferences ? *m_preferences : Preferences::instance();
}

SecureStore &ParentalControlService::secureStore() const
{
    return m_secureStore ? *m_secureStore : SecureStore::instance();
}

QString ParentalControlService::blockKey(const QString &profileId)
{
    return profileId == QStringLiteral("default") ? kBlocksKey : kBlocksKey + QLatin1Char('.') + profileId;
}

QString ParentalControlService::makeRecoveryCode()
{
    QString code;
    for (int i = 0; i < 4; ++i) {
        const QString number = QString::number(QRandomGenerator::system()->bounded(256));
        code += number.rightJustified(2, QLatin1Char('0')).left(2);
    }
    return code;
}

QCoro::Task<> ParentalControlService::init()
{
    migrateLegacyRecord();
    co_await moveLegacyDigests();
    // A stored PIN keeps protection on whatever the preference file says: an
    // unreadable or edited global record must not switch it off. A store that cannot
    // be read may hold a PIN: protection stays on (it fails closed).
    const SecureStoreResult pin = co_await secureStore().read(kPinKey);
    const bool pinUnknown = !pin.ok() && pin.status != SecureStoreResult::Status::NotFound;
    if (pinUnknown)
        qWarning() << "parental control: the PIN store cannot be read; protection stays on:" << pin.error;
    m_pinRecordStored = pinUnknown || (pin.ok() && !pin.value.isEmpty());
    m_sessionUnlockedUntil = QDateTime();
    if (!pinUnknown) {
        const SecureStoreResult session = co_await secureStore().read(kSessionKey);
        if (session.ok())
            m_sessionUnlockedUntil = QDateTime::fromString(session.value, Qt::ISODateWithMs);
    }
    install(composeState(m_activeProfileId));
    emit changed();
}

void ParentalControlService::migrateLegacyRecord()
{
    Preferences &preferences = store();
    if (preferences.contains(kGlobalKey) || !preferences.contains(kLegacyStateKey))
        return;
    const auto legacy = readObject(preferences, kLegacyStateKey);
    ParentalControlState state;
    if (!legacy || !ParentalControlState::readGlobal(*legacy, state) || !ParentalControlState::readBlocks(*legacy, state)) {
        qWarning() << "parental control: the old record is unreadable and was not moved";
        return;
    }
    // The old record stays; the new global key makes later starts skip this.
    if (preferences.setString(kGlobalKey, QString::fromUtf8(json::dump(state.globalJson()))))
        preferences.setString(kBlocksKey, QString::fromUtf8(json::dump(state.blocksJson())));
}

QCoro::Task<> ParentalControlService::moveLegacyDigests()
{
    // Digests kept in the preference file by older installations move, unchanged, to
    // the secure store; they become PBKDF2 records at their first match.
    for (const QString &key : {kPinKey, kRecoveryKey}) {
        const auto digest = store().getString(key);
        if (!digest)
            continue;
        const SecureStoreResult existing = co_await secureStore().read(key);
        if (existing.status == SecureStoreResult::Status::NotFound) {
            const SecureStoreResult written = co_await secureStore().write(key, *digest);
            if (!written.ok()) {
                qWarning() << "parental control: PIN digest not moved to the secure store:" << written.error;
                continue;
            }
        } else if (!existing.ok()) {
            continue; // no secure store now: try again at the next start
        }
        store().remove(key);
    }
}

ParentalControlState ParentalControlService::composeState(const QString &profileId) const
{
    ParentalControlState state;
    const Preferences &preferences = store();
    if (const auto global = readObject(preferences, kGlobalKey)) {
        if (!ParentalControlState::readGlobal(*global, state))
            state = ParentalControlState();
    }
    // Only the session the secure store holds counts, never the preference file's.
    state.sessionUnlockedUntil = m_sessionUnlockedUntil;
    // An unreadable block object gives empty blocks; it is rewritten only when the
    // user next changes something.
    if (const auto blocks = readObject(preferences, blockKey(profileId))) {
        ParentalControlState read = state;
        if (ParentalControlState::readBlocks(*blocks, read))
            state = read;
        else
            qWarning() << "parental control: blocks of profile" << profileId << "unreadable";
    }
    return state;
}

QCoro::Task<> ParentalControlService::setActiveProfile(QString profileId)
{
    if (profileId == m_activeProfileId)
        co_return;
    m_activeProfileId = profileId;
    install(composeState(profileId));
    emit changed();
}

void ParentalControlService::install(ParentalControlState state)
{
    if (m_pinRecordStored)
        state.pinEnabled = true;
    m_state = std::move(state);
    armSessionEnd();
}

void ParentalControlService::armSessionEnd()
{
    // A new timer each time (tests swap the process clock between sessions); the old
    // one may be the one calling.
    if (ClockTimer *old = std::exchange(m_sessionEnd, nullptr)) {
        old->stop();
        old->deleteLater();
    }
    const QDateTime until = m_state.sessionUnlockedUntil;
    if (!until.isValid())
        return;
    const qint64 left = Clock::instance().now().msecsTo(until);
    if (left <= 0)
        return;
    m_sessionEnd = Clock::instance().createTimer(this);
    m_sessionEnd->setSingleShot(true);
    connect(m_sessionEnd, &ClockTimer::timeout, this, [this] {
        if (isSessionUnlocked()) {
            armSessionEnd(); // a far end is reached in steps of at most a day
            return;
        }
        emit changed();
    });
    constexpr qint64 kLongestStepMs = 24LL * 3600 * 1000;
    m_sessionEnd->start(std::min(left, kLongestStepMs));
}

void ParentalControlService::persist()
{
    Preferences &preferences = store();
    preferences.setString(kGlobalKey, QString::fromUtf8(json::dump(m_state.globalJson())));
    preferences.setString(blockKey(m_activeProfileId), QString::fromUtf8(json::dump(m_state.blocksJson())));
}

bool ParentalControlService::isSessionUnlocked() const
{
    return m_state.isSessionUnlocked(Clock::instance().now());
}

const QStringList &ParentalControlService::matchingKeywords()
{
    // Asked once per group title by the screens' lists: the sets are made only when the
    // ids differ in order or content.
    const bool sameFilters =
            m_cachedFilterIds == m_state.enabledFilterIds
            || QSet<QString>(m_cachedFilterIds.cbegin(), m_cachedFilterIds.cend())
                       == QSet<QString>(m_state.enabledFilterIds.cbegin(), m_state.enabledFilterIds.cend());
    if (m_keywordCacheValid && sameFilters && m_cachedKeywords == m_state.customKeywords)
        return m_keywordCache;
    m_keywordCache.clear();
    for (const ContentFilter &filter : ContentFilter::all()) {
        if (!m_state.enabledFilterIds.contains(filter.id))
            continue;
        for (const QString &keyword : filter.keywords)
            m_keywordCache.append(normaliseForFiltering(keyword));
    }
    for (const QString &keyword : std::as_const(m_state.customKeywords))
        m_keywordCache.append(normaliseForFiltering(keyword));
    m_cachedFilterIds = m_state.enabledFilterIds;
    m_cachedKeywords = m_state.customKeywords;
    m_keywordCacheValid = true;
    return m_keywordCache;
}

bool ParentalControlService::isGroupBlocked(const QString &groupTitle)
{
    if (isSessionUnlocked())
        return false;
    return carriesKeyword(groupTitle, matchingKeywords());
}

std::function<bool(const QString &)> ParentalControlService::groupBlockTest()
{
    if (isSessionUnlocked() || matchingKeywords().isEmpty())
        return [](const QString &) { return false; };
    return [keywords = matchingKeywords()](const QString &groupTitle) { return carriesKeyword(groupTitle, keywords); };
}

QCoro::Task<PinCheck> ParentalControlService::checkSecret(QString key, QString secret)
{
    const LegacyPinMatch legacy = [](const QString &stored, const QString &candidate) {
        return isLegacyDigest(stored) && PinRecord::constantTimeEquals(stored.toLatin1(), legacyDigest(candidate));
    };
    co_return co_await checkStoredPin(secureStore(), std::move(key), std::move(secret), m_lockout, legacy);
}

QCoro::Task<PinCheck> ParentalControlService::checkPin(QString pin)
{
    co_return co_await checkSecret(kPinKey, std::move(pin));
}

QCoro::Task<bool> ParentalControlService::verifyPin(QString pin)
{
    co_return co_await checkPin(std::move(pin)) == PinCheck::accepted;
}

QCoro::Task<QString> ParentalControlService::setupPin(QString pin)
{
    const QString code = makeRecoveryCode();
    const QString pinRecord = co_await PinRecord::create(pin);
    const QString codeRecord = co_await PinRecord::create(code);
    const SecureStoreResult pinWritten = co_await secureStore().write(kPinKey, pinRecord);
    if (!pinWritten.ok())
        throw std::runtime_error("parental PIN not stored: " + pinWritten.error.toStdString());
    const SecureStoreResult codeWritten = co_await secureStore().write(kRecoveryKey, codeRecord);
    if (!codeWritten.ok())
        throw std::runtime_error("recovery code not stored: " + codeWritten.error.toStdString());
    m_pinRecordStored = true;
    change([](ParentalControlState &state) { state.pinEnabled = true; });
    co_return code;
}

QCoro::Task<bool> ParentalControlService::changePin(QString oldPin, QString newPin)
{
    const PinCheck check = co_await checkPin(oldPin);
    if (check != PinCheck::accepted)
        co_return false;
    const QString record = co_await PinRecord::create(newPin);
    const SecureStoreResult written = co_await secureStore().write(kPinKey, record);
    if (!written.ok())
        throw std::runtime_error("parental PIN not stored: " + written.error.toStdString());
    co_return true;
}

QCoro::Task<> ParentalControlService::switchOff()
{
    // Protection is off only once both records are gone; otherwise the state stays
    // and the caller learns of the failure.
    for (const QString &key : {kPinKey, kRecoveryKey}) {
        const SecureStoreResult removed = co_await secureStore().remove(key);
        if (!removed.ok() && removed.status != SecureStoreResult::Status::NotFound)
            throw std::runtime_error("parental PIN records not removed: " + removed.error.toStdString());
    }
    m_pinRecordStored = false;
    co_await storeSession(QDateTime());
    install(ParentalControlState());
    persist();
    emit changed();
}

QCoro::Task<bool> ParentalControlService::disableParentalControl(QString pin)
{
    const PinCheck check = co_await checkPin(pin);
    if (check != PinCheck::accepted)
        co_return false;
    co_await switchOff();
    co_return true;
}

QCoro::Task<PinCheck> ParentalControlService::recoverWithCode(QString code)
{
    const PinCheck check = co_await checkSecret(kRecoveryKey, code.trimmed());
    if (check == PinCheck::accepted)
        co_await switchOff();
    co_return check;
}

void ParentalControlService::change(const std::function<void(ParentalControlState &)> &edit)
{
    ParentalControlState next = m_state;
    edit(next);
    install(std::move(next));
    persist();
    emit changed();
}

QCoro::Task<> ParentalControlService::storeSession(QDateTime until)
{
    // Held in memory at once: a store that fails costs only the session's survival of
    // a restart (the next start finds no session and stays locked).
    m_sessionUnlockedUntil = until;
    const QPointer<ParentalControlService> self(this);
    QCoro::Task<SecureStoreResult> storing = until.isValid()
                                                     ? secureStore().write(kSessionKey, until.toUTC().toString(Qt::ISODateWithMs))
                                                     : secureStore().remove(kSessionKey);
    const SecureStoreResult stored = co_await std::move(storing);
    if (self && !stored.ok() && stored.status != SecureStoreResult::Status::NotFound)
        qWarning() << "parental control: the session end was not stored:" << stored.error;
}

QCoro::Task<> ParentalControlService::unlockSession(int minutes)
{
    const QDateTime until = Clock::instance().now().addSecs(qint64(minutes) * 60).toLocalTime();
    const QPointer<ParentalControlService> self(this);
    co_await storeSession(until);
    if (!self)
        co_return;
    change([&until](ParentalControlState &state) { state.sessionUnlockedUntil = until; });
}

QCoro::Task<> ParentalControlService::lockSession()
{
    // Locked at once, before the store is told.
    m_sessionUnlockedUntil = QDateTime();
    change([](ParentalControlState &state) { state.sessionUnlockedUntil = QDateTime(); });
    co_await storeSession(QDateTime());
}

namespace {

// An ordered set with `item` added at its end, or removed.
QStringList withItem(QStringList list, const QString &item, bool present)
{
    if (present && !list.contains(item))
        list.append(item);
    else if (!present)
        list.removeAll(item);
    return list;
}

} // namespace

QCoro::Task<> ParentalControlService::enableFilter(QString filterId)
{
    change([&filterId](ParentalControlState &state) { state.enabledFilterIds = withItem(state.enabledFilterIds, filterId, true); });
    co_return;
}

QCoro::Task<> ParentalControlService::disableFilter(QString filterId)
{
    change([&filterId](ParentalControlState &state) { state.enabledFilterIds = withItem(state.enabledFilterIds, filterId, false); });
    co_return;
}

QCoro::Task<> ParentalControlService::blockPlaylist(QString playlistId)
{
    change([&playlistId](ParentalControlState &state) { state.blockedPlaylistIds = withItem(state.blockedPlaylistIds, playlistId, true); });
    co_return;
}

QCoro::Task<> ParentalControlService::unblockPlaylist(QString playlistId)
{
    change([&playlistId](ParentalControlState &state) { state.blockedPlaylistIds = withItem(state.blockedPlaylistIds, playlistId, false); });
    co_return;
}

QCoro::Task<> ParentalControlService::addCustomKeyword(QString word)
{
    if (m_state.customKeywords.size() >= kMaxKeywords)
        co_return;
    const QString keyword = word.trimmed().toUpper();
    if (keyword.isEmpty() || m_state.customKeywords.contains(keyword))
        co_return;
    change([&keyword](ParentalControlState &state) { state.customKeywords.append(keyword); });
}

QCoro::Task<> ParentalControlService::removeCustomKeyword(QString word)
{
    change([&word](ParentalControlState &state) { state.customKeywords.removeAll(word); });
    co_return;
}

QCoro::Task<bool> ParentalControlService::applyBlocksToProfiles(QStringList profileIds)
{
    const QString encoded = QString::fromUtf8(json::dump(m_state.blocksJson()));
    for (const QString &id : profileIds) {
        if (id == m_activeProfileId)
            continue;
        if (!store().setString(blockKey(id), encoded))
            co_return false;
    }
    // The copies count only once they are on disk: the preference file is written
    // in the background.
    const QPointer<ParentalControlService> self(this);
    const bool written = co_await store().flush();
    if (!self || !written)
        co_return false;
    emit changed();
    co_return true;
}

} // namespace tesk
