/*
 * Turns the configured playlists into the list of sections to show. The coroutine picks one
 * playlist, then asks what the loaded library holds and, failing that, what the preview of that
 * playlist holds; the first answer found decides the sections. Without sources, without a chosen
 * playlist or after an exception, the result is the single-home list.
 */
#include "core/navigation/section_catalog_probe.h"

#include "core/debug/debug_log.h"
#include "core/navigation/section_catalog_builder.h"

#include <exception>

namespace tesk {

SectionCatalogProbe::SectionCatalogProbe(std::shared_ptr<SectionProbeSources> sources) : m_sources(std::move(sources)) {}

std::optional<PlaylistSource> SectionCatalogProbe::chooseActive(const PlaylistSourceList &playlists)
{
    if (std::optional<PlaylistSource> active = pickActivePlaylist(playlists))
        return active;
    // Stored order decides here: the first enabled playlist wins, and a list with none enabled
    // gives nullopt.
    for (const PlaylistSource &playlist : playlists)
        if (playlist.enabled)
            return playlist;
    return std::nullopt;
}

QCoro::Task<AppSectionList> SectionCatalogProbe::probeSections() const
{
    // The probe runs on its own copy of the sources, so it does not depend on the
    // probe object outliving the await.
    return probe(m_sources);
}

QCoro::Task<AppSectionList> SectionCatalogProbe::probe(std::shared_ptr<SectionProbeSources> sources)
{
    if (!sources)
        co_return SectionCatalogBuilder::buildSingleHome();
    try {
        const PlaylistSourceList playlists = co_await sources->loadPlaylists();
        const std::optional<PlaylistSource> active = chooseActive(playlists);
        if (!active)
            co_return SectionCatalogBuilder::buildSingleHome();
        if (const std::optional<SectionAvailability> loaded = sources->loadedAvailability())
            co_return SectionCatalogBuilder::buildFromAvailability(*loaded);
        const std::optional<ContentLibrary> preview = co_await sources->previewLibrary(active->id);
        // Without a preview the contents are unknown, so live, films, series and radio are assumed
        // present, but not games.
        co_return SectionCatalogBuilder::buildFromAvailability(
                preview ? SectionAvailability::fromLibrary(*preview) : SectionAvailability::everyKind());
    } catch (const std::exception &error) {
        DebugLog::line(QStringLiteral("[Sections]"), QStringLiteral("probe failed: ") + QString::fromUtf8(error.what()));
    } catch (...) {
        DebugLog::line(QStringLiteral("[Sections]"), QStringLiteral("probe failed"));
    }
    // Reached only after a caught exception, since each path through the try block returns.
    co_return SectionCatalogBuilder::buildSingleHome();
}

} // namespace tesk
