/*
 * Measures and scrolls the sidebar menu and serves its rows to the view. Both the width
 * measurement and the model's label role take their text from labelFor(), so the menu fits its
 * labels when both are given the same language. The model keeps the language beside its rows
 * because labels are looked up on each read, not stored.
 */
#include "shell/tv_nav_sidebar.h"

#include "platform/i18n/app_strings.h"

#include <QFont>
#include <QFontMetricsF>

#include <cmath>

namespace tesk {

QString TvNavSidebarMetrics::labelFor(const AppSection &section, const QString &language)
{
    return AppStrings::sectionTitle(int(section.type), language).value_or(section.title);
}

double TvNavSidebarMetrics::expandedWidthFor(const AppSectionList &sections, const QString &language)
{
    QFont font;
    font.setPixelSize(15);
    font.setWeight(QFont::Bold);
    // Each label laid out as one line with the default font (no family set).
    const QFontMetricsF metrics(font);
    double widest = 0;
    for (const AppSection &section : sections)
        widest = std::max(widest, metrics.horizontalAdvance(labelFor(section, language)));
    // The 59 px are added before rounding up: a widest label of 100.2 gives 160, and an empty list
    // gives 59.
    return std::ceil(widest + 45 + 8 + 6);
}

double TvNavSidebarMetrics::scrollOffsetFor(int menuIndex, int count, double offset, double viewport,
                                            double maxOffset)
{
    if (count < 1)
        return offset;
    const int row = qBound(0, menuIndex, count - 1);
    const double top = kRowHeight * row;
    const double bottom = top + kRowHeight;
    double target = offset;
    // With offset 0 and a viewport of 200, row 5 spans 230 to 276, so the target becomes 276 - 200
    // + 4 = 80. The bottom edge is tested last and wins when the viewport cannot hold the row with
    // both margins.
    if (top < target + 4)
        target = top - 4;
    if (bottom > target + viewport - 4)
        target = bottom - viewport + 4;
    // Row 0 asks for -4, which ends as 0; a negative maxOffset counts as 0 to keep the bounds in
    // order.
    return qBound(0.0, target, std::max(0.0, maxOffset));
}

bool TvNavSidebarModel::setRows(const QList<Row> &rows, const QString &language)
{
    bool same = rows.size() == m_rows.size() && language == m_language;
    for (int i = 0; same && i < rows.size(); ++i)
        same = rows[i].sectionIndex == m_rows[i].sectionIndex && rows[i].section.id == m_rows[i].section.id
               && rows[i].section.title == m_rows[i].section.title;
    if (same)
        return false;
    beginResetModel();
    m_rows = rows;
    m_language = language;
    endResetModel();
    return true;
}

int TvNavSidebarModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant TvNavSidebarModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows[index.row()];
    switch (role) {
    case SectionIndexRole:
        return row.sectionIndex;
    case LabelRole:
        return TvNavSidebarMetrics::labelFor(row.section, m_language);
    case IconRole:
        return row.section.icon;
    case KindRole:
        return int(row.section.type);
    default:
        return {};
    }
}

QHash<int, QByteArray> TvNavSidebarModel::roleNames() const
{
    return {{SectionIndexRole, "sectionIndex"}, {LabelRole, "label"}, {IconRole, "icon"}, {KindRole, "kind"}};
}

} // namespace tesk
