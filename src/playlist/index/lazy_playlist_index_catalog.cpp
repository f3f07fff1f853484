// The group lists of the playlist index as its readers ask for them; IndexCatalog
// makes and keeps them.
#include "playlist/index/lazy_playlist_index.h"
#include "playlist/index/index_catalog.h"

namespace tesk {

std::optional<ContentSection> LazyPlaylistIndex::sectionForContentType(ContentType type)
{
    return index_catalog::sectionFor(type);
}

// Before a manifest is there, the answer is an empty list, not an error, so callers can't tell
// "not indexed yet" from "no groups" by it.
QStringList LazyPlaylistIndex::manifestGroups(ContentSection section) const
{
    if (!m_manifest)
        return {};
    return m_manifest->groups.value(section);
}

GroupSummaryList LazyPlaylistIndex::groupsForContentTypeSummaries(ContentType type)
{
    return m_catalogue.summaries(type);
}

// Keeps the order of the summaries and takes only their ids, so both lists agree position by
// position.
QStringList LazyPlaylistIndex::groupsForContentType(ContentType type)
{
    QStringList ids;
    for (const GroupSummary &summary : groupsForContentTypeSummaries(type))
        ids << summary.id;
    return ids;
}

SmartCatalogSectionList LazyPlaylistIndex::catalogSectionsForContentType(ContentType type, bool hideAdult)
{
    return m_catalogue.sections(type, hideAdult);
}

std::function<OrderedTitles()> LazyPlaylistIndex::groupIdsJob(ContentType type)
{
    return m_catalogue.idsJob(type);
}

std::function<SmartCatalogSectionList()> LazyPlaylistIndex::catalogSectionsJob(ContentType type, bool hideAdult)
{
    return m_catalogue.sectionsJob(type, hideAdult);
}

// Looks the group up in the sections with hideAdult false: with true, a group hidden by that
// filter could not be resolved to its raw titles.
QSet<QString> LazyPlaylistIndex::rawGroupTitlesFor(ContentType type, const QString &groupId)
{
    return index_catalog::rawGroupTitles(catalogSectionsForContentType(type, false), groupId);
}

SmartGroupMode LazyPlaylistIndex::getGroupOrderMode(ContentType type) const
{
    return m_catalogue.orderMode(type);
}

// Not a coroutine itself: it passes on the catalogue's task, so the caller awaits that work
// directly, with no second coroutine frame in between.
QCoro::Task<> LazyPlaylistIndex::setGroupOrderMode(ContentType type, SmartGroupMode mode)
{
    return m_catalogue.setOrderMode(type, mode);
}

QCoro::Task<> LazyPlaylistIndex::loadGroupOrderModes()
{
    return m_catalogue.loadOrderModes();
}

} // namespace tesk
