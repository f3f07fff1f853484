#include "screens/section/blocked_groups.h"

#include "playlist/index/lazy_playlist_index.h"

namespace tesk {

QSet<QString> BlockedGroupsQuery::resolve(const M3UEntryList &entries) const
{
    QSet<QString> blocked;
    if (!isBlocked)
        return blocked;
    QSet<QString> seen;
    const auto judge = [&](const QString &group) {
        if (seen.contains(group))
            return;
        seen.insert(group);
        if (isBlocked(group))
            blocked.insert(group);
    };
    for (const QString &title : titles)
        judge(title);
    if (walkEntries || titles.isEmpty())
        for (const M3UEntry &entry : entries)
            judge(entry.group);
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
