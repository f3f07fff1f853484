#pragma once

#include "playlist/cache/playlist_cache_repository.h"
#include "shell/navigation/section_catalog_probe.h"
#include "content/playlists/local_playlist_repository.h"

namespace tesk {

// The section probe's view of the stored playlists, the list loaded in the index and
// the cached previews.
class PlaylistSectionProbeSources final : public SectionProbeSources {
public:
    QCoro::Task<PlaylistSourceList> loadPlaylists() override { return m_repository.load(); }
    QCoro::Task<std::optional<ContentLibrary>> previewLibrary(QString playlistId) override
    {
        return m_cache.getPreview(std::move(playlistId));
    }
    // The sections of the list in the index, once it is ready.
    std::optional<SectionAvailability> loadedAvailability() override;

private:
    LocalPlaylistRepository m_repository;
    PlaylistCacheRepository m_cache{PlaylistCache()};
};

} // namespace tesk
