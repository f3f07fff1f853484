// Loading a body into the playlist index: a full load (the stored manifest, else a scan
// of the body), the manifest stored for a hash, and the incremental refresh of a body
// that only grew at its end, which adds the new entries to the loaded index and moves
// the stored files and rows to the new hash behind the UI.
#include "playlist/index/index_body_loader.h"

#include "playlist/index/lazy_section_cache.h"
#include "playlist/parser/text_sha1.h"
#include "platform/debug/debug_log.h"
#include "platform/debug/perf_log.h"
#include "platform/i18n/app_strings.h"
#include "platform/async/clock.h"
#include "platform/memory/release_in_worker.h"
#include "platform/text/utf8_scan.h"
#include "platform/async/worker_pool.h"
#include "playlist/index/playlist_index_helpers.h"
#include "playlist/index/lazy_playlist_index.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSet>

#include <utility>

namespace tesk {

namespace {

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
    if (tail.size() <= LazyPlaylistIndex::kMaxWorkerChars) {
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

} // namespace

IndexBodyLoader::IndexBodyLoader(LazyPlaylistIndex &index) : m_index(index) {}

IndexBodyLoader::~IndexBodyLoader() = default;

QCoro::Task<> IndexBodyLoader::waitForRunningLoad()
{
    if (m_flight.isRunning())
        co_await m_flight.wait();
}

void IndexBodyLoader::forgetRunningLoad()
{
    m_flight.forget();
    m_flightBody.reset();
}

std::shared_ptr<const SectionRuns> IndexBodyLoader::sectionRunsOf(const QString &hash) const
{
    if (m_bodyRuns && m_bodyRuns->hash == hash)
        return m_bodyRuns->runs;
    return nullptr;
}

QCoro::Task<> IndexBodyLoader::load(HandedBody body, std::optional<QString> knownHash,
                                    std::optional<QString> bodyHash)
{
    const QPointer<LazyPlaylistIndex> self(&m_index);
    bool sameBody = false;
    if (m_flight.isRunning() && m_flightBody && m_flightBody->isUtf8 == body.isUtf8
        && m_flightBody->size() == body.size()) {
        sameBody = m_flightBody->isSharedWith(body);
        if (!sameBody) {
            // Two copies of a large body are compared in a worker, not on the UI thread.
            const HandedBody running = *m_flightBody;
            auto comparing = runInWorker([running, body] { return running.sameContent(body); });
            sameBody = co_await std::move(comparing);
            if (!self)
                co_return;
            sameBody = sameBody && m_flight.isRunning() && m_flightBody
                       && m_flightBody->isSharedWith(running);
        }
    }
    if (sameBody) {
        // The same body: the running load serves both callers.
        const Token joined = m_index.m_loadGeneration.current();
        co_await m_flight.wait();
        if (self && !m_index.m_loadGeneration.isCurrent(joined))
            throw IndexSupersededError("superseded by a newer load");
        co_return;
    }
    // Another body: this load supersedes the running one, whose caller learns so.
    if (m_flight.isRunning())
        m_flight.forget();
    m_flightBody = body;
    const quint64 flightId = ++m_flightId;
    const Token loadToken = m_index.m_loadGeneration.next();
    auto running = m_flight.run(
        [this, body, knownHash, bodyHash, loadToken] { return loadImpl(body, knownHash, bodyHash, loadToken); });
    auto timed = awaitWithTimeout(std::move(running), kLoadTimeoutMs);
    bool inTime = false;
    try {
        inTime = co_await std::move(timed);
    } catch (...) {
        if (self && flightId == m_flightId) {
            m_flight.forget();
            m_flightBody.reset();
        }
        throw;
    }
    if (!self)
        co_return;
    // A later load may already have replaced this one (after a reset).
    if (flightId == m_flightId) {
        m_flight.forget();
        m_flightBody.reset();
    }
    if (inTime && !m_index.m_loadGeneration.isCurrent(loadToken))
        throw IndexSupersededError("superseded by a newer load");
    if (!inTime)
        throw IndexTimeoutError(
            (QStringLiteral("Índice timeout (") + QString::number(body.size()) + QStringLiteral(" bytes)"))
                .toStdString());
}

QCoro::Task<std::optional<QString>> IndexBodyLoader::appendCandidateText(HandedBody body, QString newHash)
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

QCoro::Task<> IndexBodyLoader::loadImpl(HandedBody body, std::optional<QString> knownHash,
                                        std::optional<QString> bodyHash, Token loadToken)
{
    // Counted until this coroutine ends, also when a newer load dropped it.
    ++m_runningLoads;
    const QPointer<LazyPlaylistIndex> self(&m_index);
    const auto counted = std::shared_ptr<void>(nullptr, [self](void *) {
        if (self)
            --self->m_bodyLoader.m_runningLoads;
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
            QCoro::Task<QString> hashing = body.isUtf8 ? LazyPlaylistIndex::hashUtf8(body.utf8)
                                                       : LazyPlaylistIndex::hashBody(body.text);
            hash = co_await std::move(hashing);
            if (!stillCurrent())
                co_return;
        }
        if (knownHash && !knownHash->isEmpty() && *knownHash != hash)
            DebugLog::line(QStringLiteral("[Index]"),
                           QStringLiteral("given content hash does not match the body; using the body's hash"));

        if (m_index.m_state.status == IndexLoadStatus::ready && m_index.m_manifest && m_index.m_currentHash == hash)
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
        m_index.setState(
            {.status = IndexLoadStatus::error, .errorMsg = index_helpers::errorText(error), .loadedCount = 0});
        m_index.notify();
        co_return;
    }

    // Full load.
    m_index.m_generation.next();
    m_index.setState(
        {.status = IndexLoadStatus::loading, .loadedCount = 0, .clearSeriesKey = true, .clearSeason = true});
    m_index.m_manifest.reset();
    m_index.notify();
    m_index.dropRawBody();
    // Alongside the manifest scan, a text is encoded: the body is kept in memory as
    // UTF-8. The length of its text (an incremental append finds the old body's end
    // by it) is the text's, or counted by the scan of bytes.
    auto encoding = runInWorker([text = body.text] { return text.toUtf8(); });
    qint64 textUnits = body.isUtf8 ? -1 : body.text.size();
    try {
        m_index.setCurrentHash(hash);
        m_index.emptySectionsAndSeries();
        m_index.invalidateCaches();

        std::optional<PlaylistManifest> manifest = co_await LazySectionCache::loadManifestOf(hash);
        if (!stillCurrent())
            co_return;
        const bool fromDisk = manifest.has_value();
        if (!manifest) {
            PerfLog::_emit(QStringLiteral("LazyIndex manifest scan start bytes=") + QString::number(body.size()));
            m_index.setLoadStatus(QStringLiteral("Analizando la lista…"));
            // In a worker whatever the size: it shares the body, and the scan runs
            // at full speed instead of in slices between the UI's events.
            // The body's hash is known by now: the scan does not take it again.
            // Bytes are scanned a block of lines at a time: their text is never whole.
            const std::function<PlaylistManifest(const QString &)> scan = m_index.m_services.scanManifest;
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
            m_index.setLoadStatus(AppStrings::tr(QStringLiteral("Guardando catálogo")) + QStringLiteral(" (") + total
                          + u' ' + AppStrings::tr(QStringLiteral("títulos")) + QStringLiteral(")…"));
            // Made in a statement of its own: the manifest is an aggregate taken by value.
            auto saving = LazySectionCache::saveManifest(*manifest);
            co_await std::move(saving);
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
        m_index.m_diskJobs.enqueue([hash, chars = textUnits] { return LazySectionCache::saveBodyChars(hash, chars); },
                           "saving the body length");
        m_index.m_rawBody = body.isUtf8 ? body.utf8 : std::move(encoded);
        m_index.m_manifest = manifest;
        m_index.m_isPreviewIndex = false;
        m_index.setState({.status = IndexLoadStatus::ready, .loadedCount = manifest->total});
        PerfLog::_emit(QStringLiteral("LazyIndex ready entries=") + QString::number(manifest->total));
        m_index.setLoadStatus(std::nullopt);

        if (fromDisk) {
            // The body file stored with that manifest is relied on. Should it have
            // gone (the system cleans cache folders), it is written again now rather
            // than downloaded again when a section is opened.
            const std::optional<QString> file = co_await LazySectionCache::rawBodyFile(hash);
            if (!stillCurrent())
                co_return;
            if (file)
                m_index.dropRawBody();
            else
                writeBodyLater(hash);
        } else {
            writeBodyLater(hash);
        }
        m_index.notify();
    } catch (const std::exception &error) {
        if (!stillCurrent())
            co_return;
        PerfLog::_emit(QStringLiteral("LazyIndex ERROR: ") + index_helpers::errorText(error));
        m_index.setState({.status = IndexLoadStatus::error, .errorMsg = index_helpers::errorText(error)});
        m_index.notify();
    }
}

void IndexBodyLoader::writeBodyLater(const QString &hash)
{
    auto written = std::make_shared<Completion>();
    m_bodyWrite = BodyWrite{hash, written};
    m_index.m_diskJobs.enqueue([this, hash, bytes = *m_index.m_rawBody, written]() mutable {
        return saveBodyThenRelease(hash, std::move(bytes), std::move(written));
    }, "writing the playlist body");
}

QCoro::Task<> IndexBodyLoader::saveBodyThenRelease(QString hash, QByteArray body, std::shared_ptr<Completion> written)
{
    const QPointer<LazyPlaylistIndex> self(&m_index);
    co_await LazySectionCache::saveRawBody(hash, body);
    // Dropped from memory only once it is really on disk.
    const std::optional<QString> file = co_await LazySectionCache::rawBodyFile(hash);
    if (self && file && m_index.m_currentHash == hash)
        m_index.dropRawBody();
    releaseInWorker(std::move(body));
    written->complete();
}

namespace {

// How long a section waits for its body's file before it reads the bytes in memory.
constexpr qint64 kBodyWriteWaitMs = 5'000;

QCoro::Task<> completionOf(std::shared_ptr<Completion> done)
{
    co_await *done;
}

} // namespace

QCoro::Task<> IndexBodyLoader::waitForBodyWrite(QString hash)
{
    if (!m_bodyWrite || m_bodyWrite->hash != hash || m_bodyWrite->done->isDone())
        co_return;
    QCoro::Task<> written = completionOf(m_bodyWrite->done);
    QCoro::Task<bool> waiting = awaitWithTimeout(std::move(written), kBodyWriteWaitMs);
    co_await std::move(waiting);
}

QCoro::Task<bool> IndexBodyLoader::tryLoadFromDiskCache(QString hash)
{
    if (m_index.m_state.status == IndexLoadStatus::ready && m_index.m_manifest)
        co_return true;
    if (m_index.m_state.status == IndexLoadStatus::loading) {
        co_await m_index.waitUntilReady();
        co_return m_index.m_state.status == IndexLoadStatus::ready && m_index.m_manifest.has_value();
    }
    try {
        const Token loadToken = m_index.m_loadGeneration.current();
        const Token indexToken = m_index.m_generation.current();
        const std::optional<PlaylistManifest> manifest = co_await LazySectionCache::loadManifestOf(hash);
        if (!m_index.m_loadGeneration.isCurrent(loadToken) || !m_index.m_generation.isCurrent(indexToken))
            // The index moved meanwhile.
            co_return m_index.m_state.status == IndexLoadStatus::ready && m_index.m_manifest.has_value();
        if (!manifest)
            co_return false;
        if (m_index.m_currentHash != hash)
            m_index.m_generation.next(); // work still running for another body must not land here
        m_index.setCurrentHash(hash);
        m_index.m_manifest = manifest;
        m_index.m_isPreviewIndex = false;
        m_index.invalidateCaches();
        m_index.setState({.status = IndexLoadStatus::ready, .loadedCount = manifest->total});
        PerfLog::_emit(QStringLiteral("LazyIndex disk manifest entries=") + QString::number(manifest->total));
        m_index.notify();
        co_return true;
    } catch (const std::exception &error) {
        PerfLog::_emit(QStringLiteral("LazyIndex disk manifest ERROR: ") + index_helpers::errorText(error));
        co_return false;
    }
}

bool IndexBodyLoader::mayAppendIncrementally(const QString &newHash) const
{
    if (!m_index.m_currentHash || m_index.m_currentHash->isEmpty() || *m_index.m_currentHash == newHash
        || m_index.m_state.status != IndexLoadStatus::ready || !m_index.m_manifest)
        return false;
    // After a section was opened the section files and rows of the old body may be
    // ahead of what an append can move; the full load is taken then.
    return !m_index.m_sections.anyLoadedOnDemand();
}

QCoro::Task<bool> IndexBodyLoader::tryIncrementalAppend(QString body, QString newHash, Token loadToken)
{
    if (!mayAppendIncrementally(newHash))
        co_return false;

    const QString oldHash = *m_index.m_currentHash;
    const PlaylistManifest oldManifest = *m_index.m_manifest;
    const Token indexToken = m_index.m_generation.current();
    auto unchanged = [this, loadToken, indexToken] {
        return m_index.m_loadGeneration.isCurrent(loadToken) && m_index.m_generation.isCurrent(indexToken);
    };

    const std::optional<qint64> oldLength = co_await LazySectionCache::loadBodyChars(oldHash);
    if (!unchanged() || !oldLength || *oldLength <= 0)
        co_return false;
    if (body.size() <= *oldLength || body.size() - *oldLength > LazyPlaylistIndex::kMaxAppendChars)
        co_return false;
    const qsizetype oldChars = qsizetype(*oldLength);
    if (body.at(oldChars - 1) != u'\n')
        co_return false;
    if (endsWithPendingEntry(QStringView(body).first(oldChars)))
        co_return false;
    QElapsedTimer stopwatch;
    stopwatch.start();

    // Kept in memory as UTF-8 once the index moves to it (see m_index.m_rawBody).
    auto encoding = runInWorker([body] { return body.toUtf8(); });
    // The old part is most of the body: hashed in a worker that shares it.
    auto hashingOldPart = runInWorker([body, oldChars] { return sha1Hex(QStringView(body).first(oldChars)); });
    const QString oldPartHash = co_await std::move(hashingOldPart);
    if (!unchanged() || oldPartHash != oldHash)
        co_return false;

    const M3UEntryList tail = co_await parseTailEntries(body.mid(oldChars), oldManifest.total);
    if (!unchanged())
        co_return false;
    QByteArray bodyBytes = co_await std::move(encoding);
    if (!unchanged())
        co_return false;

    // New entries by section, sections in the order they first appear in the tail.
    OrderedMap<ContentSection, M3UEntryList> added;
    for (const M3UEntry &entry : tail)
        added[entry.section].push_back(entry);

    m_index.m_generation.next();
    // Sections not loaded yet are parsed later from the new body.
    for (const auto &[section, entries] : added)
        m_index.m_sections.appendToLoaded(section, entries);
    m_index.m_sections.dropSeriesMap();

    PlaylistManifest grown = oldManifest;
    grown.hash = newHash;
    for (const auto &[section, entries] : added) {
        grown.counts[section] += entries.size();
        QStringList titles = grown.groups.value(section);
        const QSet<QString> known(titles.begin(), titles.end());
        for (const QString &title : index_helpers::distinctGroupTitles(entries))
            if (!known.contains(title))
                titles.append(title);
        grown.groups[section] = index_helpers::sortedByCharacterCode(std::move(titles));
    }
    grown.total = oldManifest.total + tail.size();

    m_index.m_manifest = grown;
    m_index.setCurrentHash(newHash);
    m_index.dropRawBody();
    m_index.m_rawBody = std::move(bodyBytes);
    m_index.setState({.status = IndexLoadStatus::ready, .loadedCount = grown.total});
    m_index.invalidateCaches();
    m_index.setLoadStatus(std::nullopt);
    m_index.notify();

    QStringList parts;
    for (const auto &[section, entries] : added)
        parts << contentSectionName(section) + u'+' + QString::number(entries.size());
    PerfLog::_emit(QStringLiteral("INCREMENTAL refresh +") + QString::number(tail.size()) + QStringLiteral(" (")
                    + parts.join(u' ') + QStringLiteral(") in ") + QString::number(stopwatch.elapsed())
                    + QStringLiteral("ms"));

    QHash<ContentSection, M3UEntryList> addedBySection;
    for (const auto &[section, entries] : added)
        addedBySection.insert(section, entries);
    persistIncremental(oldManifest, grown, body.size(), addedBySection, *m_index.m_rawBody);
    co_return true;
}

void IndexBodyLoader::persistIncremental(PlaylistManifest oldManifest, PlaylistManifest newManifest,
                                         qint64 bodyChars, QHash<ContentSection, M3UEntryList> newEntries,
                                         QByteArray body)
{
    m_index.m_diskJobs.enqueue(
        [this, oldManifest, newManifest, bodyChars, newEntries, body, loaded = m_index.m_sections.lists()] {
            return persistIncrementalJob(oldManifest, newManifest, bodyChars, newEntries, body, loaded);
        },
        "persisting an incremental refresh");
}

QCoro::Task<> IndexBodyLoader::persistIncrementalJob(PlaylistManifest oldManifest,
                                                     PlaylistManifest newManifest, qint64 bodyChars,
                                                     QHash<ContentSection, M3UEntryList> newEntries,
                                                     QByteArray body,
                                                     QHash<ContentSection, M3UEntryList> loadedSections)
{
    const QString oldHash = oldManifest.hash;
    const QString newHash = newManifest.hash;
    const QPointer<LazyPlaylistIndex> self(&m_index);
    try {
        auto saving = LazySectionCache::saveManifest(newManifest);
        co_await std::move(saving);
        co_await LazySectionCache::saveBodyChars(newHash, bodyChars);
        for (ContentSection section : kAllContentSections) {
            if (auto loaded = loadedSections.constFind(section); loaded != loadedSections.constEnd())
                co_await LazySectionCache::saveSection(newHash, section, *loaded);
            else
                co_await LazySectionCache::appendToSectionFile(oldHash, newHash, section,
                                                                   newEntries.value(section));
            // The pause only spreads the disk work: once the index has gone the rest
            // is written without it, so no section file of the grown body is lost and
            // no pause stays parked on the clock.
            co_await Clock::instance().sleepUnlessGoneMs(self.data(), kSectionFilePauseMs);
        }
        if (!self)
            throw std::runtime_error("the index was closed");
        co_await m_index.m_filmWrites.moveRows(oldHash, newHash, newEntries.value(ContentSection::movies));
        if (!self)
            throw std::runtime_error("the index was closed");
        co_await LazySectionCache::saveRawBody(newHash, body);
        // The old body is the only full copy until the new one is on disk.
        const std::optional<QString> written = co_await LazySectionCache::rawBodyFile(newHash);
        if (!written)
            throw std::runtime_error("the grown body could not be written; the old files are kept");
        // The old body may be the current index again (the list was rolled back
        // while its files moved): then its files are the index's own and stay.
        if (!self || m_index.m_currentHash != oldHash)
            co_await LazySectionCache::deleteForHash(oldHash);
        if (self && m_index.m_currentHash == newHash)
            m_index.dropRawBody();
        PerfLog::_emit(QStringLiteral("INCREMENTAL persist done hash=") + newHash);
    } catch (const std::exception &error) {
        PerfLog::_emit(QStringLiteral("INCREMENTAL persist ERROR: ") + index_helpers::errorText(error));
    }
}

} // namespace tesk
