#pragma once

#include "content/playlists/playlist_source.h"

#include <QStringList>

#include <functional>

namespace tesk {

// Parental control blocks playlists per profile. A blocked playlist counts as switched
// off for everything that loads: the content, the guide and the sections probe.
namespace PlaylistBlocks {

// The blocked playlist ids of the active profile, as the application plugs them in
// (none until then, and in tests that plug nothing).
void setSource(std::function<QStringList()> blockedIds);
QStringList blockedIds();

// The sources with the blocked ones switched off. When that leaves no enabled default
// while a blocked one was the default, the next usable source becomes the default in
// the returned copy, as switching the default off or deleting it would in the store;
// the store itself is not changed (another profile may not block it), nor is any
// source's revision.
PlaylistSourceList leftOut(PlaylistSourceList sources, const QStringList &blocked);

// pickActivePlaylist of the sources with the active profile's blocks left out.
std::optional<PlaylistSource> pickActive(const PlaylistSourceList &sources);

} // namespace PlaylistBlocks

} // namespace tesk
