/*
 * Answers the probe's two questions: the playlist list is loaded afresh through a repository made
 * for each call, and the preview is nullopt whatever the id.
 */
#include "core/controllers/repository_probe_sources.h"

#include "features/playlists/data/local_playlist_repository.h"

namespace tesk {

QCoro::Task<PlaylistSourceList> RepositoryProbeSources::loadPlaylists()
{
    LocalPlaylistRepository repository;
    PlaylistSourceList playlists = co_await repository.load();
    co_return playlists;
}

QCoro::Task<std::optional<ContentLibrary>> RepositoryProbeSources::previewLibrary(QString)
{
    co_return std::nullopt;
}

} // namespace tesk
