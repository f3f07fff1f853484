/*
 * Turns catalogue sections into the two forms their consumers take: JSON that keeps the headings,
 * and flat rows that drop them. Both walk sections and groups in the order given; `order` is
 * printed but not sorted by, so the caller has to sort the sections beforehand.
 */
#include "catalog/smart_catalog_section.h"

#include <array>

namespace tesk {

QString smartCatalogSectionTypeName(SmartCatalogSectionType type)
{
    // Indexed by the enumeration's value, so the names must stay in its order: livePpv is 11 and
    // finds names[11]. A value inserted into the enumeration needs its name at the same place
    // here, or the later names shift.
    static constexpr std::array<const char *, 25> names{
        "moviesMain",      "moviesLatino",     "moviesEnglish",     "moviesOther",  "moviesAdult",
        "seriesPlatforms", "seriesLatino",     "seriesEnglish",     "seriesOther",  "liveTodayEvents",
        "liveSpecialEvents", "livePpv",        "liveSports",        "live247",      "liveCountries",
        "liveNews",        "liveEntertainment", "liveMovies",       "liveKids",     "liveMusic",
        "liveRadio",       "liveReligion",     "liveShopping",      "liveInternational", "liveAdult"};
    return QString::fromLatin1(names[std::size_t(type)]);
}

Json catalogSectionsJson(const SmartCatalogSectionList &sections)
{
    Json out = Json::array();
    for (const SmartCatalogSection &section : sections) {
        Json groups = Json::array();
        for (const GroupSummary &summary : section.groups) {
            Json group = Json::object();
            group["id"] = json::str(summary.id);
            group["displayName"] = json::str(summary.displayName);
            group["itemCount"] = summary.itemCount;
            group["originalGroups"] = json::stringArray(summary.originalGroups);
            groups.push_back(std::move(group));
        }
        Json item = Json::object();
        item["id"] = json::str(section.id);
        item["title"] = json::str(section.title);
        item["type"] = json::str(smartCatalogSectionTypeName(section.type));
        item["order"] = section.order;
        item["groups"] = std::move(groups);
        out.push_back(std::move(item));
    }
    return out;
}

GroupListRows buildGroupRows(const SmartCatalogSectionList &sections)
{
    GroupListRows rows;
    for (const SmartCatalogSection &section : sections) {
        // A section without groups adds nothing. Each row holds its own summary, so it stays valid
        // after `sections` is gone.
        for (const GroupSummary &summary : section.groups)
            rows.push_back(std::make_shared<const GroupItemRow>(summary));
    }
    return rows;
}

} // namespace tesk
