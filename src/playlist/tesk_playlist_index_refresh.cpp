// Incremental refresh: a body that only grew at its end adds the new entries to the
// loaded index and moves the stored files and rows to the new hash behind the UI.
#include "playlist/tesk_playlist_index_provider.h"

#include "playlist/parser/section_parser.h"
#include "playlist/index/lazy_section_cache.h"
#include "platform/debug/perf_log.h"
#include "platform/async/clock.h"
#include "playlist/tesk_playlist_index_helpers.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSet>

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

} // namespace

bool TeskPlaylistIndexProvider::mayAppendIncrementally(const QString &newHash) const
{
    if (!m_currentHash || m_currentHash->isEmpty() || *m_currentHash == newHash
        || m_state.status != IndexLoadStatus::ready || !m_manifest)
        return false;
    // After a section was opened the section files and rows of the old body may be
    // ahead of what an append can move; the full load is taken then.
    return m_sectionLoads.empty();
}

QCoro::Task<bool> TeskPlaylistIndexProvider::tryIncrementalAppend(QString body, QString newHash, Token loadToken)
{
    if (!mayAppendIncrementally(newHash))
        co_return false;

    const QString oldHash = *m_currentHash;
    const PlaylistManifest oldManifest = *m_manifest;
    const Token indexToken = m_generation.current();
    auto unchanged = [this, loadToken, indexToken] {
        return m_loadGeneration.isCurrent(loadToken) && m_generation.isCurrent(indexToken);
    };

    const std::optional<qint64> oldLength = co_await LazySectionCache::loadBodyChars(oldHash);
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

    // Kept in memory as UTF-8 once the index moves to it (see m_rawBody).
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

    m_manifest = grown;
    setCurrentHash(newHash);
    dropRawBody();
    m_rawBody = std::move(bodyBytes);
    setState({.status = IndexLoadStatus::ready, .loadedCount = grown.total});
    invalidateCaches();
    setLoadStatus(std::nullopt);
    notify();

    QStringList parts;
    for (const auto &[section, entries] : added)
        parts << contentSectionName(section) + u'+' + QString::number(entries.size());
    PerfLog::_emit(QStringLiteral("INCREMENTAL refresh +") + QString::number(tail.size()) + QStringLiteral(" (")
                    + parts.join(u' ') + QStringLiteral(") in ") + QString::number(stopwatch.elapsed())
                    + QStringLiteral("ms"));

    QHash<ContentSection, M3UEntryList> addedBySection;
    for (const auto &[section, entries] : added)
        addedBySection.insert(section, entries);
    persistIncremental(oldManifest, grown, body.size(), addedBySection, *m_rawBody);
    co_return true;
}

void TeskPlaylistIndexProvider::persistIncremental(PlaylistManifest oldManifest, PlaylistManifest newManifest,
                                                   qint64 bodyChars, QHash<ContentSection, M3UEntryList> newEntries,
                                                   QByteArray body)
{
    m_diskJobs.enqueue(
        [this, oldManifest, newManifest, bodyChars, newEntries, body, loaded = m_sections] {
            return persistIncrementalJob(oldManifest, newManifest, bodyChars, newEntries, body, loaded);
        },
        "persisting an incremental refresh");
}

QCoro::Task<> TeskPlaylistIndexProvider::persistIncrementalJob(PlaylistManifest oldManifest,
                                                               PlaylistManifest newManifest, qint64 bodyChars,
                                                               QHash<ContentSection, M3UEntryList> newEntries,
                                                               QByteArray body,
                                                               QHash<ContentSection, M3UEntryList> loadedSections)
{
    const QString oldHash = oldManifest.hash;
    const QString newHash = newManifest.hash;
    const QPointer<TeskPlaylistIndexProvider> self(this);
    try {
        co_await LazySectionCache::saveManifest(newManifest.toJson());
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
        co_await m_filmWrites.moveRows(oldHash, newHash, newEntries.value(ContentSection::movies));
        if (!self)
            throw std::runtime_error("the index was closed");
        co_await LazySectionCache::saveRawBody(newHash, body);
        // The old body is the only full copy until the new one is on disk.
        const std::optional<QString> written = co_await LazySectionCache::rawBodyFile(newHash);
        if (!written)
            throw std::runtime_error("the grown body could not be written; the old files are kept");
        // The old body may be the current index again (the list was rolled back
        // while its files moved): then its files are the index's own and stay.
        if (!self || m_currentHash != oldHash)
            co_await LazySectionCache::deleteForHash(oldHash);
        if (self && m_currentHash == newHash)
            dropRawBody();
        PerfLog::_emit(QStringLiteral("INCREMENTAL persist done hash=") + newHash);
    } catch (const std::exception &error) {
        PerfLog::_emit(QStringLiteral("INCREMENTAL persist ERROR: ") + index_helpers::errorText(error));
    }
}

} // namespace tesk
