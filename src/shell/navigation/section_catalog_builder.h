#pragma once

#include "content/models/app_section.h"
#include "shell/navigation/section_availability.h"

namespace tesk {

// The fixed catalogue of the shell's sections and the lists built from it.
class SectionCatalogBuilder {
public:
    // The list shown from the shell's first frame until the first probe answers.
    static AppSectionList buildLayoutPrototype();
    // The full list for a playlist with the given content.
    static AppSectionList buildFromAvailability(const SectionAvailability &availability);
    // The list when there is no active playlist or the probe failed.
    static AppSectionList buildSingleHome();

    // Each catalogue section by id ("search", "home", "live_tv", ...).
    static AppSection section(const QString &id);
};

} // namespace tesk
