/*
 * Mirrors the enrichment switch into the enrichment service's network flag and clears the
 * transient data held here.
 */
#include "metadata/metadata_switch.h"

#include "metadata/tmdb_enrichment_service.h"

namespace tesk {

MetadataSwitch::MetadataSwitch(QObject *parent) : QObject(parent)
{
    // Brings the service in line with `m_enrichmentEnabled`, which starts as true.
    TmdbEnrichmentService::instance().setNetworkEnabled(true);
}

void MetadataSwitch::setEnrichmentEnabled(bool enabled)
{
    if (enabled == m_enrichmentEnabled)
        return;
    m_enrichmentEnabled = enabled;
    TmdbEnrichmentService::instance().setNetworkEnabled(enabled);
    emit changed();
}

void MetadataSwitch::clearTransientState()
{
    m_records.clear();
    m_contentIds.clear();
    m_currentContentId.clear();
    emit changed();
}

} // namespace tesk
