/*
 * Fills the index with the active playlist by trying the nearest source first: the index files
 * stored for the cached hash, then the cached library, then a new download. The load's token is
 * checked again after a wait and before further work on the index, since a newer load may have
 * begun meanwhile; an outdated one just returns. Callers of the same load share one run of the
 * feed.
 */
#include "playlist/loader/active_index_feed.h"

#include "content/sources/xtream_incremental_loader.h"
#include "platform/debug/perf_log.h"
#include "playlist/index/index_task_helpers.h"
#include "playlist/loader/merged_list_download.h"
#include "playlist/loader/playlist_m3u_address.h"
#include "playlist/index/lazy_playlist_index.h"

namespace tesk {

namespace {

// The active playlist's body, with the free catalogue appended as the adapter appends
// it, so the index finds the body of the hash it holds.
QCoro::Task<std::optional<DownloadedBody>> downloadActiveBody(std::shared_ptr<MultiSourceLoaderService> loader)
{
    const auto playlist = co_await loader->getActivePlaylist();
    // A missing playlist, address or download each gives nullopt, so the index can tell "no body"
    // from an empty one.
    if (!playlist)
        co_return std::nullopt;
    const auto address = PlaylistM3uAddress::of(*playlist);
    if (!address)
        co_return std::nullopt;
    QCoro::Task<std::optional<MergedListDownload>> downloading = downloadMergedList(*address);
    std::optional<MergedListDownload> download = co_await std::move(downloading);
    if (!download)
        co_return std::nullopt;
    co_return std::move(download->body);
}

} // namespace

ActiveIndexFeed::ActiveIndexFeed(PlaylistLoadContext &context) : m_context(context)
{
    // The downloader captures its own pointer to the sources and not `this`, so it does not depend
    // on how long this feed lives.
    auto shared = m_context.sharedSources();
    m_context.index().setM3uDownloader([shared] { return downloadActiveBody(shared); });
}

QCoro::Task<> ActiveIndexFeed::bootstrapFromCache(QString id, ContentLibrary library, bool isPreview, LoadToken token)
{
    if (m_context.indexReady())
        co_return;
    const auto hash = co_await m_context.cache().getHash(id);
    // An empty hash counts as none, because both the stored files and the library build below are
    // looked up or labelled by it.
    if (!token.isCurrent() || !hash || hash->isEmpty())
        co_return;
    const bool restored = co_await m_context.index().tryLoadFromDiskCache(*hash);
    if (!token.isCurrent() || restored)
        co_return;
    co_await m_context.index().bootstrapFromContentLibrary(std::move(library), *hash, !isPreview);
}

QCoro::Task<> ActiveIndexFeed::ensureFromActiveSource(LoadToken token)
{
    // One feed per load: the preview rung starts it and the deferred full load awaits
    // it; two at once would read the whole library twice.
    if (m_feed.isRunning() && m_feedLoad == token.value()) {
        co_await m_feed.wait();
        co_return;
    }
    m_feed.forget();
    // Stored before run(), so a second caller of the same load that arrives while the feed is
    // suspended finds its own value and joins.
    m_feedLoad = token.value();
    auto feeding = [this, token] { return feedFromActiveSource(token); };
    co_await m_feed.run(std::move(feeding));
}

QCoro::Task<> ActiveIndexFeed::feedFromActiveSource(LoadToken token)
{
    LazyPlaylistIndex &provider = m_context.index();
    // Comes before the readiness test, where a preview that counted as ready would end the feed. A
    // preview still loading is left alone and waited for further down.
    if (provider.isPreviewIndex() && provider.state().status != IndexLoadStatus::loading)
        provider.discardPreviewIndex();
    const bool invalidUrls = provider.hasInvalidStreamUrls();
    if (m_context.indexReady() && !invalidUrls)
        co_return;
    // Being ready is not enough: an index with invalid stream URLs is emptied, and the feed goes
    // on to fill it again.
    if (m_context.indexReady() && invalidUrls) {
        co_await provider.clearIndexCache();
        if (!token.isCurrent())
            co_return;
    }
    // The status is read afresh here, since clearing the index may have suspended and let another
    // load start. That load is awaited rather than doubled.
    if (provider.state().status == IndexLoadStatus::loading) {
        co_await provider.waitUntilReady();
        co_return;
    }
    try {
        // Declared outside the block below because the download at the end still passes it on; it
        // stays unset when there is no active source id.
        std::optional<QString> hash;
        const auto id = co_await m_context.sources().getActiveSourceId();
        if (!token.isCurrent())
            co_return;
        if (id) {
            hash = co_await m_context.cache().getHash(*id);
            if (!token.isCurrent())
                co_return;
            if (hash && !hash->isEmpty()) {
                const bool restored = co_await provider.tryLoadFromDiskCache(*hash);
                if (!token.isCurrent() || restored)
                    co_return;
            }
            std::optional<PlaylistCacheEntry> readEntry = co_await m_context.cache().get(*id);
            ReleasedInWorker entryHeld(std::move(readEntry));
            std::optional<PlaylistCacheEntry> &entry = *entryHeld;
            if (!token.isCurrent())
                co_return;
            if (entry && hash && !hash->isEmpty()) {
                const bool built = co_await provider.bootstrapFromContentLibrary(entry->library, *hash, true);
                // Given up only once the build has been awaited, and ahead of the token check so
                // that both ways out release it.
                releaseInWorker(std::move(entry->library));
                if (!token.isCurrent() || built)
                    co_return;
            }
            // Covers an entry that came without a usable hash, which the branch above skipped.
            if (entry)
                releaseInWorker(std::move(entry->library));
        }
        const auto playlist = co_await m_context.sources().getActivePlaylist();
        if (!token.isCurrent() || !playlist)
            co_return;
        const auto address = PlaylistM3uAddress::of(*playlist);
        if (!address)
            co_return;
        // A panel's adapter is loading this very export into the index: a second
        // download of it would only double the wait and the memory.
        if (XtreamIncrementalLoader::exportInFlight(*address))
            co_return;
        provider.reportLoadStatus();
        QCoro::Task<std::optional<MergedListDownload>> downloading = downloadMergedList(*address);
        std::optional<MergedListDownload> download = co_await std::move(downloading);
        // An answer that is not a list stops here and is never handed to the index.
        if (!token.isCurrent() || !download || !download->downloadIsList)
            co_return;
        // The index takes a body in the form it came in: bytes are never decoded whole.
        DownloadedBody &body = download->body;
        // Text goes in with the cached hash, which may be unset, while bytes go in with the hash
        // that came with the download.
        QCoro::Task<> loading = body.text ? provider.loadFromString(std::move(*body.text), hash)
                                          : provider.loadUtf8Body(std::move(body.utf8), body.hash);
        co_await std::move(loading);
        PerfLog::_emit(QStringLiteral("PlaylistLoader index feed ready=") + loaderFlagText(m_context.indexReady())
                        + QStringLiteral(" entries=") + QString::number(m_context.indexEntryCount()));
    } catch (...) {
        // The failure ends here as a log line: awaiting callers see a normal finish and must ask
        // the index whether it is ready.
        PerfLog::_emit(QStringLiteral("PlaylistLoader index feed ERROR: ")
                        + MultiSourceLoaderService::failureKind(std::current_exception()));
    }
}

} // namespace tesk
