#pragma once

#include "catalog/smart_catalog_section.h"
#include "catalog/classification/group_order_kind.h"

namespace tesk {

// Arranges the ordered groups of films or series into titled sections: one of
// streaming platforms and recent-release years (all groups of one service merged into
// one entry), one per genre, and the adult groups last (or nowhere with hideAdult).
class CatalogBuilder {
public:
    static SmartCatalogSectionList buildSections(GroupOrderKind type, const GroupSummaryList &groups, bool hideAdult);
    // The test that routes a film or series group to the adult section: the adult
    // keywords, or an adult token that makes its canonical kind unclassified.
    static bool isAdultCatalogGroup(const QString &id, bool isSeries);
};

} // namespace tesk
