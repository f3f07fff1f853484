#pragma once

#include "catalog/classification/group_order_kind.h"
#include "catalog/grouping/group_summary.h"
#include "catalog/grouping/ordered_titles.h"
#include "catalog/smart_catalog_section.h"
#include "content/models/app_section.h"
#include "playlist/index/group_counts.h"

#include <QCoro/QCoroTask>

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tesk {

// The counts of one loaded section that its group summaries are made from.
struct SectionStats {
    QHash<int, qint64> years;      // entries (series: shows) per year
    GroupCounts groups;            // entries per provider group
    QHash<QString, qint64> domains; // entries per group whose name carries a web domain
};

// What the list column and the section screens show of the playlist index: the group
// summaries and catalogue sections of one kind of content, made from the manifest's
// group titles and the section's statistics, never by walking entries. Pure functions;
// the index keeps their results until its lists change.
namespace index_catalog {

// The enumeration's value name, e.g. "movies".
QString contentTypeName(ContentType type);

// The section that holds a kind of content (live TV, films, series, radio), else none.
std::optional<ContentSection> sectionFor(ContentType type);
// The kind of group order a kind of content follows (unknown for the others).
GroupOrderKind groupOrderKindFor(ContentType type);

// The listed groups of a section: provider groups without the junk ones (most entries
// stamped with a web domain; a section of junk only shows all of it), then virtual
// groups of the last three years (up to `currentYear`) for films and series, ordered by
// `mode`.
GroupSummaryList groupSummaries(GroupOrderKind type, const QStringList &rawTitles, const SectionStats &stats,
                                SmartGroupMode mode, int currentYear);
// The ids of those summaries, in their order, made without the summaries for the kinds
// without virtual groups (live TV, radio).
OrderedTitles groupIds(GroupOrderKind type, const QStringList &rawTitles, const SectionStats &stats,
                     SmartGroupMode mode, int currentYear);

// The sections of the list column for `summaries`: smart sections of films and series
// in the smart mode, one flat section in the others, the live and radio sections.
// `hideAdult` hides adult groups in every mode.
SmartCatalogSectionList catalogSections(ContentType type, GroupOrderKind orderKind, const GroupSummaryList &summaries,
                                        SmartGroupMode mode, bool hideAdult);

// The provider group titles behind a listed group (the id alone when unknown).
QSet<QString> rawGroupTitles(const SmartCatalogSectionList &sections, const QString &groupId);

} // namespace index_catalog

class LazyPlaylistIndex;

// The group summaries and catalogue sections of the index's current lists, made by the
// functions above from the manifest's group titles and the sections' statistics and
// kept until the index changes, and the group order mode of each kind of content.
// Owned by the index and lives as long as it does.
class IndexCatalog {
public:
    explicit IndexCatalog(LazyPlaylistIndex &index);
    IndexCatalog(const IndexCatalog &) = delete;
    IndexCatalog &operator=(const IndexCatalog &) = delete;

    // See LazyPlaylistIndex::groupsForContentTypeSummaries.
    GroupSummaryList summaries(ContentType type);
    SmartCatalogSectionList sections(ContentType type, bool hideAdult);
    // The same lists as work that owns its inputs (the kept list, else the manifest's
    // titles and the statistics as they are now): made on the UI thread, run in a worker.
    std::function<GroupSummaryList()> summariesJob(ContentType type);
    std::function<OrderedTitles()> idsJob(ContentType type);
    std::function<SmartCatalogSectionList()> sectionsJob(ContentType type, bool hideAdult);
    SmartGroupMode orderMode(ContentType type) const;
    // Stores the mode, then tells the index's readers.
    QCoro::Task<> setOrderMode(ContentType type, SmartGroupMode mode);
    QCoro::Task<> loadOrderModes();
    // Forgets the kept lists: the index's lists changed.
    void clear();

private:
    // What the summaries of a kind are made of; `keep`: the result may be kept.
    struct SummaryInputs {
        GroupOrderKind orderKind = GroupOrderKind::unknown;
        QStringList rawTitles;
        SectionStats stats;
        SmartGroupMode mode = SmartGroupMode::provider;
        int currentYear = 0;
        bool keep = false;
        GroupSummaryList make() const;
    };
    // None when the index is not ready or the kind has no section.
    std::optional<SummaryInputs> summaryInputs(ContentType type);
    static QString sectionsKey(ContentType type, bool hideAdult);

    LazyPlaylistIndex &m_index;
    QHash<ContentType, GroupSummaryList> m_summaries;
    QHash<QString, SmartCatalogSectionList> m_sections;
    QHash<ContentType, SmartGroupMode> m_orderModes{{ContentType::liveTv, SmartGroupMode::provider},
                                                    {ContentType::movies, SmartGroupMode::smart},
                                                    {ContentType::series, SmartGroupMode::smart},
                                                    {ContentType::radio, SmartGroupMode::provider}};
};

} // namespace tesk
