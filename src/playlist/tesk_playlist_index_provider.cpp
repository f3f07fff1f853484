// The playlist index provider: its state, hashing, loading a body (a full scan or
// the stored manifest), resets and the index built from a content library.
// Sections and the series map, the films store writes and the incremental refresh
// live in files of their own beside this one.
#include "playlist/tesk_playlist_index_provider.h"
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
#include "playlist/tesk_playlist_index_helpers.h"

#include <QElapsedTimer>
#include <QPointer>

#include <algorithm>
#include <utility>

namespace tesk {

namespace {

// UTF-16 units of the text of valid UTF-8 bytes: one per character, two for a
// character of four bytes (a surrogate pair).
// The manifest stored for `hash`, or none when it is missing, unreadable or names
// another body.
QCoro::Task<std::optional<PlaylistManifest>> loadStoredManifest(QString hash)
{
    const std::optional<Json> stored = co_await LazySectionCache::loadManifest(hash);
    if (!stored)
        co_return std::nullopt;
    try {
        PlaylistManifest manifest = PlaylistManifest::fromJson(*stored);
        if (manifest.hash != hash)
            co_return std::nullopt;
        co_return manifest;
    } catch (...) {
        co_return std::nullopt;
    }
}

} // namespace

TeskPlaylistIndexProvider &TeskPlaylistIndexProvider::instance()
{
    // Lives for the whole process; never destroyed after the application object.
    static auto *provider = new TeskPlaylistIndexProvider();
    return *provider;
}

TeskPlaylistIndexProvider::TeskPlaylistIndexProvider(QObject *parent) : TeskPlaylistIndexProvider(Services{}, parent) {}

TeskPlaylistIndexProvider::TeskPlaylistIndexProvider(Services services, QObject *parent)
    : PlaylistIndexReader(parent), m_services(services),
      m_filmWrites({[this]() -> CatalogEntryStore & { return catalogSql(); },
                    [this](const QString &hash) { return m_deletedHashes.contains(hash); }, kMoviesToSqlDelayMs,
                    kFreedMemoryDelayMs})
{
    // Section and body files a killed process was writing left their temporaries.
    detach(LazySectionCache::removeStaleTemporaries(), "index: stale temporaries");
}

TeskPlaylistIndexProvider::~TeskPlaylistIndexProvider() = default;

CatalogEntryStore &TeskPlaylistIndexProvider::catalogSql()
{
    return m_services.catalogSql ? *m_services.catalogSql : CatalogEntryStore::instance();
}

ActiveSourcesRegistry &TeskPlaylistIndexProvider::activeSources()
{
    return m_services.activeSources ? *m_services.activeSources : ActiveSourcesRegistry::instance();
}

LibraryMirrorStore &TeskPlaylistIndexProvider::catalogMirror()
{
    return m_services.catalogMirror ? *m_services.catalogMirror : LibraryMirrorStore::instance();
}

void TeskPlaylistIndexProvider::setActiveSource(const QString &name, const QString &id)
{
    m_activeSourceName = name;
    m_activeSourceId = id;
}

// --- Internal state steps ---------------------------------------------------

void TeskPlaylistIndexProvider::notify()
{
    if (!m_disposed)
        emit changed();
}

void TeskPlaylistIndexProvider::setState(const TeskPlaylistIndexState::Changes &changes)
{
    m_state = m_state.copyWith(changes);
}

void TeskPlaylistIndexProvider::setLoadStatus(std::optional<QString> text)
{
    m_loadStatusText = std::move(text);
    notify();
}

void TeskPlaylistIndexProvider::setCurrentHash(std::optional<QString> hash)
{
    m_currentHash = std::move(hash);
    if (m_currentHash && !m_currentHash->isEmpty()) {
        m_deletedHashes.remove(*m_currentHash); // indexed again: its data is wanted again
        activeSources().setSingle(*m_currentHash, m_activeSourceName, m_activeSourceId);
    } else {
        activeSources().clear();
    }
}

void TeskPlaylistIndexProvider::invalidateCaches()
{
    ++m_cacheGeneration;
    m_addressChecks.clear();
    clearListCaches();
}

void TeskPlaylistIndexProvider::clearListCaches()
{
    // The group summaries and catalogue sections built from the manifest and the
    // statistics are cached beside the index; they are emptied here, so every
    // change of the index reaches them.
    m_summaryCache.clear();
    m_catalogSectionCache.clear();
    ++m_listCacheGeneration;
}

void TeskPlaylistIndexProvider::removeSectionStats(ContentSection section)
{
    m_sectionYearCounts.remove(section);
    m_sectionGroupCounts.remove(section);
    m_sectionDomainCounts.remove(section);
    ++m_statsEpoch[section];
}

void TeskPlaylistIndexProvider::clearSectionStats()
{
    m_sectionYearCounts.clear();
    m_sectionGroupCounts.clear();
    m_sectionDomainCounts.clear();
    // A count still running finds its epoch moved and drops what it counted; it
    // leaves m_statsInProgress itself.
    for (ContentSection section : kAllContentSections)
        ++m_statsEpoch[section];
}

void TeskPlaylistIndexProvider::emptySectionsAndSeries()
{
    // The old list's entries are the biggest thing the program frees: their memory
    // goes back to the system, not only to the allocator, and the address starts only
    // they held go back to the table, for the next list's addresses.
    auto old = std::make_pair(std::exchange(m_sections, {}), std::exchange(m_seriesMap, {}));
    (void)startInWorker([old = std::move(old)]() mutable {
        old = {};
        AddressPrefixTable::shared().releaseUnheld();
        (void)returnFreedMemory();
    });
    clearSectionStats();
    m_sectionStatus.clear();
    m_sectionErrors.clear();
    m_sectionLoads.clear();
    m_seriesMapEntryCount = 0;
}

void TeskPlaylistIndexProvider::dropIndex()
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
    m_loadFlight.forget();
    m_loadFlightBody.reset();
    invalidateCaches();
    setState({.status = IndexLoadStatus::idle, .loadedCount = 0, .clearSeriesKey = true, .clearSeason = true});
    notify();
}

IndexLoadStatus TeskPlaylistIndexProvider::sectionStatus(ContentSection section) const
{
    // A section without a recorded status answers false to every status query.
    return m_sectionStatus.value(section, IndexLoadStatus::idle);
}

std::optional<QString> TeskPlaylistIndexProvider::sectionError(ContentSection section) const
{
    return m_sectionErrors.value(section, std::nullopt);
}

qint64 TeskPlaylistIndexProvider::manifestSectionCount(ContentSection section) const
{
    return m_manifest ? m_manifest->counts.value(section, 0) : 0;
}

// --- Hashing ------------------------------------------------------------------

QString TeskPlaylistIndexProvider::computeSha1(const QString &text)
{
    return sha1Hex(text);
}

QCoro::Task<QString> TeskPlaylistIndexProvider::hashUtf8(QByteArray utf8)
{
    // The content hash is that of the text's UTF-8 form: these very bytes.
    auto work = runInWorker([utf8 = std::move(utf8)] { return QString::fromLatin1(CryptoDigest::sha1Hex(utf8)); });
    co_return co_await std::move(work);
}

QCoro::Task<QString> TeskPlaylistIndexProvider::hashBody(QString body)
{
    // The worker shares the body's characters: nothing is copied, and the UI thread
    // spends no time on the tens of megabytes of a large playlist.
    auto work = runInWorker([body = std::move(body)] { return computeSha1(body); });
    co_return co_await std::move(work);
}

// --- Loading --------------------------------------------------------------------

QCoro::Task<> TeskPlaylistIndexProvider::loadFromString(QString body, std::optional<QString> knownHash)
{
    return loadBody(HandedBody{std::move(body), {}, false}, std::move(knownHash), std::nullopt);
}

QCoro::Task<> TeskPlaylistIndexProvider::loadHashedBody(QString body, QString hash)
{
    return loadBody(HandedBody{std::move(body), {}, false}, std::nullopt, std::move(hash));
}

QCoro::Task<> TeskPlaylistIndexProvider::loadUtf8Body(QByteArray utf8, QString hash)
{
    return loadBody(HandedBody{{}, std::move(utf8), true}, std::nullopt, std::move(hash));
}

QCoro::Task<> TeskPlaylistIndexProvider::loadBody(HandedBody body, std::optional<QString> knownHash,
                                                  std::optional<QString> bodyHash)
{
    const QPointer<TeskPlaylistIndexProvider> self(this);
    bool sameBody = false;
    if (m_loadFlight.isRunning() && m_loadFlightBody && m_loadFlightBody->isUtf8 == body.isUtf8
        && m_loadFlightBody->size() == body.size()) {
        sameBody = m_loadFlightBody->isSharedWith(body);
        if (!sameBody) {
            // Two copies of a large body are compared in a worker, not on the UI thread.
            const HandedBody running = *m_loadFlightBody;
            auto comparing = runInWorker([running, body] { return running.sameContent(body); });
            sameBody = co_await std::move(comparing);
            if (!self)
                co_return;
            sameBody = sameBody && m_loadFlight.isRunning() && m_loadFlightBody
                       && m_loadFlightBody->isSharedWith(running);
        }
    }
    if (sameBody) {
        // The same body: the running load serves both callers.
        const Token joined = m_loadGeneration.current();
        co_await m_loadFlight.wait();
        if (self && !m_loadGeneration.isCurrent(joined))
            throw IndexSupersededError("superseded by a newer load");
        co_return;
    }
    // Another body: this load supersedes the running one, whose caller learns so.
    if (m_loadFlight.isRunning())
        m_loadFlight.forget();
    m_loadFlightBody = body;
    const quint64 flightId = ++m_loadFlightId;
    const Token loadToken = m_loadGeneration.next();
    auto running = m_loadFlight.run(
        [this, body, knownHash, bodyHash, loadToken] { return loadFromStringImpl(body, knownHash, bodyHash, loadToken); });
    auto timed = awaitWithTimeout(std::move(running), kLoadTimeoutMs);
    bool inTime = false;
    try {
        inTime = co_await std::move(timed);
    } catch (...) {
        if (self && flightId == m_loadFlightId) {
            m_loadFlight.forget();
            m_loadFlightBody.reset();
        }
        throw;
    }
    if (!self)
        co_return;
    // A later load may already have replaced this one (after a reset).
    if (flightId == m_loadFlightId) {
        m_loadFlight.forget();
        m_loadFlightBody.reset();
    }
    if (inTime && !m_loadGeneration.isCurrent(loadToken))
        throw IndexSupersededError("superseded by a newer load");
    if (!inTime)
        throw IndexTimeoutError(
            (QStringLiteral("Índice timeout (") + QString::number(body.size()) + QStringLiteral(" bytes)"))
                .toStdString());
}

QCoro::Task<std::optional<QString>> TeskPlaylistIndexProvider::appendCandidateText(HandedBody body, QString newHash)
{
    if (!body.isUtf8)
        co_return body.text;
    // Decoded only when an append may apply (a list refreshed before any section was
    // opened): the append reads the text.
    if (!mayAppendIncrementally(newHash))
        co_return std::nullopt;
    auto decoding = runInWorker([utf8 = body.utf8] { return QString::fromUtf8(utf8); });
    co_return co_await std::move(decoding);
}

QCoro::Task<> TeskPlaylistIndexProvider::loadFromStringImpl(HandedBody body, std::optional<QString> knownHash,
                                                            std::optional<QString> bodyHash, Token loadToken)
{
    // Counted until this coroutine ends, also when a newer load dropped it.
    ++m_runningLoads;
    const QPointer<TeskPlaylistIndexProvider> self(this);
    const auto counted = std::shared_ptr<void>(nullptr, [self](void *) {
        if (self)
            --self->m_runningLoads;
    });
    // A provider made for a tool or a test may go while a step is in a worker.
    auto stillCurrent = [self, loadToken] { return self && self->m_loadGeneration.isCurrent(loadToken); };

    QString hash;
    try {
        // The body is hashed unless the caller hashed this very body: a caller's hash
        // of an earlier download would index changed content under the old name.
        if (bodyHash) {
            hash = *bodyHash;
        } else {
            QCoro::Task<QString> hashing = body.isUtf8 ? hashUtf8(body.utf8) : hashBody(body.text);
            hash = co_await std::move(hashing);
            if (!stillCurrent())
                co_return;
        }
        if (knownHash && !knownHash->isEmpty() && *knownHash != hash)
            DebugLog::line(QStringLiteral("[Index]"),
                           QStringLiteral("given content hash does not match the body; using the body's hash"));

        if (m_state.status == IndexLoadStatus::ready && m_manifest && m_currentHash == hash)
            co_return;

        try {
            QCoro::Task<std::optional<QString>> decoding = appendCandidateText(body, hash);
            std::optional<QString> appendText = co_await std::move(decoding);
            if (!stillCurrent())
                co_return;
            bool appended = false;
            if (appendText) {
                QCoro::Task<bool> appending = tryIncrementalAppend(std::move(*appendText), hash, loadToken);
                appended = co_await std::move(appending);
            }
            if (appended || !stillCurrent())
                co_return;
        } catch (const std::exception &error) {
            if (!stillCurrent())
                co_return;
            PerfLog::_emit(QStringLiteral("INCREMENTAL refresh ERROR (fallback full): ") + index_helpers::errorText(error));
        }
    } catch (const std::exception &error) {
        if (!stillCurrent())
            co_return;
        PerfLog::_emit(QStringLiteral("LazyIndex ERROR: ") + index_helpers::errorText(error));
        setState({.status = IndexLoadStatus::error, .errorMsg = index_helpers::errorText(error), .loadedCount = 0});
        notify();
        co_return;
    }

    // Full load.
    m_generation.next();
    setState({.status = IndexLoadStatus::loading, .loadedCount = 0, .clearSeriesKey = true, .clearSeason = true});
    m_manifest.reset();
    notify();
    dropRawBody();
    // Alongside the manifest scan, a text is encoded: the body is kept in memory as
    // UTF-8. The length of its text (an incremental append finds the old body's end
    // by it) is the text's, or counted by the scan of bytes.
    auto encoding = runInWorker([text = body.text] { return text.toUtf8(); });
    qint64 textUnits = body.isUtf8 ? -1 : body.text.size();
    try {
        setCurrentHash(hash);
        emptySectionsAndSeries();
        invalidateCaches();

        std::optional<PlaylistManifest> manifest = co_await loadStoredManifest(hash);
        if (!stillCurrent())
            co_return;
        const bool fromDisk = manifest.has_value();
        if (!manifest) {
            PerfLog::_emit(QStringLiteral("LazyIndex manifest scan start bytes=") + QString::number(body.size()));
            setLoadStatus(QStringLiteral("Analizando la lista…"));
            // In a worker whatever the size: it shares the body, and the scan runs
            // at full speed instead of in slices between the UI's events.
            // The body's hash is known by now: the scan does not take it again.
            // Bytes are scanned a block of lines at a time: their text is never whole.
            const std::function<PlaylistManifest(const QString &)> scan = m_services.scanManifest;
            auto work = runInWorker([scan, body, hash] {
                ScannedBody scanned{PlaylistManifest(), BodyRuns{hash, nullptr}, -1};
                if (scan) {
                    scanned.manifest = scan(body.isUtf8 ? QString::fromUtf8(body.utf8) : body.text);
                    return scanned;
                }
                auto runs = std::make_shared<SectionRuns>();
                scanned.manifest = body.isUtf8 ? parseManifestFromUtf8(body.utf8, hash, runs.get(), &scanned.textUnits)
                                               : parseManifestFromM3U(body.text, hash, runs.get());
                scanned.runs.runs = std::move(runs);
                return scanned;
            });
            ScannedBody scanned = co_await std::move(work);
            if (!stillCurrent())
                co_return;
            manifest = std::move(scanned.manifest);
            m_bodyRuns = std::move(scanned.runs);
            if (body.isUtf8)
                textUnits = scanned.textUnits;
            const QString total = QString::number(manifest->total);
            PerfLog::_emit(QStringLiteral("LazyIndex manifest scan done entries=") + total);
            setLoadStatus(AppStrings::tr(QStringLiteral("Guardando catálogo")) + QStringLiteral(" (") + total
                          + u' ' + AppStrings::tr(QStringLiteral("títulos")) + QStringLiteral(")…"));
            co_await LazySectionCache::saveManifest(manifest->toJson());
            if (!stillCurrent())
                co_return;
        }

        QByteArray encoded = co_await std::move(encoding);
        if (!stillCurrent())
            co_return;
        if (textUnits < 0) {
            auto counting = runInWorker([utf8 = body.utf8] { return utf8_scan::utf16Length(utf8); });
            textUnits = co_await std::move(counting);
            if (!stillCurrent())
                co_return;
        }
        m_diskJobs.enqueue([hash, chars = textUnits] { return LazySectionCache::saveBodyChars(hash, chars); },
                           "saving the body length");
        m_rawBody = body.isUtf8 ? body.utf8 : std::move(encoded);
        m_manifest = manifest;
        m_isPreviewIndex = false;
        setState({.status = IndexLoadStatus::ready, .loadedCount = manifest->total});
        PerfLog::_emit(QStringLiteral("LazyIndex ready entries=") + QString::number(manifest->total));
        setLoadStatus(std::nullopt);

        if (fromDisk) {
            // The body file stored with that manifest is relied on. Should it have
            // gone (the system cleans cache folders), it is written again now rather
            // than downloaded again when a section is opened.
            const std::optional<QString> file = co_await LazySectionCache::rawBodyFile(hash);
            if (!stillCurrent())
                co_return;
            if (file)
                dropRawBody();
            else
                m_diskJobs.enqueue([this, hash, bytes = *m_rawBody]() mutable { return saveBodyThenRelease(hash, std::move(bytes)); },
                                   "writing the playlist body");
        } else {
            m_diskJobs.enqueue([this, hash, bytes = *m_rawBody]() mutable { return saveBodyThenRelease(hash, std::move(bytes)); },
                               "writing the playlist body");
        }
        notify();
    } catch (const std::exception &error) {
        if (!stillCurrent())
            co_return;
        PerfLog::_emit(QStringLiteral("LazyIndex ERROR: ") + index_helpers::errorText(error));
        setState({.status = IndexLoadStatus::error, .errorMsg = index_helpers::errorText(error)});
        notify();
    }
}

QCoro::Task<> TeskPlaylistIndexProvider::saveBodyThenRelease(QString hash, QByteArray body)
{
    const QPointer<TeskPlaylistIndexProvider> self(this);
    co_await LazySectionCache::saveRawBody(hash, body);
    // Dropped from memory only once it is really on disk.
    const std::optional<QString> file = co_await LazySectionCache::rawBodyFile(hash);
    if (self && file && m_currentHash == hash)
        dropRawBody();
    releaseInWorker(std::move(body));
}

void TeskPlaylistIndexProvider::dropRawBody()
{
    if (m_rawBody)
        releaseInWorker(std::move(*m_rawBody));
    m_rawBody.reset();
}

QCoro::Task<bool> TeskPlaylistIndexProvider::tryLoadFromDiskCache(QString hash)
{
    if (m_state.status == IndexLoadStatus::ready && m_manifest)
        co_return true;
    if (m_state.status == IndexLoadStatus::loading) {
        co_await waitUntilReady();
        co_return m_state.status == IndexLoadStatus::ready && m_manifest.has_value();
    }
    try {
        const Token loadToken = m_loadGeneration.current();
        const Token indexToken = m_generation.current();
        const std::optional<PlaylistManifest> manifest = co_await loadStoredManifest(hash);
        if (!m_loadGeneration.isCurrent(loadToken) || !m_generation.isCurrent(indexToken))
            co_return m_state.status == IndexLoadStatus::ready && m_manifest.has_value(); // the index moved meanwhile
        if (!manifest)
            co_return false;
        if (m_currentHash != hash)
            m_generation.next(); // work still running for another body must not land here
        setCurrentHash(hash);
        m_manifest = manifest;
        m_isPreviewIndex = false;
        invalidateCaches();
        setState({.status = IndexLoadStatus::ready, .loadedCount = manifest->total});
        PerfLog::_emit(QStringLiteral("LazyIndex disk manifest entries=") + QString::number(manifest->total));
        notify();
        co_return true;
    } catch (const std::exception &error) {
        PerfLog::_emit(QStringLiteral("LazyIndex disk manifest ERROR: ") + index_helpers::errorText(error));
        co_return false;
    }
}

QCoro::Task<> TeskPlaylistIndexProvider::waitUntilReady()
{
    if (m_state.status != IndexLoadStatus::ready && m_loadFlight.isRunning())
        co_await m_loadFlight.wait();
}

void TeskPlaylistIndexProvider::reportLoadStatus()
{
    setLoadStatus(QStringLiteral("Descargando lista…"));
}

void TeskPlaylistIndexProvider::resetForPlaylistSwitch()
{
    ++m_switchCount;
    dropIndex();
}

QCoro::Task<> TeskPlaylistIndexProvider::clearIndexCache()
{
    // Raised at once: a background load must not hand a body over during the clear.
    ++m_switchCount;
    // Writes already queued would bring files back after the clear.
    co_await m_diskJobs.drain();
    co_await LazySectionCache::clear();
    dropIndex();
}

void TeskPlaylistIndexProvider::dispose()
{
    m_disposed = true;
    disconnect(this, &TeskPlaylistIndexProvider::changed, nullptr, nullptr);
}

QCoro::Task<> TeskPlaylistIndexProvider::waitForBackgroundWrites()
{
    co_await m_diskJobs.drain();
}

QCoro::Task<bool> TeskPlaylistIndexProvider::deleteIndexedData(QString hash)
{
    if (!isContentHash(hash))
        co_return false;
    if (m_currentHash == hash)
        dropIndex();
    // Films still waiting for their delay drop out; a write already running ends
    // before the rows are deleted.
    m_deletedHashes.insert(hash);
    // A clean-up left running when the index goes away (its owner closing) stops there.
    QPointer<TeskPlaylistIndexProvider> self(this);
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

QCoro::Task<bool> TeskPlaylistIndexProvider::bootstrapFromContentLibrary(ContentLibrary library, QString hash,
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
        for (auto &[section, entries] : built.sections) {
            const auto inserted = m_sections.insert(section, std::move(entries));
            m_addressChecks[section] = AddressCheck{inserted->constData(), inserted->size(), invalidUrls.value(section)};
            removeSectionStats(section);
            m_sectionStatus[section] = IndexLoadStatus::ready;
        }
        const qint64 total = built.manifest.total;
        setState({.status = IndexLoadStatus::ready, .loadedCount = total});
        PerfLog::_emit(QStringLiteral("LazyIndex bootstrap library entries=") + QString::number(total)
                        + QStringLiteral(" persist=") + (persistManifest ? QStringLiteral("true") : QStringLiteral("false")));
        if (persistManifest)
            m_diskJobs.enqueue([json = built.manifest.toJson()] { return LazySectionCache::saveManifest(json); },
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

void TeskPlaylistIndexProvider::discardPreviewIndex()
{
    if (!m_isPreviewIndex)
        return;
    PerfLog::_emit(QStringLiteral("INDEX preview descartado — cargando índice real"));
    m_isPreviewIndex = false;
    dropIndex();
}

YieldCounter &TeskPlaylistIndexProvider::statisticsYields()
{
    static YieldCounter counter;
    return counter;
}

} // namespace tesk
