#pragma once

#include "core/models/app_section.h"
#include "core/navigation/section_availability.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace tesk {

// What the probe needs to know of one configured playlist.
struct ProbedPlaylist {
    QString id;
    bool enabled = false;
    bool isDefault = false;
    bool isProtected = false;
};

// Where the probe reads the configured playlists and the cached preview of a playlist.
// The playlist repository and the playlist cache answer these once they exist; the
// probe depends on nothing else of them.
class SectionProbeSources {
public:
    virtual ~SectionProbeSources() = default;
    // The configured playlists in stored order.
    virtual QCoro::Task<QList<ProbedPlaylist>> loadPlaylists() = 0;
    // What the stored preview library of the playlist holds; nullopt when the
    // playlist was never loaded.
    virtual QCoro::Task<std::optional<SectionAvailability>> previewAvailability(QString playlistId) = 0;
};

// Decides which sections the shell shows for the active playlist.
class SectionCatalogProbe {
public:
    explicit SectionCatalogProbe(std::shared_ptr<SectionProbeSources> sources);

    // The sections to show; never fails: any failure gives the single-home list.
    QCoro::Task<AppSectionList> probeSections() const;

    // The playlist the probe looks at: among the default and enabled playlists the first
    // that is not protected, else the first of them; failing that the first enabled one.
    static std::optional<ProbedPlaylist> chooseActive(const QList<ProbedPlaylist> &playlists);

private:
    static QCoro::Task<AppSectionList> probe(std::shared_ptr<SectionProbeSources> sources);

    std::shared_ptr<SectionProbeSources> m_sources;
};

} // namespace tesk
