/*
 * Shows the active playlist from the cheapest stored copy at hand and downloads it when no copy
 * serves. loadActivePlaylist() takes a new token for runLadder(); a rung that finds content ends
 * the climb, otherwise doLoad() fetches the source and picks a branch by its result. Content goes
 * to two places: the library holder in m_services.activeLibrary and the playlist index, which
 * ensureIndexFromActiveSource() feeds. Steps resuming after an await check their token, because a
 * newer load or dispose() may have come between. m_servedPlaylistId has to be set before a delayed
 * step is scheduled, since later() drops steps of another playlist.
 */
#include "playlist/playlist_loader_provider.h"

#include "playlist/cache/playlist_cache_meta.h"
#include "content/sources/xtream_incremental_loader.h"
#include "platform/debug/perf_log.h"
#include "platform/i18n/app_strings.h"
#include "platform/async/clock.h"
#include "platform/preferences/preferences.h"
#include "playlist/loader/free_catalog_seeder.h"
#include "playlist/index/index_task_helpers.h"
#include "playlist/loader/merged_list_download.h"
#include "playlist/loader/multi_list_combiner.h"
#include "playlist/loader/playlist_expiry_service.h"
#include "playlist/tesk_playlist_index_provider.h"

#include <QPointer>

namespace tesk {

namespace {

// The active playlist's body, with the free catalogue appended as the adapter appends
// it, so the index finds the body of the hash it holds.
QCoro::Task<std::optional<DownloadedBody>> downloadActiveBody(std::shared_ptr<MultiSourceLoaderService> loader)
{
    const auto playlist = co_await loader->getActivePlaylist();
    if (!playlist)
        co_return std::nullopt;
    // Only M3U lists and Xtream panels have such an address; for other kinds the index gets no
    // body from here.
    const auto address = PlaylistLoaderProvider::m3uUrlFor(*playlist);
    if (!address)
        co_return std::nullopt;
    QCoro::Task<std::optional<MergedListDownload>> downloading = downloadMergedList(*address);
    std::optional<MergedListDownload> download = co_await std::move(downloading);
    if (!download)
        co_return std::nullopt;
    co_return std::move(download->body);
}

// Folds the source's finer states into the five the screens know: an unsupported source counts as
// empty, and a network error or a refused login counts as a plain error. What tells them apart
// afterwards is the message that doLoad() stores next to the state.
PlaylistLoadState stateOf(ContentSourceLoadState state)
{
    switch (state) {
    case ContentSourceLoadState::idle:
        return PlaylistLoadState::idle;
    case ContentSourceLoadState::loading:
        return PlaylistLoadState::loading;
    case ContentSourceLoadState::success:
        return PlaylistLoadState::success;
    case ContentSourceLoadState::empty:
    case ContentSourceLoadState::unsupported:
        return PlaylistLoadState::empty;
    case ContentSourceLoadState::error:
    case ContentSourceLoadState::networkError:
    case ContentSourceLoadState::unauthorized:
        return PlaylistLoadState::error;
    }
    // Reached only by a value outside the enumerators; it counts as an error.
    return PlaylistLoadState::error;
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

PlaylistLoaderProvider::PlaylistLoaderProvider(std::shared_ptr<MultiSourceLoaderService> loader, Services services,
                                               QObject *parent)
    : QObject(parent), m_loader(std::move(loader)), m_cache(PlaylistCache()), m_services(std::move(services))
{
    // The downloader holds its own reference to the loader service and not `this`: the index may
    // be the process-wide instance and can still call it after this provider is gone.
    auto shared = m_loader;
    index().setM3uDownloader([shared] { return downloadActiveBody(shared); });
}

std::optional<QString> PlaylistLoaderProvider::m3uUrlFor(const PlaylistSource &playlist)
{
    // The kind is tested before the combiner is asked, so no address is formed for the other
    // kinds.
    if (playlist.type != PlaylistType::m3u && playlist.type != PlaylistType::xtream)
        return std::nullopt;
    return MultiListCombiner::m3uUrlFor(playlist);
}

PlaylistLoaderProvider::~PlaylistLoaderProvider()
{
    dispose();
}

// Can be called more than once; the destructor calls it too. It does not wait for running loads,
// it only makes their tokens stale.
void PlaylistLoaderProvider::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    // Suspended loads hold this struct through their token, so they can still read the flag after
    // the provider's own members are destroyed.
    m_generations->disposed = true;
    m_generations->loads.next();
    if (m_probeTimer)
        m_probeTimer->stop();
}

TeskPlaylistIndexProvider &PlaylistLoaderProvider::index() const
{
    return m_services.index ? *m_services.index : TeskPlaylistIndexProvider::instance();
}

PlaylistExpiryService &PlaylistLoaderProvider::expiry() const
{
    return m_services.expiry ? *m_services.expiry : PlaylistExpiryService::instance();
}

// Both conditions are needed for ready: the status and a manifest. A preview index can pass this
// test as well, which is why callers that need the whole list also ask isPreviewIndex().
bool PlaylistLoaderProvider::indexReady() const
{
    return index().state().status == IndexLoadStatus::ready && index().manifest().has_value();
}

qint64 PlaylistLoaderProvider::indexEntryCount() const
{
    // The manifest's total wins. Without a manifest the number of entries loaded so far is used,
    // so the count can be above zero while the index is still loading.
    const auto &manifest = index().manifest();
    return manifest ? manifest->total : index().state().loadedCount;
}

// Weaker than indexReady(): with no manifest and 500 entries loaded so far it is true although the
// index is not ready. Entries with invalid stream addresses make it false whatever the count.
bool PlaylistLoaderProvider::indexUsable() const
{
    return indexEntryCount() > 0 && !index().hasInvalidStreamUrls();
}

QString PlaylistLoaderProvider::indexReadyLine() const
{
    return QStringLiteral("Index ready=") + boolText(indexReady()) + QStringLiteral(" entries=")
        + QString::number(indexEntryCount());
}

void PlaylistLoaderProvider::notify()
{
    if (!m_disposed)
        emit changed();
}

// Replaces the message even when none is given, so an old error text does not outlive its state.
// It emits nothing; the caller calls notify() once its other fields are set.
void PlaylistLoaderProvider::setState(PlaylistLoadState state, std::optional<QString> message)
{
    m_state = state;
    m_message = std::move(message);
}

QString PlaylistLoaderProvider::statusLabel() const
{
    switch (m_state) {
    case PlaylistLoadState::loading:
        return m_isRefreshing ? AppStrings::tr(QStringLiteral("Actualizando…")) : AppStrings::tr(QStringLiteral("Cargando…"));
    case PlaylistLoadState::idle:
        return AppStrings::tr(QStringLiteral("Contenido demo"));
    case PlaylistLoadState::success: {
        QString label = m_isRefreshing ? AppStrings::tr(QStringLiteral("Actualizado")) : AppStrings::tr(QStringLiteral("Cargado"));
        // With a group count of 1 the label reads "Cargado · 1 grupo", with 12 "Cargado · 12
        // grupos", and with 0 just "Cargado".
        if (m_groupCount >= 1)
            label += QStringLiteral(" · ") + QString::number(m_groupCount) + u' '
                + (m_groupCount == 1 ? AppStrings::tr(QStringLiteral("grupo")) : AppStrings::tr(QStringLiteral("grupos")));
        return label;
    }
    case PlaylistLoadState::empty:
        return m_message ? *m_message : AppStrings::tr(QStringLiteral("Sin canales"));
    case PlaylistLoadState::error:
        if (m_message)
            return *m_message;
        return m_isRefreshing ? AppStrings::tr(QStringLiteral("Error al actualizar")) : AppStrings::tr(QStringLiteral("Error de lista"));
    }
    return QString();
}

void PlaylistLoaderProvider::later(qint64 delayMs, const QString &playlistId, std::function<void()> step)
{
    ClockTimer::singleShot(delayMs, this, [this, playlistId, step = std::move(step)] {
        // The playlist is compared, not the load's token: a newer load of the same playlist keeps
        // the step alive, while a switch to another one drops it.
        if (m_disposed || m_servedPlaylistId != playlistId)
            return;
        step();
    });
}

void PlaylistLoaderProvider::scheduleGuide(const PlaylistSource &playlist, qint64 delayMs,
                                           std::optional<QString> discoveredEpgUrl, std::optional<QString> m3uContent)
{
    if (m_services.scheduleGuideLoad && !m_disposed)
        m_services.scheduleGuideLoad(playlist, delayMs, std::move(discoveredEpgUrl), std::move(m3uContent));
}

void PlaylistLoaderProvider::prepareForReload()
{
    if (m_services.activeLibrary.prepareForReload)
        m_services.activeLibrary.prepareForReload();
}

// Activates the reduced preview at once so there is something to show, then decides whether the
// full library is needed as well. The delayed step captures its own copy of the library, because
// the caller may release the original before the step runs. Needs m_servedPlaylistId to be set
// already.
void PlaylistLoaderProvider::activateTwoTier(const ContentLibrary &library)
{
    const auto &holder = m_services.activeLibrary;
    if (holder.activatePlaylistLibrary)
        holder.activatePlaylistLibrary(buildPreviewLibrary(library), true);
    if (indexUsable() || !holder.activatePlaylistLibrary)
        return;
    // The screens read the index when it can serve; only without it does the full
    // library become active, on the next turn of the event loop.
    later(0, m_servedPlaylistId, [this, library] { m_services.activeLibrary.activatePlaylistLibrary(library, false); });
}

QCoro::Task<> PlaylistLoaderProvider::refreshPlaylistExpiry(PlaylistSource playlist, std::optional<QString> m3uContent,
                                                            std::optional<QString> m3uUrl)
{
    co_await expiry().refreshForPlaylist(std::move(playlist), std::move(m3uContent), std::move(m3uUrl));
}

QCoro::Task<> PlaylistLoaderProvider::scheduleGuideAndExpiryAfterCache(Token token)
{
    const auto playlist = co_await m_loader->getActivePlaylist();
    // The token, not a member: the loader may be gone by now.
    if (!playlist || !isCurrent(token))
        co_return;
    // The delayed steps outlive this coroutine, so each captures a copy of the playlist.
    const PlaylistSource served = *playlist;
    // The wait happens in later(), which can still drop the step after a switch; the guide service
    // itself is then asked for no further delay.
    later(kGuideAfterCacheMs, served.id, [this, served] { scheduleGuide(served, 0); });
    later(kExpiryAfterCacheMs, served.id,
          [this, served] { detach(refreshPlaylistExpiry(served), "playlist loader: expiry refresh"); });
}

// --- The ladder ----------------------------------------------------------------

QCoro::Task<> PlaylistLoaderProvider::loadActivePlaylist()
{
    // The state becomes loading only on the last rung. A second call while the cache rungs are
    // still being tried is therefore not stopped here; it takes a new token and supersedes the
    // first.
    if (m_state == PlaylistLoadState::loading)
        co_return;
    m_isRefreshing = false;
    m_refreshQueued = false;
    co_await runLadder(nextLoad());
}

QCoro::Task<std::optional<PlaylistSourceList>> PlaylistLoaderProvider::playlistsToCombine()
{
    const bool combining = co_await MultiListCombiner::isEnabled();
    if (!combining)
        co_return std::nullopt;
    // The lists are read only when combining is on, so the usual single-list start does not pay
    // for it.
    const PlaylistSourceList all = co_await m_loader->loadAll();
    PlaylistSourceList combinable = MultiListCombiner::combinablePlaylists(all);
    if (combinable.size() < 2)
        co_return std::nullopt; // one list alone is loaded as if combining were off
    co_return combinable;
}

// After each await the token is checked before a member is touched again, or the function ends. A
// new await added here needs the same check, or a superseded load would overwrite its successor's
// state.
QCoro::Task<> PlaylistLoaderProvider::runLadder(Token token)
{
    const auto combined = co_await playlistsToCombine();
    if (!isCurrent(token))
        co_return;
    if (combined) {
        co_await loadCombinedPlaylists(*combined, false, token);
        co_return;
    }

    QElapsedTimer stopwatch;
    stopwatch.start();
    const auto id = co_await m_loader->getActiveSourceId();
    if (!isCurrent(token))
        co_return;
    if (m_services.setUserContentScope)
        m_services.setUserContentScope(id.value_or(QString()));
    // Set before the rungs, because the steps they schedule through later() compare against it.
    // With no active source it is empty.
    m_servedPlaylistId = id.value_or(QString());

    if (id) {
        m_noSourceConfigured = false;
        startChangeProbes();

        // Rung 1: the cached preview library.
        std::optional<ContentLibrary> readPreview = co_await m_cache.getPreview(*id);
        // Freed in a worker by whatever exit the rest takes (all but the active copy).
        ReleasedInWorker previewHeld(std::move(readPreview));
        std::optional<ContentLibrary> &preview = *previewHeld;
        if (!isCurrent(token))
            co_return;
        if (preview) {
            m_groupCount = preview->ch.size();
            if (m_services.activeLibrary.activatePlaylistLibrary)
                m_services.activeLibrary.activatePlaylistLibrary(*preview, true);
            // The library is passed by value, so the index works on its own copy while the preview
            // stays valid here.
            co_await bootstrapIndexFromCache(*id, *preview, true, token);
            if (!isCurrent(token))
                co_return;
            setState(PlaylistLoadState::success);
            m_noSourceConfigured = false;
            PerfLog::log(QStringLiteral("loadActivePlaylist (preview)"), stopwatch);
            PerfLog::_emit(indexReadyLine());
            notify();
            // An index built from the preview holds only part of the list, so being ready is not
            // enough: the feed must still replace it.
            if (!indexReady() || index().isPreviewIndex())
                detach(ensureIndexFromActiveSource(token), "playlist loader: index feed");
            detach(loadFullLibraryDeferred(*id, token), "playlist loader: deferred full library");
            co_return;
        }

        // Rung 2: the cached full library.
        std::optional<PlaylistCacheEntry> readEntry = co_await m_cache.get(*id);
        ReleasedInWorker entryHeld(std::move(readEntry));
        std::optional<PlaylistCacheEntry> &entry = *entryHeld;
        if (!isCurrent(token))
            co_return;
        if (entry) {
            m_groupCount = entry->library.ch.size();
            // Activated before the index is bootstrapped, so content shows while the index is
            // built. activateTwoTier() thus judges the index as it stands now, not as it will be
            // after the next step.
            activateTwoTier(entry->library);
            co_await bootstrapIndexFromCache(*id, entry->library, false, token);
            if (!isCurrent(token))
                co_return;
            setState(PlaylistLoadState::success);
            m_noSourceConfigured = false;
            PerfLog::log(QStringLiteral("loadActivePlaylist (full library active)"), stopwatch);
            notify();
            // With a preview stored, the next start can already stop at rung 1.
            detach(m_cache.savePreview(*id, entry->library), "playlist loader: save preview");
            // Handed over here and not at the end of the scope, since the await below would
            // otherwise keep the whole library in memory.
            releaseInWorker(std::move(entry->library));
            co_await scheduleGuideAndExpiryAfterCache(token);
            co_return;
        }

        // Rung 3: the index manifest stored for the cached content hash.
        const auto meta = co_await m_cache.getMeta(*id);
        if (!isCurrent(token))
            co_return;
        // A load that ended with an index and no library saved only this record, see
        // activateIndexedResult(), so the next start of such a list gets its content here. An
        // empty hash names no stored index and leads on to the full load.
        if (meta && !meta->hash.isEmpty()) {
            const bool restored = co_await index().tryLoadFromDiskCache(meta->hash);
            if (!isCurrent(token))
                co_return;
            if (restored) {
                // There is no library on this rung, so the groups are counted from the index.
                m_groupCount = index().getLiveGroups().size();
                setState(PlaylistLoadState::success);
                m_noSourceConfigured = false;
                PerfLog::log(QStringLiteral("loadActivePlaylist (índice-solo desde disco)"), stopwatch);
                PerfLog::_emit(indexReadyLine());
                notify();
                co_await scheduleGuideAndExpiryAfterCache(token);
                co_return;
            }
        }
    }

    // Rung 4: a full load.
    setState(PlaylistLoadState::loading);
    notify();
    // Also reached without an active source, in which case id is none. False tells doLoad() that
    // no working content is active, so a failure may fall back to the demo content.
    co_await doLoad(id, false, token);
    PerfLog::log(QStringLiteral("loadActivePlaylist (cache MISS → full download+build)"), stopwatch);
}

// Prefers the index stored on disk for the cached hash and builds one from the library only if
// that cannot be restored. Without a cached hash nothing is built, as there is no key to file the
// index under.
QCoro::Task<> PlaylistLoaderProvider::bootstrapIndexFromCache(QString id, ContentLibrary library, bool isPreview,
                                                              Token token)
{
    if (indexReady())
        co_return;
    const auto hash = co_await m_cache.getHash(id);
    if (!isCurrent(token) || !hash || hash->isEmpty())
        co_return;
    const bool restored = co_await index().tryLoadFromDiskCache(*hash);
    if (!isCurrent(token) || restored)
        co_return;
    // The last argument tells whether the library is complete: false for a preview, true for the
    // full one.
    co_await index().bootstrapFromContentLibrary(std::move(library), *hash, !isPreview);
}

// Runs behind a preview already on screen and takes the full library out of the cache only if the
// index still cannot serve after its feed has ended. When the index can serve, only the guide and
// the expiry check are scheduled.
QCoro::Task<> PlaylistLoaderProvider::loadFullLibraryDeferred(QString id, Token token)
{
    QElapsedTimer stopwatch;
    stopwatch.start();
    if (indexUsable()) {
        co_await scheduleGuideAndExpiryAfterCache(token);
        co_return;
    }
    co_await ensureIndexFromActiveSource(token);
    if (!isCurrent(token))
        co_return;
    if (indexUsable()) {
        co_await scheduleGuideAndExpiryAfterCache(token);
        co_return;
    }
    // An exception in this block sets no error state: the preview rung has already reported
    // success and its content stays active.
    try {
        std::optional<PlaylistCacheEntry> readEntry = co_await m_cache.get(id);
        // A load that moved on meanwhile drops the library here: in a worker.
        ReleasedInWorker entryHeld(std::move(readEntry));
        std::optional<PlaylistCacheEntry> &entry = *entryHeld;
        if (!isCurrent(token) || !entry)
            co_return;
        m_groupCount = entry->library.ch.size();
        if (m_services.activeLibrary.activatePlaylistLibrary)
            m_services.activeLibrary.activatePlaylistLibrary(entry->library, false);
        // Freeing a catalogue of a few hundred thousand items takes a thread for a while.
        releaseInWorker(std::move(entry->library));
        PerfLog::log(QStringLiteral("loadActivePlaylist (full library deferred)"), stopwatch);
        notify();
        // The token is taken when the timer fires, two minutes from now, and not from this load. A
        // newer load of the same playlist in between therefore does not make the refresh stale
        // from the start.
        later(kBackgroundRefreshMs, id,
              [this, id] { detach(backgroundRefresh(id, currentLoad()), "playlist loader: background refresh"); });
        co_await scheduleGuideAndExpiryAfterCache(token);
    } catch (...) {
    }
}

QCoro::Task<> PlaylistLoaderProvider::ensureIndexFromActiveSource(Token token)
{
    // One feed per load: the preview rung starts it and the deferred full load awaits
    // it; two at once would read the whole library twice.
    if (m_indexFeed.isRunning() && m_indexFeedLoad == token.value) {
        co_await m_indexFeed.wait();
        co_return;
    }
    // A feed still running for an older load ends at its next token check and may leave the index
    // unfed, so this load does not join it but starts its own.
    m_indexFeed.forget();
    // Recorded before the run starts, so a caller arriving while it is suspended recognises the
    // feed as its own load's.
    m_indexFeedLoad = token.value;
    auto feeding = [this, token] { return feedIndexFromActiveSource(token); };
    co_await m_indexFeed.run(std::move(feeding));
}

// Tries the sources from cheap to dear: the index as it is, one being loaded by someone else, the
// one on disk, the cached full library, and last a download. Each success ends the feed.
QCoro::Task<> PlaylistLoaderProvider::feedIndexFromActiveSource(Token token)
{
    TeskPlaylistIndexProvider &provider = index();
    // A preview index would pass the indexReady() test below and end the feed with a partial list.
    // One that is still loading is left alone and waited for further down.
    if (provider.isPreviewIndex() && provider.state().status != IndexLoadStatus::loading)
        provider.discardPreviewIndex();
    const bool invalidUrls = provider.hasInvalidStreamUrls();
    if (indexReady() && !invalidUrls)
        co_return;
    if (indexReady() && invalidUrls) {
        // An index with invalid stream addresses has to leave the cache first; otherwise the
        // restore from disk below could bring the same entries back.
        co_await provider.clearIndexCache();
        if (!isCurrent(token))
            co_return;
    }
    if (provider.state().status == IndexLoadStatus::loading) {
        co_await provider.waitUntilReady();
        co_return;
    }
    try {
        // Declared outside the lookup because the download at the end files decoded text under
        // this hash; it stays none when there is no active source or nothing is cached.
        std::optional<QString> hash;
        const auto id = co_await m_loader->getActiveSourceId();
        if (!isCurrent(token))
            co_return;
        if (id) {
            hash = co_await m_cache.getHash(*id);
            if (!isCurrent(token))
                co_return;
            if (hash && !hash->isEmpty()) {
                const bool restored = co_await provider.tryLoadFromDiskCache(*hash);
                if (!isCurrent(token) || restored)
                    co_return;
            }
            std::optional<PlaylistCacheEntry> readEntry = co_await m_cache.get(*id);
            ReleasedInWorker entryHeld(std::move(readEntry));
            std::optional<PlaylistCacheEntry> &entry = *entryHeld;
            if (!isCurrent(token))
                co_return;
            if (entry && hash && !hash->isEmpty()) {
                // When building fails, the feed does not give up but goes on to the download.
                const bool built = co_await provider.bootstrapFromContentLibrary(entry->library, *hash, true);
                releaseInWorker(std::move(entry->library));
                if (!isCurrent(token) || built)
                    co_return;
            }
            if (entry)
                releaseInWorker(std::move(entry->library));
        }
        const auto playlist = co_await m_loader->getActivePlaylist();
        if (!isCurrent(token) || !playlist)
            co_return;
        const auto address = PlaylistLoaderProvider::m3uUrlFor(*playlist);
        if (!address)
            co_return;
        // A panel's adapter is loading this very export into the index: a second
        // download of it would only double the wait and the memory.
        if (XtreamIncrementalLoader::exportInFlight(*address))
            co_return;
        provider.reportLoadStatus();
        QCoro::Task<std::optional<MergedListDownload>> downloading = downloadMergedList(*address);
        std::optional<MergedListDownload> download = co_await std::move(downloading);
        // A body that arrived but is not a list, as the download judged it, is not put into the
        // index.
        if (!isCurrent(token) || !download || !download->downloadIsList)
            co_return;
        // The index takes a body in the form it came in: bytes are never decoded whole.
        DownloadedBody &body = download->body;
        // Decoded text goes in under the cached hash, while raw bytes bring their own. Either form
        // is moved out, so body must not be read after this.
        QCoro::Task<> loading = body.text ? provider.loadFromString(std::move(*body.text), hash)
                                          : provider.loadUtf8Body(std::move(body.utf8), body.hash);
        co_await std::move(loading);
        PerfLog::_emit(QStringLiteral("PlaylistLoader index feed ready=") + boolText(indexReady())
                        + QStringLiteral(" entries=") + QString::number(indexEntryCount()));
    } catch (...) {
        // The failure ends in the log and does not reach the awaiting callers; they learn of it by
        // asking indexReady() or indexUsable() afterwards.
        PerfLog::_emit(QStringLiteral("PlaylistLoader index feed ERROR: ")
                        + MultiSourceLoaderService::failureKind(std::current_exception()));
    }
}

// --- The full load -----------------------------------------------------------------

QCoro::Task<> PlaylistLoaderProvider::doLoad(std::optional<QString> id, bool hadRealContent, Token token)
{
    // Delayed steps of the playlist served before are dropped from here on, even if this load
    // fails later.
    m_servedPlaylistId = id.value_or(QString());
    try {
        std::optional<QString> cachedHash;
        // Read before the load, because saving the new content replaces it. It is needed
        // afterwards to recognise unchanged content and to find the index data of the replaced
        // list.
        if (id)
            cachedHash = co_await m_cache.getHash(*id);
        if (!isCurrent(token))
            co_return;
        const ContentSourceLoadResult result = co_await m_loader->loadDefaultSource();
        if (!isCurrent(token)) {
            // The superseded load may already have put its list into the index. That is put right
            // only while the provider lives; once disposed, `this` may be gone and no member
            // function may be started on it.
            if (!token.generations->disposed)
                detach(restoreActiveIndexAfterStaleLoad(result),
                       "playlist loader: restore index after a superseded load");
            co_return;
        }
        setState(stateOf(result.state), result.message);
        m_noSourceConfigured = result.noSourceConfigured;

        const QString hash = result.contentHash.value_or(QString());
        const bool success = result.state == ContentSourceLoadState::success;
        // The marker travels in the message and is tested first, whatever state came with it.
        if (result.message == ContentSourceLoadResult::remoteUnchangedMarker()) {
            co_await followUnchangedRemote(id, hadRealContent, result.probe, token);
        } else if (success && hadRealContent && cachedHash && !cachedHash->isEmpty() && *cachedHash == hash) {
            // Equal hashes count as the same content only if that content is already active. On a
            // ladder load nothing is active yet, so the same hash takes the success branch below
            // and activates the result.
            co_await keepSameContent(id, result, token);
        } else if (success) {
            if (!result.library)
                co_await activateIndexedResult(id, hash, result, token);
            else
                co_await activateLibraryResult(id, hash, result, token);
            // The activation steps return early when they are superseded, and nothing tells the
            // caller so; hence the new check.
            if (isCurrent(token))
                co_await announceNewContent(id, cachedHash, hash, result, token);
        } else if (m_noSourceConfigured) {
            if (m_services.activeLibrary.resetToMock)
                m_services.activeLibrary.resetToMock();
            detach(expiry().clear(), "playlist loader: clear expiry");
        } else if (!hadRealContent && m_services.activeLibrary.resetToMock) {
            // After a refresh of content that worked, a failed reload keeps the old content.
            m_services.activeLibrary.resetToMock();
        }
        if (!isCurrent(token))
            co_return;
    } catch (...) {
        if (!isCurrent(token))
            co_return;
        setState(PlaylistLoadState::error, QStringLiteral("Error inesperado al cargar la lista: ")
                                               + MultiSourceLoaderService::failureKind(std::current_exception()));
        // After a failed refresh the old library stays active while the state reports the error.
        if (!hadRealContent && m_services.activeLibrary.resetToMock)
            m_services.activeLibrary.resetToMock();
    }
    // Only the current load gets this far. A superseded one has returned above and leaves this
    // flag and any queued refresh to its successor.
    m_isRefreshing = false;
    notify();
    runQueuedRefreshLater();
}

// The server reports the cached list unchanged: the index serves it as it is.
QCoro::Task<> PlaylistLoaderProvider::followUnchangedRemote(std::optional<QString> id, bool hadRealContent,
                                                            std::optional<HttpProbeResult> probe, Token token)
{
    if (id)
        co_await m_cache.refreshAfterRemoteCheck(*id, probe);
    if (!isCurrent(token))
        co_return;
    // doLoad() has stored the marker as the message; setting success without a message removes it.
    if (hadRealContent)
        setState(PlaylistLoadState::success);
    // Not awaited, so doLoad() can report the result while the index is still being fed.
    detach(ensureIndexFromActiveSource(token), "playlist loader: index feed");
    const auto playlist = co_await m_loader->getActivePlaylist();
    if (!isCurrent(token))
        co_return;
    if (playlist)
        scheduleGuide(*playlist, kGuideAfterUnchangedMs);
}

// A refresh downloaded the content already active.
QCoro::Task<> PlaylistLoaderProvider::keepSameContent(std::optional<QString> id, ContentSourceLoadResult result,
                                                      Token token)
{
    if (id)
        co_await m_cache.refreshAfterRemoteCheck(*id, result.probe);
    if (!isCurrent(token))
        co_return;
    const auto playlist = co_await m_loader->getActivePlaylist();
    if (!isCurrent(token))
        co_return;
    if (playlist) {
        // The sample taken from the finished download is handed on to both the expiry check and
        // the guide.
        detach(refreshPlaylistExpiry(*playlist, result.headerSample, result.sourceUrl),
               "playlist loader: expiry refresh");
        scheduleGuide(*playlist, kGuideAfterSameContentMs, std::nullopt, result.headerSample);
    }
    setState(PlaylistLoadState::success);
    // Awaited, unlike after an unchanged probe: doLoad() emits changed() only after the feed has
    // ended.
    co_await ensureIndexFromActiveSource(token);
}

// The M3U road: the text went into the index; only the meta record is kept.
QCoro::Task<> PlaylistLoaderProvider::activateIndexedResult(std::optional<QString> id, QString hash,
                                                            ContentSourceLoadResult result, Token token)
{
    // The load normally leaves the index ready; if it did not, the feed gets a chance first,
    // because the groups below are counted from the index.
    if (!indexReady()) {
        co_await ensureIndexFromActiveSource(token);
        if (!isCurrent(token))
            co_return;
    }
    m_groupCount = index().getLiveGroups().size();
    // Both the playlist and the hash are needed, since rung 3 of the next start looks up the index
    // by exactly this pair.
    if (id && !hash.isEmpty())
        detach(m_cache.saveMetaOnly(*id, hash, result.probe), "playlist loader: save meta");
}

// The library road (panels, media servers, tuners): the library is activated and cached.
QCoro::Task<> PlaylistLoaderProvider::activateLibraryResult(std::optional<QString> id, QString hash,
                                                            ContentSourceLoadResult result, Token token)
{
    m_groupCount = result.library->ch.size();
    activateTwoTier(*result.library);
    co_await ensureIndexFromActiveSource(token);
    if (!isCurrent(token))
        co_return;
    // Decided after the feed, as it depends on the index: if that can serve, the light form is
    // enough, otherwise the whole library is stored so that rung 2 can find it.
    if (id && indexUsable())
        detach(m_cache.saveLightweight(*id, *result.library, hash, result.probe), "playlist loader: save preview");
    else if (id)
        detach(m_cache.put(*id, *result.library, hash, result.probe), "playlist loader: save library");
}

// New content is active: the replaced list's data may go, the guide and expiry follow.
QCoro::Task<> PlaylistLoaderProvider::announceNewContent(std::optional<QString> id, std::optional<QString> cachedHash,
                                                         QString hash, ContentSourceLoadResult result, Token token)
{
    // The two hashes can be equal here, when a ladder load fetched the content whose hash was
    // already cached; forgetReplacedHash() is given both.
    if (id && cachedHash)
        detach(forgetReplacedHash(*id, *cachedHash, hash), "playlist loader: forget replaced list");
    const auto playlist = co_await m_loader->getActivePlaylist();
    if (!isCurrent(token))
        co_return;
    if (playlist) {
        // New content asks for its guide at once, where unchanged content waits 2 seconds and a
        // repeated download 4.
        scheduleGuide(*playlist, 0, result.discoveredEpgUrl, result.headerSample);
        detach(refreshPlaylistExpiry(*playlist, result.headerSample, result.sourceUrl),
               "playlist loader: expiry refresh");
    }
}

// The request is a flag, not a count, so several refreshes asked for during one load become a
// single one.
void PlaylistLoaderProvider::runQueuedRefreshLater()
{
    if (!m_refreshQueued)
        return;
    // Cleared before the timer starts, so a request made during the 500 ms is noted anew. If a
    // load is running when the timer fires, this refresh is not started.
    m_refreshQueued = false;
    ClockTimer::singleShot(kQueuedRefreshMs, this, [this] {
        if (m_disposed || m_state == PlaylistLoadState::loading)
            return;
        detach(refreshPlaylist(), "playlist loader: queued refresh");
    });
}

} // namespace tesk
