// The games screen driven by keys: the catalogue, both grids' moves and edges, the
// level changes by OK and Back, and the launch notice (the only thing a game does).
#include "shell/navigation/tv_nav_controller.h"
#include "platform/async/clock.h"
#include "shell/ui/snack_bar_host.h"
#include "screens/games/games_body_panel.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

#include <QKeySequence>
#include <QSignalSpy>

namespace tesk {
namespace {

// Builds a key-down event, marked as an auto-repeat when `repeat` is true, so the tests can tell a
// fresh press from a held key.
KeyInput press(int key, bool repeat = false)
{
    return KeyInput::classify(key, true, repeat);
}

// Sends keys straight to the panel, without the shell, so a key the panel declines has no further
// effect here. Each test starts in the body layer at the category level with category 0 focused.
class GamesScreenTest : public ::testing::Test {
protected:
    static constexpr int kGamesSection = 1;
    void SetUp() override
    {
        nav.configureMenu({0, 1}, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        nav.goToSectionBody(kGamesSection, 0);
        // The panel takes keys in the body layer only. A fatal failure in SetUp makes gtest skip
        // the test body, so no test runs from a wrong layer.
        ASSERT_EQ(nav.layer(), TvNavLayer::body);
        panel.setNav(&nav);
    }
    // Returns what the panel answers: true when it took the key, even if the focus stayed put, and
    // false when the key is left to the shell.
    bool key(int k, bool repeat = false) { return panel.handleKey(press(k, repeat)); }

    // Members are built in this order and destroyed in reverse: the manual clock is in place
    // before the others exist, and the panel goes before the navigation and the snack bar host it
    // was given pointers to.
    ScopedManualClock clock;
    TvNavController nav{kGamesSection, 2, [](int i) { return i == kGamesSection ? ContentType::games : ContentType::home; }};
    SnackBarHost snacks{nullptr};
    GamesBodyPanel panel{GamesBodyServices{&snacks}};
};

TEST(GamesRepository, TheFixedCatalogue)
{
    const QList<games::GameCategory> categories = games::GamesRepository::getCategories();
    // Fatal on a mismatch, because the code below indexes categories 0 to 4 directly.
    ASSERT_EQ(categories.size(), 5);
    struct Row {
        QString title;
        QString description;
        quint32 accent;
        QStringList ids;
    };
    // Covers the first four categories, in display order; the fifth, with chess, is checked after
    // the loop.
    const QList<Row> rows{
        {QStringLiteral("Arcade"), QStringLiteral("Juegos clásicos y retro"), 0xFF6C63FF,
         {QStringLiteral("snake"), QStringLiteral("tetris"), QStringLiteral("pacman")}},
        {QStringLiteral("Puzzle"), QStringLiteral("Desafía tu mente"), 0xFF00BCD4,
         {QStringLiteral("2048"), QStringLiteral("sudoku")}},
        {QStringLiteral("Deportes"), QStringLiteral("Juegos de acción deportiva"), 0xFF4CAF50, {QStringLiteral("football")}},
        {QStringLiteral("Trivia"), QStringLiteral("Pon a prueba tu conocimiento"), 0xFFFF9800,
         {QStringLiteral("trivia_general")}},
    };
    for (int i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(categories[i].title, rows[i].title);
        EXPECT_EQ(categories[i].description, rows[i].description);
        EXPECT_EQ(categories[i].accent, rows[i].accent);
        QStringList ids;
        for (const games::GameItem &game : categories[i].games)
            ids << game.id;
        // Comparing whole lists fixes the number and the order of the games as well as their ids.
        EXPECT_EQ(ids, rows[i].ids);
    }
    EXPECT_EQ(categories[4].accent, 0xFFFFD700u);
    ASSERT_EQ(categories[4].games.size(), 1);
    EXPECT_EQ(categories[4].games[0].id, QStringLiteral("chess"));
    EXPECT_EQ(categories[4].games[0].description, QStringLiteral("Juega contra la IA o en línea"));
    const games::GameItem &snake = categories[0].games[0];
    EXPECT_EQ(snake.title, QStringLiteral("Snake"));
    EXPECT_EQ(snake.description, QStringLiteral("El clásico juego de la serpiente"));
    EXPECT_EQ(snake.credit, QStringLiteral("Classic"));
    EXPECT_EQ(snake.categoryKey, QStringLiteral("arcade"));
    EXPECT_TRUE(snake.imageUrl.isEmpty());
    EXPECT_EQ(categories[1].games[1].categoryKey, QStringLiteral("puzzle"));
    // The key is not derived from the shown title: "Deportes" has the key "sports".
    EXPECT_EQ(categories[2].games[0].categoryKey, QStringLiteral("sports"));
    EXPECT_EQ(categories[3].games[0].categoryKey, QStringLiteral("trivia"));
}

TEST_F(GamesScreenTest, CategoryCardsCountTheirGamesAlsoWhenThereIsOne)
{
    const QVariantList cards = panel.categoryList();
    ASSERT_EQ(cards.size(), 5);
    EXPECT_EQ(cards[0].toMap().value(QStringLiteral("countText")).toString(), QStringLiteral("3 juegos"));
    // The word stays plural for a single game; a card reading "1 juego" would fail here.
    EXPECT_EQ(cards[2].toMap().value(QStringLiteral("countText")).toString(), QStringLiteral("1 juegos"));
}

TEST_F(GamesScreenTest, KeysMoveThroughBothGridsAndStopAtTheirEdges)
{
    // Category level: 4 columns over 5 categories.
    struct Step {
        int key;
        int category;
        TvNavLayer layer;
    };
    // Right runs on in index order across the row end, from 3 to 4. Down moves by 4 only if that
    // index exists: 0 + 4 = 4 does, 3 + 4 = 7 does not. Left leaves from index 4 because 4 % 4 = 0
    // is the first column.
    const QList<Step> categorySteps{
        {Qt::Key_Right, 1, TvNavLayer::body}, {Qt::Key_Right, 2, TvNavLayer::body}, {Qt::Key_Right, 3, TvNavLayer::body},
        {Qt::Key_Down, 3, TvNavLayer::body},                                         // 7 is past the end
        {Qt::Key_Right, 4, TvNavLayer::body}, {Qt::Key_Right, 4, TvNavLayer::body}, // past the last: stays
        {Qt::Key_Down, 4, TvNavLayer::body},                                         // nothing below
        {Qt::Key_Up, 0, TvNavLayer::body},    {Qt::Key_Down, 4, TvNavLayer::body},
        {Qt::Key_Left, 4, TvNavLayer::list}, // first column: the list column
    };
    for (const Step &step : categorySteps) {
        if (nav.layer() != TvNavLayer::body)
            nav.goToSectionBody(kGamesSection, 0);
        // Keys that cannot move the focus are still taken, so they don't fall through to the
        // shell.
        EXPECT_TRUE(key(step.key));
        EXPECT_EQ(panel.focusedCategory(), step.category) << QKeySequence(step.key).toString().toStdString();
        EXPECT_EQ(nav.layer(), step.layer);
    }
    // Up in the first row hands over to the list column too.
    nav.goToSectionBody(kGamesSection, 0);
    // The table ended on category 4, from where one Up reaches 4 - 4 = 0. Only from the first row
    // does the next Up leave the grid.
    EXPECT_TRUE(key(Qt::Key_Up));
    EXPECT_EQ(panel.focusedCategory(), 0);
    nav.goToSectionBody(kGamesSection, 0);
    EXPECT_TRUE(key(Qt::Key_Up));
    EXPECT_EQ(nav.layer(), TvNavLayer::list);
    nav.goToSectionBody(kGamesSection, 0);
    EXPECT_TRUE(key(Qt::Key_Left));
    EXPECT_EQ(nav.layer(), TvNavLayer::list);
    EXPECT_EQ(panel.focusedCategory(), 0);

    // Game level of "Arcade" (3 games, 7 columns): Left and Up at the edges do nothing.
    nav.goToSectionBody(kGamesSection, 0);
    EXPECT_TRUE(key(Qt::Key_Return));
    EXPECT_TRUE(panel.gameLevel());
    struct GameStep {
        int key;
        int game;
    };
    // With 7 columns the three games share one row, so Down from 2 would need index 9 and stays.
    // Unlike the category grid, no edge here leaves the body layer.
    const QList<GameStep> gameSteps{{Qt::Key_Left, 0}, {Qt::Key_Up, 0},    {Qt::Key_Right, 1}, {Qt::Key_Right, 2},
                                    {Qt::Key_Right, 2}, {Qt::Key_Down, 2}, {Qt::Key_Left, 1}};
    for (const GameStep &step : gameSteps) {
        EXPECT_TRUE(key(step.key));
        EXPECT_EQ(panel.focusedGame(), step.game) << QKeySequence(step.key).toString().toStdString();
        EXPECT_EQ(nav.layer(), TvNavLayer::body);
    }
    EXPECT_FALSE(key(Qt::Key_A)) << "other keys are the shell's";
}

TEST_F(GamesScreenTest, BackReturnsToTheOpenCategoryAndIsTheShellsAtTheCategories)
{
    key(Qt::Key_Right);
    EXPECT_TRUE(key(Qt::Key_Return));
    EXPECT_TRUE(panel.gameLevel());
    EXPECT_EQ(panel.gameList().size(), 2) << "Puzzle";
    key(Qt::Key_Right);
    EXPECT_EQ(panel.focusedGame(), 1);
    EXPECT_TRUE(key(Qt::Key_Escape));
    EXPECT_FALSE(panel.gameLevel());
    // Back keeps the category that was open, while the game focus starts again from 0.
    EXPECT_EQ(panel.focusedCategory(), 1);
    EXPECT_EQ(panel.focusedGame(), 0);
    // At the category level the panel declines both back keys and leaves the layer unchanged;
    // moving on is up to the shell.
    EXPECT_FALSE(key(Qt::Key_Escape));
    EXPECT_FALSE(key(Qt::Key_Back));
    EXPECT_EQ(nav.layer(), TvNavLayer::body);

    // Outside the body layer nothing is taken.
    nav.revealChrome();
    EXPECT_FALSE(key(Qt::Key_Return));
    EXPECT_FALSE(panel.gameLevel());
}

TEST_F(GamesScreenTest, OkLaunchesWithANoticeForTwoSecondsOncePerRepeat)
{
    QSignalSpy shown(&snacks, &SnackBarHost::changed);
    // Return Return: the category opens, then its first game is launched.
    EXPECT_TRUE(key(Qt::Key_Return));
    EXPECT_TRUE(panel.gameLevel());
    EXPECT_FALSE(snacks.isVisible());
    EXPECT_TRUE(key(Qt::Key_Return));
    EXPECT_TRUE(snacks.isVisible());
    EXPECT_EQ(snacks.text(), QStringLiteral("Abriendo Snake…"));
    // The serial tells launches apart even when the notice text is the same, so the repeats below
    // can be counted with it.
    const int first = snacks.serial();
    // The notice lasts exactly 2,000 ms: still visible at 1,999 and gone one millisecond later.
    // The manual clock makes this exact without real waiting.
    clock->advance(1'999);
    EXPECT_TRUE(snacks.isVisible());
    clock->advance(1);
    EXPECT_FALSE(snacks.isVisible());

    // Held OK on a category: the key-down opens it, each repeat launches once.
    EXPECT_TRUE(key(Qt::Key_Escape));
    EXPECT_TRUE(key(Qt::Key_Return));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(key(Qt::Key_Return, true));
    // Only the three repeats launch. Had the key-down that opened the category launched too, the
    // serial would be `first + 4`.
    EXPECT_EQ(snacks.serial(), first + 3);
    EXPECT_EQ(snacks.text(), QStringLiteral("Abriendo Snake…"));
}

TEST_F(GamesScreenTest, ScrollTargetsFollowTheFocusedRow)
{
    // The argument is the furthest the view can scroll. The result is held between 0 and that
    // limit.
    EXPECT_EQ(panel.categoryScrollTarget(1000), 0) << "12 − 40 clamps to 0";
    key(Qt::Key_Down);
    EXPECT_EQ(panel.focusedCategory(), 4);
    // Down moved the focus to the second row, which adds 144 to the sum: 144 + 12 - 40 = 116,
    // within the limit of 1000. With a limit of 50 the same row gives 50.
    EXPECT_EQ(panel.categoryScrollTarget(1000), 144 + 12 - 40);
    EXPECT_EQ(panel.categoryScrollTarget(50), 50);
    key(Qt::Key_Return);
    // The opened category holds a single game, so the focus is in the first row and the target is
    // 0.
    EXPECT_EQ(panel.gameScrollTarget(1000), 0);
}

} // namespace
} // namespace tesk
