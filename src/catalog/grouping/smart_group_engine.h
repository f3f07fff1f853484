#pragma once

#include "catalog/classification/group_order_kind.h"
#include "catalog/grouping/group_summary.h"
#include "catalog/grouping/ordered_titles.h"

#include <QCoro/QCoroTask>

namespace tesk {

// Orders a section's groups: as the provider sent them, alphabetically, or by what a
// viewer looks for first (favourites, local channels, new releases, the big streaming
// services), adult groups always last. Also gives the display names and the cleaned
// keys the priority tables read. Static; the only state is the adult memo.
class SmartGroupEngine {
public:
    static GroupSummaryList sortGroupsSmart(GroupOrderKind type, const GroupSummaryList &groups, SmartGroupMode mode);
    // The same order for groups known by their titles alone, each shown by its display
    // name (getDisplayName): the ids sortGroupsSmart gives for summaries made of them,
    // as places in `ids`.
    static OrderedTitles sortGroupIdsSmart(GroupOrderKind type, const QStringList &ids, SmartGroupMode mode);

    // The stored mode of a type; smart for films and series, provider otherwise.
    static QCoro::Task<SmartGroupMode> getMode(GroupOrderKind type);
    static QCoro::Task<> setMode(GroupOrderKind type, SmartGroupMode mode);
    // "tesk_group_order_mode_" + the type's name.
    static QString modeKey(GroupOrderKind type);

    static QString getDisplayName(const QString &title, GroupOrderKind type);
    // Accents folded, lower-cased, decoration characters stripped at both ends.
    static QString cleanDecoration(const QString &title);
    static QString removeAccents(const QString &text);

    // Priority of a cleaned group key; higher comes first.
    static double _calculatePriority(const QString &key, GroupOrderKind type);
};

} // namespace tesk
