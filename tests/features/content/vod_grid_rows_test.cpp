// The poster grids' rows: a list model of cards cut into rows of a column count.
#include "features/content/vod_grid_rows.h"

#include <QSignalSpy>
#include <QStandardItemModel>

#include <gtest/gtest.h>

namespace tesk {
namespace {

// The rows name each card's values by the source's role names, so this role is read back as
// "title".
constexpr int kTitleRole = Qt::UserRole + 1;

// Makes a source of "Film 0", "Film 1" and so on. The model owns the appended items, and the
// caller owns the model, which has to stay alive while the rows use it.
std::unique_ptr<QStandardItemModel> titles(int count)
{
    auto model = std::make_unique<QStandardItemModel>();
    model->setItemRoleNames({{kTitleRole, "title"}});
    for (int i = 0; i < count; ++i) {
        auto *item = new QStandardItem;
        item->setData(QStringLiteral("Film %1").arg(i), kTitleRole);
        model->appendRow(item);
    }
    return model;
}

// Reads a row as a view would: a list of maps, one for each card. A row that does not exist gives
// an empty list.
QStringList titlesOfRow(const VodGridRows &rows, int row)
{
    QStringList shown;
    const QVariantList cards = rows.data(rows.index(row), VodGridRows::CardsRole).toList();
    for (const QVariant &card : cards)
        shown << card.toMap().value(QStringLiteral("title")).toString();
    return shown;
}

TEST(VodGridRows, TenFilmsInSevenColumnsAreARowOfSevenAndARowOfThree)
{
    const auto source = titles(10);
    VodGridRows rows;
    rows.setColumns(7);
    rows.setSource(source.get());
    ASSERT_EQ(rows.rowCount(), 2);
    EXPECT_EQ(rows.data(rows.index(0), VodGridRows::FirstRole).toInt(), 0);
    // FirstRole is the source index of the row's first card, so with seven columns the second row
    // starts at 7.
    EXPECT_EQ(rows.data(rows.index(1), VodGridRows::FirstRole).toInt(), 7);
    EXPECT_EQ(titlesOfRow(rows, 0), (QStringList{"Film 0", "Film 1", "Film 2", "Film 3", "Film 4", "Film 5", "Film 6"}));
    EXPECT_EQ(titlesOfRow(rows, 1), (QStringList{"Film 7", "Film 8", "Film 9"}));
    EXPECT_FALSE(rows.data(rows.index(2), VodGridRows::CardsRole).isValid()) << "no third row";
    EXPECT_EQ(rows.roleNames().value(VodGridRows::FirstRole), QByteArray("first"));
    EXPECT_EQ(rows.roleNames().value(VodGridRows::CardsRole), QByteArray("cards"));

    // Three columns: four rows, the last of one film.
    rows.setColumns(3);
    // Ten films in threes start rows at 0, 3, 6 and 9. Changing the columns cuts the same source
    // again without setting it anew.
    ASSERT_EQ(rows.rowCount(), 4);
    EXPECT_EQ(titlesOfRow(rows, 3), QStringList{"Film 9"});
}

TEST(VodGridRows, AChangedFilmChangesTheRowThatShowsItAndNewFilmsMakeTheRowsAgain)
{
    const auto source = titles(10);
    VodGridRows rows;
    rows.setColumns(7);
    rows.setSource(source.get());
    // The spies are attached after the columns and the source are set, so the resets of the setup
    // are not counted.
    QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&rows, &QAbstractItemModel::modelReset);

    source->item(8)->setData(QStringLiteral("Otra"), kTitleRole);
    ASSERT_EQ(changed.size(), 1);
    // Film 8 stands in row 8 / 7 = 1, and only that row is reported. Its first index has not
    // moved, so CardsRole is the only role named.
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);
    EXPECT_EQ(changed[0][1].toModelIndex().row(), 1);
    EXPECT_EQ(changed[0][2].value<QList<int>>(), QList<int>{VodGridRows::CardsRole});
    EXPECT_EQ(titlesOfRow(rows, 1), (QStringList{"Film 7", "Otra", "Film 9"}));

    auto *added = new QStandardItem;
    added->setData(QStringLiteral("Nueva"), kTitleRole);
    // A film put in front shifts the others by one, so Film 6 slips from the first row into the
    // second. As every row is affected, a single reset is expected instead of changes row by row.
    source->insertRow(0, added);
    EXPECT_EQ(reset.size(), 1);
    EXPECT_EQ(titlesOfRow(rows, 0).first(), QStringLiteral("Nueva"));
    EXPECT_EQ(titlesOfRow(rows, 1), (QStringList{"Film 6", "Film 7", "Otra", "Film 9"}));

    source->clear();
    EXPECT_EQ(rows.rowCount(), 0);
    // Asks for at least one more reset, leaving open how many clearing the source causes.
    EXPECT_GE(reset.size(), 2);
}

} // namespace
} // namespace tesk
