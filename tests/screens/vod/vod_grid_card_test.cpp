// One card of a poster grid: the source's roles at a position, as typed properties.
#include "screens/vod/vod_grid_card.h"

#include <QSignalSpy>
#include <QStandardItemModel>

#include <gtest/gtest.h>

namespace tesk {
namespace {

// Checks that a poster card shows the values its source model holds at its position, and blank
// values when there is no such row. titles() builds a films or series model, a card is given that
// model and a position, and shownBy() copies the card's getters into a Shown that gtest compares
// and prints as one value. The second test keeps one card and counts contentChanged while its
// position and the model change.
enum Role { Title = Qt::UserRole + 1, Subtitle, Year, Poster, Spinning, Initial, Accent, HistoryId };

// A films list (titles, years, watch ids) or a series list (subtitles, spinners).
std::unique_ptr<QStandardItemModel> titles(bool series, int count)
{
    auto model = std::make_unique<QStandardItemModel>();
    QHash<int, QByteArray> names{{Title, "title"}, {Poster, "poster"}, {Initial, "initial"}, {Accent, "accent"}};
    if (series)
        names.insert({{Subtitle, "subtitle"}, {Spinning, "spinning"}});
    else
        names.insert({{Year, "year"}, {HistoryId, "historyId"}});
    // The role numbers are private to this test, so the names are what the card can find its
    // values by. A films model names no subtitle and a series model no year; the expected cards
    // show either one as the subtitle.
    model->setItemRoleNames(names);
    for (int i = 0; i < count; ++i) {
        auto *item = new QStandardItem;
        item->setData(QStringLiteral("Título %1").arg(i), Title);
        item->setData(QStringLiteral("http://127.0.0.1/p%1.png").arg(i), Poster);
        item->setData(QStringLiteral("T"), Initial);
        item->setData(QColor(0xFF43A047), Accent);
        if (series) {
            item->setData(QStringLiteral("%1 temporadas").arg(i + 1), Subtitle);
            item->setData(i % 2 == 1, Spinning);
        } else {
            item->setData(QString::number(2000 + i), Year);
            item->setData(QStringLiteral("movie_%1").arg(i), HistoryId);
        }
        model->appendRow(item);
    }
    return model;
}

struct Shown {
    bool shown;
    QString title, subtitle, poster;
    bool spinning;
    QString initial;
    QColor accent;
    QString historyId;
    bool operator==(const Shown &) const = default;
};

Shown shownBy(const VodGridCard &card)
{
    // Values go in by position, so this order must match the fields of Shown; two swapped strings
    // would still compile.
    return {card.shown(),   card.title(),   card.subtitle(), card.poster(),
            card.spinning(), card.initial(), card.accent(),   card.historyId()};
}

// gtest finds this through its argument's namespace and uses it in failure messages. name() leaves
// out the alpha, so accents that differ only there print alike.
void PrintTo(const Shown &shown, std::ostream *out)
{
    *out << shown.shown << " " << shown.title.toStdString() << " / " << shown.subtitle.toStdString() << " / "
         << shown.poster.toStdString() << " / " << shown.spinning << " / " << shown.initial.toStdString() << " / "
         << shown.accent.name().toStdString() << " / " << shown.historyId.toStdString();
}

TEST(VodGridCard, ShowsTheTitleAtItsPositionAndNothingPastTheEnd)
{
    // A card with no row still has a valid accent, its own and not the model's 0xFF43A047.
    const Shown nothing{false, "", "", "", false, "", QColor(0xFF1E88E5), ""};
    struct Case {
        bool series;
        int position;
        Shown expected;
    } cases[] = {
        {false, 2, {true, "Título 2", "2002", "http://127.0.0.1/p2.png", false, "T", QColor(0xFF43A047), "movie_2"}},
        {true, 1, {true, "Título 1", "2 temporadas", "http://127.0.0.1/p1.png", true, "T", QColor(0xFF43A047), ""}},
        {true, 0, {true, "Título 0", "1 temporadas", "http://127.0.0.1/p0.png", false, "T", QColor(0xFF43A047), ""}},
        {false, 3, nothing},
        {false, -1, nothing},
    };
    for (const Case &c : cases) {
        const auto source = titles(c.series, 3);
        VodGridCard card;
        card.setSource(source.get());
        card.setPosition(c.position);
        EXPECT_EQ(shownBy(card), c.expected) << (c.series ? "series " : "films ") << c.position;
    }
    VodGridCard unsourced;
    unsourced.setPosition(0);
    EXPECT_EQ(shownBy(unsourced), nothing);
}

TEST(VodGridCard, FollowsItsPositionAndChangesOfItsOwnTitleOnly)
{
    const auto source = titles(false, 10);
    VodGridCard card;
    card.setSource(source.get());
    card.setPosition(8);
    // Attached once the card has its source and position, so the counts below start from zero at
    // position 8.
    QSignalSpy changed(&card, &VodGridCard::contentChanged);

    // A list view hands the card to another row.
    card.setPosition(1);
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(card.title(), "Título 1");

    // Another title's poster changes: nothing to show anew.
    source->item(4)->setData(QStringLiteral("http://127.0.0.1/otro.png"), Poster);
    EXPECT_EQ(changed.size(), 1);
    // Its own.
    source->item(1)->setData(QStringLiteral("http://127.0.0.1/nuevo.png"), Poster);
    EXPECT_EQ(changed.size(), 2);
    EXPECT_EQ(card.poster(), "http://127.0.0.1/nuevo.png");

    // A title put before it moves the others along; a cleared list leaves nothing.
    auto *added = new QStandardItem;
    added->setData(QStringLiteral("Nueva"), Title);
    // The card stays at position 1, where the former row 0 now stands, so its title goes from
    // "Título 1" to "Título 0".
    source->insertRow(0, added);
    EXPECT_EQ(card.title(), "Título 0");
    // clear() resets the model instead of removing its rows one by one, so the card has to follow
    // a reset too.
    source->clear();
    EXPECT_FALSE(card.shown());
    EXPECT_EQ(card.title(), "");
}

} // namespace
} // namespace tesk
