/*
 * Loads the active playlist through coroutines that carry a LoadToken and check it after
 * suspending, so that a superseded load stops before it changes shared state. load() takes a fresh
 * token and runLadder() tries the combined list, the caches and then the source, returning at the
 * first that gives content. The step that succeeds publishes its state through the shared context,
 * and slower work is mostly left to detached or delayed tasks. loadFromSource() picks one road
 * from the result's message, state, hash and library, then runs a common ending that clears the
 * refreshing flag and lets a queued refresh start.
 */
#include "playlist/loader/active_playlist_load.h"

#include "playlist/cache/playlist_cache_meta.h"
#include "platform/debug/perf_log.h"
#include "playlist/index/index_task_helpers.h"
#include "playlist/loader/active_index_feed.h"
#include "playlist/loader/background_refresh.h"
#include "playlist/loader/combined_playlist_load.h"
#include "playlist/loader/list_data_cleanup.h"
#include "playlist/loader/playlist_change_probes.h"
#include "playlist/loader/playlist_expiry_service.h"
#include "playlist/index/lazy_playlist_index.h"

#include <QElapsedTimer>

namespace tesk {

// Awaited last by the cache rungs and by the deferred library load. It only arms two delayed
// calls, so the guide and the expiry check don't compete with the first display of the content.
QCoro::Task<> ActivePlaylistLoad::scheduleGuideAndExpiryAfterCache(LoadToken token)
{
    const auto playlist = co_await m_context.sources().getActivePlaylist();
    // The token, not a member: the loader may be gone by now.
    if (!playlist || !token.isCurrent())
        co_return;
    // A copy, because the delayed calls run 12 and 20 seconds from now, long after this
    // coroutine's frame is gone. Its id goes to later() along with each call.
    const PlaylistSource served = *playlist;
    m_context.later(kGuideAfterCacheMs, served.id, [this, served] { m_context.scheduleGuide(served, 0); });
    m_context.later(kExpiryAfterCacheMs, served.id, [this, served] {
        detach(m_context.refreshPlaylistExpiry(served), "playlist loader: expiry refresh");
    });
}

// --- The ladder ----------------------------------------------------------------

QCoro::Task<> ActivePlaylistLoad::load()
{
    // Only the published loading state turns a call away. The cache rungs don't set it, so a call
    // that arrives while one of them is reading gets through and takes a token of its own.
    PlaylistLoadStatus &status = m_context.status();
    if (status.state() == PlaylistLoadState::loading)
        co_return;
    // A new climb replaces what a refresh was going to do, so the flag and the queued refresh are
    // cleared before the token is taken.
    status.setRefreshing(false);
    status.dropQueuedRefresh();
    co_await runLadder(m_context.nextLoad());
}

// Each co_await may let another load begin, hence the token check after each one and before the
// next write to the context. A rung that finds nothing falls through to the next; a rung that
// succeeds ends the coroutine.
QCoro::Task<> ActivePlaylistLoad::runLadder(LoadToken token)
{
    // Asked first because a combination has its own scope and stored index; once it applies, none
    // of the single-list rungs below run, even if the combined load fails.
    const auto combined = co_await m_parts.combined.playlistsToCombine();
    if (!token.isCurrent())
        co_return;
    if (combined) {
        co_await m_parts.combined.load(*combined, false, token);
        co_return;
    }

    QElapsedTimer stopwatch;
    stopwatch.start();
    const auto id = co_await m_context.sources().getActiveSourceId();
    if (!token.isCurrent())
        co_return;
    // Set before any content is activated, so what is shown next already belongs to this
    // playlist's scope. Without an active source both are set to an empty string and control drops
    // straight to the full load.
    m_context.setUserContentScope(id.value_or(QString()));
    m_context.setServedPlaylistId(id.value_or(QString()));
    PlaylistLoadStatus &status = m_context.status();

    if (id) {
        status.setNoSourceConfigured(false);
        m_parts.probes.start();

        // Rung 1: the cached preview library.
        std::optional<ContentLibrary> readPreview = co_await m_context.cache().getPreview(*id);
        // Freed in a worker by whatever exit the rest takes (all but the active copy).
        ReleasedInWorker previewHeld(std::move(readPreview));
        // A reference into the holder, not a copy: the holder keeps ownership, so the early
        // returns below release the library through it as well.
        std::optional<ContentLibrary> &preview = *previewHeld;
        if (!token.isCurrent())
            co_return;
        if (preview) {
            status.setGroupCount(preview->ch.size());
            m_context.activateLibrary(*preview, true);
            // Awaited before success is published, so that listeners woken by notify() find
            // whatever index the cache could give.
            co_await m_parts.feed.bootstrapFromCache(*id, *preview, true, token);
            if (!token.isCurrent())
                co_return;
            m_context.setState(PlaylistLoadState::success);
            status.setNoSourceConfigured(false);
            PerfLog::log(QStringLiteral("loadActivePlaylist (preview)"), stopwatch);
            PerfLog::_emit(m_context.indexReadyLine());
            m_context.notify();
            // A preview covers only part of the content, so an index that is missing or was built
            // from the preview still has to be fed from the source. Detached, since the preview
            // can already be used.
            if (!m_context.indexReady() || m_context.index().isPreviewIndex())
                detach(m_parts.feed.ensureFromActiveSource(token), "playlist loader: index feed");
            // The preview is on screen and the load counts as finished; the full library follows
            // under the same token, and a newer load cancels it.
            detach(loadFullLibraryDeferred(*id, token), "playlist loader: deferred full library");
            co_return;
        }

        // Rung 2: the cached full library.
        std::optional<PlaylistCacheEntry> readEntry = co_await m_context.cache().get(*id);
        ReleasedInWorker entryHeld(std::move(readEntry));
        std::optional<PlaylistCacheEntry> &entry = *entryHeld;
        if (!token.isCurrent())
            co_return;
        if (entry) {
            status.setGroupCount(entry->library.ch.size());
            // No preview was stored but the full library was, so it is activated directly and no
            // deferred load is needed afterwards.
            m_context.activateTwoTier(entry->library);
            co_await m_parts.feed.bootstrapFromCache(*id, entry->library, false, token);
            if (!token.isCurrent())
                co_return;
            m_context.setState(PlaylistLoadState::success);
            status.setNoSourceConfigured(false);
            PerfLog::log(QStringLiteral("loadActivePlaylist (full library active)"), stopwatch);
            m_context.notify();
            // Stores a preview so that a later start can stop at the first rung. It must come
            // before the release below, which moves the library out of the entry.
            detach(m_context.cache().savePreview(*id, entry->library), "playlist loader: save preview");
            releaseInWorker(std::move(entry->library));
            co_await scheduleGuideAndExpiryAfterCache(token);
            co_return;
        }

        // Rung 3: the index manifest stored for the cached content hash.
        const auto meta = co_await m_context.cache().getMeta(*id);
        if (!token.isCurrent())
            co_return;
        // Without a recorded hash there is no key to look up a stored index, so the rung is
        // skipped.
        if (meta && !meta->hash.isEmpty()) {
            const bool restored = co_await m_context.index().tryLoadFromDiskCache(meta->hash);
            if (!token.isCurrent())
                co_return;
            if (restored) {
                // No library exists on this rung, so the group count comes from the restored index
                // instead of a channel list.
                status.setGroupCount(m_context.index().getLiveGroups().size());
                m_context.setState(PlaylistLoadState::success);
                status.setNoSourceConfigured(false);
                PerfLog::log(QStringLiteral("loadActivePlaylist (índice-solo desde disco)"), stopwatch);
                PerfLog::_emit(m_context.indexReadyLine());
                m_context.notify();
                co_await scheduleGuideAndExpiryAfterCache(token);
                co_return;
            }
        }
    }

    // Rung 4: a full load.
    m_context.setState(PlaylistLoadState::loading);
    // Listeners are told before the download begins, so the loading state is visible for its whole
    // length. This point is reached with no active source, or when every cached form was absent.
    // The false passed below says that no working content would be lost if the load fails.
    m_context.notify();
    co_await loadFromSource(id, false, token);
    PerfLog::log(QStringLiteral("loadActivePlaylist (cache MISS → full download+build)"), stopwatch);
}

// Completes a load that stopped at the preview. It prefers a usable index, waiting for the feed if
// there is none yet, and reads the full library from the cache only when the feed did not provide
// one. Each of those outcomes ends by arming the guide and expiry timers.
QCoro::Task<> ActivePlaylistLoad::loadFullLibraryDeferred(QString id, LoadToken token)
{
    QElapsedTimer stopwatch;
    stopwatch.start();
    if (m_context.indexUsable()) {
        co_await scheduleGuideAndExpiryAfterCache(token);
        co_return;
    }
    // May join work the ladder has just started with its own detached feed; usability is tested
    // again afterwards because the feed reports nothing back here.
    co_await m_parts.feed.ensureFromActiveSource(token);
    if (!token.isCurrent())
        co_return;
    if (m_context.indexUsable()) {
        co_await scheduleGuideAndExpiryAfterCache(token);
        co_return;
    }
    try {
        std::optional<PlaylistCacheEntry> readEntry = co_await m_context.cache().get(id);
        // A load that moved on meanwhile drops the library here: in a worker.
        ReleasedInWorker entryHeld(std::move(readEntry));
        std::optional<PlaylistCacheEntry> &entry = *entryHeld;
        // Either the load was superseded or the cache has no full library. The preview then stays
        // as it is, and no timers are armed from here.
        if (!token.isCurrent() || !entry)
            co_return;
        m_context.status().setGroupCount(entry->library.ch.size());
        // The flag is false here and true for the preview on the first rung: this library is the
        // whole catalogue.
        m_context.activateLibrary(entry->library, false);
        // Freeing a catalogue of a few hundred thousand items takes a thread for a while.
        releaseInWorker(std::move(entry->library));
        PerfLog::log(QStringLiteral("loadActivePlaylist (full library deferred)"), stopwatch);
        m_context.notify();
        // Only this path arms the background refresh, which waits two minutes before it looks at
        // the cache record.
        m_parts.backgroundRefresh.scheduleFor(id);
        co_await scheduleGuideAndExpiryAfterCache(token);
    } catch (...) {
    }
}

// --- The full load -----------------------------------------------------------------

QCoro::Task<> ActivePlaylistLoad::loadFromSource(std::optional<QString> id, bool hadRealContent, LoadToken token)
{
    // Awaits its roads inside the try block, so an exception from any of them ends in the one
    // handler below. hadRealContent tells whether working content is active, and decides whether a
    // failure may replace it with the mock content.
    m_context.setServedPlaylistId(id.value_or(QString()));
    PlaylistLoadStatus &status = m_context.status();
    try {
        // Read before the source is loaded, because the roads below store a new hash. Afterwards
        // this copy is the only way to tell which content was replaced.
        std::optional<QString> cachedHash;
        if (id)
            cachedHash = co_await m_context.cache().getHash(*id);
        if (!token.isCurrent())
            co_return;
        const ContentSourceLoadResult result = co_await m_context.sources().loadDefaultSource();
        if (!token.isCurrent()) {
            // Other members may be touched only while the loader exists, so the token is asked
            // about disposal first. The superseded download may have altered the index, which is
            // why the cleanup gets the result.
            if (!token.loaderDisposed())
                detach(m_parts.cleanup.restoreActiveIndexAfterStaleLoad(result),
                       "playlist loader: restore index after a superseded load");
            co_return;
        }
        // Published before the road is chosen; a road may set it again once its own work is done.
        m_context.setState(PlaylistLoadStatus::stateOf(result.state), result.message);
        status.setNoSourceConfigured(result.noSourceConfigured);

        const QString hash = result.contentHash.value_or(QString());
        const bool success = result.state == ContentSourceLoadState::success;
        if (result.message == ContentSourceLoadResult::remoteUnchangedMarker()) {
            // Tested ahead of the hash and library, since an unchanged answer is recognised by its
            // message alone.
            co_await followUnchangedRemote(id, hadRealContent, result.probe, token);
        } else if (success && hadRealContent && cachedHash && !cachedHash->isEmpty() && *cachedHash == hash) {
            // Needs content on screen as well as equal hashes. With cached hash "a1" and
            // downloaded hash "a1", a refresh over working content comes here, while a first load
            // with the same two hashes goes on to activate the result, because nothing is showing
            // yet.
            co_await keepSameContent(id, result, token);
        } else if (success) {
            // A success without a library means the content went into the index; otherwise the
            // library itself has to be activated. Both roads can lose the token while they wait,
            // so it is checked again before the new content is announced.
            if (!result.library)
                co_await activateIndexedResult(id, hash, result, token);
            else
                co_await activateLibraryResult(id, hash, result, token);
            if (token.isCurrent())
                co_await announceNewContent(id, cachedHash, hash, result, token);
        } else if (status.noSourceConfigured()) {
            // With no source left there is nothing the old content could belong to, so it is
            // dropped even when it worked, and the stored expiry goes with it.
            m_context.resetToMock();
            detach(m_context.expiry().clear(), "playlist loader: clear expiry");
        } else if (!hadRealContent) {
            // After a refresh of content that worked, a failed reload keeps the old content.
            m_context.resetToMock();
        }
        if (!token.isCurrent())
            co_return;
    } catch (...) {
        if (!token.isCurrent())
            co_return;
        // Only the kind of failure is put into the message. Content that worked before stays
        // active under the error state.
        m_context.setState(PlaylistLoadState::error,
                           QStringLiteral("Error inesperado al cargar la lista: ")
                               + MultiSourceLoaderService::failureKind(std::current_exception()));
        if (!hadRealContent)
            m_context.resetToMock();
    }
    // Common ending of every road that kept its token, errors included. The flag is cleared before
    // listeners are notified, and the queued refresh is released last, so it begins only after
    // this load has reported its outcome.
    status.setRefreshing(false);
    m_context.notify();
    m_context.runQueuedRefreshLater();
}

// The server reports the cached list unchanged: the index serves it as it is.
QCoro::Task<> ActivePlaylistLoad::followUnchangedRemote(std::optional<QString> id, bool hadRealContent,
                                                        std::optional<HttpProbeResult> probe, LoadToken token)
{
    // Records the check and the probe in the cache entry, so the next decision about asking the
    // server starts from this moment.
    if (id)
        co_await m_context.cache().refreshAfterRemoteCheck(*id, probe);
    if (!token.isCurrent())
        co_return;
    // The state was derived from the result a moment ago; working content puts it back to success.
    if (hadRealContent)
        m_context.setState(PlaylistLoadState::success);
    // Detached, so the guide below is scheduled without waiting for the index.
    detach(m_parts.feed.ensureFromActiveSource(token), "playlist loader: index feed");
    const auto playlist = co_await m_context.sources().getActivePlaylist();
    if (!token.isCurrent())
        co_return;
    if (playlist)
        m_context.scheduleGuide(*playlist, kGuideAfterUnchangedMs);
}

// A refresh downloaded the content already active.
QCoro::Task<> ActivePlaylistLoad::keepSameContent(std::optional<QString> id, ContentSourceLoadResult result,
                                                  LoadToken token)
{
    // The content is identical, so nothing is activated or rewritten; only the record of the
    // remote check is renewed.
    if (id)
        co_await m_context.cache().refreshAfterRemoteCheck(*id, result.probe);
    if (!token.isCurrent())
        co_return;
    const auto playlist = co_await m_context.sources().getActivePlaylist();
    if (!token.isCurrent())
        co_return;
    if (playlist) {
        // The download is fresh even though its content is not new, so its header sample and
        // address are passed on and the expiry can be read from them.
        detach(m_context.refreshPlaylistExpiry(*playlist, result.headerSample, result.sourceUrl),
               "playlist loader: expiry refresh");
        m_context.scheduleGuide(*playlist, kGuideAfterSameContentMs, std::nullopt, result.headerSample);
    }
    m_context.setState(PlaylistLoadState::success);
    // Awaited rather than detached, so the caller's final notify() comes after the index feed has
    // finished.
    co_await m_parts.feed.ensureFromActiveSource(token);
}

// The M3U road: the text went into the index; only the meta record is kept.
QCoro::Task<> ActivePlaylistLoad::activateIndexedResult(std::optional<QString> id, QString hash,
                                                        ContentSourceLoadResult result, LoadToken token)
{
    // Normally the load has already filled the index; the feed runs only when it isn't ready, and
    // must finish before the groups are counted.
    if (!m_context.indexReady()) {
        co_await m_parts.feed.ensureFromActiveSource(token);
        if (!token.isCurrent())
            co_return;
    }
    m_context.status().setGroupCount(m_context.index().getLiveGroups().size());
    // An empty hash would leave a record that matches no content, so nothing is stored for it.
    if (id && !hash.isEmpty())
        detach(m_context.cache().saveMetaOnly(*id, hash, result.probe), "playlist loader: save meta");
}

// The library road (panels, media servers, tuners): the library is activated and cached.
QCoro::Task<> ActivePlaylistLoad::activateLibraryResult(std::optional<QString> id, QString hash,
                                                        ContentSourceLoadResult result, LoadToken token)
{
    m_context.status().setGroupCount(result.library->ch.size());
    // Activated before the index feed is awaited, so the content can be used while indexing runs.
    m_context.activateTwoTier(*result.library);
    co_await m_parts.feed.ensureFromActiveSource(token);
    if (!token.isCurrent())
        co_return;
    // With a usable index the light form is enough to keep. Without one the whole library is
    // stored, as a later start would have no other full copy to show.
    if (id && m_context.indexUsable())
        detach(m_context.cache().saveLightweight(*id, *result.library, hash, result.probe),
               "playlist loader: save preview");
    else if (id)
        detach(discardResult(m_context.cache().put(*id, *result.library, hash, result.probe)),
               "playlist loader: save library");
}

// New content is active: the replaced list's data may go, the guide and expiry follow.
QCoro::Task<> ActivePlaylistLoad::announceNewContent(std::optional<QString> id, std::optional<QString> cachedHash,
                                                     QString hash, ContentSourceLoadResult result, LoadToken token)
{
    // Both hashes are passed so the cleanup can tell the replaced content from the new. Without an
    // earlier hash there is nothing to forget.
    if (id && cachedHash)
        detach(m_parts.cleanup.forgetReplacedHash(*id, *cachedHash, hash), "playlist loader: forget replaced list");
    const auto playlist = co_await m_context.sources().getActivePlaylist();
    if (!token.isCurrent())
        co_return;
    if (playlist) {
        // A delay of 0, unlike the 2 and 4 seconds used for unchanged content, because the guide
        // on hand may belong to the replaced list.
        m_context.scheduleGuide(*playlist, 0, result.discoveredEpgUrl, result.headerSample);
        detach(m_context.refreshPlaylistExpiry(*playlist, result.headerSample, result.sourceUrl),
               "playlist loader: expiry refresh");
    }
}

} // namespace tesk
