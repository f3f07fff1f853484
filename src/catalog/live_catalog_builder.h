#pragma once

#include "catalog/smart_catalog_section.h"

namespace tesk {

enum class LiveCatalogSectionType {
    todayEvents,
    sports,
    sports247,
    worldCup,
    ppv,
    news,
    local,
    countries,
    entertainment,
    movies,
    kids,
    music,
    religious,
    shopping,
    radio,
    podcast,
    international,
    adult,
};

// A themed section of the live TV or radio list.
struct LiveCatalogSection {
    QString id;
    QString title;
    qint64 order = 0;
    LiveCatalogSectionType type = LiveCatalogSectionType::international;
    GroupSummaryList groups;

    bool isEmpty() const { return groups.isEmpty(); }
    SmartCatalogSection toSmartSection() const;
};

using LiveCatalogSectionList = QList<LiveCatalogSection>;

// Sorts the ordered groups of live TV or radio into themed sections by keyword tests
// on each group title: today's events first, adult channels last.
class LiveCatalogBuilder {
public:
    // The non-empty sections, by order.
    static LiveCatalogSectionList buildSections(const GroupSummaryList &groups, bool hideAdult, bool isRadio);
    // Lower-cased, Spanish accents folded, separators as blanks, blanks collapsed.
    static QString _normalize(const QString &title);
    static int _countryPriority(const QString &id);
};

// Recognises group titles that carry today's date (local clock) or a today keyword.
class LiveEventDetector {
public:
    static bool isTodayEvent(const QString &title);
};

} // namespace tesk
