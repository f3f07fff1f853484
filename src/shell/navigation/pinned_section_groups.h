#pragma once

#include "content/models/app_section.h"

#include <QStringList>

#include <optional>

namespace tesk {

// The pinned rows of a list column, in this order.
enum class PinnedKind { favorites, myList, history, recent };

// The pinned and "all" labels of the list columns. The Spanish labels double as the
// rows' group ids; they are translated only for display. Comparisons trim the given
// label and ignore case.
class PinnedSectionGroups {
public:
    // The kind's pinned labels, in order (empty for kinds without).
    static QStringList pinnedLabels(ContentType kind);
    // The kind's all-label, or none.
    static std::optional<QString> allLabel(ContentType kind);

    static std::optional<PinnedKind> kindOf(ContentType kind, const QString &label);
    static bool isAllLabel(const QString &label);
    // The group filter of the selected row: none for no label and for an all-label.
    static std::optional<QString> catalogFilterGroup(const std::optional<QString> &label);
    static bool isRecentLabel(const QString &label);
    static bool isPinnedLabel(const QString &label);
    static bool isSpecialLabel(const QString &label);
    // The kind's pinned labels, then its all-label: the rows on top of its groups.
    static QStringList fixedLabels(ContentType kind);
    // Whether a provider group is one of those labels (and so not listed again).
    static bool isAmong(const QString &group, const QStringList &fixed);
    // Pinned labels, the all-label, then `groups` without those labels.
    static QStringList merge(ContentType kind, const QStringList &groups);
};

} // namespace tesk
