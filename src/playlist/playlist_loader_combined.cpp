// The playlist loader's combined lists and its clean-up of data that no source uses
// any more (a deleted playlist, a replaced content hash, a superseded load's index).
#include "playlist/playlist_loader_provider.h"

#include "playlist/cache/playlist_cache_meta.h"
#include "platform/debug/perf_log.h"
#include "platform/preferences/preferences.h"
#include "playlist/loader/multi_list_combiner.h"
#include "playlist/tesk_playlist_index_provider.h"

#include <QPointer>

namespace tesk {

// Keeps the index in step with the source being served and erases indexed data once its hash has
// no user left. Code that goes on after a co_await first checks that it still applies, through a
// QPointer, the index's current hash or the load's token, because other work may have run
// meanwhile. Deleting a playlist passes its hash on to the same check that a replaced hash gets. A
// combined load tries the stored index first, and downloads when a refresh is asked for or nothing
// could be restored.
QCoro::Task<> PlaylistLoaderProvider::restoreActiveIndexAfterStaleLoad(ContentSourceLoadResult staleResult)
{
    if (m_disposed || staleResult.state != ContentSourceLoadState::success || !staleResult.contentHash)
        co_return;
    // Another hash here means that a different load has filled the index since, so there is
    // nothing to undo.
    if (index().currentHash() != staleResult.contentHash)
        co_return;
    QPointer<PlaylistLoaderProvider> self(this);
    const auto id = co_await m_loader->getActiveSourceId();
    if (!self || m_disposed || !id)
        co_return;
    const auto hash = co_await m_cache.getHash(*id);
    // The index is compared again because it may have changed during the two waits. When the
    // active source has the stale result's own hash, the index already holds the right content.
    if (!self || m_disposed || !hash || *hash == *staleResult.contentHash || index().currentHash() != staleResult.contentHash)
        co_return;
    index().resetForPlaylistSwitch();
    co_await index().tryLoadFromDiskCache(*hash);
}

QCoro::Task<> PlaylistLoaderProvider::forgetDeletedPlaylist(QString playlistId)
{
    QPointer<PlaylistLoaderProvider> self(this);
    // Read before the entry is removed, since the clean-up below still needs the hash.
    const std::optional<QString> hash = co_await m_cache.getHash(playlistId);
    if (!self)
        co_return;
    co_await m_cache.removePlaylist(playlistId);
    if (!self || !hash)
        co_return;
    // The empty new hash never equals the old one: an empty old hash is turned away first.
    co_await forgetReplacedHash(playlistId, *hash, QString());
}

QCoro::Task<> PlaylistLoaderProvider::forgetReplacedHash(QString playlistId, QString oldHash, QString newHash)
{
    if (oldHash.isEmpty() || oldHash == newHash || index().currentHash() == oldHash)
        co_return;
    Preferences &preferences = Preferences::instance();
    const QString ownKey = PlaylistCache::metaKeyPrefix() + playlistId;
    for (const QString &key : preferences.keys(PlaylistCache::metaKeyPrefix())) {
        // The playlist's own entry may still name the old hash and would otherwise count as
        // another user of it.
        if (key == ownKey)
            continue;
        // Parsed without exceptions, so one malformed entry does not end the search.
        const auto meta = PlaylistCacheMeta::fromPrefs(
                key, Json::parse(preferences.getString(key, QString()).toStdString(), nullptr, false));
        if (meta && meta->hash == oldHash)
            co_return; // another source still serves it
    }
    // The combined list keeps its hash as a plain string under a key of its own, so it is compared
    // separately.
    if (preferences.getString(MultiListCombiner::hashKey(), QString()) == oldHash)
        co_return;
    co_await index().deleteIndexedData(oldHash);
}

// --- Combined lists -------------------------------------------------------------------

QCoro::Task<> PlaylistLoaderProvider::loadCombinedPlaylists(PlaylistSourceList playlists, bool asRefresh, Token token)
{
    m_noSourceConfigured = false;
    const QString scope = MultiListCombiner::scopeFor(playlists);
    if (m_services.setUserContentScope)
        m_services.setUserContentScope(scope);
    m_servedPlaylistId = scope;
    const QString storedHash = Preferences::instance().getString(MultiListCombiner::hashKey(), QString());
    if (!asRefresh && !storedHash.isEmpty()) {
        // The index in memory already holds the combined list, so neither disk nor network is
        // needed.
        if (indexReady() && index().currentHash() == storedHash) {
            setState(PlaylistLoadState::success);
            notify();
            co_return;
        }
        index().resetForPlaylistSwitch();
        const bool restored = co_await index().tryLoadFromDiskCache(storedHash);
        if (!isCurrent(token))
            co_return;
        if (restored) {
            setState(PlaylistLoadState::success);
            PerfLog::_emit(QStringLiteral("MultiList: índice combinado desde disco (") + QString::number(indexEntryCount())
                            + u')');
            notify();
            detach(scheduleCombinedGuide(token), "playlist loader: combined guide");
            co_return;
        }
    }
    setState(PlaylistLoadState::loading,
             QStringLiteral("Combinando ") + QString::number(playlists.size()) + QStringLiteral(" listas…"));
    notify();
    const auto combined = co_await MultiListCombiner::downloadAndCombine(playlists);
    if (!isCurrent(token))
        co_return;
    if (!combined) {
        setState(PlaylistLoadState::error, QStringLiteral("No se pudo descargar ninguna de las listas"));
    } else {
        index().resetForPlaylistSwitch();
        // An exception stops here so that the steps below still run; indexReady() then decides
        // between success and error.
        try {
            co_await index().loadFromString(*combined);
        } catch (...) {
        }
        if (!isCurrent(token))
            co_return;
        if (!indexReady()) {
            setState(PlaylistLoadState::error, QStringLiteral("No se pudo leer la lista combinada"));
        } else {
            // The next call that is no refresh restores the index by this hash, and
            // forgetReplacedHash spares its data.
            if (const auto hash = index().currentHash(); hash && !hash->isEmpty())
                Preferences::instance().setString(MultiListCombiner::hashKey(), *hash);
            setState(PlaylistLoadState::success);
        }
    }
    m_isRefreshing = false;
    notify();
    if (combined)
        detach(scheduleCombinedGuide(token), "playlist loader: combined guide");
    runQueuedRefreshLater();
}

QCoro::Task<> PlaylistLoaderProvider::scheduleCombinedGuide(Token token)
{
    const auto playlist = co_await m_loader->getActivePlaylist();
    // The token is checked after the wait, so a superseded load schedules no guide.
    if (playlist && isCurrent(token))
        scheduleGuide(*playlist, 0);
}

} // namespace tesk
