/*
 * Swaps the one library that readers see and keeps what is derived from it in step. Each change
 * stores or drops the library first and then clears the content service's memo, so that a reader
 * woken by the revision signal loads the new state.
 */
#include "catalog/repositories/content_locator.h"

#include "catalog/classification/classified_catalog_service.h"
#include "catalog/repositories/startup_memory_guard.h"

namespace tesk {

ContentLocator::ContentLocator(QObject *parent) : QObject(parent) {}

ContentLocator &ContentLocator::instance()
{
    // Lives for the whole process.
    static auto *locator = new ContentLocator(nullptr);
    return *locator;
}

void ContentLocator::setBillboardReady(bool ready)
{
    if (m_billboardReady == ready)
        return;
    m_billboardReady = ready;
    emit billboardReadyChanged(ready);
}

void ContentLocator::raiseRevision()
{
    ++m_revision;
    emit revisionChanged(m_revision);
}

void ContentLocator::activatePlaylistLibrary(ContentLibrary library, bool preview)
{
    if (!preview)
        StartupMemoryGuard::trimBeforeLibrarySwap(false); // the classification is rescheduled below
    m_aware.setActiveLibrary(library);
    m_contentService.clearCache();
    if (!preview)
        m_scratchCache.clear();
    // Raised after the swap and the clearing, since directly connected slots run inside the emit
    // and may load at once.
    raiseRevision();
    if (!preview)
        ClassifiedCatalogService::instance().scheduleRebuild(std::move(library));
}

// Raises no revision and leaves the scratch map alone, unlike resetToMock.
void ContentLocator::releaseHeavyLibraryBeforeRebuild()
{
    if (!hasActiveLibrary())
        return;
    m_aware.setActiveLibrary(std::nullopt);
    m_contentService.clearCache();
    ClassifiedCatalogService::instance().clear();
}

void ContentLocator::resetToMock()
{
    if (!hasActiveLibrary())
        return;
    m_aware.setActiveLibrary(std::nullopt);
    m_contentService.clearCache();
    m_scratchCache.clear();
    raiseRevision();
    ClassifiedCatalogService::instance().clear();
}

} // namespace tesk
