// Sections of the playlist index read on demand (from their file, the stored body
// or a new download of it) and the series map built from the series section.
#include "playlist/tesk_playlist_index_provider.h"

#include "playlist/parser/section_parser.h"
#include "playlist/index/lazy_section_cache.h"
#include "playlist/index/series_grouping.h"
#include "platform/debug/perf_log.h"
#include "platform/memory/release_in_worker.h"
#include "platform/memory/return_freed_memory.h"
#include "playlist/tesk_playlist_index_helpers.h"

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

// Series lists shorter than this are grouped on the spot (the UI-thread grouping gives
// its first turn after 5,000 entries), longer ones in a worker.
constexpr qsizetype kSeriesGroupedAtOnce = 5000;

// What the index keeps of a loaded section besides its entries.
struct SectionFacts {
    QStringList groupTitles;
    bool invalidUrls = false;
};

SectionFacts sectionFactsOf(const M3UEntryList &entries)
{
    return SectionFacts{index_helpers::distinctGroupTitles(entries), index_helpers::hasInvalidStreamUrl(entries)};
}

// The same for a section of any size: large ones are walked in a worker.
QCoro::Task<SectionFacts> sectionFactsAsync(M3UEntryList entries)
{
    if (entries.size() <= LazySectionCache::kEntriesPerSlice)
        co_return sectionFactsOf(entries);
    auto work = runInWorker([entries] { return sectionFactsOf(entries); });
    co_return co_await std::move(work);
}

} // namespace

QCoro::Task<> TeskPlaylistIndexProvider::loadSection(ContentSection section)
{
    const QPointer<TeskPlaylistIndexProvider> self(this);
    if (m_loadFlight.isRunning())
        co_await m_loadFlight.wait();
    if (!self || isSectionReady(section))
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
    // A provider made for a tool or a test may go while a parse is in a worker: the
    // load then ends without touching it.
    const QPointer<TeskPlaylistIndexProvider> self(this);
    const auto stillCurrent = [self, token] { return self && self->isCurrent(token); };
    m_sectionStatus[section] = IndexLoadStatus::loading;
    m_sectionErrors.remove(section);
    notify();

    const std::optional<QString> hash = m_currentHash;
    const std::optional<QByteArray> body = m_rawBody;
    if (!hash || hash->isEmpty()) {
        m_sectionStatus[section] = IndexLoadStatus::error;
        m_sectionErrors[section] = noActivePlaylistText();
        notify();
        co_return;
    }

    try {
        M3UEntryList entries;
        std::optional<SectionFacts> parsedFacts; // taken in the parse's worker
        bool fromCache = false;
        const std::optional<M3UEntryList> cached = co_await LazySectionCache::loadSection(*hash, section);
        if (!stillCurrent())
            co_return;
        if (cached) {
            entries = *cached;
            fromCache = true;
        } else {
            std::optional<QString> file = co_await LazySectionCache::rawBodyFile(*hash);
            if (!stillCurrent())
                co_return;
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
            source.expectedCount = manifestSectionCount(section);
            // Runs known for this very body: only the section's own lines are read.
            if (m_bodyRuns && m_bodyRuns->hash == *hash)
                source.runs = m_bodyRuns->runs;
            // The facts are taken in the same worker: one hand-back less to wait for.
            const std::function<M3UEntryList(const SectionSource &)> parse = m_services.parseSection;
            auto work = runInWorker([parse, source = std::move(source)] {
                M3UEntryList parsed = parse ? parse(source) : tesk::parseSection(source);
                SectionFacts facts = sectionFactsOf(parsed);
                return std::make_pair(std::move(parsed), std::move(facts));
            });
            std::pair<M3UEntryList, SectionFacts> parsed = co_await std::move(work);
            entries = std::move(parsed.first);
            parsedFacts = std::move(parsed.second);
            if (!stillCurrent()) {
                releaseInWorker(std::move(entries)); // parsed for an index that is gone
                co_return;
            }
            m_diskJobs.enqueue([hash = *hash, section, entries] {
                return LazySectionCache::saveSection(hash, section, entries);
            },
                               "writing a section file");
        }

        if (!parsedFacts) {
            parsedFacts = co_await sectionFactsAsync(entries);
            if (!stillCurrent()) {
                releaseInWorker(std::move(entries));
                co_return;
            }
        }
        const SectionFacts &facts = *parsedFacts;
        const QStringList &titles = facts.groupTitles;
        m_sections[section] = entries;
        m_addressChecks[section] = AddressCheck{entries.constData(), entries.size(), facts.invalidUrls};
        PerfLog::_emit(QStringLiteral("SECTION ") + contentSectionName(section) + QStringLiteral(" READY ")
                        + (fromCache ? QStringLiteral("cache") : QStringLiteral("parse")) + QStringLiteral(" n=")
                        + QString::number(entries.size()) + QStringLiteral(" in ")
                        + QString::number(stopwatch.elapsed()) + QStringLiteral("ms"));
        healManifestWithSection(section, entries.size(), titles);
        if (section == ContentSection::movies)
            detach(m_filmWrites.writeLater(*hash, entries), "indexing the films");
        removeSectionStats(section);
        m_sectionStatus[section] = IndexLoadStatus::ready;
        invalidateCaches();
        notify();
        returnFreedMemoryAfter(kFreedMemoryDelayMs);
    } catch (const std::exception &error) {
        if (!stillCurrent())
            co_return;
        m_sectionStatus[section] = IndexLoadStatus::error;
        m_sectionErrors[section] = withoutExceptionPrefix(index_helpers::errorText(error));
        notify();
    }
}

QCoro::Task<TeskPlaylistIndexProvider::SpillResult> TeskPlaylistIndexProvider::ensureRawBodySpilled(QString hash)
{
    SpillResult stored;
    stored.path = co_await LazySectionCache::rawBodyFile(hash);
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
    const std::optional<DownloadedBody> downloaded = co_await std::move(download);
    // The hash's data may have been deleted while the download ran.
    if (!self || m_deletedHashes.contains(hash) || !downloaded || downloaded->isEmpty())
        co_return SpillResult{};
    // The list may have changed on its server since it was indexed: a different
    // body stored under this hash would give sections that disagree with the
    // manifest and with every other section file of the hash.
    QString downloadedHash = downloaded->hash;
    if (downloadedHash.isEmpty()) {
        QCoro::Task<QString> hashing = downloaded->text ? hashBody(*downloaded->text) : hashUtf8(downloaded->utf8);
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

void TeskPlaylistIndexProvider::healManifestWithSection(ContentSection section, qsizetype entryCount,
                                                        const QStringList &titles)
{
    if (!m_manifest || entryCount == 0)
        return;
    const qint64 oldCount = m_manifest->counts.value(section, 0);
    const qsizetype oldGroupCount = m_manifest->groups.value(section).size();
    if (oldCount == entryCount && oldGroupCount >= titles.size())
        return;

    PlaylistManifest healed = *m_manifest;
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
    m_manifest = healed;
    m_diskJobs.enqueue([json = healed.toJson()] { return LazySectionCache::saveManifest(json); },
                       "writing a healed manifest");
    invalidateCaches();
}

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
        if (!self || !isCurrent(token)) {
            releaseInWorker(std::move(map)); // built for an index that is gone
            co_return;
        }
        releaseInWorker(std::exchange(m_seriesMap, std::make_shared<const SeriesMap>(std::move(map))));
        m_seriesMapEntryCount = seriesEntries.size();
        removeSectionStats(ContentSection::series);
        // Lists derived from the old map (a screen's rail built while it was empty)
        // must be made again: a new generation tells their holders.
        invalidateCaches();
        notify();
        returnFreedMemoryAfter(kFreedMemoryDelayMs);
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

} // namespace tesk
