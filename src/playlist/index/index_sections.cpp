// The sections of the playlist index read on demand (from their file, the stored body
// or a new download of it), their statistics and the series map built from the series
// section.
#include "playlist/index/index_sections.h"

#include "catalog/sorting/recency_sorters.h"
#include "content/sources/m3u_parser.h"
#include "content/utils/title_sanitizer.h"
#include "playlist/index/lazy_section_cache.h"
#include "playlist/index/series_grouping.h"
#include "playlist/index/shared_group_titles.h"
#include "platform/debug/perf_log.h"
#include "platform/memory/release_in_worker.h"
#include "platform/memory/return_freed_memory.h"
#include "playlist/index/playlist_index_helpers.h"
#include "playlist/index/lazy_playlist_index.h"

#include <QElapsedTimer>
#include <QPointer>

namespace tesk {

namespace {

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

// The statistics of a section's entries, counted in a worker: a count on the UI thread,
// even in slices, stalls it whenever one of its maps grows (a list whose every entry has
// a group of its own rehashes a million titles in one step).
SectionStats countSectionStats(const M3UEntryList &entries, ContentSection section, const SeriesMap *seriesMap)
{
    SectionStats stats;
    stats.groups = GroupCounts(entries);
    QSet<QString> seenSeries;
    for (const M3UEntry &entry : entries) {
        if (TitleSanitizer::hasWebDomain(entry.name))
            ++stats.domains[entry.group];
        if (section == ContentSection::series) {
            const QString key = entry.seriesTitle.value_or(entry.name).toLower().trimmed();
            if (seenSeries.contains(key))
                continue;
            seenSeries.insert(key);
            if (const SeriesGroup *series = seriesMap ? seriesMap->find(key) : nullptr) {
                const int year = SeriesRecencySorter::yearOfLatestSeason(*series);
                if (year >= 1)
                    ++stats.years[year];
            }
        } else {
            int year = entry.year.value_or(0);
            if (year <= 0)
                year = parseMovieYear(entry.name).value_or(0);
            if (year <= 0)
                year = MovieRecencySorter::yearFromGroup(entry.group).value_or(0);
            if (year >= 1)
                ++stats.years[year];
        }
    }
    return stats;
}

// Series lists shorter than this are grouped on the spot (the UI-thread grouping gives
// its first turn after 5,000 entries), longer ones in a worker.
constexpr qsizetype kSeriesGroupedAtOnce = 5000;

// The distinct group titles of a loaded section (the manifest's healing reads them),
// for a section of any size: large ones are walked in a worker.
QCoro::Task<QStringList> groupTitlesAsync(M3UEntryList entries)
{
    if (entries.size() <= LazySectionCache::kEntriesPerSlice)
        co_return index_helpers::distinctGroupTitles(entries);
    auto work = runInWorker([entries] { return index_helpers::distinctGroupTitles(entries); });
    co_return co_await std::move(work);
}

} // namespace

IndexSections::IndexSections(LazyPlaylistIndex &index) : m_index(index) {}

IndexSections::~IndexSections() = default;

IndexLoadStatus IndexSections::status(ContentSection section) const
{
    // A section without a recorded status answers false to every status query.
    return m_status.value(section, IndexLoadStatus::idle);
}

std::optional<QString> IndexSections::error(ContentSection section) const
{
    return m_errors.value(section, std::nullopt);
}

void IndexSections::setReady(ContentSection section, M3UEntryList entries, bool invalidUrls)
{
    const auto inserted = m_sections.insert(section, std::move(entries));
    m_addressChecks[section] = AddressCheck{inserted->constData(), inserted->size(), invalidUrls};
    removeStats(section);
    m_status[section] = IndexLoadStatus::ready;
}

bool IndexSections::appendToLoaded(ContentSection section, const M3UEntryList &entries)
{
    auto loaded = m_sections.find(section);
    if (loaded == m_sections.end())
        return false; // parsed later from the new body
    // A reader that holds the old list keeps it as it was (the list detaches). The group
    // counts share the list too: they go first, so the append does not copy it for them
    // (the loaded list still holds the entries, so letting go of them here frees no entry).
    m_groupCounts.remove(section);
    loaded->append(entries);
    removeStats(section);
    return true;
}

void IndexSections::clear()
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
    clearStats();
    m_status.clear();
    m_errors.clear();
    m_loads.clear();
    m_addressChecks.clear();
    m_seriesMapEntryCount = 0;
}

void IndexSections::dropSeriesMap()
{
    m_seriesMap.reset();
    m_seriesMapEntryCount = 0;
}

QCoro::Task<> IndexSections::load(ContentSection section)
{
    const QPointer<LazyPlaylistIndex> self(&m_index);
    co_await m_index.m_bodyLoader.waitForRunningLoad();
    if (!self || status(section) == IndexLoadStatus::ready)
        co_return;
    if (auto found = m_loads.find(section);
        found != m_loads.end() && found->second && found->second->isRunning()) {
        auto running = found->second;
        co_await running->wait();
        co_return;
    }
    auto flight = std::make_shared<SingleFlight<>>();
    m_loads[section] = flight;
    const Token token = m_index.m_generation.current();
    auto running = flight->run([this, section, token] { return loadInternal(section, token); });
    co_await std::move(running);
}

QCoro::Task<> IndexSections::loadInternal(ContentSection section, Token token)
{
    QElapsedTimer stopwatch;
    stopwatch.start();
    // A provider made for a tool or a test may go while a parse is in a worker: the
    // load then ends without touching it.
    const QPointer<LazyPlaylistIndex> self(&m_index);
    const auto stillCurrent = [self, token] { return self && self->isCurrent(token); };
    m_status[section] = IndexLoadStatus::loading;
    m_errors.remove(section);
    m_index.notify();

    const std::optional<QString> hash = m_index.m_currentHash;
    if (!hash || hash->isEmpty()) {
        m_status[section] = IndexLoadStatus::error;
        m_errors[section] = noActivePlaylistText();
        m_index.notify();
        co_return;
    }

    try {
        M3UEntryList entries;
        std::optional<QStringList> parsedTitles; // taken in the parse's worker
        bool manifestIsExact = false;           // made from these very entries
        bool fromCache = false;
        const std::optional<M3UEntryList> cached = co_await LazySectionCache::loadSection(*hash, section);
        if (!stillCurrent())
            co_return;
        if (cached) {
            entries = *cached;
            fromCache = true;
        } else {
            // The body's bytes in memory beside the section's entries would cost the
            // list's size once more: a body being written is read from its file.
            co_await m_index.m_bodyLoader.waitForBodyWrite(*hash);
            if (!stillCurrent())
                co_return;
            std::optional<QString> file = co_await LazySectionCache::rawBodyFile(*hash);
            if (!stillCurrent())
                co_return;
            const std::optional<QByteArray> body = file ? std::nullopt : m_index.m_rawBody;
            if (!file && !body) {
                const SpillResult spill = co_await ensureRawBodySpilled(*hash);
                if (!stillCurrent())
                    co_return;
                if (spill.bodyChanged)
                    throw std::runtime_error(bodyChangedText().toStdString());
                if (!spill.path)
                    throw std::runtime_error(downloadFailedText().toStdString());
                file = spill.path;
            }
            // In a worker whatever the size, from the stored file or the body in
            // memory: a start from a stored manifest reads the whole body, and even
            // in slices that kept the UI thread busy for a tenth of a second.
            SectionSource source;
            if (file)
                source.path = *file;
            else
                source.utf8 = *body;
            source.section = section;
            // The manifest's count sizes the list once: a list of a hundred thousand
            // entries that grows as it fills is copied in one long step each time.
            source.expectedCount = m_index.manifestSectionCount(section);
            // Runs known for this very body: only the section's own lines are read.
            source.runs = m_index.m_bodyLoader.sectionRunsOf(*hash);
            // The group titles are taken in the same worker: one hand-back less to wait for.
            // Entries read from the runs of this process's own scan, as many as it
            // counted, are what the manifest was made of: its titles need no check (a set
            // and a list of every title, beside the entries, for a million groups).
            const std::function<M3UEntryList(const SectionSource &)> parse = m_index.m_services.parseSection;
            // The manifest's titles stay for as long as the list: the entries take its
            // strings, and the parse's copies of the same titles go.
            const QStringList manifestTitles =
                m_index.m_manifest ? m_index.m_manifest->groups.value(section) : QStringList();
            auto work = runInWorker([parse, source = std::move(source), manifestTitles] {
                M3UEntryList parsed = parse ? parse(source) : tesk::parseSection(source);
                shareGroupTitles(parsed, manifestTitles);
                std::optional<QStringList> titles;
                if (!source.runs || parsed.size() != source.expectedCount)
                    titles = index_helpers::distinctGroupTitles(parsed);
                return std::make_pair(std::move(parsed), std::move(titles));
            });
            std::pair<M3UEntryList, std::optional<QStringList>> parsed = co_await std::move(work);
            entries = std::move(parsed.first);
            parsedTitles = std::move(parsed.second);
            manifestIsExact = !parsedTitles;
            if (!stillCurrent()) {
                releaseInWorker(std::move(entries)); // parsed for an index that is gone
                co_return;
            }
            m_index.m_diskJobs.enqueue([hash = *hash, section, entries] {
                return LazySectionCache::saveSection(hash, section, entries);
            },
                               "writing a section file");
        }

        if (!parsedTitles && !manifestIsExact) {
            parsedTitles = co_await groupTitlesAsync(entries);
            if (!stillCurrent()) {
                releaseInWorker(std::move(entries));
                co_return;
            }
        }
        m_sections[section] = entries;
        detach(checkAddresses(section, entries, token), "checking a section's addresses");
        PerfLog::_emit(QStringLiteral("SECTION ") + contentSectionName(section) + QStringLiteral(" READY ")
                        + (fromCache ? QStringLiteral("cache") : QStringLiteral("parse")) + QStringLiteral(" n=")
                        + QString::number(entries.size()) + QStringLiteral(" in ")
                        + QString::number(stopwatch.elapsed()) + QStringLiteral("ms"));
        if (parsedTitles) {
            healManifestWithSection(section, entries.size(), *parsedTitles);
            // A title per group: a list of a million groups frees them for tens of milliseconds.
            releaseInWorker(std::move(*parsedTitles));
        }
        if (section == ContentSection::movies)
            detach(m_index.m_filmWrites.writeLater(*hash, entries), "indexing the films");
        removeStats(section);
        m_status[section] = IndexLoadStatus::ready;
        m_index.invalidateCaches();
        m_index.notify();
        returnFreedMemoryAfter(LazyPlaylistIndex::kFreedMemoryDelayMs);
    } catch (const std::exception &error) {
        if (!stillCurrent())
            co_return;
        m_status[section] = IndexLoadStatus::error;
        m_errors[section] = withoutExceptionPrefix(index_helpers::errorText(error));
        m_index.notify();
    }
}

QCoro::Task<IndexSections::SpillResult> IndexSections::ensureRawBodySpilled(QString hash)
{
    SpillResult stored;
    stored.path = co_await LazySectionCache::rawBodyFile(hash);
    if (stored.path)
        co_return stored;
    if (!m_index.m_m3uDownloader)
        co_return SpillResult{};
    // Concurrent section loads of this hash share one download.
    std::shared_ptr<SingleFlight<SpillResult>> &slot = m_rawBodySpills[hash];
    if (!slot)
        slot = std::make_shared<SingleFlight<SpillResult>>();
    const std::shared_ptr<SingleFlight<SpillResult>> flight = slot;
    const QPointer<LazyPlaylistIndex> self(&m_index);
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

QCoro::Task<IndexSections::SpillResult> IndexSections::spillRawBody(QString hash)
{
    const QPointer<LazyPlaylistIndex> self(&m_index);
    auto download = m_index.m_m3uDownloader();
    const std::optional<DownloadedBody> downloaded = co_await std::move(download);
    // The hash's data may have been deleted while the download ran.
    if (!self || m_index.m_deletedHashes.contains(hash) || !downloaded || downloaded->isEmpty())
        co_return SpillResult{};
    // The list may have changed on its server since it was indexed: a different
    // body stored under this hash would give sections that disagree with the
    // manifest and with every other section file of the hash.
    QString downloadedHash = downloaded->hash;
    if (downloadedHash.isEmpty()) {
        QCoro::Task<QString> hashing = downloaded->text ? LazyPlaylistIndex::hashBody(*downloaded->text)
                                                            : LazyPlaylistIndex::hashUtf8(downloaded->utf8);
        downloadedHash = co_await std::move(hashing);
    }
    if (downloadedHash != hash) {
        PerfLog::_emit(QStringLiteral("SECTION body download does not match hash=") + hash);
        SpillResult changed;
        changed.bodyChanged = true;
        co_return changed;
    }
    QCoro::Task<> saving = downloaded->text ? LazySectionCache::saveRawBody(hash, *downloaded->text)
                                            : LazySectionCache::saveRawBody(hash, downloaded->utf8);
    co_await std::move(saving);
    SpillResult spilled;
    spilled.path = co_await LazySectionCache::rawBodyFile(hash);
    co_return spilled;
}

void IndexSections::healManifestWithSection(ContentSection section, qsizetype entryCount, const QStringList &titles)
{
    std::optional<PlaylistManifest> &manifest = m_index.m_manifest;
    if (!manifest || entryCount == 0)
        return;
    const qint64 oldCount = manifest->counts.value(section, 0);
    const qsizetype oldGroupCount = manifest->groups.value(section).size();
    if (oldCount == entryCount && oldGroupCount >= titles.size())
        return;

    PlaylistManifest healed = *manifest;
    healed.counts[section] = entryCount;
    healed.groups[section] = index_helpers::sortedByCharacterCode(titles);
    qint64 total = 0;
    for (const auto &[s, count] : healed.counts)
        total += count;
    healed.total = total;
    PerfLog::_emit(QStringLiteral("MANIFEST healed ") + contentSectionName(section) + QStringLiteral(": ")
                    + QString::number(oldCount) + QStringLiteral("→") + QString::number(entryCount)
                    + QStringLiteral(" groups ") + QString::number(oldGroupCount) + QStringLiteral("→")
                    + QString::number(titles.size()));
    manifest = healed;
    m_index.m_diskJobs.enqueue([healed] { return LazySectionCache::saveManifest(healed); },
                               "writing a healed manifest");
    m_index.invalidateCaches();
}

PlaylistIndex IndexSections::index()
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

void IndexSections::startSeriesMapRebuild(M3UEntryList seriesEntries)
{
    detach(rebuildSeriesMap(std::move(seriesEntries)), "building the series map");
}

QCoro::Task<> IndexSections::rebuildSeriesMap(M3UEntryList seriesEntries)
{
    if (m_seriesMapBuild.isRunning()) {
        co_await m_seriesMapBuild.wait();
        co_return;
    }
    const Token token = m_index.m_generation.current();
    auto build = m_seriesMapBuild.run([this, seriesEntries, token] { return buildSeriesMap(seriesEntries, token); });
    co_await std::move(build);
}

QCoro::Task<> IndexSections::buildSeriesMap(M3UEntryList seriesEntries, Token token)
{
    const QPointer<LazyPlaylistIndex> self(&m_index);
    try {
        SeriesMap map;
        if (seriesEntries.size() < kSeriesGroupedAtOnce) {
            // As quick as one slice of the UI-thread grouping: the map is there when
            // index() returns, as readers of a small list expect.
            map = groupSeriesEntries(seriesEntries);
        } else {
            // A worker groups a long list in one go: the sorts and splits of thousands
            // of series kept the UI thread for a tenth of a second even between turns.
            auto grouping = [seriesEntries] { return groupSeriesEntries(seriesEntries); };
            map = co_await runInWorker(std::move(grouping));
        }
        if (!self || !m_index.isCurrent(token)) {
            releaseInWorker(std::move(map)); // built for an index that is gone
            co_return;
        }
        releaseInWorker(std::exchange(m_seriesMap, std::make_shared<const SeriesMap>(std::move(map))));
        m_seriesMapEntryCount = seriesEntries.size();
        removeStats(ContentSection::series);
        // Lists derived from the old map (a screen's rail built while it was empty)
        // must be made again: a new generation tells their holders.
        m_index.invalidateCaches();
        m_index.notify();
        returnFreedMemoryAfter(LazyPlaylistIndex::kFreedMemoryDelayMs);
    } catch (...) {
        // The previous map stays; the next read of the index tries again.
    }
}

QCoro::Task<SeriesMapPtr> IndexSections::ensureSeriesMapReady()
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

SectionStats IndexSections::stats(ContentSection section) const
{
    return SectionStats{m_yearCounts.value(section), m_groupCounts.value(section), m_domainCounts.value(section)};
}

void IndexSections::removeStats(ContentSection section)
{
    m_yearCounts.remove(section);
    // The counts may be the last hold on entries the section no longer has.
    if (GroupCounts counts = m_groupCounts.take(section); !counts.isEmpty())
        releaseInWorker(std::move(counts));
    m_domainCounts.remove(section);
    ++m_statsEpoch[section];
}

void IndexSections::clearStats()
{
    m_yearCounts.clear();
    releaseInWorker(std::exchange(m_groupCounts, {}));
    m_domainCounts.clear();
    // A count still running finds its epoch moved and drops what it counted; it
    // leaves m_statsInProgress itself.
    for (ContentSection section : kAllContentSections)
        ++m_statsEpoch[section];
}

void IndexSections::startStats(ContentSection section)
{
    if (m_yearCounts.contains(section) || m_statsInProgress.contains(section))
        return;
    detach(computeStats(section), "counting section statistics");
}

QCoro::Task<> IndexSections::computeStats(ContentSection section)
{
    if (m_yearCounts.contains(section) || m_statsInProgress.contains(section))
        co_return;
    m_statsInProgress.insert(section);
    const auto done = std::make_shared<Completion>();
    m_statsDone.insert(section, done);
    const QPointer<LazyPlaylistIndex> self(&m_index);
    // The count keeps its own list and the identity of what it counts: a section load,
    // an append or a reset meanwhile leaves the count's maps unstored.
    const Token token = m_index.m_generation.current();
    const quint64 epoch = m_statsEpoch.value(section);
    try {
        // Series count once per series, under the year of its latest season; the map
        // is taken once for the whole count.
        SeriesMapPtr seriesMap;
        if (section == ContentSection::series)
            seriesMap = index().seriesMap;
        auto counting = runInWorker([entries = m_sections.value(section), section, seriesMap] {
            return countSectionStats(entries, section, seriesMap.get());
        });
        // A count can end before it is awaited (a short section while this thread was
        // held up). It is then stored a turn of the event loop later: the call that
        // started it answers uncounted, and its listeners hear of the counts through
        // `changed`, never from inside that call.
        const bool endedAtOnce = counting.isReady();
        SectionStats counted = co_await std::move(counting);
        if (endedAtOnce)
            co_await yieldToEventLoop();
        if (!self) {
            releaseInWorker(std::move(counted));
            done->complete(); // nobody counts on; waiters go on without statistics
            co_return;
        }
        if (m_index.isCurrent(token) && m_statsEpoch.value(section) == epoch) {
            // Stored before listeners hear of them: a listener that asks again finds
            // them and does not start another count.
            m_yearCounts.insert(section, std::move(counted.years));
            m_groupCounts.insert(section, std::move(counted.groups));
            m_domainCounts.insert(section, std::move(counted.domains));
            m_statsInProgress.remove(section);
            m_statsDone.remove(section);
            done->complete();
            m_index.clearListCaches();
            m_index.notify();
            co_return;
        }
        releaseInWorker(std::move(counted)); // counted for entries that changed meanwhile
    } catch (...) {
        // The next request counts again.
    }
    if (self) {
        m_statsInProgress.remove(section);
        if (m_statsDone.value(section) == done)
            m_statsDone.remove(section);
    }
    done->complete();
}

QCoro::Task<> IndexSections::waitForStats(ContentSection section)
{
    const QPointer<LazyPlaylistIndex> self(&m_index);
    // A count dropped because the section changed meanwhile is started again.
    for (int attempt = 0; attempt < 8 && self; ++attempt) {
        if (m_yearCounts.contains(section) || m_sections.value(section).isEmpty())
            co_return;
        startStats(section);
        const std::shared_ptr<Completion> done = m_statsDone.value(section);
        if (!done)
            continue;
        co_await *done;
    }
}

QCoro::Task<> IndexSections::checkAddresses(ContentSection section, M3UEntryList entries, Token token)
{
    const QPointer<LazyPlaylistIndex> self(&m_index);
    auto work = runInWorker([entries] { return index_helpers::hasInvalidStreamUrl(entries); });
    const bool invalid = co_await std::move(work);
    if (self && m_index.isCurrent(token)) {
        const auto loaded = m_sections.constFind(section);
        if (loaded != m_sections.cend() && loaded->constData() == entries.constData() && loaded->size() == entries.size())
            m_addressChecks[section] = AddressCheck{entries.constData(), entries.size(), invalid};
    }
    releaseInWorker(std::move(entries)); // the last hold on a section dropped meanwhile
}

bool IndexSections::hasInvalidStreamUrls() const
{
    bool invalid = false;
    for (auto it = m_sections.cbegin(); it != m_sections.cend(); ++it) {
        const M3UEntryList &entries = it.value();
        AddressCheck &check = m_addressChecks[it.key()];
        if (check.data != entries.constData() || check.size != entries.size()) {
            check = AddressCheck{entries.constData(), entries.size(), index_helpers::hasInvalidStreamUrl(entries)};
        }
        invalid = invalid || check.invalid;
    }
    return invalid;
}

} // namespace tesk
