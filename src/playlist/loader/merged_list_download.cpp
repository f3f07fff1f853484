/*
 * Downloads a list, notes whether the raw answer was empty or a playlist, then appends the free
 * catalogue and hashes the merged result. The body stays in the form the fetcher gave, text or
 * UTF-8 bytes, through both steps.
 */
#include "playlist/loader/merged_list_download.h"

#include "content/network/http_fetcher.h"
#include "content/sources/m3u_validation.h"
#include "content/sources/merged_utf8_hash.h"
#include "playlist/loader/free_catalog_seeder.h"
#include "playlist/index/lazy_playlist_index.h"

namespace tesk {

QCoro::Task<std::optional<MergedListDownload>> downloadMergedList(QString address)
{
    QCoro::Task<std::optional<HttpFetcher::FetchUtf8Result>> fetching = HttpFetcher::fetchUtf8WithProbe(address);
    std::optional<HttpFetcher::FetchUtf8Result> fetched = co_await std::move(fetching);
    if (!fetched)
        co_return std::nullopt;
    MergedListDownload out;
    out.probe = fetched->probe;
    if (fetched->text) {
        // Both flags are read before the merge, since the body is moved away there and appended
        // lines could make an empty download look filled.
        out.downloadIsEmpty = fetched->text->isEmpty();
        out.downloadIsList = M3uValidation::isValid(*fetched->text);
        QCoro::Task<QString> merging = FreeCatalogSeeder::appendFreeCatalog(std::move(*fetched->text), address);
        out.body.text = co_await std::move(merging);
        QCoro::Task<QString> hashing = LazyPlaylistIndex::hashBody(*out.body.text);
        out.body.hash = co_await std::move(hashing);
        co_return out;
    }
    out.downloadIsEmpty = fetched->utf8.isEmpty();
    out.downloadIsList = M3uValidation::isValidUtf8(fetched->utf8);
    // Taken before the move; in the merged bytes this length marks where the appended part starts,
    // so 1000 downloaded bytes put it at offset 1000.
    const qsizetype downloaded = fetched->utf8.size();
    QCoro::Task<QByteArray> merging = FreeCatalogSeeder::appendFreeCatalogUtf8(std::move(fetched->utf8), address);
    out.body.utf8 = co_await std::move(merging);
    QCoro::Task<QString> hashing = mergedUtf8Hash(std::move(fetched->utf8Sha1), out.body.utf8, downloaded);
    out.body.hash = co_await std::move(hashing);
    co_return out;
}

} // namespace tesk
