/*
 * Serves the list column's rows to QML and holds the arithmetic for its marked row and scroll
 * position. Rows arrive whole through setRows(), and the cursor is passed into the static helpers,
 * not stored, so moving it leaves the model alone.
 */
#include "shell/section_list_column.h"
#include "shell/ui/icon_name.h"

#include "shell/navigation/pinned_section_groups.h"

namespace tesk {

void SectionListColumnModel::setRows(const ListColumnRows &rows)
{
    // Memoised rows share their data: the common case costs no comparison.
    if (rows.sharesRowsWith(m_rows) || rows == m_rows)
        return;
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

int SectionListColumnModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so a row has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant SectionListColumnModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const QString &id = m_rows.id(index.row());
    switch (role) {
    case GroupIdRole:
        return id;
    case DisplayNameRole:
        return m_rows.displayName(index.row());
    case SpecialRole:
        return PinnedSectionGroups::isSpecialLabel(id);
    case IconRole:
        return iconFor(id);
    default:
        return {};
    }
}

QHash<int, QByteArray> SectionListColumnModel::roleNames() const
{
    return {{GroupIdRole, "groupId"}, {DisplayNameRole, "displayName"}, {SpecialRole, "special"}, {IconRole, "icon"}};
}

int SectionListColumnModel::effectiveCursor(int cursor, int rowCount)
{
    // Cursor 7 with 3 rows marks row 2.
    return rowCount < 1 ? 0 : qBound(0, cursor, rowCount - 1);
}

double SectionListColumnModel::centredOffset(int cursor, int rowCount, double viewport, double maxOffset)
{
    // Row 10 in a viewport of 400 gives 420 + 21 - 200 = 241; row 2 gives -95, which becomes 0.
    const double target = kRowHeight * effectiveCursor(cursor, rowCount) + kRowHeight / 2.0 - viewport / 2;
    // A negative maxOffset is raised to 0 because qBound needs its lower limit not to exceed the
    // upper.
    return qBound(0.0, target, std::max(0.0, maxOffset));
}

QString SectionListColumnModel::iconFor(const QString &groupId)
{
    if (!PinnedSectionGroups::isSpecialLabel(groupId))
        return {};
    if (PinnedSectionGroups::isAllLabel(groupId))
        return "grid_view"_icon;
    if (PinnedSectionGroups::isRecentLabel(groupId))
        return "new_releases"_icon;
    if (groupId == QStringLiteral("Historial"))
        return "history"_icon;
    if (groupId == QStringLiteral("Favoritos"))
        return "star"_icon;
    return "bookmark"_icon;
}

} // namespace tesk
