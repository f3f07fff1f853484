#pragma once

#include "content/models/app_section.h"
#include "shell/navigation/tv_nav_types.h"

#include <QHash>
#include <QString>
#include <QUrl>

namespace tesk {

// Which view a section's body is: the body registered for its kind, else the
// placeholder card. The section screens, settings, weather and profile register their
// bodies here as they become part of the program.
class SectionBodyPanel {
public:
    // Registers the QML view of a kind's body; an empty address removes it.
    static void registerBody(ContentType kind, const QUrl &view);
    // The registered body of `kind`, or an empty address for the placeholder. The
    // settings body is mounted only while the layer is list or body.
    static QUrl bodyFor(ContentType kind, TvNavLayer layer);

    // The placeholder's key hint (untranslated): by the layer, and in the body by
    // whether the open section has a list column.
    static QString hint(TvNavLayer layer, bool openHasListColumn);

private:
    static QHash<int, QUrl> &registry();
};

} // namespace tesk
