/*
 * Moves the three service keys into the secure store and passes two of them on to the clients that
 * use them. At start `init` first migrates each plain preference, then reads the TMDB token and
 * the OMDb key back and hands them over. The setters write to the store first, and the TMDB client
 * learns of a new token only after that succeeded.
 */
#include "metadata/metadata_config.h"

#include "metadata/omdb_client.h"
#include "metadata/tmdb_client.h"
#include "platform/preferences/preferences.h"
#include "platform/storage/secure_store.h"

#include <optional>

namespace tesk {

const QString MetadataConfig::kTmdbTokenKey = QStringLiteral("tmdb_read_token");
const QString MetadataConfig::kFanartKey = QStringLiteral("fanart_api_key");
const QString MetadataConfig::kOmdbKey = QStringLiteral("omdb_api_key");

namespace {

// A key an older version left in the plain preference file goes to the secure store
// and leaves the file; it stays where it is when the store cannot take it.
QCoro::Task<> moveFromPreferences(QString key)
{
    const std::optional<QString> plain = Preferences::instance().getString(key);
    if (!plain)
        co_return;
    // An empty preference holds no key worth moving, so it skips the write and is just removed.
    if (!plain->isEmpty()) {
        const SecureStoreResult moved = co_await SecureStore::instance().write(key, *plain);
        if (!moved.ok())
            co_return;
    }
    Preferences::instance().remove(key);
}

// A failed read, a missing key and an empty value all come out as none, so callers need a single
// check.
QCoro::Task<std::optional<QString>> readKey(QString key)
{
    const SecureStoreResult result = co_await SecureStore::instance().read(key);
    if (!result.ok() || result.value.isEmpty())
        co_return std::nullopt;
    co_return result.value;
}

QCoro::Task<bool> storeKey(QString key, QString value)
{
    SecureStoreResult result;
    if (value.isEmpty())
        result = co_await SecureStore::instance().remove(key);
    else
        result = co_await SecureStore::instance().write(key, value);
    // Removing a key that was not there leaves the wanted state, so NotFound counts as success.
    co_return result.ok() || result.status == SecureStoreResult::Status::NotFound;
}

} // namespace

QCoro::Task<> MetadataConfig::init()
{
    // The moves must finish before the reads below, or a key just migrated would be missed until
    // the next start.
    for (const QString &key : {kTmdbTokenKey, kFanartKey, kOmdbKey})
        co_await moveFromPreferences(key);
    std::optional<QString> token = co_await readKey(kTmdbTokenKey);
    TmdbClient::setUserToken(std::move(token));
    const std::optional<QString> omdbKey = co_await readKey(kOmdbKey);
    OmdbClient::setUserApiKey(omdbKey);
}

QCoro::Task<QString> MetadataConfig::getTmdbToken()
{
    co_return (co_await readKey(kTmdbTokenKey)).value_or(QString());
}

QCoro::Task<QString> MetadataConfig::getFanartKey()
{
    co_return (co_await readKey(kFanartKey)).value_or(QString());
}

QCoro::Task<bool> MetadataConfig::setTmdbToken(QString token)
{
    const bool stored = co_await storeKey(kTmdbTokenKey, token);
    if (!stored)
        co_return false;
    // None instead of an empty text: the client then falls back to the built-in token.
    TmdbClient::setUserToken(token.isEmpty() ? std::nullopt : std::optional<QString>(token));
    co_return true;
}

QCoro::Task<bool> MetadataConfig::setFanartKey(QString key)
{
    co_return co_await storeKey(kFanartKey, key);
}

} // namespace tesk
