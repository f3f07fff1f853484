/*
 * Groups a flat source model into rows of m_columns cards, exposing for each row just the position
 * of its first card. Nothing is cached: the row count and positions are computed from the source's
 * current size and the column count. Structural signals of the source are therefore passed on as
 * full resets, and so is a change of either setting.
 */
#include "screens/vod/vod_grid_rows.h"

namespace tesk {

VodGridRows::VodGridRows(QObject *parent) : QAbstractListModel(parent) {}

void VodGridRows::setSource(QAbstractItemModel *source)
{
    if (source == m_source)
        return;
    // The reset brackets the swap, so views drop their old rows before the source behind rowCount
    // changes.
    beginResetModel();
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (m_source) {
        // A change of the source's rows moves cards between rows: all are made again (a
        // change of a card's data is the card's own, VodGridCard).
        const auto begin = [this] { beginResetModel(); };
        // Each begin needs its matching end, so the source's signals are connected in before and
        // after pairs.
        const auto end = [this] { endResetModel(); };
        connect(m_source, &QAbstractItemModel::modelAboutToBeReset, this, begin);
        connect(m_source, &QAbstractItemModel::modelReset, this, end);
        connect(m_source, &QAbstractItemModel::rowsAboutToBeInserted, this, begin);
        connect(m_source, &QAbstractItemModel::rowsInserted, this, end);
        connect(m_source, &QAbstractItemModel::rowsAboutToBeRemoved, this, begin);
        connect(m_source, &QAbstractItemModel::rowsRemoved, this, end);
        connect(m_source, &QAbstractItemModel::rowsAboutToBeMoved, this, begin);
        connect(m_source, &QAbstractItemModel::rowsMoved, this, end);
        connect(m_source, &QAbstractItemModel::layoutAboutToBeChanged, this, begin);
        connect(m_source, &QAbstractItemModel::layoutChanged, this, end);
    }
    endResetModel();
    emit sourceChanged();
}

void VodGridRows::setColumns(int columns)
{
    // At least one column, since rowCount divides by this number.
    columns = qMax(1, columns);
    if (columns == m_columns)
        return;
    beginResetModel();
    m_columns = columns;
    endResetModel();
    emit columnsChanged();
}

int VodGridRows::cardCount() const
{
    return m_source ? m_source->rowCount() : 0;
}

int VodGridRows::rowCount(const QModelIndex &parent) const
{
    // Rounds up, so a partly filled last row counts: 20 cards in 6 columns give (20 + 5) / 6 = 4
    // rows.
    return parent.isValid() ? 0 : (cardCount() + m_columns - 1) / m_columns;
}

QVariant VodGridRows::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || role != FirstRole)
        return {};
    // With 6 columns, row 3 starts at card 18.
    return index.row() * m_columns;
}

QHash<int, QByteArray> VodGridRows::roleNames() const
{
    return {{FirstRole, "first"}};
}

} // namespace tesk
