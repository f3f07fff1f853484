/*
 * Puts a thin front on the playlist cache: a call moves its by-value arguments into one m_cache
 * call and hands back the task that call returns. No method here is a coroutine itself, so this
 * layer adds no suspension point and catches no errors.
 */
#pragma once

#include "playlist/cache/playlist_cache.h"

namespace tesk {

// What callers hold of the playlist cache: every operation forwarded unchanged
// (touchAfterRemoteCheck is called refreshAfterRemoteCheck here).
class PlaylistCacheRepository {
public:
    explicit PlaylistCacheRepository(PlaylistCache cache = PlaylistCache()) : m_cache(cache) {}

    // The parameter dies when this returns, perhaps before the task finishes; a cache method
    // taking it by reference could be left with a dangling one.
    QCoro::Task<std::optional<PlaylistCacheEntry>> get(QString id) { return m_cache.get(std::move(id)); }
    QCoro::Task<std::optional<ContentLibrary>> getPreview(QString id) { return m_cache.getPreview(std::move(id)); }
    QCoro::Task<std::optional<QString>> getHash(QString id) { return m_cache.getHash(std::move(id)); }
    QCoro::Task<std::optional<PlaylistCacheMeta>> getMeta(QString id) { return m_cache.getMeta(std::move(id)); }
    // The only storing call with a result: the bool is the cache's own, passed on uninterpreted.
    QCoro::Task<bool> put(QString id, ContentLibrary library, QString hash, std::optional<HttpProbeResult> probe)
    {
        return m_cache.put(std::move(id), std::move(library), std::move(hash), std::move(probe));
    }
    QCoro::Task<> savePreview(QString id, ContentLibrary library)
    {
        return m_cache.savePreview(std::move(id), std::move(library));
    }
    QCoro::Task<> saveLightweight(QString id, ContentLibrary library, QString hash,
                                  std::optional<HttpProbeResult> probe)
    {
        return m_cache.saveLightweight(std::move(id), std::move(library), std::move(hash), std::move(probe));
    }
    QCoro::Task<> saveMetaOnly(QString id, QString hash, std::optional<HttpProbeResult> probe)
    {
        return m_cache.saveMetaOnly(std::move(id), std::move(hash), std::move(probe));
    }
    QCoro::Task<> refreshAfterRemoteCheck(QString id, std::optional<HttpProbeResult> probe)
    {
        return m_cache.touchAfterRemoteCheck(std::move(id), std::move(probe));
    }
    QCoro::Task<qint64> sizeBytes() { return m_cache.sizeBytes(); }
    QCoro::Task<qint64> entriesCount() { return m_cache.entriesCount(); }
    QCoro::Task<> clearAll() { return m_cache.clearAll(); }
    QCoro::Task<> removePlaylist(QString id) { return m_cache.removePlaylist(std::move(id)); }

private:
    // Held by value, copied from the constructor's argument; a task still using this object needs
    // the repository to outlive it.
    PlaylistCache m_cache;
};

} // namespace tesk
