/*
 * Runs one refresh as a coroutine that tries the cheapest route first. A load already running gets
 * the request queued; combined playlists go to their own loader; a remote M3U list that is
 * unchanged keeps its content; the rest is reloaded from the active source. One load token is
 * taken at the start and checked after the awaits that have further steps behind them, so a
 * superseded refresh stops before touching shared state.
 */
#include "playlist/loader/playlist_refresh.h"

#include "platform/memory/image_memory_cache.h"
#include "playlist/loader/active_index_feed.h"
#include "playlist/loader/active_playlist_load.h"
#include "playlist/loader/combined_playlist_load.h"
#include "playlist/loader/playlist_change_probes.h"

namespace tesk {

namespace {

// While a refresh loads, decoded images are held to a small budget; the limits in
// force before are restored when the load ends, however it ends.
class RefreshImageBudget {
public:
    RefreshImageBudget()
        : m_count(ImageMemoryCache::instance().maximumSize()), m_bytes(ImageMemoryCache::instance().maximumSizeBytes())
    {
        // The member initialisers have already read the old limits by now, so lowering them here
        // loses nothing.
        ImageMemoryCache::instance().setMaximumSize(PlaylistRefresh::kImageCount);
        ImageMemoryCache::instance().setMaximumSizeBytes(PlaylistRefresh::kImageBytes);
    }
    ~RefreshImageBudget()
    {
        ImageMemoryCache::instance().setMaximumSize(m_count);
        ImageMemoryCache::instance().setMaximumSizeBytes(m_bytes);
    }
    // A copy would restore the limits a second time, possibly while another load still counts on
    // the small ones.
    RefreshImageBudget(const RefreshImageBudget &) = delete;
    RefreshImageBudget &operator=(const RefreshImageBudget &) = delete;

private:
    int m_count;
    qint64 m_bytes;
};

} // namespace

QCoro::Task<> PlaylistRefresh::refresh()
{
    PlaylistLoadStatus &status = m_context.status();
    if (status.state() == PlaylistLoadState::loading) {
        status.queueRefresh();
        co_return;
    }
    const LoadToken token = m_context.nextLoad();
    const auto combined = co_await m_parts.combined.playlistsToCombine();
    if (!token.isCurrent())
        co_return;
    if (combined) {
        co_await m_parts.combined.load(*combined, true, token);
        co_return;
    }
    status.setRefreshing(true);
    // Read before the state turns to loading below, because the full reload also needs to know
    // whether content was on show.
    const bool hadRealContent = status.state() == PlaylistLoadState::success;
    if (hadRealContent) {
        // Stays false when a step throws, so a failed check falls through to the full reload
        // instead of ending the refresh.
        bool settled = false;
        try {
            const auto playlist = co_await m_context.sources().getActivePlaylist();
            if (!token.isCurrent())
                co_return;
            if (playlist && playlist->type == PlaylistType::m3u && !playlist->source.trimmed().isEmpty()) {
                const bool unchanged =
                        co_await m_context.sources().isRemotePlaylistUnchanged(playlist->id, playlist->source);
                if (!token.isCurrent())
                    co_return;
                if (unchanged) {
                    co_await m_parts.probes.syncBaselineFromHead();
                    if (!token.isCurrent())
                        co_return;
                    // Detached, so the refresh reports success without waiting for the index feed.
                    detach(m_parts.feed.ensureFromActiveSource(token), "playlist loader: index feed");
                    m_context.scheduleGuide(*playlist, ActivePlaylistLoad::kGuideAfterUnchangedMs);
                    m_context.setState(PlaylistLoadState::success);
                    m_context.notify();
                    settled = true;
                }
            }
        } catch (...) {
        }
        if (settled)
            co_return;
    }
    m_context.prepareForReload();
    // Created after the unchanged route has returned, so keeping a list never shrinks the image
    // cache. It lives in the coroutine frame and so spans the awaits below.
    RefreshImageBudget imageBudget;
    m_context.setState(PlaylistLoadState::loading);
    m_context.notify();
    const auto id = co_await m_context.sources().getActiveSourceId();
    if (!token.isCurrent())
        co_return;
    if (id)
        status.setNoSourceConfigured(false);
    co_await m_parts.activeLoad.loadFromSource(id, hadRealContent, token);
}

} // namespace tesk
