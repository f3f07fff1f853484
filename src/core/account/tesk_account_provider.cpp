/*
 * Keeps accounts and guide sources in two maps keyed by playlist id, plus the clock choice, and
 * mirrors them to storage. Accounts and the clock choice go to the preferences within the call,
 * while guide sources go to the secure store through detached tasks that one mutex puts in order.
 * Detection results reach the maps through apply(), and the public methods that change state emit
 * changed() themselves. Methods that wait and then use the object hold a QPointer to it, as it may
 * be deleted meanwhile.
 */
#include "core/account/tesk_account_provider.h"

#include "core/debug/debug_log.h"
#include "core/platform/async.h"
#include "core/platform/async_mutex.h"
#include "core/platform/preferences.h"
#include "core/platform/secure_store.h"

#include <QPointer>

namespace tesk {

namespace {

const QString kTag = QStringLiteral("[Accounts]");

// Writes and reads of the guide-source key, in the order they were asked for.
AsyncMutex &epgSourcesQueue()
{
    static AsyncMutex mutex;
    return mutex;
}

// The objects of a stored JSON array; an element that `read` cannot read is skipped,
// so one damaged entry costs only itself.
template <typename T, typename Read>
QList<T> readArray(const QString &text, Read read)
{
    QList<T> out;
    // Text that doesn't parse, or isn't an array, gives an empty list, the same as nothing stored.
    const std::optional<Json> parsed = json::parse(text.toUtf8());
    if (!parsed || !parsed->is_array())
        return out;
    for (const Json &element : *parsed) {
        if (std::optional<T> value = read(element))
            out.append(std::move(*value));
        else
            DebugLog::line(kTag, QStringLiteral("skipped an unreadable stored entry"));
    }
    return out;
}

// Only the values are stored. Loading rebuilds each key from the value's own playlistId, so an
// entry must carry the same id it is filed under.
template <typename Map>
QString encodeMap(const Map &map)
{
    Json array = Json::array();
    for (const auto &[key, value] : map)
        array.push_back(value.toJson());
    return QString::fromUtf8(json::dump(array));
}

// Takes the text by value because the task runs detached and outlives the caller's string. The
// guard is held across the store's write, so a later write can't overtake this one and leave older
// text behind.
QCoro::Task<> writeEpgSourcesText(QString text)
{
    AsyncMutex::Guard guard = co_await epgSourcesQueue().lock();
    const SecureStoreResult written = co_await SecureStore::instance().write(TeskAccountProvider::epgSourcesKey(), text);
    if (!written.ok())
        DebugLog::line(kTag, QStringLiteral("guide sources not stored: ") + written.error);
}

// The stored guide sources as text: the secure store's, else a plain copy left in the
// preferences by earlier versions, which moves into the secure store and is removed
// once the move succeeded.
QCoro::Task<std::optional<QString>> readEpgSourcesText()
{
    // Held over the whole read and move, so no queued write can land between reading the plain
    // copy and storing it, which would put old text over new.
    AsyncMutex::Guard guard = co_await epgSourcesQueue().lock();
    const QString key = TeskAccountProvider::epgSourcesKey();
    Preferences &preferences = Preferences::instance();
    const SecureStoreResult stored = co_await SecureStore::instance().read(key);
    if (stored.ok()) {
        if (preferences.contains(key))
            preferences.remove(key); // a stale plain copy
        co_return stored.value;
    }
    const std::optional<QString> plain = preferences.getString(key);
    if (!plain)
        co_return std::nullopt;
    // The plain copy goes only after the secure write succeeded. On failure it stays, its text is
    // still used for this run, and the next load tries the move again.
    const SecureStoreResult moved = co_await SecureStore::instance().write(key, *plain);
    if (moved.ok())
        preferences.remove(key);
    else
        DebugLog::line(kTag, QStringLiteral("plain guide sources not moved: ") + moved.error);
    co_return plain;
}

} // namespace

TeskAccountProvider::TeskAccountProvider(QObject *parent) : QObject(parent) {}

TeskAccountProvider &TeskAccountProvider::instance()
{
    // Never deleted, so it stays usable while other static objects are torn down at exit.
    static auto *provider = new TeskAccountProvider;
    return *provider;
}

QCoro::Task<> TeskAccountProvider::loadFromPrefs()
{
    QPointer<TeskAccountProvider> self(this);
    Preferences &preferences = Preferences::instance();
    m_use24h = preferences.getBool(use24hPreferenceKey(), true);

    if (const std::optional<QString> accounts = preferences.getString(accountsPreferenceKey())) {
        for (const TeskAccountInfo &account : readArray<TeskAccountInfo>(*accounts, &TeskAccountInfo::fromJson))
            m_accounts.insert(account.playlistId, account);
    }

    // The clock choice and the accounts are already in place before this wait; only the guide
    // sources arrive after it.
    const std::optional<QString> sources = co_await readEpgSourcesText();
    if (!self)
        co_return;
    if (sources) {
        for (const TeskEpgSource &source : readArray<TeskEpgSource>(*sources, &TeskEpgSource::fromJson))
            m_epgSources.insert(source.playlistId, source);
    }
    emit changed();
}

QCoro::Task<> TeskAccountProvider::setUse24h(bool use24h)
{
    // The new value counts at once, even if storing it fails; a failure is only logged and the old
    // choice returns at the next start.
    m_use24h = use24h;
    emit changed();
    if (!Preferences::instance().setBool(use24hPreferenceKey(), use24h))
        DebugLog::line(kTag, QStringLiteral("clock choice not stored"));
    co_return;
}

QList<TeskAccountInfo> TeskAccountProvider::allAccounts() const
{
    QList<TeskAccountInfo> out;
    for (const auto &[id, account] : m_accounts)
        out.append(account);
    return out;
}

QList<TeskAccountInfo> TeskAccountProvider::expiringSoon() const
{
    QList<TeskAccountInfo> out;
    // Accounts already past their end are left out, so the list holds only those that still work
    // but will soon stop.
    for (const auto &[id, account] : m_accounts)
        if (account.isExpiringSoon() && !account.isExpired())
            out.append(account);
    return out;
}

std::optional<TeskEpgSource> TeskAccountProvider::activeEpgSource() const
{
    // The first source in map order whose address contains "xmltv.php" wins; without one, the
    // first source of the map is taken whatever its address.
    for (const auto &[id, source] : m_epgSources)
        if (source.url.contains(QLatin1String("xmltv.php")))
            return source;
    if (m_epgSources.isEmpty())
        return std::nullopt;
    return m_epgSources.begin()->second;
}

std::optional<TeskEpgSource> TeskAccountProvider::epgFor(const QString &playlistId) const
{
    if (const TeskEpgSource *source = m_epgSources.find(playlistId))
        return *source;
    return std::nullopt;
}

void TeskAccountProvider::registerEpgSource(const QString &playlistId, const QString &url)
{
    const QString trimmed = url.trimmed();
    if (trimmed.isEmpty())
        return;
    // Registering the same address again costs no write and no signal. The comparison uses the
    // trimmed text, so " guide.xml " equals a stored "guide.xml".
    if (const TeskEpgSource *existing = m_epgSources.find(playlistId); existing && existing->url == trimmed)
        return;
    m_epgSources.insert(playlistId, TeskEpgSource{playlistId, trimmed, EpgFormat::xmltv, true});
    writeEpgSources();
    emit changed();
}

// The arguments are taken by value, as the task goes on after the caller's strings may be gone.
QCoro::Task<> TeskAccountProvider::detectFromXtreamLogin(QString serverUrl, QString password, QString playlistId,
                                                         QString playlistName, QString username)
{
    QPointer<TeskAccountProvider> self(this);
    emit changed();
    std::optional<EpgAccountDetectionResult> result;
    std::exception_ptr failure;
    try {
        result = co_await TeskEpgAccountService::detectFromXtreamLogin(serverUrl, password, playlistId, playlistName,
                                                                        username);
    } catch (...) {
        // Kept rather than rethrown here, so that changed() still goes out before the caller sees
        // the failure. A failed login leaves both maps as they were.
        failure = std::current_exception();
    }
    // With the provider gone there is nothing to update or signal, so the task ends here and a
    // kept failure is dropped.
    if (!self)
        co_return;
    if (result)
        apply(playlistId, *result);
    emit changed();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> TeskAccountProvider::detectFromM3uContent(QString content, QString playlistId, QString playlistName)
{
    QPointer<TeskAccountProvider> self(this);
    // Nothing is caught here: an exception goes straight to the caller, with no map changed and no
    // signal sent.
    const EpgAccountDetectionResult result =
        co_await TeskEpgAccountService::detectFromM3uContent(std::move(content), playlistId, playlistName);
    if (!self)
        co_return;
    apply(playlistId, result);
    emit changed();
}

void TeskAccountProvider::removePlaylist(const QString &playlistId)
{
    m_accounts.remove(playlistId);
    m_epgSources.remove(playlistId);
    writeAccounts();
    writeEpgSources();
    emit changed();
}

// Concerns the guide sources only, since accounts are written within the call that changes them.
// Writes asked for after this call has queued aren't waited for.
QCoro::Task<> TeskAccountProvider::flushWrites()
{
    // The queue is first come, first served: holding it means every earlier write is done.
    AsyncMutex::Guard guard = co_await epgSourcesQueue().lock();
}

// A part missing from the result leaves the stored entry alone: a result with only an account
// keeps the playlist's earlier guide source. Callers emit changed() themselves.
void TeskAccountProvider::apply(const QString &playlistId, const EpgAccountDetectionResult &result)
{
    if (result.epgSource) {
        m_epgSources.insert(playlistId, *result.epgSource);
        writeEpgSources();
    }
    if (result.account) {
        m_accounts.insert(playlistId, *result.account);
        writeAccounts();
    }
}

void TeskAccountProvider::writeAccounts()
{
    if (!Preferences::instance().setString(accountsPreferenceKey(), encodeMap(m_accounts)))
        DebugLog::line(kTag, QStringLiteral("accounts not stored"));
}

void TeskAccountProvider::writeEpgSources()
{
    // The text is taken now, so each write holds the map as it was when it was asked for.
    detach(writeEpgSourcesText(encodeMap(m_epgSources)), "storing guide sources");
}

} // namespace tesk
