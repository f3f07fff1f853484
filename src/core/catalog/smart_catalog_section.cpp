/*
 * Turns section types into their text names and flattens sections into one list of group rows.
 */
#include "core/catalog/smart_catalog_section.h"

#include <array>

namespace tesk {

QString smartCatalogSectionTypeName(SmartCatalogSectionType type)
{
    // The enum value is the index, so this order must follow the enumerators: value 5 gives
    // "seriesPlatforms". There is no range check.
    static constexpr std::array<const char *, 25> names{
        "moviesMain",      "moviesLatino",     "moviesEnglish",     "moviesOther",  "moviesAdult",
        "seriesPlatforms", "seriesLatino",     "seriesEnglish",     "seriesOther",  "liveTodayEvents",
        "liveSpecialEvents", "livePpv",        "liveSports",        "live247",      "liveCountries",
        "liveNews",        "liveEntertainment", "liveMovies",       "liveKids",     "liveMusic",
        "liveRadio",       "liveReligion",     "liveShopping",      "liveInternational", "liveAdult"};
    return QString::fromLatin1(names[std::size_t(type)]);
}

GroupListRows buildGroupRows(const SmartCatalogSectionList &sections)
{
    GroupListRows rows;
    for (const SmartCatalogSection &section : sections) {
        // Rows keep section order, then group order; a section without groups adds nothing.
        for (const GroupSummary &summary : section.groups)
            rows.push_back(std::make_shared<const GroupItemRow>(summary));
    }
    return rows;
}

} // namespace tesk
