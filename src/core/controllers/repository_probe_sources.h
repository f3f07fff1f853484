#pragma once

#include "core/navigation/section_catalog_probe.h"

namespace tesk {

// The probe's sources until the playlist cache is part of the program: the configured
// playlists from the playlist repository and no cached preview (a playlist counts as
// holding every kind until it was loaded).
class RepositoryProbeSources : public SectionProbeSources {
public:
    QCoro::Task<PlaylistSourceList> loadPlaylists() override;
    QCoro::Task<std::optional<ContentLibrary>> previewLibrary(QString playlistId) override;
};

} // namespace tesk
