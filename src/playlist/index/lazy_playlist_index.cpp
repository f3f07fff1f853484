// The playlist index provider: its state, hashing, resets, the index built from a
// content library and the public surface of the body loads and sections, which
// IndexBodyLoader and IndexSections carry out.
#include "playlist/index/lazy_playlist_index.h"
#include "platform/async/async_counters.h"

#include "playlist/parser/section_parser.h"
#include "playlist/parser/text_sha1.h"
#include "catalog/active_sources_registry.h"
#include "catalog/library_mirror_store.h"
#include "catalog/catalog_entry_store.h"
#include "playlist/index/lazy_section_cache.h"
#include "content/models/content_hash.h"
#include "content/models/entry_address.h"
#include "playlist/index/series_grouping.h"
#include "platform/debug/debug_log.h"
#include "platform/debug/perf_log.h"
#include "platform/i18n/app_strings.h"
#include "platform/async/clock.h"
#include "platform/memory/release_in_worker.h"
#include "platform/memory/return_freed_memory.h"
#include "platform/text/utf8_scan.h"
#include "platform/async/worker_pool.h"
#include "playlist/index/content_library_index_bootstrap.h"
#include "playlist/index/playlist_index_helpers.h"

#include <QElapsedTimer>
#include <QPointer>

#include <algorithm>
#include <utility>

namespace tesk {

LazyPlaylistIndex &LazyPlaylistIndex::instance()
{
    // Lives for the whole process; never destroyed after the application object.
    static auto *provider = new LazyPlaylistIndex();
    return *provider;
}

LazyPlaylistIndex::LazyPlaylistIndex(QObject *parent) : LazyPlaylistIndex(Services{}, parent) {}

LazyPlaylistIndex::LazyPlaylistIndex(Services services, QObject *parent)
    : PlaylistIndexReader(parent), m_services(services),
      m_filmWrites({[this]() -> CatalogEntryStore & { return catalogSql(); },
                    [this](const QString &hash) { return m_deletedHashes.contains(hash); }, kMoviesToSqlDelayMs,
                    kFreedMemoryDelayMs}),
      m_sections(*this), m_bodyLoader(*this), m_catalogue(*this)
{
    // Section and body files a killed process was writing left their temporaries.
    detach(LazySectionCache::removeStaleTemporaries(), "index: stale temporaries");
}

LazyPlaylistIndex::~LazyPlaylistIndex() = default;

CatalogEntryStore &LazyPlaylistIndex::catalogSql()
{
    return m_services.catalogSql ? *m_services.catalogSql : CatalogEntryStore::instance();
}

ActiveSourcesRegistry &LazyPlaylistIndex::activeSources()
{
    return m_services.activeSources ? *m_services.activeSources : ActiveSourcesRegistry::instance();
}

LibraryMirrorStore &LazyPlaylistIndex::catalogMirror()
{
    return m_services.catalogMirror ? *m_services.catalogMirror : LibraryMirrorStore::instance();
}

void LazyPlaylistIndex::setActiveSource(const QString &name, const QString &id)
{
    m_activeSourceName = name;
    m_activeSourceId = id;
}

// --- Internal state steps ---------------------------------------------------

void LazyPlaylistIndex::notify()
{
    if (!m_disposed)
        emit changed();
}

void LazyPlaylistIndex::setState(const PlaylistIndexState::Changes &changes)
{
    m_state = m_state.copyWith(changes);
}

void LazyPlaylistIndex::setLoadStatus(std::optional<QString> text)
{
    m_loadStatusText = std::move(text);
    notify();
}

void LazyPlaylistIndex::setCurrentHash(std::optional<QString> hash)
{
    m_currentHash = std::move(hash);
    if (m_currentHash && !m_currentHash->isEmpty()) {
        m_deletedHashes.remove(*m_currentHash); // indexed again: its data is wanted again
        activeSources().setSingle(*m_currentHash, m_activeSourceName, m_activeSourceId);
    } else {
        activeSources().clear();
    }
}

void LazyPlaylistIndex::invalidateCaches()
{
    ++m_cacheGeneration;
    clearListCaches();
}

void LazyPlaylistIndex::clearListCaches()
{
    // The group summaries and catalogue sections built from the manifest and the
    // statistics are cached beside the index; they are emptied here, so every
    // change of the index reaches them.
    m_catalogue.clear();
    ++m_listCacheGeneration;
}

void LazyPlaylistIndex::emptySectionsAndSeries()
{
    m_sections.clear();
}

void LazyPlaylistIndex::dropIndex()
{
    // Whatever still runs for the dropped index (a load that timed out, a section
    // load, a series map build) finds its generation gone and drops its result.
    m_generation.next();
    m_loadGeneration.next();
    if (m_homeRailPreloadReset)
        m_homeRailPreloadReset();
    m_manifest.reset();
    dropRawBody();
    setCurrentHash(std::nullopt);
    emptySectionsAndSeries();
    m_bodyLoader.forgetRunningLoad();
    invalidateCaches();
    setState({.status = IndexLoadStatus::idle, .loadedCount = 0, .clearSeriesKey = true, .clearSeason = true});
    notify();
}

IndexLoadStatus LazyPlaylistIndex::sectionStatus(ContentSection section) const
{
    return m_sections.status(section);
}

std::optional<QString> LazyPlaylistIndex::sectionError(ContentSection section) const
{
    return m_sections.error(section);
}

QCoro::Task<> LazyPlaylistIndex::loadSection(ContentSection section)
{
    return m_sections.load(section);
}

PlaylistIndex LazyPlaylistIndex::index()
{
    return m_sections.index();
}

QCoro::Task<SeriesMapPtr> LazyPlaylistIndex::ensureSeriesMapReady()
{
    return m_sections.ensureSeriesMapReady();
}


qint64 LazyPlaylistIndex::manifestSectionCount(ContentSection section) const
{
    return m_manifest ? m_manifest->counts.value(section, 0) : 0;
}

// --- Hashing ------------------------------------------------------------------

QString LazyPlaylistIndex::computeSha1(const QString &text)
{
    return sha1Hex(text);
}

QCoro::Task<QString> LazyPlaylistIndex::hashUtf8(QByteArray utf8)
{
    // The content hash is that of the text's UTF-8 form: these very bytes.
    auto work = runInWorker([utf8 = std::move(utf8)] { return QString::fromLatin1(CryptoDigest::sha1Hex(utf8)); });
    co_return co_await std::move(work);
}

QCoro::Task<QString> LazyPlaylistIndex::hashBody(QString body)
{
    // The worker shares the body's characters: nothing is copied, and the UI thread
    // spends no time on the tens of megabytes of a large playlist.
    auto work = runInWorker([body = std::move(body)] { return computeSha1(body); });
    co_return co_await std::move(work);
}

// --- Loading --------------------------------------------------------------------

QCoro::Task<> LazyPlaylistIndex::loadFromString(QString body, std::optional<QString> knownHash)
{
    return m_bodyLoader.load(IndexBodyLoader::HandedBody{std::move(body), {}, false}, std::move(knownHash),
                             std::nullopt);
}

QCoro::Task<> LazyPlaylistIndex::loadHashedBody(QString body, QString hash)
{
    return m_bodyLoader.load(IndexBodyLoader::HandedBody{std::move(body), {}, false}, std::nullopt, std::move(hash));
}

QCoro::Task<> LazyPlaylistIndex::loadUtf8Body(QByteArray utf8, QString hash)
{
    return m_bodyLoader.load(IndexBodyLoader::HandedBody{{}, std::move(utf8), true}, std::nullopt, std::move(hash));
}

void LazyPlaylistIndex::dropRawBody()
{
    if (m_rawBody)
        releaseInWorker(std::move(*m_rawBody));
    m_rawBody.reset();
}

QCoro::Task<bool> LazyPlaylistIndex::tryLoadFromDiskCache(QString hash)
{
    return m_bodyLoader.tryLoadFromDiskCache(std::move(hash));
}

QCoro::Task<> LazyPlaylistIndex::waitUntilReady()
{
    if (m_state.status != IndexLoadStatus::ready && m_bodyLoader.isRunning())
        co_await m_bodyLoader.waitForRunningLoad();
}

void LazyPlaylistIndex::reportLoadStatus()
{
    setLoadStatus(QStringLiteral("Descargando lista…"));
}

void LazyPlaylistIndex::resetForPlaylistSwitch()
{
    ++m_switchCount;
    dropIndex();
}

QCoro::Task<> LazyPlaylistIndex::clearIndexCache()
{
    // Raised at once: a background load must not hand a body over during the clear.
    ++m_switchCount;
    // Writes already queued would bring files back after the clear.
    co_await m_diskJobs.drain();
    co_await LazySectionCache::clear();
    dropIndex();
}

void LazyPlaylistIndex::dispose()
{
    m_disposed = true;
    disconnect(this, &LazyPlaylistIndex::changed, nullptr, nullptr);
}

QCoro::Task<> LazyPlaylistIndex::waitForBackgroundWrites()
{
    co_await m_diskJobs.drain();
}

QCoro::Task<bool> LazyPlaylistIndex::deleteIndexedData(QString hash)
{
    if (!isContentHash(hash))
        co_return false;
    if (m_currentHash == hash)
        dropIndex();
    // Films still waiting for their delay drop out; a write already running ends
    // before the rows are deleted.
    m_deletedHashes.insert(hash);
    // A clean-up left running when the index goes away (its owner closing) stops there.
    QPointer<LazyPlaylistIndex> self(this);
    co_await m_filmWrites.waitForWritesOf(hash);
    if (!self)
        co_return false;
    co_await m_diskJobs.drain();
    if (!self)
        co_return false;
    co_await LazySectionCache::deleteForHash(hash);
    if (!self)
        co_return false;
    co_await catalogSql().deleteForHash(hash);
    if (!self)
        co_return false;
    co_await catalogMirror().deleteForHash(hash);
    co_return true;
}

// --- Index from a content library ---------------------------------------------------

QCoro::Task<bool> LazyPlaylistIndex::bootstrapFromContentLibrary(ContentLibrary library, QString hash,
                                                                         bool persistManifest)
{
    if (m_state.status == IndexLoadStatus::ready && m_manifest)
        co_return true;
    if (m_state.status == IndexLoadStatus::loading) {
        co_await waitUntilReady();
        co_return m_state.status == IndexLoadStatus::ready && m_manifest.has_value();
    }
    // The hash names files and rows: only a real content hash is taken.
    if (!isContentHash(hash))
        co_return false;

    setState({.status = IndexLoadStatus::loading, .loadedCount = 0, .clearSeriesKey = true, .clearSeason = true});
    notify();
    const Token loadToken = m_loadGeneration.next();
    const Token indexToken = m_generation.next();
    try {
        // Large libraries are turned into entries off the UI thread.
        // The address check of each section is made there too, while its entries are hot.
        // The library moves into the job: when this frame held the last share, ending
        // it freed hundreds of thousands of items on the UI thread.
        auto building = [library = std::move(library), hash] {
            std::pair<ContentLibraryIndexBootstrap::Result, QHash<ContentSection, bool>> out;
            out.first = ContentLibraryIndexBootstrap::build(library, hash);
            for (const auto &[section, entries] : out.first.sections)
                out.second.insert(section, index_helpers::hasInvalidStreamUrl(entries));
            return out;
        };
        auto work = runInWorker(std::move(building));
        auto builtAndChecks = co_await std::move(work);
        ContentLibraryIndexBootstrap::Result &built = builtAndChecks.first;
        const QHash<ContentSection, bool> &invalidUrls = builtAndChecks.second;
        if (!m_loadGeneration.isCurrent(loadToken) || !m_generation.isCurrent(indexToken))
            co_return false; // a body load or a reset took over meanwhile

        setCurrentHash(hash);
        m_manifest = built.manifest;
        dropRawBody();
        emptySectionsAndSeries();
        invalidateCaches();
        for (auto &[section, entries] : built.sections)
            m_sections.setReady(section, std::move(entries), invalidUrls.value(section));
        const qint64 total = built.manifest.total;
        setState({.status = IndexLoadStatus::ready, .loadedCount = total});
        PerfLog::_emit(QStringLiteral("LazyIndex bootstrap library entries=") + QString::number(total)
                        + QStringLiteral(" persist=") + (persistManifest ? QStringLiteral("true") : QStringLiteral("false")));
        if (persistManifest)
            m_diskJobs.enqueue([manifest = built.manifest] { return LazySectionCache::saveManifest(manifest); },
                               "writing a library manifest");
        m_isPreviewIndex = !persistManifest;
        notify();
        co_return true;
    } catch (const std::exception &error) {
        if (!m_loadGeneration.isCurrent(loadToken) || !m_generation.isCurrent(indexToken))
            co_return false;
        PerfLog::_emit(QStringLiteral("LazyIndex bootstrap ERROR: ") + index_helpers::errorText(error));
        setState({.status = IndexLoadStatus::error, .errorMsg = index_helpers::errorText(error)});
        notify();
        co_return false;
    }
}

void LazyPlaylistIndex::discardPreviewIndex()
{
    if (!m_isPreviewIndex)
        return;
    PerfLog::_emit(QStringLiteral("INDEX preview descartado — cargando índice real"));
    m_isPreviewIndex = false;
    dropIndex();
}

// --- Series navigation ---------------------------------------------------------

void LazyPlaylistIndex::openSeries(const QString &key)
{
    const PlaylistIndex current = index();
    PlaylistIndexState::Changes changes{.activeSeriesKey = key};
    if (const SeriesGroup *series = current.seriesMap->find(key)) {
        const QList<int> seasons = series->sortedSeasons();
        if (!seasons.isEmpty())
            changes.activeSeason = seasons.first();
    }
    setState(changes);
    notify();
}

void LazyPlaylistIndex::clearSeriesNavigation()
{
    if (!m_state.activeSeriesKey && !m_state.activeSeason)
        return;
    setState({.clearSeriesKey = true, .clearSeason = true});
    notify();
}

} // namespace tesk
