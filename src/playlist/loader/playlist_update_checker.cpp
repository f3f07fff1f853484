/*
 * Decides the update status in steps of rising cost. It rules out cases with no single address to
 * ask, probes the address, compares the probe with what was stored, and downloads the list when
 * that leaves the question open and a cached hash exists. The downloaded hash then settles
 * equality, and a differing body is scanned into per-section counts. Failures end as unknown,
 * except a failed count, which just leaves the deltas empty.
 */
#include "playlist/loader/playlist_update_checker.h"

#include "playlist/cache/playlist_cache_meta.h"
#include "playlist/parser/section_parser.h"
#include "content/network/http_fetcher.h"
#include "playlist/loader/merged_list_download.h"
#include "playlist/loader/multi_list_combiner.h"
#include "playlist/loader/playlist_change_probes.h"
#include "playlist/loader/playlist_m3u_address.h"
#include "playlist/index/lazy_playlist_index.h"

namespace tesk {

namespace {

// The manifest of a downloaded body: one that came as UTF-8 bytes is scanned from them,
// never decoded whole.
QCoro::Task<PlaylistManifest> manifestOf(DownloadedBody body)
{
    if (body.text) {
        QCoro::Task<PlaylistManifest> scanning = parseManifestFromM3UAsync(std::move(*body.text));
        co_return co_await std::move(scanning);
    }
    // The closure takes over the bytes and the hash, so the worker reads data it owns whatever
    // happens to the body meanwhile.
    auto scan = [utf8 = std::move(body.utf8), hash = std::move(body.hash)] {
        // A hash that came with the download is handed on to the scan; an empty one selects the
        // overload that takes the bytes alone.
        return hash.isEmpty() ? parseManifestFromUtf8(utf8) : parseManifestFromUtf8(utf8, hash, nullptr);
    };
    QCoro::Task<PlaylistManifest> scanning = runInWorker(std::move(scan));
    co_return co_await std::move(scanning);
}

} // namespace

QCoro::Task<std::optional<PlaylistSectionDeltas>> PlaylistUpdateChecker::sectionDeltasFromBody(DownloadedBody body)
{
    try {
        QCoro::Task<PlaylistManifest> scanning = manifestOf(std::move(body));
        const PlaylistManifest scanned = co_await std::move(scanning);
        // Taken after the scan has finished, and the loop below never suspends, so all sections
        // are compared with the same index manifest.
        const auto &current = m_context.index().manifest();
        PlaylistSectionDeltas deltas;
        for (const ContentSection section : kAllContentSections) {
            // Without a current manifest every section starts from 0, so all scanned entries count
            // as added. With 100 before and 120 after, 20 are added; with 100 and 90, 10 are
            // removed; equal counts appear in neither map.
            const qint64 before = current ? current->counts.value(section, 0) : 0;
            const qint64 after = scanned.counts.value(section, 0);
            if (after > before)
                deltas.added.insert(section, after - before);
            else if (after < before)
                deltas.removed.insert(section, before - after);
        }
        co_return deltas;
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<PlaylistUpdateCheck> PlaylistUpdateChecker::check()
{
    try {
        const bool combining = co_await MultiListCombiner::isEnabled();
        if (combining)
            co_return PlaylistUpdateCheck{PlaylistUpdateStatus::unknown};
        const auto playlist = co_await m_context.sources().getActivePlaylist();
        if (!playlist)
            co_return PlaylistUpdateCheck{PlaylistUpdateStatus::notApplicable};
        const auto meta = co_await m_context.cache().getMeta(playlist->id);
        const auto metaUpdated = meta ? std::optional<QDateTime>(meta->updatedAt) : std::nullopt;
        const auto address = PlaylistM3uAddress::of(*playlist);
        if (!address)
            co_return PlaylistUpdateCheck{PlaylistUpdateStatus::unknown, metaUpdated};
        const auto fresh = co_await HttpFetcher::probe(*address);
        // A server that fails to answer properly says nothing about the list, so this is unknown
        // rather than an update.
        if (!fresh || !PlaylistChangeProbes::isSuccessStatus(*fresh))
            co_return PlaylistUpdateCheck{PlaylistUpdateStatus::unknown, metaUpdated};

        const auto baseline = PlaylistChangeProbes::readBaseline(playlist->id);
        // The stored baseline wins over the probe kept with the cache. If neither exists, the
        // comparison is skipped and the hash has to decide.
        std::optional<HttpProbeResult> stored = baseline ? std::optional(baseline->probe)
                                                         : (meta ? meta->remoteProbe : std::nullopt);
        std::optional<QDateTime> lastUpdated = baseline && baseline->at ? baseline->at : metaUpdated;
        std::optional<qint64> previousBytes = stored && stored->contentLength ? stored->contentLength
                                                                             : (meta ? meta->fileBytes : std::nullopt);
        // Only a definite true ends here; both false and an empty answer go on to the download.
        if (stored && PlaylistChangeProbes::probeUnchanged(*fresh, *stored) == std::optional<bool>(true))
            co_return PlaylistUpdateCheck{PlaylistUpdateStatus::upToDate, lastUpdated, previousBytes,
                                          fresh->contentLength};

        // Without a cached hash a download would have nothing to be compared with, so the check
        // skips it and reports an update without counts.
        if (meta && !meta->hash.isEmpty()) {
            QCoro::Task<std::optional<MergedListDownload>> downloading = downloadMergedList(*address);
            std::optional<MergedListDownload> download = co_await std::move(downloading);
            if (download && !download->downloadIsEmpty) {
                if (download->body.hash == meta->hash) {
                    // The headers differed but the content did not. Storing the fresh probe gives
                    // the next check a matching baseline, which can spare it this download.
                    PlaylistChangeProbes::storeBaseline(playlist->id, *fresh);
                    co_return PlaylistUpdateCheck{PlaylistUpdateStatus::upToDate, lastUpdated};
                }
                QCoro::Task<std::optional<PlaylistSectionDeltas>> comparing =
                        sectionDeltasFromBody(std::move(download->body));
                const auto deltas = co_await std::move(comparing);
                const auto remoteBytes = download->probe.contentLength ? download->probe.contentLength
                                                                       : fresh->contentLength;
                co_return PlaylistUpdateCheck{PlaylistUpdateStatus::updateAvailable, lastUpdated, previousBytes,
                                              remoteBytes, deltas};
            }
        }
        co_return PlaylistUpdateCheck{PlaylistUpdateStatus::updateAvailable, lastUpdated, previousBytes,
                                      fresh->contentLength};
    } catch (...) {
        co_return PlaylistUpdateCheck{PlaylistUpdateStatus::unknown};
    }
}

} // namespace tesk
