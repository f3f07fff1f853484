#pragma once

#include "catalog/grouping/group_summary.h"
#include "platform/json/json.h"

#include <QList>
#include <QString>

#include <memory>

namespace tesk {

enum class SmartCatalogSectionType {
    moviesMain,
    moviesLatino,
    moviesEnglish,
    moviesOther,
    moviesAdult,
    seriesPlatforms,
    seriesLatino,
    seriesEnglish,
    seriesOther,
    liveTodayEvents,
    liveSpecialEvents,
    livePpv,
    liveSports,
    live247,
    liveCountries,
    liveNews,
    liveEntertainment,
    liveMovies,
    liveKids,
    liveMusic,
    liveRadio,
    liveReligion,
    liveShopping,
    liveInternational,
    liveAdult,
};

// The value's name, e.g. "moviesMain" (tools print it).
QString smartCatalogSectionTypeName(SmartCatalogSectionType type);

// A titled section of a catalogue list: the heading and the groups under it.
struct SmartCatalogSection {
    QString id;
    QString title;
    SmartCatalogSectionType type = SmartCatalogSectionType::moviesOther;
    qint64 order = 0; // smaller comes first
    GroupSummaryList groups;
};

using SmartCatalogSectionList = QList<SmartCatalogSection>;

// A row of the list column built from sections. Headings give no rows; every listed
// group is one GroupItemRow.
struct GroupListRow {
    virtual ~GroupListRow() = default;
};

struct GroupItemRow final : GroupListRow {
    explicit GroupItemRow(GroupSummary s) : summary(std::move(s)) {}
    GroupSummary summary;
};

using GroupListRows = QList<std::shared_ptr<const GroupListRow>>;

// [{"id","title","type","order","groups":[{"id","displayName","itemCount","originalGroups"}]}],
// `type` the enumeration's name: the form the developer tool prints.
Json catalogSectionsJson(const SmartCatalogSectionList &sections);

// One row per summary of each section, in order (a summary in two sections gives two).
GroupListRows buildGroupRows(const SmartCatalogSectionList &sections);

} // namespace tesk
