#include "content/account/playlist_account_store.h"

#include "platform/debug/debug_log.h"
#include "platform/async/async.h"
#include "platform/async/async_mutex.h"
#include "platform/preferences/preferences.h"
#include "platform/storage/secure_store.h"

#include <QPointer>

namespace tesk {

namespace {

const QString kAccountsTag = QStringLiteral("[Accounts]");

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
    const std::optional<Json> parsed = json::parse(text.toUtf8());
    if (!parsed || !parsed->is_array())
        return out;
    for (const Json &element : *parsed) {
        if (std::optional<T> value = read(element))
            out.append(std::move(*value));
        else
            DebugLog::line(kAccountsTag, QStringLiteral("skipped an unreadable stored entry"));
    }
    return out;
}

template <typename Map>
QString encodeMap(const Map &map)
{
    Json array = Json::array();
    for (const auto &[key, value] : map)
        array.push_back(value.toJson());
    return QString::fromUtf8(json::dump(array));
}

QCoro::Task<> writeEpgSourcesText(QString text)
{
    AsyncMutex::Guard guard = co_await epgSourcesQueue().lock();
    const SecureStoreResult written = co_await SecureStore::instance().write(PlaylistAccountStore::epgSourcesKey(), text);
    if (!written.ok())
        DebugLog::line(kAccountsTag, QStringLiteral("guide sources not stored: ") + written.error);
}

struct StoredEpgSources {
    bool readable = false;     // the secure store answered: writing cannot lose what it holds
    std::optional<QString> text;
};

// The stored guide sources as text: the secure store's, else a plain copy left in the
// preferences by earlier versions, which moves into the secure store and is removed
// once the move succeeded. While the secure store cannot be read the plain copy is
// shown but neither moved nor removed. The caller holds the queue.
QCoro::Task<StoredEpgSources> readEpgSourcesText()
{
    // The store is looked up after every wait, never held across one: the secure store
    // may answer after the process-wide preferences were replaced (a test's scope ended).
    const QString key = PlaylistAccountStore::epgSourcesKey();
    const SecureStoreResult stored = co_await SecureStore::instance().read(key);
    if (stored.ok()) {
        if (Preferences::instance().contains(key))
            Preferences::instance().remove(key); // a stale plain copy
        co_return StoredEpgSources{true, stored.value};
    }
    const bool readable = stored.status == SecureStoreResult::Status::NotFound;
    const std::optional<QString> plain = Preferences::instance().getString(key);
    if (!plain || !readable)
        co_return StoredEpgSources{readable, plain};
    const SecureStoreResult moved = co_await SecureStore::instance().write(key, *plain);
    if (moved.ok())
        Preferences::instance().remove(key);
    else
        DebugLog::line(kAccountsTag, QStringLiteral("plain guide sources not moved: ") + moved.error);
    co_return StoredEpgSources{true, plain};
}

// What was stored, without the ids changed in memory before the load, followed by
// what memory holds: a change made before the stored values were read is newer.
template <typename V>
OrderedMap<QString, V> mergedWithStored(const QList<V> &stored, const OrderedMap<QString, V> &memory,
                                        const QSet<QString> &touched)
{
    OrderedMap<QString, V> merged;
    for (const auto &value : stored)
        if (!touched.contains(value.playlistId) && !memory.find(value.playlistId))
            merged.insert(value.playlistId, value);
    for (const auto &[id, value] : memory)
        merged.insert(id, value);
    return merged;
}

} // namespace

PlaylistAccountStore::PlaylistAccountStore(QObject *parent) : QObject(parent) {}

PlaylistAccountStore &PlaylistAccountStore::instance()
{
    static auto *provider = new PlaylistAccountStore;
    return *provider;
}

QCoro::Task<> PlaylistAccountStore::loadFromPrefs()
{
    QPointer<PlaylistAccountStore> self(this);
    // Holding the queue: a write asked for meanwhile lands after the load's own.
    AsyncMutex::Guard guard = co_await epgSourcesQueue().lock();
    if (!self)
        co_return;
    Preferences &preferences = Preferences::instance();
    m_use24h = preferences.getBool(use24hPreferenceKey(), true);

    QList<AccountInfo> accounts;
    if (const std::optional<QString> text = preferences.getString(accountsPreferenceKey()))
        accounts = readArray<AccountInfo>(*text, &AccountInfo::fromJson);
    m_accounts = mergedWithStored(accounts, m_accounts, m_changedBeforeLoad);

    const StoredEpgSources sources = co_await readEpgSourcesText();
    if (!self)
        co_return;
    QList<EpgSource> stored;
    if (sources.text)
        stored = readArray<EpgSource>(*sources.text, &EpgSource::fromJson);
    m_epgSources = mergedWithStored(stored, m_epgSources, m_changedBeforeLoad);
    m_epgSourcesWritable = sources.readable;
    const bool changedBeforeLoad = !m_changedBeforeLoad.isEmpty();
    m_changedBeforeLoad.clear();
    m_loaded = true;
    if (changedBeforeLoad) {
        writeAccounts();
        if (m_epgSourcesWritable) {
            const SecureStoreResult written = co_await SecureStore::instance().write(epgSourcesKey(), encodeMap(m_epgSources));
            if (!written.ok())
                DebugLog::line(kAccountsTag, QStringLiteral("guide sources not stored: ") + written.error);
            if (!self)
                co_return;
        }
    }
    emit changed();
}

void PlaylistAccountStore::ensureLoaded()
{
    if (m_loaded || m_loading)
        return;
    m_loading = true;
    QPointer<PlaylistAccountStore> self(this);
    auto load = [](PlaylistAccountStore *provider, QPointer<PlaylistAccountStore> guard) -> QCoro::Task<> {
        co_await provider->loadFromPrefs();
        if (guard)
            guard->m_loading = false;
    };
    detach(load(this, self), "loading accounts before a change");
}

QCoro::Task<> PlaylistAccountStore::setUse24h(bool use24h)
{
    m_use24h = use24h;
    emit changed();
    if (!Preferences::instance().setBool(use24hPreferenceKey(), use24h))
        DebugLog::line(kAccountsTag, QStringLiteral("clock choice not stored"));
    co_return;
}

QList<AccountInfo> PlaylistAccountStore::allAccounts() const
{
    QList<AccountInfo> out;
    for (const auto &[id, account] : m_accounts)
        out.append(account);
    return out;
}

QList<AccountInfo> PlaylistAccountStore::expiringSoon() const
{
    QList<AccountInfo> out;
    for (const auto &[id, account] : m_accounts)
        if (account.isExpiringSoon() && !account.isExpired())
            out.append(account);
    return out;
}

std::optional<EpgSource> PlaylistAccountStore::activeEpgSource() const
{
    for (const auto &[id, source] : m_epgSources)
        if (source.url.contains(QLatin1String("xmltv.php")))
            return source;
    if (m_epgSources.isEmpty())
        return std::nullopt;
    return m_epgSources.begin()->second;
}

std::optional<EpgSource> PlaylistAccountStore::epgFor(const QString &playlistId) const
{
    if (const EpgSource *source = m_epgSources.find(playlistId))
        return *source;
    return std::nullopt;
}

void PlaylistAccountStore::registerEpgSource(const QString &playlistId, const QString &url)
{
    const QString trimmed = url.trimmed();
    if (trimmed.isEmpty() || m_removed.contains(playlistId))
        return;
    if (const EpgSource *existing = m_epgSources.find(playlistId); existing && existing->url == trimmed)
        return;
    m_epgSources.insert(playlistId, EpgSource{playlistId, trimmed, EpgFormat::xmltv, true});
    touch(playlistId);
    writeEpgSources();
    emit changed();
}

QCoro::Task<> PlaylistAccountStore::storeFound(QString playlistId, QDateTime revision, EpgAccountDetectionResult result)
{
    if (!result.epgSource && !result.account)
        co_return;
    QPointer<PlaylistAccountStore> self(this);
    bool owned = !m_removed.contains(playlistId);
    if (owned && m_ownerCheck) {
        const OwnerCheck check = m_ownerCheck;
        QCoro::Task<bool> checking = check(playlistId, revision);
        owned = co_await std::move(checking);
        if (!self)
            co_return;
        owned = owned && !m_removed.contains(playlistId);
    }
    if (owned)
        apply(playlistId, result);
    else
        DebugLog::line(kAccountsTag, QStringLiteral("a detection for a removed or changed playlist stored nothing"));
}

QCoro::Task<> PlaylistAccountStore::detectFromXtreamLogin(QString serverUrl, QString password, QString playlistId,
                                                         QString playlistName, QString username, QDateTime revision)
{
    QPointer<PlaylistAccountStore> self(this);
    emit changed();
    std::optional<EpgAccountDetectionResult> result;
    std::exception_ptr failure;
    try {
        result = co_await EpgAccountDetector::detectFromXtreamLogin(serverUrl, password, playlistId, playlistName,
                                                                        username);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (result) {
        co_await storeFound(playlistId, revision, *result);
        if (!self)
            co_return;
    }
    emit changed();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> PlaylistAccountStore::detectFromM3uContent(QString content, QString playlistId, QString playlistName,
                                                        QDateTime revision)
{
    QPointer<PlaylistAccountStore> self(this);
    const EpgAccountDetectionResult result =
        co_await EpgAccountDetector::detectFromM3uContent(std::move(content), playlistId, playlistName);
    if (!self)
        co_return;
    co_await storeFound(playlistId, revision, result);
    if (!self)
        co_return;
    emit changed();
}

void PlaylistAccountStore::removePlaylist(const QString &playlistId)
{
    m_removed.insert(playlistId);
    m_accounts.remove(playlistId);
    m_epgSources.remove(playlistId);
    touch(playlistId);
    writeAccounts();
    writeEpgSources();
    emit changed();
}

QCoro::Task<> PlaylistAccountStore::flushWrites()
{
    // The queue is first come, first served: holding it means every earlier write is done.
    AsyncMutex::Guard guard = co_await epgSourcesQueue().lock();
}

void PlaylistAccountStore::touch(const QString &playlistId)
{
    if (!m_loaded)
        m_changedBeforeLoad.insert(playlistId);
}

void PlaylistAccountStore::apply(const QString &playlistId, const EpgAccountDetectionResult &result)
{
    if (result.epgSource || result.account)
        touch(playlistId);
    if (result.epgSource) {
        m_epgSources.insert(playlistId, *result.epgSource);
        writeEpgSources();
    }
    if (result.account) {
        m_accounts.insert(playlistId, *result.account);
        writeAccounts();
    }
}

// Nothing is written before the stored values were read (a write would replace them
// with what this process happens to know); the load writes the merged maps.
void PlaylistAccountStore::writeAccounts()
{
    if (!m_loaded) {
        ensureLoaded();
        return;
    }
    if (!Preferences::instance().setString(accountsPreferenceKey(), encodeMap(m_accounts)))
        DebugLog::line(kAccountsTag, QStringLiteral("accounts not stored"));
}

void PlaylistAccountStore::writeEpgSources()
{
    if (!m_loaded) {
        ensureLoaded();
        return;
    }
    if (!m_epgSourcesWritable) {
        DebugLog::line(kAccountsTag, QStringLiteral("guide sources not stored: the secure store could not be read"));
        return;
    }
    // The text is taken now, so each write holds the map as it was when it was asked for.
    detach(writeEpgSourcesText(encodeMap(m_epgSources)), "storing guide sources");
}

} // namespace tesk
