/*
 * Removes index data once no stored record refers to its content hash, and reloads the active
 * playlist's index after a superseded load took its place. Deleting a playlist runs through
 * forgetDeletedPlaylist(), which reads the hash, removes the cache and hands the hash to
 * forgetReplacedHash() for the usage checks. Content hashes link cache records to index data, and
 * two playlists may share one.
 */
#include "playlist/loader/list_data_cleanup.h"

#include "playlist/cache/playlist_cache_meta.h"
#include "platform/preferences/preferences.h"
#include "playlist/loader/multi_list_combiner.h"
#include "playlist/index/lazy_playlist_index.h"

#include <QPointer>

namespace tesk {

// Each coroutine here holds the loader's object: the loader, and this part of it, may
// be deleted while it waits.

QCoro::Task<> ListDataCleanup::restoreActiveIndexAfterStaleLoad(ContentSourceLoadResult staleResult)
{
    if (m_context.isDisposed() || staleResult.state != ContentSourceLoadState::success || !staleResult.contentHash)
        co_return;
    if (m_context.index().currentHash() != staleResult.contentHash)
        co_return;
    QPointer<QObject> self(&m_context.owner());
    const auto id = co_await m_context.sources().getActiveSourceId();
    if (!self || m_context.isDisposed() || !id)
        co_return;
    const auto hash = co_await m_context.cache().getHash(*id);
    // The index is replaced only while it still shows the stale body and the active playlist's
    // cached hash differs; equal hashes mean the right data is already there.
    if (!self || m_context.isDisposed() || !hash || *hash == *staleResult.contentHash
        || m_context.index().currentHash() != staleResult.contentHash)
        co_return;
    m_context.index().resetForPlaylistSwitch();
    co_await m_context.index().tryLoadFromDiskCache(*hash);
}

QCoro::Task<> ListDataCleanup::forgetDeletedPlaylist(QString playlistId)
{
    QPointer<QObject> self(&m_context.owner());
    // The hash must be read first, as removing the playlist also removes the record that holds it.
    const std::optional<QString> hash = co_await m_context.cache().getHash(playlistId);
    if (!self)
        co_return;
    co_await m_context.cache().removePlaylist(playlistId);
    if (!self || !hash)
        co_return;
    co_await forgetReplacedHash(playlistId, *hash, QString());
}

QCoro::Task<> ListDataCleanup::forgetReplacedHash(QString playlistId, QString oldHash, QString newHash)
{
    if (oldHash.isEmpty() || oldHash == newHash || m_context.index().currentHash() == oldHash)
        co_return;
    Preferences &preferences = Preferences::instance();
    const QString ownKey = PlaylistCache::metaKeyPrefix() + playlistId;
    for (const QString &key : preferences.keys(PlaylistCache::metaKeyPrefix())) {
        // The playlist's own record may still carry the old hash, which is no sign of another
        // user.
        if (key == ownKey)
            continue;
        const auto meta = PlaylistCacheMeta::fromPrefs(
                key, Json::parse(preferences.getString(key, QString()).toStdString(), nullptr, false));
        if (meta && meta->hash == oldHash)
            co_return; // another source still serves it
    }
    if (preferences.getString(MultiListCombiner::hashKey(), QString()) == oldHash)
        co_return;
    co_await m_context.index().deleteIndexedData(oldHash);
}

} // namespace tesk
