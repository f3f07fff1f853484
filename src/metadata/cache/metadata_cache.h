#pragma once

#include "metadata/cache/metadata_file_cache.h"

#include <QCoro/QCoroTask>

#include <functional>

namespace tesk {

class Preferences;

// The legacy metadata entries of the preference store (keys beginning "meta_v1_"):
// nothing writes them any more; they are only counted and removed.
class MetadataCache {
public:
    QCoro::Task<int> cachedCount();
    QCoro::Task<> clearAll();

private:
    Preferences *store();
    Preferences *m_store = nullptr; // kept after the first use
};

// The metadata cache as the settings pages see it: the legacy entries and the record
// files of "tesk_tmdb_cache". Clearing also drops the records and not-found marks held
// in memory (through `forgetInMemory`), so nothing is shown from a cleared cache.
class MetadataCacheRepository {
public:
    // The program's own: the enrichment's record folder and its memory records.
    MetadataCacheRepository();
    MetadataCacheRepository(MetadataFileCache files, std::function<void()> forgetInMemory);

    QCoro::Task<int> count();
    // Legacy entries at 500 bytes each plus the real size of the record files.
    QCoro::Task<qint64> sizeBytes();
    QCoro::Task<> clearAll();

    static constexpr qint64 kLegacyEntryBytes = 500;

private:
    MetadataCache m_cache;
    MetadataFileCache m_files;
    std::function<void()> m_forgetInMemory;
};

} // namespace tesk
