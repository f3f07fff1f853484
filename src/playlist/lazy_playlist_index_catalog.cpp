// The group lists of the playlist index as its readers ask for them; IndexCatalogue
// makes and keeps them.
#include "playlist/tesk_playlist_index_provider.h"
#include "playlist/index_catalogue.h"

namespace tesk {

std::optional<ContentSection> TeskPlaylistIndexProvider::sectionForContentType(ContentType type)
{
    return index_catalogue::sectionFor(type);
}

QStringList TeskPlaylistIndexProvider::manifestGroups(ContentSection section) const
{
    // The manifest is optional: until one is held there are no titles to give, and reading through
    // it would be undefined.
    if (!m_manifest)
        return {};
    return m_manifest->groups.value(section);
}

GroupSummaryList TeskPlaylistIndexProvider::groupsForContentTypeSummaries(ContentType type)
{
    return m_catalogue.summaries(type);
}

QStringList TeskPlaylistIndexProvider::groupsForContentType(ContentType type)
{
    QStringList ids;
    // The ids keep the order of the summaries, so a position means the same group in both lists.
    for (const GroupSummary &summary : groupsForContentTypeSummaries(type))
        ids << summary.id;
    return ids;
}

SmartCatalogSectionList TeskPlaylistIndexProvider::catalogSectionsForContentType(ContentType type, bool hideAdult)
{
    return m_catalogue.sections(type, hideAdult);
}

QSet<QString> TeskPlaylistIndexProvider::rawGroupTitlesFor(ContentType type, const QString &groupId)
{
    // Searches the sections made with hideAdult false, so the answer does not depend on whether
    // the asking screen hides adult groups.
    return index_catalogue::rawGroupTitles(catalogSectionsForContentType(type, false), groupId);
}

SmartGroupMode TeskPlaylistIndexProvider::getGroupOrderMode(ContentType type) const
{
    return m_catalogue.orderMode(type);
}

QCoro::Task<> TeskPlaylistIndexProvider::setGroupOrderMode(ContentType type, SmartGroupMode mode)
{
    // Passes on the catalogue's own task instead of awaiting it here, so a caller that awaits the
    // result waits for the catalogue's work itself.
    return m_catalogue.setOrderMode(type, mode);
}

QCoro::Task<> TeskPlaylistIndexProvider::loadGroupOrderModes()
{
    return m_catalogue.loadOrderModes();
}

} // namespace tesk
