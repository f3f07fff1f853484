#include "screens/section/blocked_groups.h"

#include "profiles/parental/parental_control_service.h"
#include "playlist/index/lazy_playlist_index.h"

namespace tesk {

QSet<QString> blockedGroupsOf(ParentalControlService &parental, const PlaylistIndexReader &index,
                              ContentSection section, const M3UEntryList &entries, bool walkEntries)
{
    QSet<QString> blocked;
    QSet<QString> seen;
    const auto judge = [&](const QString &group) {
        if (seen.contains(group))
            return;
        seen.insert(group);
        if (parental.isGroupBlocked(group))
            blocked.insert(group);
    };
    const QStringList titles = index.manifest() ? index.manifest()->groups.value(section) : QStringList();
    for (const QString &title : titles)
        judge(title);
    if (walkEntries || titles.isEmpty())
        for (const M3UEntry &entry : entries)
            judge(entry.group);
    return blocked;
}

} // namespace tesk
