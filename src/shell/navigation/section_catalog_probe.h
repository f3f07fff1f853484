#pragma once

#include "content/models/app_section.h"
#include "shell/navigation/section_availability.h"
#include "content/playlists/playlist_source.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace tesk {

// Where the probe reads the configured playlists and the cached preview library of a
// playlist. The playlist repository and the playlist cache answer these; the probe
// depends on nothing else of them.
class SectionProbeSources {
public:
    virtual ~SectionProbeSources() = default;
    // The configured playlists in stored order.
    virtual QCoro::Task<PlaylistSourceList> loadPlaylists() = 0;
    // The stored preview library of the playlist; nullopt when the playlist was never
    // loaded.
    virtual QCoro::Task<std::optional<ContentLibrary>> previewLibrary(QString playlistId) = 0;
    // What the list loaded now holds, when one is loaded: it answers before the cached
    // preview, which an M3U list never writes and a refresh may have made stale.
    virtual std::optional<SectionAvailability> loadedAvailability() { return std::nullopt; }
};

// Decides which sections the shell shows for the active playlist.
class SectionCatalogProbe {
public:
    explicit SectionCatalogProbe(std::shared_ptr<SectionProbeSources> sources);

    // The sections to show; never fails: any failure gives the single-home list.
    QCoro::Task<AppSectionList> probeSections() const;

    // The playlist the probe looks at: the loader's active playlist (pickActivePlaylist),
    // failing that the first enabled one. The probe hands it the playlists with the
    // active profile's blocked ones left out (PlaylistBlocks).
    static std::optional<PlaylistSource> chooseActive(const PlaylistSourceList &playlists);

private:
    static QCoro::Task<AppSectionList> probe(std::shared_ptr<SectionProbeSources> sources);

    std::shared_ptr<SectionProbeSources> m_sources;
};

} // namespace tesk
