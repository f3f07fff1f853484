#include "features/playlists/application/tesk_playlist_index_provider.h"
#include "core/platform/async_counters.h"
#include <QPointer>

#include "core/cache/playlist/tesk_section_parser.h"
#include "core/cache/playlist/text_sha1.h"
#include "core/catalog/active_sources_registry.h"
#include "core/catalog/catalog_database.h"
#include "core/catalog/catalog_sql_store.h"
#include "core/content/cache/tesk_lazy_section_cache.h"
#include "core/content/models/content_hash.h"
#include "core/content/services/series_grouping.h"
#include "core/debug/debug_log.h"
#include "core/debug/tesk_perf.h"
#include "core/i18n/app_strings.h"
#include "core/platform/clock.h"
#include "features/playlists/application/content_library_index_bootstrap.h"

#include <QElapsedTimer>
#include <QPointer>

#include <algorithm>
#include <utility>

namespace tesk {

namespace {

QString errorText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

// Failure texts shown to the user carry no technical prefix.
QString withoutExceptionPrefix(QString message)
{
    const qsizetype at = message.indexOf(QStringLiteral("Exception: "));
    if (at >= 0)
        message.remove(at, 11);
    return message;
}

const QString &noActivePlaylistText()
{
    static const QString text = QStringLiteral("No hay una lista de reproducción activa");
    return text;
}

const QString &downloadFailedText()
{
    static const QString text = QStringLiteral("No se pudo descargar la lista de canales (M3U)");
    return text;
}

const QString &bodyChangedText()
{
    static const QString text =
        QStringLiteral("La lista de canales ha cambiado en el servidor; actualiza la lista para ver esta sección");
    return text;
}

// The manifest stored for `hash`, or none when it is missing, unreadable or names
// another body.
QCoro::Task<std::optional<TeskPlaylistManifest>> loadStoredManifest(QString hash)
{
    const std::optional<Json> stored = co_await TeskLazySectionCache::loadManifest(hash);
    if (!stored)
        co_return std::nullopt;
    try {
        TeskPlaylistManifest manifest = TeskPlaylistManifest::fromJson(*stored);
        if (manifest.hash != hash)
            co_return std::nullopt;
        co_return manifest;
    } catch (...) {
        co_return std::nullopt;
    }
}

// Whether the text ends inside an entry: its last "#EXTINF" line has no address
// line after it. A body cut there cannot grow by appending: the first address of
// the appended text would complete that entry.
bool endsWithPendingEntry(QStringView text)
{
    qsizetype end = text.size();
    while (end > 0) {
        qsizetype start = end;
        while (start > 0 && text[start - 1] != u'\n' && text[start - 1] != u'\r')
            --start;
        QStringView line = text.sliced(start, end - start);
        while (!line.isEmpty() && line.back().isSpace())
            line.chop(1);
        if (!line.isEmpty()) {
            if (line.startsWith(u"#EXTINF"))
                return true;
            if (line.front() != u'#')
                return false; // an address (or a stray line): nothing is pending after it
        }
        end = start > 0 ? start - 1 : 0;
        if (end > 0 && text[end] == u'\n' && text[end - 1] == u'\r')
            --end;
    }
    return false;
}

// Entries of appended text read by the same rules as a full scan of the body, with
// positions counted from `startIndex`, in text order.
// The entries of an appended tail, all sections in one scan, with positions
// counted on from the old body's entries.
QCoro::Task<M3UEntryList> parseTailEntries(QString tail, qint64 startIndex)
{
    M3UEntryList all;
    if (tail.size() <= TeskPlaylistIndexProvider::kMaxWorkerChars) {
        auto work = runInWorker([tail] { return parseAllSectionsFromM3U(tail); });
        all = co_await std::move(work);
    } else {
        auto parsing = parseAllSectionsFromM3UAsync(std::move(tail));
        all = co_await std::move(parsing);
    }
    for (M3UEntry &entry : all)
        entry.index += startIndex;
    co_return all;
}

// Distinct non-empty group titles of the entries, in order of first appearance.
// Entries of one group mostly stand together, so a repeat of the previous title
// is skipped without a lookup.
QStringList distinctGroupTitles(const M3UEntryList &entries)
{
    QStringList titles;
    QSet<QString> seen;
    const QString *previous = nullptr;
    for (const M3UEntry &entry : entries) {
        if (entry.group.isEmpty() || (previous && *previous == entry.group))
            continue;
        previous = &entry.group;
        if (!seen.contains(entry.group)) {
            seen.insert(entry.group);
            titles.append(entry.group);
        }
    }
    return titles;
}

// The same for a section of any size: large ones are walked in a worker.
QCoro::Task<QStringList> distinctGroupTitlesAsync(M3UEntryList entries)
{
    if (entries.size() <= TeskLazySectionCache::kEntriesPerSlice)
        co_return distinctGroupTitles(entries);
    auto work = runInWorker([entries] { return distinctGroupTitles(entries); });
    co_return co_await std::move(work);
}

QStringList sortedByCharacterCode(QStringList titles)
{
    std::sort(titles.begin(), titles.end()); // QString's < compares UTF-16 code units
    return titles;
}

} // namespace

// ---------------------------------------------------------------------------

TeskPlaylistIndexProvider &TeskPlaylistIndexProvider::instance()
{
    // Lives for the whole process; never destroyed after the application object.
    static auto *provider = new TeskPlaylistIndexProvider();
    return *provider;
}

TeskPlaylistIndexProvider::TeskPlaylistIndexProvider(QObject *parent) : TeskPlaylistIndexProvider(Services{}, parent) {}

TeskPlaylistIndexProvider::TeskPlaylistIndexProvider(Services services, QObject *parent)
    : QObject(parent), m_services(services)
{
}

TeskPlaylistIndexProvider::~TeskPlaylistIndexProvider() = default;

CatalogSqlStore &TeskPlaylistIndexProvider::catalogSql()
{
    return m_services.catalogSql ? *m_services.catalogSql : CatalogSqlStore::instance();
}

ActiveSourcesRegistry &TeskPlaylistIndexProvider::activeSources()
{
    return m_services.activeSources ? *m_services.activeSources : ActiveSourcesRegistry::instance();
}

CatalogDatabase &TeskPlaylistIndexProvider::catalogMirror()
{
    return m_services.catalogMirror ? *m_services.catalogMirror : CatalogDatabase::instance();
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
    releaseInWorker(std::exchange(m_sections, {}));
    clearSectionStats();
    m_sectionStatus.clear();
    m_sectionErrors.clear();
    m_sectionLoads.clear();
    releaseInWorker(std::exchange(m_seriesMap, {}));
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
    m_rawBody.reset();
    setCurrentHash(std::nullopt);
    emptySectionsAndSeries();
    m_loadFlight.forget();
    m_loadFlightBody.reset();
    invalidateCaches();
    setState({.status = TeskLoadStatus::idle, .loadedCount = 0, .clearSeriesKey = true, .clearSeason = true});
    notify();
}

TeskLoadStatus TeskPlaylistIndexProvider::sectionStatus(ContentSection section) const
{
    // A section without a recorded status answers false to every status query.
    return m_sectionStatus.value(section, TeskLoadStatus::idle);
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

QCoro::Task<QString> TeskPlaylistIndexProvider::computeSha1ChunkedAsync(QString text, std::optional<qint64> endChars)
{
    qsizetype end = text.size();
    if (endChars && *endChars <= end)
        end = qsizetype(qMax<qint64>(0, *endChars));
    TextSha1 sha1;
    const QStringView view(text);
    for (qsizetype at = 0; at < end;) {
        qsizetype length = qMin(kHashChunkChars, end - at);
        // A surrogate pair is never split between two chunks.
        if (at + length < end && view[at + length - 1].isHighSurrogate())
            ++length;
        sha1.addText(view.sliced(at, length));
        at += length;
        co_await yieldToEventLoop(hashYields());
    }
    co_return sha1.hexDigest();
}

QCoro::Task<QString> TeskPlaylistIndexProvider::hashBody(QString body)
{
    if (body.size() <= kMaxWorkerChars) {
        auto work = runInWorker([body] { return computeSha1(body); });
        co_return co_await std::move(work);
    }
    co_return co_await computeSha1ChunkedAsync(body);
}

// --- Loading --------------------------------------------------------------------

QCoro::Task<> TeskPlaylistIndexProvider::loadFromString(QString body, std::optional<QString> knownHash)
{
    const QPointer<TeskPlaylistIndexProvider> self(this);
    bool sameBody = false;
    if (m_loadFlight.isRunning() && m_loadFlightBody && m_loadFlightBody->size() == body.size()) {
        sameBody = m_loadFlightBody->isSharedWith(body);
        if (!sameBody) {
            // Two copies of a large body are compared in a worker, not on the UI thread.
            const QString running = *m_loadFlightBody;
            auto comparing = runInWorker([running, body] { return running == body; });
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
        [this, body, knownHash, loadToken] { return loadFromStringImpl(body, knownHash, loadToken); });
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

QCoro::Task<> TeskPlaylistIndexProvider::loadFromStringImpl(QString body, std::optional<QString> knownHash,
                                                            Token loadToken)
{
    // Counted until this coroutine ends, also when a newer load dropped it.
    ++m_runningLoads;
    const auto counted = std::shared_ptr<void>(nullptr, [self = QPointer<TeskPlaylistIndexProvider>(this)](void *) {
        if (self)
            --self->m_runningLoads;
    });
    auto stillCurrent = [this, loadToken] { return m_loadGeneration.isCurrent(loadToken); };

    QString hash;
    try {
        // The body is always hashed: a caller's hash of an earlier download would
        // index changed content under the old name.
        hash = co_await hashBody(body);
        if (!stillCurrent())
            co_return;
        if (knownHash && !knownHash->isEmpty() && *knownHash != hash)
            DebugLog::line(QStringLiteral("[Index]"),
                           QStringLiteral("given content hash does not match the body; using the body's hash"));

        if (m_state.status == TeskLoadStatus::ready && m_manifest && m_currentHash == hash)
            co_return;

        try {
            const bool appended = co_await tryIncrementalAppend(body, hash, loadToken);
            if (appended || !stillCurrent())
                co_return;
        } catch (const std::exception &error) {
            if (!stillCurrent())
                co_return;
            TeskPerf::_emit(QStringLiteral("INCREMENTAL refresh ERROR (fallback full): ") + errorText(error));
        }
    } catch (const std::exception &error) {
        if (!stillCurrent())
            co_return;
        TeskPerf::_emit(QStringLiteral("LazyIndex ERROR: ") + errorText(error));
        setState({.status = TeskLoadStatus::error, .errorMsg = errorText(error), .loadedCount = 0});
        notify();
        co_return;
    }

    // Full load.
    m_generation.next();
    setState({.status = TeskLoadStatus::loading, .loadedCount = 0, .clearSeriesKey = true, .clearSeason = true});
    m_manifest.reset();
    notify();
    m_rawBody = body;
    try {
        setCurrentHash(hash);
        m_diskJobs.enqueue([hash, chars = body.size()] { return TeskLazySectionCache::saveBodyChars(hash, chars); },
                           "saving the body length");
        emptySectionsAndSeries();
        invalidateCaches();

        std::optional<TeskPlaylistManifest> manifest = co_await loadStoredManifest(hash);
        if (!stillCurrent())
            co_return;
        const bool fromDisk = manifest.has_value();
        if (!manifest) {
            TeskPerf::_emit(QStringLiteral("LazyIndex manifest scan start bytes=") + QString::number(body.size()));
            setLoadStatus(QStringLiteral("Analizando la lista…"));
            if (body.size() <= kMaxWorkerChars) {
                std::function<TeskPlaylistManifest(const QString &)> scan = m_services.scanManifest;
                if (!scan)
                    scan = &parseManifestFromM3U;
                auto work = runInWorker([scan, body] { return scan(body); });
                manifest = co_await std::move(work);
            } else {
                manifest = co_await parseManifestFromM3UAsync(body);
            }
            if (!stillCurrent())
                co_return;
            const QString total = QString::number(manifest->total);
            TeskPerf::_emit(QStringLiteral("LazyIndex manifest scan done entries=") + total);
            setLoadStatus(AppStrings::tr(QStringLiteral("Guardando catálogo")) + QStringLiteral(" (") + total
                          + u' ' + AppStrings::tr(QStringLiteral("títulos")) + QStringLiteral(")…"));
            co_await TeskLazySectionCache::saveManifest(manifest->toJson());
            if (!stillCurrent())
                co_return;
        }

        m_manifest = manifest;
        m_isPreviewIndex = false;
        setState({.status = TeskLoadStatus::ready, .loadedCount = manifest->total});
        TeskPerf::_emit(QStringLiteral("LazyIndex ready entries=") + QString::number(manifest->total));
        setLoadStatus(std::nullopt);

        if (fromDisk) {
            // The body file stored with that manifest is relied on. Should it have
            // gone (the system cleans cache folders), it is written again now rather
            // than downloaded again when a section is opened.
            const std::optional<QString> file = co_await TeskLazySectionCache::rawBodyFile(hash);
            if (!stillCurrent())
                co_return;
            if (file)
                m_rawBody.reset();
            else
                m_diskJobs.enqueue([this, hash, body] { return saveBodyThenRelease(hash, body); },
                                   "writing the playlist body");
        } else {
            m_diskJobs.enqueue([this, hash, body] { return saveBodyThenRelease(hash, body); },
                               "writing the playlist body");
        }
        notify();
    } catch (const std::exception &error) {
        if (!stillCurrent())
            co_return;
        TeskPerf::_emit(QStringLiteral("LazyIndex ERROR: ") + errorText(error));
        setState({.status = TeskLoadStatus::error, .errorMsg = errorText(error)});
        notify();
    }
}

QCoro::Task<> TeskPlaylistIndexProvider::saveBodyThenRelease(QString hash, QString body)
{
    const QPointer<TeskPlaylistIndexProvider> self(this);
    co_await TeskLazySectionCache::saveRawBody(hash, body);
    // Dropped from memory only once it is really on disk.
    const std::optional<QString> file = co_await TeskLazySectionCache::rawBodyFile(hash);
    if (self && file && m_currentHash == hash)
        m_rawBody.reset();
}

QCoro::Task<bool> TeskPlaylistIndexProvider::tryIncrementalAppend(QString body, QString newHash, Token loadToken)
{
    if (!m_currentHash || m_currentHash->isEmpty() || *m_currentHash == newHash
        || m_state.status != TeskLoadStatus::ready || !m_manifest)
        co_return false;
    // After a section was opened the section files and rows of the old body may be
    // ahead of what an append can move; the full load is taken then.
    if (!m_sectionLoads.empty())
        co_return false;

    const QString oldHash = *m_currentHash;
    const TeskPlaylistManifest oldManifest = *m_manifest;
    const Token indexToken = m_generation.current();
    auto unchanged = [this, loadToken, indexToken] {
        return m_loadGeneration.isCurrent(loadToken) && m_generation.isCurrent(indexToken);
    };

    const std::optional<qint64> oldLength = co_await TeskLazySectionCache::loadBodyChars(oldHash);
    if (!unchanged() || !oldLength || *oldLength <= 0)
        co_return false;
    if (body.size() <= *oldLength || body.size() - *oldLength > kMaxAppendChars)
        co_return false;
    const qsizetype oldChars = qsizetype(*oldLength);
    if (body.at(oldChars - 1) != u'\n')
        co_return false;
    if (endsWithPendingEntry(QStringView(body).first(oldChars)))
        co_return false;
    QElapsedTimer stopwatch;
    stopwatch.start();

    const QString oldPartHash = co_await computeSha1ChunkedAsync(body, *oldLength);
    if (!unchanged() || oldPartHash != oldHash)
        co_return false;

    const M3UEntryList tail = co_await parseTailEntries(body.mid(oldChars), oldManifest.total);
    if (!unchanged())
        co_return false;

    // New entries by section, sections in the order they first appear in the tail.
    OrderedMap<ContentSection, M3UEntryList> added;
    for (const M3UEntry &entry : tail)
        added[entry.section].push_back(entry);

    m_generation.next();
    for (const auto &[section, entries] : added) {
        auto loaded = m_sections.find(section);
        if (loaded == m_sections.end())
            continue; // parsed later from the new body
        // A reader that holds the old list keeps it as it was (the list detaches).
        loaded->append(entries);
        removeSectionStats(section);
    }
    m_seriesMap.reset();
    m_seriesMapEntryCount = 0;

    TeskPlaylistManifest grown = oldManifest;
    grown.hash = newHash;
    for (const auto &[section, entries] : added) {
        grown.counts[section] += entries.size();
        QStringList titles = grown.groups.value(section);
        const QSet<QString> known(titles.begin(), titles.end());
        for (const QString &title : distinctGroupTitles(entries))
            if (!known.contains(title))
                titles.append(title);
        grown.groups[section] = sortedByCharacterCode(std::move(titles));
    }
    grown.total = oldManifest.total + tail.size();

    m_manifest = grown;
    setCurrentHash(newHash);
    m_rawBody = body;
    setState({.status = TeskLoadStatus::ready, .loadedCount = grown.total});
    invalidateCaches();
    setLoadStatus(std::nullopt);
    notify();

    QStringList parts;
    for (const auto &[section, entries] : added)
        parts << contentSectionName(section) + u'+' + QString::number(entries.size());
    TeskPerf::_emit(QStringLiteral("INCREMENTAL refresh +") + QString::number(tail.size()) + QStringLiteral(" (")
                    + parts.join(u' ') + QStringLiteral(") in ") + QString::number(stopwatch.elapsed())
                    + QStringLiteral("ms"));

    QHash<ContentSection, M3UEntryList> addedBySection;
    for (const auto &[section, entries] : added)
        addedBySection.insert(section, entries);
    persistIncremental(oldManifest, grown, body.size(), addedBySection, body);
    co_return true;
}

void TeskPlaylistIndexProvider::persistIncremental(TeskPlaylistManifest oldManifest, TeskPlaylistManifest newManifest,
                                                   qint64 bodyChars, QHash<ContentSection, M3UEntryList> newEntries,
                                                   QString body)
{
    m_diskJobs.enqueue(
        [this, oldManifest, newManifest, bodyChars, newEntries, body, loaded = m_sections] {
            return persistIncrementalJob(oldManifest, newManifest, bodyChars, newEntries, body, loaded);
        },
        "persisting an incremental refresh");
}

QCoro::Task<> TeskPlaylistIndexProvider::persistIncrementalJob(TeskPlaylistManifest oldManifest,
                                                               TeskPlaylistManifest newManifest, qint64 bodyChars,
                                                               QHash<ContentSection, M3UEntryList> newEntries,
                                                               QString body,
                                                               QHash<ContentSection, M3UEntryList> loadedSections)
{
    const QString oldHash = oldManifest.hash;
    const QString newHash = newManifest.hash;
    const QPointer<TeskPlaylistIndexProvider> self(this);
    try {
        co_await TeskLazySectionCache::saveManifest(newManifest.toJson());
        co_await TeskLazySectionCache::saveBodyChars(newHash, bodyChars);
        for (ContentSection section : kAllContentSections) {
            if (auto loaded = loadedSections.constFind(section); loaded != loadedSections.constEnd())
                co_await TeskLazySectionCache::saveSection(newHash, section, *loaded);
            else
                co_await TeskLazySectionCache::appendToSectionFile(oldHash, newHash, section,
                                                                   newEntries.value(section));
            co_await Clock::instance().sleepMs(kSectionFilePauseMs);
        }
        if (!self)
            throw std::runtime_error("the index was closed");
        co_await moveCatalogueRows(oldHash, newHash, newEntries.value(ContentSection::movies));
        if (!self)
            throw std::runtime_error("the index was closed");
        co_await TeskLazySectionCache::saveRawBody(newHash, body);
        // The old body is the only full copy until the new one is on disk.
        const std::optional<QString> written = co_await TeskLazySectionCache::rawBodyFile(newHash);
        if (!written)
            throw std::runtime_error("the grown body could not be written; the old files are kept");
        // The old body may be the current index again (the list was rolled back
        // while its files moved): then its files are the index's own and stay.
        if (!self || m_currentHash != oldHash)
            co_await TeskLazySectionCache::deleteForHash(oldHash);
        if (self && m_currentHash == newHash)
            m_rawBody.reset();
        TeskPerf::_emit(QStringLiteral("INCREMENTAL persist done hash=") + newHash);
    } catch (const std::exception &error) {
        TeskPerf::_emit(QStringLiteral("INCREMENTAL persist ERROR: ") + errorText(error));
    }
}

QCoro::Task<> TeskPlaylistIndexProvider::moveCatalogueRows(QString oldHash, QString newHash, M3UEntryList addedFilms)
{
    // A films write of the old hash still running would go on adding batches under
    // the old hash after the move, and then mark that hash's films section whole
    // with only the batches after the move in it. One that has not started yet
    // starts after the move, finds the rows gone and writes them whole.
    const QPointer<TeskPlaylistIndexProvider> self(this);
    const auto moved = std::make_shared<Completion>();
    m_rowMoves.insert(oldHash, moved);
    co_await waitForFilmWritesOf(oldHash);
    // The new films join the moved films section in the move itself: moved first
    // and appended after, a process ending in between would leave the section
    // taken for whole without them.
    if (self)
        co_await catalogSql().rehash(oldHash, newHash, std::move(addedFilms));
    if (self && m_rowMoves.value(oldHash) == moved)
        m_rowMoves.remove(oldHash);
    moved->complete();
}

QCoro::Task<> TeskPlaylistIndexProvider::waitForFilmWritesOf(QString hash)
{
    const QPointer<TeskPlaylistIndexProvider> self(this);
    const QList<std::shared_ptr<Completion>> writes = m_filmWrites.values(hash);
    for (const std::shared_ptr<Completion> &write : writes) {
        co_await *write;
        if (!self)
            co_return;
    }
}

QCoro::Task<> TeskPlaylistIndexProvider::waitForRowMoves(QString hash)
{
    const QPointer<TeskPlaylistIndexProvider> self(this);
    while (self) {
        const std::shared_ptr<Completion> moving = m_rowMoves.value(hash);
        if (!moving)
            co_return;
        co_await *moving;
    }
}

QCoro::Task<bool> TeskPlaylistIndexProvider::tryLoadFromDiskCache(QString hash)
{
    if (m_state.status == TeskLoadStatus::ready && m_manifest)
        co_return true;
    if (m_state.status == TeskLoadStatus::loading) {
        co_await waitUntilReady();
        co_return m_state.status == TeskLoadStatus::ready && m_manifest.has_value();
    }
    try {
        const Token loadToken = m_loadGeneration.current();
        const Token indexToken = m_generation.current();
        const std::optional<TeskPlaylistManifest> manifest = co_await loadStoredManifest(hash);
        if (!m_loadGeneration.isCurrent(loadToken) || !m_generation.isCurrent(indexToken))
            co_return m_state.status == TeskLoadStatus::ready && m_manifest.has_value(); // the index moved meanwhile
        if (!manifest)
            co_return false;
        if (m_currentHash != hash)
            m_generation.next(); // work still running for another body must not land here
        setCurrentHash(hash);
        m_manifest = manifest;
        m_isPreviewIndex = false;
        invalidateCaches();
        setState({.status = TeskLoadStatus::ready, .loadedCount = manifest->total});
        TeskPerf::_emit(QStringLiteral("LazyIndex disk manifest entries=") + QString::number(manifest->total));
        notify();
        co_return true;
    } catch (const std::exception &error) {
        TeskPerf::_emit(QStringLiteral("LazyIndex disk manifest ERROR: ") + errorText(error));
        co_return false;
    }
}

QCoro::Task<> TeskPlaylistIndexProvider::waitUntilReady()
{
    if (m_state.status != TeskLoadStatus::ready && m_loadFlight.isRunning())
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
    co_await TeskLazySectionCache::clear();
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
    co_await waitForFilmWritesOf(hash);
    if (!self)
        co_return false;
    co_await m_diskJobs.drain();
    if (!self)
        co_return false;
    co_await TeskLazySectionCache::deleteForHash(hash);
    if (!self)
        co_return false;
    co_await catalogSql().deleteForHash(hash);
    if (!self)
        co_return false;
    co_await catalogMirror().deleteForHash(hash);
    co_return true;
}

// --- Sections on demand ---------------------------------------------------------------

QCoro::Task<> TeskPlaylistIndexProvider::loadSection(ContentSection section)
{
    if (m_loadFlight.isRunning())
        co_await m_loadFlight.wait();
    if (isSectionReady(section))
        co_return;
    if (auto found = m_sectionLoads.find(section);
        found != m_sectionLoads.end() && found->second && found->second->isRunning()) {
        auto running = found->second;
        co_await running->wait();
        co_return;
    }
    auto flight = std::make_shared<SingleFlight<>>();
    m_sectionLoads[section] = flight;
    const Token token = m_generation.current();
    auto running = flight->run([this, section, token] { return loadSectionInternal(section, token); });
    co_await std::move(running);
}

QCoro::Task<> TeskPlaylistIndexProvider::loadSectionInternal(ContentSection section, Token token)
{
    QElapsedTimer stopwatch;
    stopwatch.start();
    m_sectionStatus[section] = TeskLoadStatus::loading;
    m_sectionErrors.remove(section);
    notify();

    const std::optional<QString> hash = m_currentHash;
    const std::optional<QString> body = m_rawBody;
    if (!hash || hash->isEmpty()) {
        m_sectionStatus[section] = TeskLoadStatus::error;
        m_sectionErrors[section] = noActivePlaylistText();
        notify();
        co_return;
    }

    try {
        M3UEntryList entries;
        bool fromCache = false;
        const std::optional<M3UEntryList> cached = co_await TeskLazySectionCache::loadSection(*hash, section);
        if (!isCurrent(token))
            co_return;
        if (cached) {
            entries = *cached;
            fromCache = true;
        } else {
            std::optional<QString> file = co_await TeskLazySectionCache::rawBodyFile(*hash);
            if (!isCurrent(token))
                co_return;
            if (!file && !body) {
                const SpillResult spill = co_await ensureRawBodySpilled(*hash);
                if (!isCurrent(token))
                    co_return;
                if (spill.bodyChanged)
                    throw std::runtime_error(bodyChangedText().toStdString());
                if (!spill.path)
                    throw std::runtime_error(downloadFailedText().toStdString());
                file = spill.path;
            }
            if (file) {
                entries = co_await parseSectionFromFileAsync(*file, section);
            } else if (body->size() <= kMaxWorkerChars) {
                auto work = runInWorker([args = SectionParseArgs{*body, section}] { return parseSectionFromM3U(args); });
                entries = co_await std::move(work);
            } else {
                SectionParseArgs args{*body, section};
                auto parsing = parseSectionFromM3UAsync(std::move(args));
                entries = co_await std::move(parsing);
            }
            if (!isCurrent(token))
                co_return;
            m_diskJobs.enqueue([hash = *hash, section, entries] {
                return TeskLazySectionCache::saveSection(hash, section, entries);
            },
                               "writing a section file");
        }

        const QStringList titles = co_await distinctGroupTitlesAsync(entries);
        if (!isCurrent(token))
            co_return;
        m_sections[section] = entries;
        TeskPerf::_emit(QStringLiteral("SECTION ") + contentSectionName(section) + QStringLiteral(" READY ")
                        + (fromCache ? QStringLiteral("cache") : QStringLiteral("parse")) + QStringLiteral(" n=")
                        + QString::number(entries.size()) + QStringLiteral(" in ")
                        + QString::number(stopwatch.elapsed()) + QStringLiteral("ms"));
        healManifestWithSection(section, entries.size(), titles);
        if (section == ContentSection::movies)
            detach(indexMoviesToSqlLater(*hash, entries), "indexing the films");
        removeSectionStats(section);
        m_sectionStatus[section] = TeskLoadStatus::ready;
        invalidateCaches();
        notify();
    } catch (const std::exception &error) {
        if (!isCurrent(token))
            co_return;
        m_sectionStatus[section] = TeskLoadStatus::error;
        m_sectionErrors[section] = withoutExceptionPrefix(errorText(error));
        notify();
    }
}

QCoro::Task<TeskPlaylistIndexProvider::SpillResult> TeskPlaylistIndexProvider::ensureRawBodySpilled(QString hash)
{
    SpillResult stored;
    stored.path = co_await TeskLazySectionCache::rawBodyFile(hash);
    if (stored.path)
        co_return stored;
    if (!m_m3uDownloader)
        co_return SpillResult{};
    // Concurrent section loads of this hash share one download.
    std::shared_ptr<SingleFlight<SpillResult>> &slot = m_rawBodySpills[hash];
    if (!slot)
        slot = std::make_shared<SingleFlight<SpillResult>>();
    const std::shared_ptr<SingleFlight<SpillResult>> flight = slot;
    const QPointer<TeskPlaylistIndexProvider> self(this);
    SpillResult result;
    try {
        auto spill = flight->run([this, hash] { return spillRawBody(hash); });
        result = co_await std::move(spill);
    } catch (...) {
    }
    if (self && !flight->isRunning() && m_rawBodySpills.value(hash) == flight)
        m_rawBodySpills.remove(hash);
    co_return result;
}

QCoro::Task<TeskPlaylistIndexProvider::SpillResult> TeskPlaylistIndexProvider::spillRawBody(QString hash)
{
    const QPointer<TeskPlaylistIndexProvider> self(this);
    auto download = m_m3uDownloader();
    const std::optional<QString> downloaded = co_await std::move(download);
    // The hash's data may have been deleted while the download ran.
    if (!self || m_deletedHashes.contains(hash) || !downloaded || downloaded->isEmpty())
        co_return SpillResult{};
    // The list may have changed on its server since it was indexed: a different
    // body stored under this hash would give sections that disagree with the
    // manifest and with every other section file of the hash.
    const QString downloadedHash = co_await hashBody(*downloaded);
    if (downloadedHash != hash) {
        TeskPerf::_emit(QStringLiteral("SECTION body download does not match hash=") + hash);
        SpillResult changed;
        changed.bodyChanged = true;
        co_return changed;
    }
    co_await TeskLazySectionCache::saveRawBody(hash, *downloaded);
    SpillResult spilled;
    spilled.path = co_await TeskLazySectionCache::rawBodyFile(hash);
    co_return spilled;
}

void TeskPlaylistIndexProvider::healManifestWithSection(ContentSection section, qsizetype entryCount,
                                                        const QStringList &titles)
{
    if (!m_manifest || entryCount == 0)
        return;
    const qint64 oldCount = m_manifest->counts.value(section, 0);
    const qsizetype oldGroupCount = m_manifest->groups.value(section).size();
    if (oldCount == entryCount && oldGroupCount >= titles.size())
        return;

    TeskPlaylistManifest healed = *m_manifest;
    healed.counts[section] = entryCount;
    healed.groups[section] = sortedByCharacterCode(titles);
    qint64 total = 0;
    for (const auto &[s, count] : healed.counts)
        total += count;
    healed.total = total;
    TeskPerf::_emit(QStringLiteral("MANIFEST healed ") + contentSectionName(section) + QStringLiteral(": ")
                    + QString::number(oldCount) + QStringLiteral("→") + QString::number(entryCount)
                    + QStringLiteral(" groups ") + QString::number(oldGroupCount) + QStringLiteral("→")
                    + QString::number(titles.size()));
    m_manifest = healed;
    m_diskJobs.enqueue([json = healed.toJson()] { return TeskLazySectionCache::saveManifest(json); },
                       "writing a healed manifest");
    invalidateCaches();
}

QCoro::Task<> TeskPlaylistIndexProvider::waitForFilmWrites()
{
    const QList<std::shared_ptr<Completion>> pending = m_pendingFilmTasks;
    for (const std::shared_ptr<Completion> &task : pending)
        co_await *task;
}

QCoro::Task<> TeskPlaylistIndexProvider::indexMoviesToSqlLater(QString hash, M3UEntryList entries)
{
    const QPointer<TeskPlaylistIndexProvider> self(this);
    const auto finished = std::make_shared<Completion>();
    m_pendingFilmTasks.append(finished);
    ++m_filmWritesInDelay;
    co_await Clock::instance().sleepMs(kMoviesToSqlDelayMs);
    if (self)
        --m_filmWritesInDelay;
    if (self && !m_deletedHashes.contains(hash)) {
        try {
            // Rows being moved to a grown body's hash are not written meanwhile; the
            // check and the start of the write below are one step, with no move between.
            bool stored = false;
            do {
                co_await waitForRowMoves(hash);
                if (!self)
                    break;
                stored = co_await catalogSql().hasSection(hash, ContentSection::movies);
            } while (self && m_rowMoves.contains(hash));
            if (!stored && self && !m_deletedHashes.contains(hash)) {
                const auto done = std::make_shared<Completion>();
                m_filmWrites.insert(hash, done);
                try {
                    co_await catalogSql().writeSection(hash, ContentSection::movies, entries);
                } catch (...) {
                }
                if (self)
                    m_filmWrites.remove(hash, done);
                done->complete();
            }
        } catch (...) {
        }
    }
    // The index may have let go of these films meanwhile: this can be the last
    // copy of a large section.
    releaseInWorker(std::move(entries));
    if (self)
        m_pendingFilmTasks.removeOne(finished);
    finished->complete();
}

// --- Series map ----------------------------------------------------------------

PlaylistIndex TeskPlaylistIndexProvider::index()
{
    const M3UEntryList series = m_sections.value(ContentSection::series);
    if (m_seriesMapEntryCount != series.size() && !m_seriesMapBuild.isRunning()) {
        if (series.isEmpty()) {
            m_seriesMap = std::make_shared<const SeriesMap>();
            m_seriesMapEntryCount = 0;
        } else {
            startSeriesMapRebuild(series);
        }
    }
    static const SeriesMapPtr emptyMap = std::make_shared<const SeriesMap>();
    return PlaylistIndex{m_sections.value(ContentSection::live), m_sections.value(ContentSection::movies),
                         m_sections.value(ContentSection::radio), m_sections.value(ContentSection::channels247),
                         m_seriesMap ? m_seriesMap : emptyMap};
}

void TeskPlaylistIndexProvider::startSeriesMapRebuild(M3UEntryList seriesEntries)
{
    detach(rebuildSeriesMap(std::move(seriesEntries)), "building the series map");
}

QCoro::Task<> TeskPlaylistIndexProvider::rebuildSeriesMap(M3UEntryList seriesEntries)
{
    if (m_seriesMapBuild.isRunning()) {
        co_await m_seriesMapBuild.wait();
        co_return;
    }
    const Token token = m_generation.current();
    auto build = m_seriesMapBuild.run([this, seriesEntries, token] { return buildSeriesMap(seriesEntries, token); });
    co_await std::move(build);
}

QCoro::Task<> TeskPlaylistIndexProvider::buildSeriesMap(M3UEntryList seriesEntries, Token token)
{
    const QPointer<TeskPlaylistIndexProvider> self(this);
    try {
        SeriesMap map = co_await groupSeriesEntriesAsync(seriesEntries);
        if (!self || !isCurrent(token))
            co_return; // built for an index that is gone
        releaseInWorker(std::exchange(m_seriesMap, std::make_shared<const SeriesMap>(std::move(map))));
        m_seriesMapEntryCount = seriesEntries.size();
        removeSectionStats(ContentSection::series);
        // Lists derived from the old map (a screen's rail built while it was empty)
        // must be made again: a new generation tells their holders.
        invalidateCaches();
        notify();
    } catch (...) {
        // The previous map stays; the next read of the index tries again.
    }
}

QCoro::Task<SeriesMapPtr> TeskPlaylistIndexProvider::ensureSeriesMapReady()
{
    // Results are returned as copies: QCoro's co_return moves out of a named
    // non-const value, which would empty the member.
    auto seriesCount = [this] { return m_sections.value(ContentSection::series).size(); };
    if (m_seriesMap && m_seriesMapEntryCount == seriesCount())
        co_return SeriesMapPtr(m_seriesMap);
    if (m_seriesMapBuild.isRunning()) {
        co_await m_seriesMapBuild.wait();
        if (m_seriesMap && m_seriesMapEntryCount == seriesCount())
            co_return SeriesMapPtr(m_seriesMap);
    }
    const M3UEntryList series = m_sections.value(ContentSection::series);
    if (series.isEmpty()) {
        m_seriesMap = std::make_shared<const SeriesMap>();
        m_seriesMapEntryCount = 0;
        co_return SeriesMapPtr(m_seriesMap);
    }
    co_await rebuildSeriesMap(series);
    co_return m_seriesMap ? SeriesMapPtr(m_seriesMap) : std::make_shared<const SeriesMap>();
}

void TeskPlaylistIndexProvider::openSeries(const QString &key)
{
    const PlaylistIndex current = index();
    TeskPlaylistIndexState::Changes changes{.activeSeriesKey = key};
    if (const SeriesGroup *series = current.seriesMap->find(key)) {
        const QList<int> seasons = series->sortedSeasons();
        if (!seasons.isEmpty())
            changes.activeSeason = seasons.first();
    }
    setState(changes);
    notify();
}

void TeskPlaylistIndexProvider::clearSeriesNavigation()
{
    if (!m_state.activeSeriesKey && !m_state.activeSeason)
        return;
    setState({.clearSeriesKey = true, .clearSeason = true});
    notify();
}

// --- Index from a content library ---------------------------------------------------

QCoro::Task<bool> TeskPlaylistIndexProvider::bootstrapFromContentLibrary(ContentLibrary library, QString hash,
                                                                         bool persistManifest)
{
    if (m_state.status == TeskLoadStatus::ready && m_manifest)
        co_return true;
    if (m_state.status == TeskLoadStatus::loading) {
        co_await waitUntilReady();
        co_return m_state.status == TeskLoadStatus::ready && m_manifest.has_value();
    }
    // The hash names files and rows: only a real content hash is taken.
    if (!isContentHash(hash))
        co_return false;

    setState({.status = TeskLoadStatus::loading, .loadedCount = 0, .clearSeriesKey = true, .clearSeason = true});
    notify();
    const Token loadToken = m_loadGeneration.next();
    const Token indexToken = m_generation.next();
    try {
        // Large libraries are turned into entries off the UI thread.
        auto work = runInWorker([library, hash] { return ContentLibraryIndexBootstrap::build(library, hash); });
        ContentLibraryIndexBootstrap::Result built = co_await std::move(work);
        if (!m_loadGeneration.isCurrent(loadToken) || !m_generation.isCurrent(indexToken))
            co_return false; // a body load or a reset took over meanwhile

        setCurrentHash(hash);
        m_manifest = built.manifest;
        m_rawBody.reset();
        emptySectionsAndSeries();
        invalidateCaches();
        for (auto &[section, entries] : built.sections) {
            m_sections.insert(section, std::move(entries));
            removeSectionStats(section);
            m_sectionStatus[section] = TeskLoadStatus::ready;
        }
        const qint64 total = built.manifest.total;
        setState({.status = TeskLoadStatus::ready, .loadedCount = total});
        TeskPerf::_emit(QStringLiteral("LazyIndex bootstrap library entries=") + QString::number(total)
                        + QStringLiteral(" persist=") + (persistManifest ? QStringLiteral("true") : QStringLiteral("false")));
        if (persistManifest)
            m_diskJobs.enqueue([json = built.manifest.toJson()] { return TeskLazySectionCache::saveManifest(json); },
                               "writing a library manifest");
        m_isPreviewIndex = !persistManifest;
        notify();
        co_return true;
    } catch (const std::exception &error) {
        if (!m_loadGeneration.isCurrent(loadToken) || !m_generation.isCurrent(indexToken))
            co_return false;
        TeskPerf::_emit(QStringLiteral("LazyIndex bootstrap ERROR: ") + errorText(error));
        setState({.status = TeskLoadStatus::error, .errorMsg = errorText(error)});
        notify();
        co_return false;
    }
}

void TeskPlaylistIndexProvider::discardPreviewIndex()
{
    if (!m_isPreviewIndex)
        return;
    TeskPerf::_emit(QStringLiteral("INDEX preview descartado — cargando índice real"));
    m_isPreviewIndex = false;
    dropIndex();
}

YieldCounter &TeskPlaylistIndexProvider::hashYields()
{
    static YieldCounter counter;
    return counter;
}

YieldCounter &TeskPlaylistIndexProvider::statisticsYields()
{
    static YieldCounter counter;
    return counter;
}

} // namespace tesk
