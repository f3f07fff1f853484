/*
 * Connects the screens' enrichment interface to the process-wide TmdbEnrichmentService. Requests
 * and reads are forwarded unchanged, and two of the service's signals are merged into changed().
 * That signal carries no result, so a listener reads metadataFor and isLookupOpen again.
 */
#include "screens/vod/vod_enrichment.h"

#include "metadata/tmdb_enrichment_service.h"
#include "platform/async/async.h"

namespace tesk {

namespace {

class ServiceEnrichment final : public VodEnrichment {
public:
    ServiceEnrichment() : m_service(TmdbEnrichmentService::instance())
    {
        connect(&m_service, &TmdbEnrichmentService::changed, this, &VodEnrichment::changed);
        // A lookup that ends without a record stops its card's spinner too.
        connect(&m_service, &TmdbEnrichmentService::lookupEnded, this, &VodEnrichment::changed);
    }
    void clearQueue() override { m_service.clearQueue(); }
    void warmFromDiskEntries(const QList<M3UEntry> &entries, int count) override
    {
        // Not awaited: on return the records may not be in memory yet.
        detach(m_service.warmFromDiskEntries(entries, count), "metadata warm-up from disk");
    }
    void enqueueFetches(const QList<M3UEntry> &entries, bool isMovie, int count) override
    {
        m_service.enqueueFetches(entries, isMovie, count);
    }
    void enqueueFetch(const M3UEntry &entry, bool isMovie, bool immediate) override
    {
        m_service.enqueueFetch(entry, isMovie, immediate);
    }
    void cancelPending() override { m_service.cancelPending(); }
    std::optional<VisualMetadata> metadataFor(const QString &contentId) const override
    {
        return m_service.metadataFor(contentId);
    }
    bool isLookupOpen(const QString &contentId) const override { return m_service.isLookupOpen(contentId); }

private:
    // Not owned; the service has to outlive this object.
    TmdbEnrichmentService &m_service;
};

} // namespace

QString VodEnrichment::contentIdFor(const M3UEntry &entry)
{
    // Uses the service's own id, so that it matches the keys its records are read by.
    return TmdbEnrichmentService::contentIdFor(entry);
}

VodEnrichment &VodEnrichment::service()
{
    // Built on the first call and shared from then on. As a QObject it belongs to the thread that
    // makes that call.
    static ServiceEnrichment enrichment;
    return enrichment;
}

} // namespace tesk
