#pragma once

#include "content/models/app_section.h"

#include <QStringList>

namespace tesk {

// Placeholder group names of a section's list column, shown when the playlist index
// is ready but has no groups for the section.
class SectionListStub {
public:
    // The names for `type`, in order; empty for kinds without placeholders.
    static QStringList groupsFor(ContentType type);
};

} // namespace tesk
