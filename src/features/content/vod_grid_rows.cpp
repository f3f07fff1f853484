/*
 * Presents a flat source model as grid rows, each giving the position of its first card and a list
 * of up to `m_columns` cards. Cards are read from the source on request and not cached. Structural
 * changes of the source and a new column count therefore reset the whole model, while changed card
 * data is passed on only for the rows that hold it.
 */
#include "features/content/vod_grid_rows.h"

#include <QVariantMap>

namespace tesk {

VodGridRows::VodGridRows(QObject *parent) : QAbstractListModel(parent) {}

void VodGridRows::setSource(QAbstractItemModel *source)
{
    if (source == m_source)
        return;
    // The source is swapped inside the reset because cardCount() and rowCount() read it. The
    // disconnect also drops the begin and end lambdas, whose context is this object.
    beginResetModel();
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (m_source) {
        connect(m_source, &QAbstractItemModel::dataChanged, this, &VodGridRows::onSourceDataChanged);
        // Any other change of the source's rows moves cards between rows: all are made again.
        const auto begin = [this] { beginResetModel(); };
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
    // At least 1, since the row arithmetic divides by it.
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
    // Rounds up so that a partly filled last row counts: 10 cards in 4 columns give (10 + 3) / 4 =
    // 3 rows.
    return parent.isValid() ? 0 : (cardCount() + m_columns - 1) / m_columns;
}

QVariant VodGridRows::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const int first = index.row() * m_columns;
    if (role == FirstRole)
        return first;
    if (role != CardsRole)
        return {};
    // m_source is set here: without a source rowCount() is 0 and the first check has already
    // returned.
    const QHash<int, QByteArray> names = m_source->roleNames();
    QVariantList cards;
    // With 10 cards in 4 columns, row 2 starts at 8 and stops before 10, giving two cards.
    for (int position = first; position < qMin(first + m_columns, cardCount()); ++position) {
        const QModelIndex at = m_source->index(position, 0);
        QVariantMap card;
        for (auto it = names.cbegin(); it != names.cend(); ++it)
            card.insert(QString::fromLatin1(it.value()), m_source->data(at, it.key()));
        cards << card;
    }
    return cards;
}

QHash<int, QByteArray> VodGridRows::roleNames() const
{
    return {{FirstRole, "first"}, {CardsRole, "cards"}};
}

void VodGridRows::onSourceDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight)
{
    if (!topLeft.isValid() || !bottomRight.isValid() || rowCount() == 0)
        return;
    const int last = rowCount() - 1;
    // Changed cards 5 to 9 in 4 columns refresh rows 1 to 2.
    emit dataChanged(index(qMin(topLeft.row() / m_columns, last)), index(qMin(bottomRight.row() / m_columns, last)),
                     {CardsRole});
}

} // namespace tesk
