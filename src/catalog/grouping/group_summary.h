#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tesk {

// One listed group of a section: a provider group, several provider groups merged
// under one name, or a virtual year group. Two summaries with the same id are the
// same group.
struct GroupSummary {
    QString id;          // provider title as in the playlist, or the virtual group's label
    QString displayName; // the name shown
    qint64 itemCount = 0;
    QStringList originalGroups; // provider titles gathered under this summary

    GroupSummary copyWith(std::optional<QString> newDisplayName = std::nullopt, std::optional<qint64> newItemCount = std::nullopt,
                          std::optional<QStringList> newOriginalGroups = std::nullopt) const
    {
        return GroupSummary{id, newDisplayName.value_or(displayName), newItemCount.value_or(itemCount),
                            newOriginalGroups.value_or(originalGroups)};
    }
};

using GroupSummaryList = QList<GroupSummary>;

// How a section's groups are ordered. The names are stored in the preferences.
enum class SmartGroupMode { provider, alphabetic, classic, smart };

// "provider", "alphabetic", "classic" or "smart".
QString smartGroupModeName(SmartGroupMode mode);
std::optional<SmartGroupMode> smartGroupModeFromName(const QString &name);

} // namespace tesk
