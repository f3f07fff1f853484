/*
 * Derives the available sections from the manifest counts of the root playlist index.
 */
#include "shell/navigation/playlist_section_probe_sources.h"
#include "shell/root_playlist_index.h"

#include "playlist/index/lazy_playlist_index.h"

namespace tesk {

std::optional<SectionAvailability> PlaylistSectionProbeSources::loadedAvailability()
{
    const PlaylistIndexReader &index = rootPlaylistIndex();
    // No answer differs from an answer with every flag false: a list still loading must not look
    // like one without content.
    if (index.state().status != IndexLoadStatus::ready || !index.manifest())
        return std::nullopt;
    const auto has = [&index](ContentSection section) { return index.manifestSectionCount(section) > 0; };
    SectionAvailability loaded;
    // Either live or channels247 entries are enough for the live section; hasGames keeps its
    // default, false.
    loaded.hasLive = has(ContentSection::live) || has(ContentSection::channels247);
    loaded.hasMovies = has(ContentSection::movies);
    loaded.hasSeries = has(ContentSection::series);
    loaded.hasRadio = has(ContentSection::radio);
    return loaded;
}

} // namespace tesk
