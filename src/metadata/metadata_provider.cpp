/*
 * Passes the enrichment switch on to the enrichment service's network flag and empties its own
 * transient data, leaving the service's records alone.
 */
#include "metadata/metadata_provider.h"

#include "metadata/tmdb_enrichment_service.h"

namespace tesk {

MetadataProvider::MetadataProvider(QObject *parent) : QObject(parent)
{
    TmdbEnrichmentService::instance().setNetworkEnabled(true);
}

void MetadataProvider::setEnrichmentEnabled(bool enabled)
{
    // Setting the same value again emits nothing.
    if (enabled == m_enrichmentEnabled)
        return;
    m_enrichmentEnabled = enabled;
    TmdbEnrichmentService::instance().setNetworkEnabled(enabled);
    emit changed();
}

void MetadataProvider::clearTransientState()
{
    m_records.clear();
    m_contentIds.clear();
    m_currentContentId.clear();
    emit changed();
}

} // namespace tesk
