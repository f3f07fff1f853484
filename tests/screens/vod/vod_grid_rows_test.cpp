// The poster grids' rows: a list model of cards cut into rows of a column count.
#include "screens/vod/vod_grid_rows.h"

#include <QSignalSpy>
#include <QStandardItemModel>

#include <gtest/gtest.h>

namespace tesk {
namespace {

// Checks how a flat list of films is cut into grid rows, where a row tells the index of its first
// film. films() makes the source and firstOfEachRow() reads FirstRole from every row, so one list
// shows both how many rows there are and where they start. The tests then change the column count
// or the source and read the rows again.
std::unique_ptr<QStandardItemModel> films(int count)
{
    auto model = std::make_unique<QStandardItemModel>();
    for (int i = 0; i < count; ++i)
        model->appendRow(new QStandardItem(QStringLiteral("Film %1").arg(i)));
    return model;
}

QList<int> firstOfEachRow(const VodGridRows &rows)
{
    QList<int> firsts;
    for (int row = 0; row < rows.rowCount(); ++row)
        firsts << rows.data(rows.index(row), VodGridRows::FirstRole).toInt();
    return firsts;
}

TEST(VodGridRows, TenFilmsInSevenColumnsAreARowOfSevenAndARowOfThree)
{
    const auto source = films(10);
    VodGridRows rows;
    rows.setColumns(7);
    rows.setSource(source.get());
    EXPECT_EQ(firstOfEachRow(rows), (QList<int>{0, 7}));
    EXPECT_FALSE(rows.data(rows.index(2), VodGridRows::FirstRole).isValid()) << "no third row";
    EXPECT_EQ(rows.roleNames(), (QHash<int, QByteArray>{{VodGridRows::FirstRole, "first"}}));

    // Three columns: four rows, the last of one film.
    rows.setColumns(3);
    EXPECT_EQ(firstOfEachRow(rows), (QList<int>{0, 3, 6, 9}));
}

TEST(VodGridRows, NewFilmsMakeTheRowsAgain)
{
    const auto source = films(10);
    VodGridRows rows;
    rows.setColumns(7);
    rows.setSource(source.get());
    QSignalSpy reset(&rows, &QAbstractItemModel::modelReset);

    source->insertRows(0, 5);
    EXPECT_EQ(reset.size(), 1);
    // 15 films in 7 columns start rows at 0, 7 and 14, the last row holding one film.
    EXPECT_EQ(firstOfEachRow(rows), (QList<int>{0, 7, 14}));

    source->clear();
    EXPECT_EQ(rows.rowCount(), 0);
    // A lower bound: the clear must bring at least one more reset, and further ones are allowed.
    EXPECT_GE(reset.size(), 2);
}

} // namespace
} // namespace tesk
