#include "screens/section/blocked_groups.h"

#include "playlist/index/lazy_playlist_index.h"

namespace tesk {

QSet<QString> BlockedGroupsQuery::resolve(const M3UEntryList &entries) const
{
    QSet<QString> blocked;
    if (!isBlocked)
        return blocked;
    // The manifest lists each title once: judged without a set of the titles seen,
    // which for a million groups would be a copy of them all.
    for (const QString &title : titles)
        if (isBlocked(title))
            blocked.insert(title);
    if (!walkEntries && !titles.isEmpty())
        return blocked;
    QSet<QString> seen;
    const QString *previous = nullptr;
    for (const M3UEntry &entry : entries) {
        // Entries of one group usually stand together.
        if (previous && *previous == entry.group)
            continue;
        previous = &entry.group;
        if (seen.contains(entry.group))
            continue;
        seen.insert(entry.group);
        if (isBlocked(entry.group))
            blocked.insert(entry.group);
    }
    return blocked;
}

BlockedGroupsQuery blockedGroupsQuery(GroupBlockTest isBlocked, const PlaylistIndexReader &index,
                                      ContentSection section, bool walkEntries)
{
    BlockedGroupsQuery query;
    query.isBlocked = std::move(isBlocked);
    query.titles = index.manifest() ? index.manifest()->groups.value(section) : QStringList();
    query.walkEntries = walkEntries;
    return query;
}

} // namespace tesk
