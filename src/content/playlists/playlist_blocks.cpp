/*
 * Applies the active profile's blocks to a playlist list before the playlist to load is chosen.
 * pickActive calls the plugged-in source anew each time, masks a copy of the list with leftOut and
 * passes it to pickActivePlaylist, so changed blocks count from the next pick.
 */
#include "content/playlists/playlist_blocks.h"

#include <algorithm>

namespace tesk::PlaylistBlocks {

namespace {

std::function<QStringList()> &source()
{
    static std::function<QStringList()> blocked;
    return blocked;
}

} // namespace

void setSource(std::function<QStringList()> blockedIds)
{
    source() = std::move(blockedIds);
}

QStringList blockedIds()
{
    return source() ? source()() : QStringList();
}

PlaylistSourceList leftOut(PlaylistSourceList sources, const QStringList &blocked)
{
    if (blocked.isEmpty())
        return sources;
    bool blockedDefault = false;
    for (PlaylistSource &playlist : sources) {
        if (!blocked.contains(playlist.id))
            continue;
        // Must run before `enabled` is cleared: a default that was already switched off does not
        // cause a new one to be chosen.
        blockedDefault = blockedDefault || (playlist.isDefault && playlist.enabled);
        playlist.enabled = false;
    }
    const bool enabledDefault = std::any_of(sources.cbegin(), sources.cend(),
                                            [](const PlaylistSource &s) { return s.isDefault && s.enabled; });
    if (blockedDefault && !enabledDefault) {
        const qsizetype next = nextUsableIndex(sources);
        if (next >= 0) {
            // Fields are set directly, because copyWith would renew updatedAt.
            for (PlaylistSource &playlist : sources)
                playlist.isDefault = false;
            sources[next].isDefault = true;
        }
    }
    return sources;
}

std::optional<PlaylistSource> pickActive(const PlaylistSourceList &sources)
{
    return pickActivePlaylist(leftOut(sources, blockedIds()));
}

} // namespace tesk::PlaylistBlocks
