/*
 * Collects the blocked group titles of a section from the manifest's list, or from the entries
 * when that list is empty.
 */
#include "features/content/blocked_groups.h"

#include "features/account/application/parental_control_service.h"
#include "features/playlists/application/tesk_playlist_index_provider.h"

namespace tesk {

QSet<QString> blockedGroupsOf(ParentalControlService &parental, const TeskPlaylistIndexProvider &index,
                              ContentSection section, const M3UEntryList &entries)
{
    QSet<QString> blocked;
    const QStringList titles = index.manifest() ? index.manifest()->groups.value(section) : QStringList();
    if (!titles.isEmpty()) {
        for (const QString &title : titles)
            if (parental.isGroupBlocked(title))
                blocked.insert(title);
        // Returned even when nothing is blocked: once the manifest lists titles, the entries are
        // not walked.
        return blocked;
    }
    // Ten entries of one group cost one parental check.
    QSet<QString> seen;
    for (const M3UEntry &entry : entries) {
        if (seen.contains(entry.group))
            continue;
        seen.insert(entry.group);
        if (parental.isGroupBlocked(entry.group))
            blocked.insert(entry.group);
    }
    return blocked;
}

} // namespace tesk
