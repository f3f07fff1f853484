/*
 * Counts, sizes and clears the metadata cache as the sum of two stores: leftover preference keys
 * and record files on disk. MetadataCacheRepository asks MetadataCache for the first and
 * MetadataFileCache for the second, one after the other, and ends a clear with the in-memory hook.
 */
#include "metadata/cache/metadata_cache.h"

#include "metadata/tmdb_enrichment_service.h"
#include "platform/preferences/preferences.h"

namespace tesk {

namespace {
const QString kLegacyPrefix = QStringLiteral("meta_v1_");
}

Preferences *MetadataCache::store()
{
    if (!m_store)
        m_store = &Preferences::instance();
    return m_store;
}

QCoro::Task<int> MetadataCache::cachedCount()
{
    co_return int(store()->keys(kLegacyPrefix).size());
}

QCoro::Task<> MetadataCache::clearAll()
{
    Preferences *preferences = store();
    for (const QString &key : preferences->keys(kLegacyPrefix))
        preferences->remove(key); // failures are ignored
    co_return;
}

MetadataCacheRepository::MetadataCacheRepository()
    : MetadataCacheRepository(TmdbEnrichmentService::instance().diskCache(),
                              [] { TmdbEnrichmentService::instance().forgetRecords(); })
{
}

MetadataCacheRepository::MetadataCacheRepository(MetadataFileCache files, std::function<void()> forgetInMemory)
    : m_files(std::move(files)), m_forgetInMemory(std::move(forgetInMemory))
{
}

QCoro::Task<int> MetadataCacheRepository::count()
{
    const int legacy = co_await m_cache.cachedCount();
    const int files = co_await m_files.count();
    co_return legacy + files;
}

QCoro::Task<qint64> MetadataCacheRepository::sizeBytes()
{
    const int legacy = co_await m_cache.cachedCount();
    const qint64 files = co_await m_files.sizeBytes();
    // Legacy entries are estimated, not measured: 3 of them beside 2000 bytes of files give 3 *
    // 500 + 2000 = 3500.
    co_return legacy * kLegacyEntryBytes + files;
}

QCoro::Task<> MetadataCacheRepository::clearAll()
{
    co_await m_cache.clearAll();
    co_await m_files.clear();
    // An empty std::function is skipped, since calling one throws std::bad_function_call.
    if (m_forgetInMemory)
        m_forgetInMemory();
}

} // namespace tesk
