#pragma once

#include "core/content/models/m3u_entry.h"

#include <QString>

#include <optional>

namespace tesk {

class TeskPlaylistIndexProvider;

// Which view a films or series screen shows: "loading", "error", "empty" or `shownView`,
// in the order of the rules: the index not ready, a load running or the section loading
// show the loading view; a failed section the error view; a section not loaded yet the
// loading view while `loadSection` is asked for; then the list, once a load showed the
// section, or the loading view while `loadList` is asked for.
struct VodSectionView {
    QString view;
    bool loadSection = false;
    bool loadList = false;
};
VodSectionView vodSectionView(TeskPlaylistIndexProvider &index, ContentSection section, bool loading,
                              bool sectionShown, bool listEmpty, const QString &shownView);

// Whether a change of the index asks a films or series screen for a load: once the
// section is ready, while the list was never shown or is empty. Not while a load runs
// on the index's present contents (`runningOn`: the cache generation the running load
// started on; none without one): the change left the entries as they were (its
// statistics came in), and that load shows what a second one would.
bool vodIndexChangeNeedsLoad(TeskPlaylistIndexProvider &index, ContentSection section, bool sectionShown,
                             bool listEmpty, std::optional<qint64> runningOn);

} // namespace tesk
