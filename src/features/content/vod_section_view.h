#pragma once

#include "core/content/models/m3u_entry.h"

#include <QString>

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

} // namespace tesk
