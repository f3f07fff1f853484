// Group summaries and catalogue sections of the playlist index: what the list
// column and the section screens show for live TV, films, series and radio.
#include "playlist/tesk_playlist_index_provider.h"
#include "playlist/index_catalogue.h"
#include "platform/async/async_counters.h"

#include "catalog/grouping/smart_group_engine.h"
#include "catalog/sorting/recency_sorters.h"
#include "content/sources/m3u_parser.h"
#include "platform/async/clock.h"
#include "playlist/tesk_playlist_index_helpers.h"
#include "content/utils/title_sanitizer.h"

#include <algorithm>
#include <QPointer>

namespace tesk {

namespace {

// Statistics give the event loop a turn after this many entries.
constexpr qsizetype kStatsEntriesPerYield = 4000;

} // namespace

// An empty result means the type has no section in the index; callers must test for it before
// looking anything up.
std::optional<ContentSection> TeskPlaylistIndexProvider::sectionForContentType(ContentType type)
{
    switch (type) {
    case ContentType::liveTv:
        return ContentSection::live;
    case ContentType::movies:
        return ContentSection::movies;
    case ContentType::series:
        return ContentSection::series;
    case ContentType::radio:
        return ContentSection::radio;
    default:
        return std::nullopt;
    }
}

GroupOrderKind TeskPlaylistIndexProvider::groupOrderKindFor(ContentType type)
{
    switch (type) {
    case ContentType::liveTv:
        return GroupOrderKind::liveTv;
    case ContentType::movies:
        return GroupOrderKind::movie;
    case ContentType::series:
        return GroupOrderKind::series;
    case ContentType::radio:
        return GroupOrderKind::radio;
    default:
        return GroupOrderKind::unknown;
    }
}

QString TeskPlaylistIndexProvider::contentTypeName(ContentType type)
{
    return index_catalogue::contentTypeName(type);
}

QStringList TeskPlaylistIndexProvider::manifestGroups(ContentSection section) const
{
    if (!m_manifest)
        return {};
    return m_manifest->groups.value(section);
}

// --- Statistics ------------------------------------------------------------------

void TeskPlaylistIndexProvider::startSectionStats(ContentSection section)
{
    // Both finished and running counts stop a new one, so callers may ask as often as they like.
    if (m_sectionYearCounts.contains(section) || m_statsInProgress.contains(section))
        return;
    detach(computeSectionStats(section), "counting section statistics");
}

QCoro::Task<> TeskPlaylistIndexProvider::computeSectionStats(ContentSection section)
{
    // Repeated here because the coroutine can also be started without going through
    // startSectionStats.
    if (m_sectionYearCounts.contains(section) || m_statsInProgress.contains(section))
        co_return;
    // This and the completion are registered before the first suspension, so they are in place
    // when startSectionStats returns and waitForSectionStats can look them up.
    m_statsInProgress.insert(section);
    const auto done = std::make_shared<Completion>();
    m_statsDone.insert(section, done);
    const QPointer<TeskPlaylistIndexProvider> self(this);
    // The count keeps its own list and the identity of what it counts: a section load,
    // an append or a reset during a yield leaves the count's maps unstored.
    const M3UEntryList entries = m_sections.value(section);
    const Token token = m_generation.current();
    const quint64 epoch = m_statsEpoch.value(section);
    QHash<int, qint64> years;
    QHash<QString, qint64> groups;
    QHash<QString, qint64> domains;
    try {
        // Series count once per series, under the year of its latest season; the map
        // is taken once for the whole count.
        SeriesMapPtr seriesMap;
        QSet<QString> seenSeries;
        if (section == ContentSection::series)
            seriesMap = index().seriesMap;
        qsizetype sinceYield = 0;
        for (const M3UEntry &entry : entries) {
            // The counter includes the current entry: 4000 entries run through without a pause,
            // while entry 4001 yields first and restarts the count at 1, making 8001 the next
            // stop.
            if (++sinceYield > kStatsEntriesPerYield) {
                sinceYield = 1;
                co_await yieldToEventLoop(statisticsYields());
                // After a yield the provider may be destroyed. From here only locals such as the
                // completion may be used, and no member.
                if (!self) {
                    done->complete(); // nobody counts on; waiters go on without statistics
                    co_return;
                }
                // Leaving the loop early is enough: the same test after it fails too, so the
                // partial maps are thrown away.
                if (!isCurrent(token) || m_statsEpoch.value(section) != epoch)
                    break;
            }
            // Group and domain counts come before the series check and so count every entry. A
            // series with 20 episodes in a group adds 20 here but at most 1 to the years.
            ++groups[entry.group];
            if (TitleSanitizer::hasWebDomain(entry.name))
                ++domains[entry.group];
            if (section == ContentSection::series) {
                // Case and outer blanks are ignored, so "Dark" and " dark " are one series. An
                // entry without a series title goes by its own name.
                const QString key = entry.seriesTitle.value_or(entry.name).toLower().trimmed();
                if (seenSeries.contains(key))
                    continue;
                seenSeries.insert(key);
                // A series that is missing from the map, or whose latest season gives no year, is
                // left out of the year counts.
                if (const SeriesGroup *series = seriesMap ? seriesMap->find(key) : nullptr) {
                    const int year = SeriesRecencySorter::yearOfLatestSeason(*series);
                    if (year >= 1)
                        ++years[year];
                }
            } else {
                // The entry's own year comes first, then one found in its name, then one from its
                // group title. Zero or less counts as missing at each step.
                int year = entry.year.value_or(0);
                if (year <= 0)
                    year = parseMovieYear(entry.name).value_or(0);
                if (year <= 0)
                    year = MovieRecencySorter::yearFromGroup(entry.group).value_or(0);
                if (year >= 1)
                    ++years[year];
            }
        }
        // Checked once more for the loop that broke off; a count that no longer matches the
        // section must not be stored.
        if (isCurrent(token) && m_statsEpoch.value(section) == epoch) {
            // Stored before listeners hear of them: a listener that asks again finds
            // them and does not start another count.
            m_sectionYearCounts.insert(section, years);
            m_sectionGroupCounts.insert(section, groups);
            m_sectionDomainCounts.insert(section, domains);
            m_statsInProgress.remove(section);
            m_statsDone.remove(section);
            // Waiters are released after the maps are in place, so they find the statistics when
            // they look again.
            done->complete();
            // Lists built without these counts are dropped before listeners are notified;
            // otherwise a listener could be handed the old ones again.
            clearListCaches();
            notify();
            co_return;
        }
    } catch (...) {
        // The next request counts again.
    }
    if (self) {
        m_statsInProgress.remove(section);
        // Only this count's own completion is removed; a different one belongs to a later count,
        // and its waiters need it.
        if (m_statsDone.value(section) == done)
            m_statsDone.remove(section);
    }
    // Also reached after an abandoned count or an exception. Without it, coroutines awaiting this
    // completion would stay suspended.
    done->complete();
}

// Returns once statistics exist, the section is empty or eight attempts have passed, so a section
// that keeps changing cannot hold the caller forever. The statistics may therefore still be absent
// afterwards.
QCoro::Task<> TeskPlaylistIndexProvider::waitForSectionStats(ContentSection section)
{
    const QPointer<TeskPlaylistIndexProvider> self(this);
    // A count dropped because the section changed meanwhile is started again.
    for (int attempt = 0; attempt < 8 && self; ++attempt) {
        if (m_sectionYearCounts.contains(section) || m_sections.value(section).isEmpty())
            co_return;
        startSectionStats(section);
        const std::shared_ptr<Completion> done = m_statsDone.value(section);
        // A short section can be counted entirely inside startSectionStats, which leaves no
        // completion behind; the next pass then finds the stored counts and returns.
        if (!done)
            continue;
        co_await *done;
    }
}

// --- Summaries and sections --------------------------------------------------------

GroupSummaryList TeskPlaylistIndexProvider::groupsForContentTypeSummaries(ContentType type)
{
    if (m_state.status != IndexLoadStatus::ready || !m_manifest)
        return {};
    if (const auto cached = m_summaryCache.constFind(type); cached != m_summaryCache.constEnd())
        return *cached;
    const std::optional<ContentSection> section = sectionForContentType(type);
    const GroupOrderKind orderKind = groupOrderKindFor(type);
    if (!section || orderKind == GroupOrderKind::unknown)
        return {};
    const QStringList rawTitles = manifestGroups(*section);
    const SmartGroupMode mode = getGroupOrderMode(type);

    // Started before the maps are read below, so a section short enough to be counted without a
    // yield already supplies its figures to this call.
    if (!m_sectionYearCounts.contains(*section) && !m_sections.value(*section).isEmpty())
        startSectionStats(*section);
    const SectionStats stats{m_sectionYearCounts.value(*section), m_sectionGroupCounts.value(*section),
                             m_sectionDomainCounts.value(*section)};
    const int currentYear = Clock::instance().now().toLocalTime().date().year();
    GroupSummaryList sorted = index_catalogue::groupSummaries(orderKind, rawTitles, stats, mode, currentYear);
    // Kept only once the section is ready and has counts, so a provisional result is rebuilt on
    // the next request.
    if (isSectionReady(*section) && !stats.groups.isEmpty())
        m_summaryCache.insert(type, sorted);
    return sorted;
}

QStringList TeskPlaylistIndexProvider::groupsForContentType(ContentType type)
{
    QStringList ids;
    for (const GroupSummary &summary : groupsForContentTypeSummaries(type))
        ids << summary.id;
    return ids;
}

SmartCatalogSectionList TeskPlaylistIndexProvider::catalogSectionsForContentType(ContentType type, bool hideAdult)
{
    // The adult filter is part of the key, so filtered and unfiltered sections of one type never
    // stand in for each other.
    const QString key =
        contentTypeName(type) + u'_' + (hideAdult ? QStringLiteral("true") : QStringLiteral("false"));
    if (const auto cached = m_catalogSectionCache.constFind(key); cached != m_catalogSectionCache.constEnd())
        return *cached;
    const GroupSummaryList summaries = groupsForContentTypeSummaries(type);
    const SmartGroupMode mode = getGroupOrderMode(type);
    const SmartCatalogSectionList sections =
            index_catalogue::catalogSections(type, groupOrderKindFor(type), summaries, mode, hideAdult);
    const std::optional<ContentSection> section = sectionForContentType(type);
    // A type without a section has nothing to wait for and is cached at once; the others must be
    // ready first.
    if (!section || isSectionReady(*section))
        m_catalogSectionCache.insert(key, sections);
    return sections;
}

QSet<QString> TeskPlaylistIndexProvider::rawGroupTitlesFor(ContentType type, const QString &groupId)
{
    // Looks in the sections built with hideAdult false, so the lookup does not depend on the
    // filter in use on screen.
    return index_catalogue::rawGroupTitles(catalogSectionsForContentType(type, false), groupId);
}

// --- Order modes --------------------------------------------------------------------

SmartGroupMode TeskPlaylistIndexProvider::getGroupOrderMode(ContentType type) const
{
    // A type with no stored choice follows the provider's order.
    return m_groupOrderModes.value(type, SmartGroupMode::provider);
}

QCoro::Task<> TeskPlaylistIndexProvider::setGroupOrderMode(ContentType type, SmartGroupMode mode)
{
    // The new mode is in memory before the engine is awaited, so lists requested meanwhile already
    // use it. Caches and listeners follow only after the await.
    m_groupOrderModes.insert(type, mode);
    const QPointer<TeskPlaylistIndexProvider> self(this);
    co_await SmartGroupEngine::setMode(groupOrderKindFor(type), mode);
    if (!self)
        co_return;
    invalidateCaches();
    notify();
}

QCoro::Task<> TeskPlaylistIndexProvider::loadGroupOrderModes()
{
    const QPointer<TeskPlaylistIndexProvider> self(this);
    for (ContentType type : {ContentType::liveTv, ContentType::movies, ContentType::series, ContentType::radio}) {
        const SmartGroupMode mode = co_await SmartGroupEngine::getMode(groupOrderKindFor(type));
        // Each await may outlive the provider, so it is tested before every write to the member
        // map.
        if (!self)
            co_return;
        m_groupOrderModes.insert(type, mode);
    }
    // Done once after all four modes are in, so listeners do not rebuild their lists for each
    // type.
    invalidateCaches();
    notify();
}

// Answers from a stored verdict per section where it can, because scanning all addresses on each
// call would be costly for long lists.
bool TeskPlaylistIndexProvider::hasInvalidStreamUrls() const
{
    bool invalid = false;
    for (auto it = m_sections.cbegin(); it != m_sections.cend(); ++it) {
        const M3UEntryList &entries = it.value();
        AddressCheck &check = m_addressChecks[it.key()];
        // A verdict holds while the entries' buffer and length are the same; a section that was
        // replaced or has grown is scanned again.
        if (check.data != entries.constData() || check.size != entries.size()) {
            check = AddressCheck{entries.constData(), entries.size(), index_helpers::hasInvalidStreamUrl(entries)};
        }
        // The loop does not stop at the first bad section, so the stored verdict of each section
        // is brought up to date.
        invalid = invalid || check.invalid;
    }
    return invalid;
}

} // namespace tesk
