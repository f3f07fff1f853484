/*
 * Decides what a films or series screen shows and which load it needs next, without starting one
 * itself; a result asks for at most one load, the section's before the list's.
 */
#include "features/content/vod_section_view.h"

#include "features/playlists/application/tesk_playlist_index_provider.h"

namespace tesk {

VodSectionView vodSectionView(TeskPlaylistIndexProvider &index, ContentSection section, bool loading,
                              bool sectionShown, bool listEmpty, const QString &shownView)
{
    const bool indexReady = index.state().status == TeskLoadStatus::ready && index.manifest().has_value();
    // Tested before the error, so a retry shows loading and not the earlier failure.
    if (!indexReady || loading || index.isSectionLoading(section))
        return {QStringLiteral("loading")};
    if (index.isSectionError(section))
        return {QStringLiteral("error")};
    if (!index.isSectionReady(section))
        return {QStringLiteral("loading"), true, false};
    if (sectionShown)
        return {listEmpty ? QStringLiteral("empty") : shownView};
    return {QStringLiteral("loading"), false, true};
}

bool vodIndexChangeNeedsLoad(TeskPlaylistIndexProvider &index, ContentSection section, bool sectionShown,
                             bool listEmpty, std::optional<qint64> runningOn)
{
    if (!index.isSectionReady(section) || (sectionShown && !listEmpty))
        return false;
    // An empty `runningOn` differs from any generation, giving true; a load started on 7 gives
    // false while the generation is still 7.
    return runningOn != index.cacheGeneration();
}

} // namespace tesk
