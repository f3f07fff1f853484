/*
 * Turns an address into image bytes or an error text, with the scheduler deciding when the request
 * runs. Callers of one address share a result box that the scheduled task fills, and each reads it
 * once the scheduler reports the end.
 */
#include "metadata/images/image_download_service.h"

#include "shell/ui/image_disk_store.h"
#include "metadata/images/metadata_scheduler.h"
#include "content/network/http_request.h"

namespace tesk {

ImageDownloadService &ImageDownloadService::instance()
{
    static ImageDownloadService service;
    return service;
}

QCoro::Task<ImageDownloadService::Download> ImageDownloadService::get(QString address, QMap<QString, QString> headers)
{
    // The box is found by address because the scheduler drops a second caller's task unrun; that
    // caller can only read what the first task wrote.
    std::shared_ptr<std::optional<Download>> result = m_results.value(address);
    if (!result) {
        result = std::make_shared<std::optional<Download>>();
        m_results.insert(address, result);
    }
    MetadataScheduler::TaskFunction download = [result, address, headers]() -> QCoro::Task<> {
        HttpRequest::Options options;
        options.maxBodyBytes = ImageDiskStore::kMaxImageBytes;
        const HttpRequest::Outcome outcome = co_await HttpRequest::get(address, headers, options);
        // An empty body counts as a failure even with a good status, which then gives the error
        // "HTTP 200".
        if (outcome.isSuccess() && !outcome.body.isEmpty())
            *result = Download{outcome.body, {}};
        else
            *result = Download{std::nullopt, outcome.failure == HttpRequest::Failure::None
                                                     ? QStringLiteral("HTTP %1").arg(outcome.status)
                                                     : QStringLiteral("download failed")};
    };
    // A throwing task leaves the box empty, so it ends in the same "download dropped" result as a
    // task that never ran.
    try {
        co_await MetadataScheduler::instance().schedule(address, std::move(download));
    } catch (...) {
    }
    // The first sharer to wake removes the entry. A new request may have put in a fresh box by the
    // time a later sharer gets here, and that one must stay.
    if (m_results.value(address) == result)
        m_results.remove(address);
    // Every sharer gets its own copy of the outcome.
    Download outcome = result->value_or(Download{std::nullopt, QStringLiteral("download dropped")});
    co_return outcome;
}

} // namespace tesk
