/*
 * Turns the raw group titles of a playlist section, with the entry counts per group, web domain
 * and year, into the ordered groups and catalog sections that screens list. The free functions
 * compute from their arguments alone, while IndexCatalog gathers those arguments from the index
 * and keeps results per content type. Data runs from titles and stats to group summaries, then to
 * sections. Each result can be had directly or as a job, a closure that copies its inputs now and
 * computes when called. Changing an order mode makes kept results stale, so the index's caches are
 * invalidated before it notifies.
 */
#include "playlist/index/index_catalog.h"

#include "catalog/grouping/smart_group_engine.h"
#include "catalog/catalog_builder.h"
#include "catalog/live_catalog_builder.h"

#include "platform/async/clock.h"
#include "playlist/index/lazy_playlist_index.h"

#include <QMetaEnum>
#include <QPointer>

#include <algorithm>

namespace tesk::index_catalog {

namespace {

// A group of at least this many entries is junk when this share of them carries a
// web domain in the name (providers stamp their site on whole groups).
constexpr qint64 kJunkMinEntries = 5;
constexpr double kJunkDomainShare = 0.7;

// The size test comes first, which also keeps an empty group from dividing by zero. With 10
// entries, 7 carrying a domain give 0.7 and the group is junk, while 6 give 0.6 and it stays. A
// group of 4 is kept even if all its names carry a domain.
bool isJunkGroup(qint64 groupCount, qint64 domainCount)
{
    return groupCount >= kJunkMinEntries && double(domainCount) / double(groupCount) >= kJunkDomainShare;
}

const QString &seriesYearPrefix()
{
    static const QString text = QStringLiteral("Series");
    return text;
}

const QString &filmYearPrefix()
{
    static const QString text = QStringLiteral("Películas");
    return text;
}

} // namespace

// Types without a playlist section give none; callers must test for it before they look anything
// up in the manifest.
std::optional<ContentSection> sectionFor(ContentType type)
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

GroupOrderKind groupOrderKindFor(ContentType type)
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

// The key comes from Qt's meta-object data, so it is the enumerator's own spelling. Section ids
// and cache keys are built from it: renaming an enumerator changes them too.
QString contentTypeName(ContentType type)
{
    return QString::fromLatin1(QMetaEnum::fromType<ContentType>().valueToKey(int(type)));
}

namespace {

// The titles listed: without the junk groups, unless all are junk. Junk groups are
// rare: the titles are copied only when some are left out.
QStringList shownTitles(const QStringList &rawTitles, const SectionStats &stats)
{
    const auto isJunk = [&stats](const QString &title) {
        return isJunkGroup(stats.groups.value(title), stats.domains.value(title));
    };
    // With no domain counts every share is 0, so no group can be junk and the scan is skipped.
    // Returning the list as it is shares its data instead of copying it.
    if (stats.domains.isEmpty() || std::none_of(rawTitles.begin(), rawTitles.end(), isJunk))
        return rawTitles;
    QStringList kept;
    for (const QString &title : rawTitles) {
        if (!isJunk(title))
            kept << title;
    }
    return kept.isEmpty() ? rawTitles : kept;
}

QStringList summaryIds(const GroupSummaryList &summaries)
{
    QStringList ids;
    ids.reserve(summaries.size());
    for (const GroupSummary &summary : summaries)
        ids << summary.id;
    return ids;
}

} // namespace

// Films and series go through the full summaries because their virtual year groups exist only
// there; sorting the raw titles would lose them. The other kinds have no such rows, so their
// titles are sorted directly without building summaries.
OrderedTitles groupIds(GroupOrderKind orderKind, const QStringList &rawTitles, const SectionStats &stats,
                       SmartGroupMode mode, int currentYear)
{
    if (orderKind == GroupOrderKind::movie || orderKind == GroupOrderKind::series)
        return OrderedTitles(summaryIds(groupSummaries(orderKind, rawTitles, stats, mode, currentYear)));
    return SmartGroupEngine::sortGroupIdsSmart(orderKind, shownTitles(rawTitles, stats), mode);
}

GroupSummaryList groupSummaries(GroupOrderKind orderKind, const QStringList &rawTitles, const SectionStats &stats,
                                SmartGroupMode mode, int currentYear)
{
    const GroupCounts &groupCounts = stats.groups;
    const QStringList titles = shownTitles(rawTitles, stats);

    GroupSummaryList summaries;
    // Room for the three year groups that may be added below.
    summaries.reserve(titles.size() + 3);
    for (const QString &title : titles) {
        summaries.push_back(GroupSummary{title, SmartGroupEngine::getDisplayName(title, orderKind),
                                         groupCounts.value(title), {title}});
    }

    // Virtual groups of the last three years. Only films and series: channel names
    // with a date in them would give live and radio year rows no channel screen fills.
    if (orderKind == GroupOrderKind::movie || orderKind == GroupOrderKind::series) {
        // Taken before any year group is added, so it holds the display names of the provider's
        // own groups only.
        QSet<QString> displayNames;
        displayNames.reserve(summaries.size());
        for (const GroupSummary &summary : summaries)
            displayNames.insert(summary.displayName);
        const QHash<int, qint64> &years = stats.years;
        const int current = currentYear;
        const QString &prefix = orderKind == GroupOrderKind::series ? seriesYearPrefix() : filmYearPrefix();
        // With a current year of 2025 this tries 2023, 2024 and 2025, giving titles such as
        // "Series 2024". A group of the provider already shown under that name wins, so the list
        // has no two rows with the same label. A year without entries gets no row.
        for (int year = current - 2; year <= current; ++year) {
            const QString title = prefix + u' ' + QString::number(year);
            if (displayNames.contains(title))
                continue;
            const qint64 count = years.value(year);
            // The row names itself as its original group, since no provider group stands behind
            // it. What rawGroupTitles returns for it is therefore this made-up title, not a title
            // from the manifest.
            if (count > 0)
                summaries.push_back(GroupSummary{title, title, count, {title}});
        }
    }

    return SmartGroupEngine::sortGroupsSmart(orderKind, summaries, mode);
}

// Only films and series depend on the mode here: the smart mode splits them into sections, the
// others give one flat section that keeps the order of the summaries. Live and radio are always
// split by their own builder.
SmartCatalogSectionList catalogSections(ContentType type, GroupOrderKind orderKind, const GroupSummaryList &summaries,
                                        SmartGroupMode mode, bool hideAdult)
{
    SmartCatalogSectionList sections;
    if (type == ContentType::movies || type == ContentType::series) {
        if (mode == SmartGroupMode::smart) {
            sections = CatalogBuilder::buildSections(orderKind, summaries, hideAdult);
        } else {
            QString title = QStringLiteral("GRUPOS");
            if (mode == SmartGroupMode::provider)
                title = QStringLiteral("ORDEN DEL PROVEEDOR");
            else if (mode == SmartGroupMode::alphabetic)
                title = QStringLiteral("A - Z");
            // The flat list hides adult groups by the same test as the sections, so
            // the parental lock holds in every order mode.
            GroupSummaryList shown;
            for (const GroupSummary &summary : summaries) {
                if (!hideAdult
                    || !CatalogBuilder::isAdultCatalogGroup(summary.id, orderKind == GroupOrderKind::series))
                    shown.push_back(summary);
            }
            // The id depends on the type alone, for example "flat_movies", so it stays the same
            // when the order changes between provider and alphabetic; only the title differs.
            sections.push_back({QStringLiteral("flat_") + contentTypeName(type), title,
                                SmartCatalogSectionType::moviesOther, 999, shown});
        }
    } else if (type == ContentType::liveTv || type == ContentType::radio) {
        for (const LiveCatalogSection &live :
             LiveCatalogBuilder::buildSections(summaries, hideAdult, type == ContentType::radio))
            sections.push_back(live.toSmartSection());
    } else {
        sections.push_back({QStringLiteral("provider_groups"), QStringLiteral("Groups"),
                            SmartCatalogSectionType::moviesOther, 999, summaries});
    }
    return sections;
}

// Maps a listed group back to the titles its entries carry, which may be several when a row merges
// groups. The first row with the id decides. An id that is not listed, or a row without original
// groups, stands for itself, so the result is never empty.
QSet<QString> rawGroupTitles(const SmartCatalogSectionList &sections, const QString &groupId)
{
    for (const SmartCatalogSection &section : sections) {
        for (const GroupSummary &summary : section.groups) {
            if (summary.id != groupId)
                continue;
            if (summary.originalGroups.isEmpty())
                return {groupId};
            return QSet<QString>(summary.originalGroups.begin(), summary.originalGroups.end());
        }
    }
    return {groupId};
}

} // namespace tesk::index_catalog

namespace tesk {

IndexCatalog::IndexCatalog(LazyPlaylistIndex &index) : m_index(index) {}

// The chosen order modes stay: they are settings, not results derived from the playlist.
void IndexCatalog::clear()
{
    m_summaries.clear();
    m_sections.clear();
}

// Reads everything a summary list depends on in one go, so that make() needs nothing more from the
// index. None when the index is not ready or the type has no section.
std::optional<IndexCatalog::SummaryInputs> IndexCatalog::summaryInputs(ContentType type)
{
    if (m_index.state().status != IndexLoadStatus::ready || !m_index.manifest())
        return std::nullopt;
    const std::optional<ContentSection> section = index_catalog::sectionFor(type);
    const GroupOrderKind orderKind = index_catalog::groupOrderKindFor(type);
    if (!section || orderKind == GroupOrderKind::unknown)
        return std::nullopt;
    IndexSections &loaded = m_index.m_sections;
    // Entries are loaded but not yet counted, so the count is started here. The stats read just
    // below are whatever is there at that moment and may still be empty.
    if (!loaded.hasStats(*section) && !loaded.lists().value(*section).isEmpty())
        loaded.startStats(*section);
    SummaryInputs inputs{orderKind, m_index.manifest()->groups.value(*section), loaded.stats(*section),
                         orderMode(type), Clock::instance().now().toLocalTime().date().year(), false};
    // Only a list made from a ready section with counts may be cached. Otherwise groups shown with
    // 0 entries would stay until the next clear().
    inputs.keep = m_index.isSectionReady(*section) && !inputs.stats.groups.isEmpty();
    return inputs;
}

GroupSummaryList IndexCatalog::SummaryInputs::make() const
{
    return index_catalog::groupSummaries(orderKind, rawTitles, stats, mode, currentYear);
}

GroupSummaryList IndexCatalog::summaries(ContentType type)
{
    if (m_index.state().status != IndexLoadStatus::ready || !m_index.manifest())
        return {};
    if (const auto cached = m_summaries.constFind(type); cached != m_summaries.constEnd())
        return *cached;
    const std::optional<SummaryInputs> inputs = summaryInputs(type);
    if (!inputs)
        return {};
    GroupSummaryList sorted = inputs->make();
    if (inputs->keep)
        m_summaries.insert(type, sorted);
    return sorted;
}

// The state is read now and the work is left to the closure, which owns copies and holds no
// pointer to this object. Its result is not put in the cache; only summaries() does that.
std::function<OrderedTitles()> IndexCatalog::idsJob(ContentType type)
{
    if (m_index.state().status == IndexLoadStatus::ready && m_index.manifest())
        if (const auto cached = m_summaries.constFind(type); cached != m_summaries.constEnd())
            return [kept = *cached] { return OrderedTitles(index_catalog::summaryIds(kept)); };
    if (std::optional<SummaryInputs> inputs = summaryInputs(type))
        return [inputs = std::move(*inputs)] {
            return index_catalog::groupIds(inputs.orderKind, inputs.rawTitles, inputs.stats, inputs.mode,
                                           inputs.currentYear);
        };
    return [] { return OrderedTitles(); };
}

std::function<GroupSummaryList()> IndexCatalog::summariesJob(ContentType type)
{
    if (m_index.state().status == IndexLoadStatus::ready && m_index.manifest())
        if (const auto cached = m_summaries.constFind(type); cached != m_summaries.constEnd())
            return [kept = *cached] { return kept; };
    if (std::optional<SummaryInputs> inputs = summaryInputs(type))
        return [inputs = std::move(*inputs)] { return inputs.make(); };
    return [] { return GroupSummaryList(); };
}

QString IndexCatalog::sectionsKey(ContentType type, bool hideAdult)
{
    return index_catalog::contentTypeName(type) + u'_' + (hideAdult ? QStringLiteral("true") : QStringLiteral("false"));
}

// The lookup does not check the index state, so clear() has to run whenever the entries or an
// order mode change.
SmartCatalogSectionList IndexCatalog::sections(ContentType type, bool hideAdult)
{
    const QString key = sectionsKey(type, hideAdult);
    if (const auto cached = m_sections.constFind(key); cached != m_sections.constEnd())
        return *cached;
    const GroupSummaryList listed = summaries(type);
    const SmartGroupMode mode = orderMode(type);
    const SmartCatalogSectionList made =
        index_catalog::catalogSections(type, index_catalog::groupOrderKindFor(type), listed, mode, hideAdult);
    // Sections made before the entries are ready are returned but not kept, so the next call
    // builds them again. Types without a playlist section have nothing to wait for and are kept at
    // once.
    const std::optional<ContentSection> section = index_catalog::sectionFor(type);
    if (!section || m_index.isSectionReady(*section))
        m_sections.insert(key, made);
    return made;
}

std::function<SmartCatalogSectionList()> IndexCatalog::sectionsJob(ContentType type, bool hideAdult)
{
    if (const auto cached = m_sections.constFind(sectionsKey(type, hideAdult)); cached != m_sections.constEnd())
        return [kept = *cached] { return kept; };
    // The summaries job is created now, with its inputs, but runs inside this one, so both the
    // summaries and the sections are computed when the closure is called.
    return [listed = summariesJob(type), type, mode = orderMode(type), hideAdult] {
        return index_catalog::catalogSections(type, index_catalog::groupOrderKindFor(type), listed(), mode, hideAdult);
    };
}

SmartGroupMode IndexCatalog::orderMode(ContentType type) const
{
    return m_orderModes.value(type, SmartGroupMode::provider);
}

// The mode is set before the wait, so lists asked for meanwhile already use it. The index may be
// destroyed during the wait, hence the guarded pointer, tested before any member is touched again.
QCoro::Task<> IndexCatalog::setOrderMode(ContentType type, SmartGroupMode mode)
{
    m_orderModes.insert(type, mode);
    const QPointer<LazyPlaylistIndex> self(&m_index);
    co_await SmartGroupEngine::setMode(index_catalog::groupOrderKindFor(type), mode);
    if (!self)
        co_return;
    m_index.invalidateCaches();
    m_index.notify();
}

// Modes are read one after another, and the index is checked after each wait because any of them
// may outlive it. Until a type's mode has arrived, orderMode() answers with the provider's order;
// caches are dropped once, after the last one.
QCoro::Task<> IndexCatalog::loadOrderModes()
{
    const QPointer<LazyPlaylistIndex> self(&m_index);
    for (ContentType type : {ContentType::liveTv, ContentType::movies, ContentType::series, ContentType::radio}) {
        const SmartGroupMode mode = co_await SmartGroupEngine::getMode(index_catalog::groupOrderKindFor(type));
        if (!self)
            co_return;
        m_orderModes.insert(type, mode);
    }
    m_index.invalidateCaches();
    m_index.notify();
}

} // namespace tesk
