/*
 * Checks a cached playlist against its source some time after it was shown. scheduleFor() arms a
 * delayed call, and run() asks the cache record whether a check is due, loads the source and
 * either renews the record or swaps in the new library. Failures are swallowed, and the active
 * content stays in use.
 */
#include "playlist/loader/background_refresh.h"

#include "playlist/cache/playlist_cache_meta.h"
#include "playlist/loader/active_index_feed.h"

namespace tesk {

void BackgroundRefresh::scheduleFor(const QString &id)
{
    // The token is taken when the delay ends, not now, so the refresh follows whichever load is
    // current by then.
    m_context.later(kDelayMs, id,
                    [this, id] { detach(run(id, m_context.currentLoad()), "playlist loader: background refresh"); });
}

QCoro::Task<> BackgroundRefresh::run(QString id, LoadToken token)
{
    if (m_running)
        co_return;
    // Set before the first suspension, so a second call can't slip in while the record is being
    // read.
    m_running = true;
    try {
        const auto meta = co_await m_context.cache().getMeta(id);
        if (token.isCurrent() && meta && meta->shouldCheckRemote()) {
            const ContentSourceLoadResult result = co_await m_context.sources().loadDefaultSource();
            const QString hash = result.contentHash.value_or(QString());
            if (!token.isCurrent()) {
                // superseded meanwhile: nothing of this result is used
            } else if (result.message == ContentSourceLoadResult::remoteUnchangedMarker()) {
                co_await m_context.cache().refreshAfterRemoteCheck(id, result.probe);
                if (token.isCurrent())
                    detach(m_feed.ensureFromActiveSource(token), "playlist loader: index feed");
            } else if (result.state != ContentSourceLoadState::success || !result.library) {
                // an M3U result never carries a library; a failure changes nothing
            } else if (!hash.isEmpty() && hash == meta->hash) {
                co_await m_context.cache().refreshAfterRemoteCheck(id, result.probe);
            } else {
                // Reached by a successful library whose hash is empty or differs from the record;
                // an empty hash can't prove equality, so it counts as a change.
                m_context.status().setGroupCount(result.library->ch.size());
                m_context.activateTwoTier(*result.library);
                co_await m_context.cache().put(id, *result.library, hash, result.probe);
                if (token.isCurrent()) {
                    m_context.setState(PlaylistLoadState::success);
                    m_context.notify();
                    const auto playlist = co_await m_context.sources().getActivePlaylist();
                    if (playlist && token.isCurrent()) {
                        m_context.scheduleGuide(*playlist, 0, result.discoveredEpgUrl, result.headerSample);
                        detach(m_context.refreshPlaylistExpiry(*playlist, result.headerSample, result.sourceUrl),
                               "playlist loader: expiry refresh");
                    }
                }
            }
        }
    } catch (...) {
    }
    // Reached on every outcome, exceptions included. Once the loader is disposed this object may
    // be gone too, so the member is left alone.
    if (!token.loaderDisposed())
        m_running = false;
}

} // namespace tesk
