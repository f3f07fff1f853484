/*
 * Picks the section list for the shell in stages, stopping at the first that settles it. The
 * stored playlists are read and stripped of blocked ones, one is chosen, and then the loaded list
 * or else the cached preview says which content kinds exist. SectionCatalogBuilder turns that into
 * the list. Missing sources, no usable playlist or a throw end in the single-home list.
 */
#include "shell/navigation/section_catalog_probe.h"

#include "platform/debug/debug_log.h"
#include "shell/navigation/section_catalog_builder.h"
#include "content/playlists/playlist_blocks.h"

#include <exception>

namespace tesk {

SectionCatalogProbe::SectionCatalogProbe(std::shared_ptr<SectionProbeSources> sources) : m_sources(std::move(sources)) {}

std::optional<PlaylistSource> SectionCatalogProbe::chooseActive(const PlaylistSourceList &playlists)
{
    if (std::optional<PlaylistSource> active = pickActivePlaylist(playlists))
        return active;
    // Tried when pickActivePlaylist() names none: with A disabled and B and C enabled, B is taken.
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
        const PlaylistSourceList stored = co_await sources->loadPlaylists();
        // A blocked playlist is never looked at, not even as the fallback.
        const std::optional<PlaylistSource> active =
                chooseActive(PlaylistBlocks::leftOut(stored, PlaylistBlocks::blockedIds()));
        if (!active)
            co_return SectionCatalogBuilder::buildSingleHome();
        // Asked after the choice, so a loaded list counts only while some playlist is usable; the
        // preview is then not read.
        if (const std::optional<SectionAvailability> loaded = sources->loadedAvailability())
            co_return SectionCatalogBuilder::buildFromAvailability(*loaded);
        const std::optional<ContentLibrary> preview = co_await sources->previewLibrary(active->id);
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
