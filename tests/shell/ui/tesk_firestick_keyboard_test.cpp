/*
 * Drives the on-screen keyboard with remote keys and with direct key presses, and checks the
 * cursor, the text and the callbacks. Arrows move over four rows of ten characters and a function
 * row, entered by Down from row 3 or Right from column 9. OK types the key under the cursor, while
 * pressKey() acts on a label wherever the cursor is. Shift and the symbol mode change what the
 * same cell gives.
 */
#include "shell/ui/on_screen_keyboard_controller.h"
#include "support/qt_printing.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace tesk {
namespace {

class KeyboardTest : public ::testing::Test {
protected:
    // Both helpers pass on handleKey()'s answer: true when the keyboard took the key, false when
    // it is left to the owner.
    bool down(int key) { return keyboard.handleKey(KeyInput::classify(key, true, false), callbacks); }
    bool repeat(int key) { return keyboard.handleKey(KeyInput::classify(key, true, true), callbacks); }

    OnScreenKeyboardController keyboard;
    int submits = 0, upAtTop = 0, leftAtEdge = 0, backs = 0;
    // Filled by position: submit, back, left edge, top edge. A shorter list leaves the later
    // callbacks empty.
    OnScreenKeyboardController::Callbacks callbacks{[this] { ++submits; }, [this] { ++backs; },
                                                         [this] { ++leftAtEdge; }, [this] { ++upAtTop; }};
};

TEST_F(KeyboardTest, EdgesRunTheCallbacksAndWithoutThemNothingMoves)
{
    EXPECT_TRUE(down(Qt::Key_Up));
    EXPECT_TRUE(down(Qt::Key_Left));
    EXPECT_EQ(upAtTop, 1);
    EXPECT_EQ(leftAtEdge, 1);
    // This replaces the whole set, so only submit remains. The keyboard still takes Up, Left and
    // Back, but they do nothing.
    callbacks = {[this] { ++submits; }};
    EXPECT_TRUE(down(Qt::Key_Up));
    EXPECT_TRUE(down(Qt::Key_Left));
    EXPECT_EQ(keyboard.row(), 0);
    EXPECT_EQ(keyboard.col(), 0);
    EXPECT_TRUE(down(Qt::Key_Escape));
    EXPECT_EQ(backs, 0);
}

TEST_F(KeyboardTest, MovesIntoAndOutOfTheFunctionRow)
{
    // Nine moves go from column 0 to column 9; the tenth leaves the grid.
    for (int i = 0; i < 9; ++i)
        down(Qt::Key_Right);
    EXPECT_EQ(keyboard.col(), 9);
    down(Qt::Key_Right);
    EXPECT_TRUE(keyboard.inFunctionRow());
    // While the cursor is in the function row, getKeyAt() gives a function key's label, not the
    // character of the cell.
    EXPECT_EQ(keyboard.getKeyAt(0, 0), QStringLiteral("Shift"));

    keyboard.resetNavigation();
    for (int i = 0; i < 3; ++i)
        down(Qt::Key_Down);
    for (int i = 0; i < 8; ++i)
        down(Qt::Key_Right);
    down(Qt::Key_Down); // row 3, column 8
    EXPECT_EQ(keyboard.getKeyAt(keyboard.row(), keyboard.col()), QStringLiteral("✓"));
    EXPECT_FALSE(down(Qt::Key_Down)) << "Down in the function row is the owner's";
    EXPECT_TRUE(down(Qt::Key_Right));
    EXPECT_EQ(keyboard.fnIndex(), 6) << "no move past the last key";

    keyboard.resetNavigation();
    for (int i = 0; i < 3; ++i)
        down(Qt::Key_Down);
    for (int i = 0; i < 3; ++i)
        down(Qt::Key_Right);
    down(Qt::Key_Down); // "Space"
    ASSERT_EQ(keyboard.fnIndex(), 3);
    // Up returns to the cell the cursor came from, row 3, column 3.
    down(Qt::Key_Up);
    EXPECT_FALSE(keyboard.inFunctionRow());
    EXPECT_EQ(keyboard.row(), 3);
    EXPECT_EQ(keyboard.col(), 3);
}

TEST_F(KeyboardTest, ShiftSymbolsAndTheEditingKeys)
{
    keyboard.pressKey(QStringLiteral("Shift"), callbacks);
    down(Qt::Key_Down); // "a", shown as "A" while shift is on
    EXPECT_EQ(keyboard.characterAt(1, 0), QStringLiteral("A"));
    down(Qt::Key_Return);
    // Shift lasts for one letter: typing "A" ended it, so the next key gives "b".
    down(Qt::Key_Right);
    down(Qt::Key_Return);
    EXPECT_EQ(keyboard.text(), QStringLiteral("Ab"));

    keyboard.setText(QString());
    // The cursor was left at row 1, column 1; without the reset the Down below would not land on
    // "[".
    keyboard.resetNavigation();
    keyboard.pressKey(QStringLiteral("#$%"), callbacks);
    EXPECT_EQ(keyboard.characterAt(1, 0), QStringLiteral("["));
    EXPECT_EQ(keyboard.characterAt(2, 0), QStringLiteral("!"));
    down(Qt::Key_Down); // row 1, column 0
    down(Qt::Key_Return);
    EXPECT_EQ(keyboard.text(), QStringLiteral("["));

    keyboard.setText(QString());
    keyboard.pressKey(QStringLiteral("⌫"), callbacks);
    EXPECT_EQ(keyboard.text(), QString());
    // The spy is made after the backspace, so it counts Clear alone: clearing an empty text
    // reports no change.
    QSignalSpy changes(&keyboard, &OnScreenKeyboardController::changed);
    keyboard.pressKey(QStringLiteral("Clear"), callbacks);
    EXPECT_EQ(changes.count(), 0);
    keyboard.setText(QStringLiteral("xy"));
    keyboard.pressKey(QStringLiteral("✓"), callbacks);
    EXPECT_EQ(submits, 1);
    EXPECT_EQ(keyboard.text(), QStringLiteral("xy"));
    // A label with no function of its own is added whole, even when it has two characters.
    keyboard.pressKey(QStringLiteral("&¢"), callbacks);
    EXPECT_EQ(keyboard.text(), QStringLiteral("xy&¢"));
}

TEST_F(KeyboardTest, HeldOkTypesTheKeyOnEveryRepeatAndKeyUpIsIgnored)
{
    keyboard.resetNavigation();
    down(Qt::Key_Down); // row 1, column 0: "a"
    EXPECT_TRUE(down(Qt::Key_Return));
    // One press and three repeats give four letters.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(repeat(Qt::Key_Return));
    EXPECT_EQ(keyboard.text(), QStringLiteral("aaaa"));
    EXPECT_FALSE(keyboard.handleKey(KeyInput::classify(Qt::Key_Return, false, false), callbacks));
    EXPECT_EQ(keyboard.text(), QStringLiteral("aaaa"));
}

TEST(KeyboardSymbolList, AGivenListIsLaidOutByTheSameRuleAndEmptyKeepsTheStandardOne)
{
    // Entry (row × 10 + col) mod the list's length: with five symbols every row repeats them twice.
    OnScreenKeyboardController own({QStringLiteral(":"), QStringLiteral("-"), QStringLiteral("_"),
                                         QStringLiteral("~"), QStringLiteral("/")});
    own.pressKey(QStringLiteral("#$%"), {[] {}});
    const struct {
        int row, col;
        // Row 1, column 3 is entry 13, and 13 mod 5 is 3, "~"; row 3, column 9 is entry 39, and 39
        // mod 5 is 4, "/".
        const char *key;
    } cases[] = {{0, 0, ":"}, {0, 4, "/"}, {0, 5, ":"}, {1, 3, "~"}, {3, 9, "/"}, {2, 1, "-"}};
    for (const auto &c : cases)
        EXPECT_EQ(own.characterAt(c.row, c.col), QString::fromUtf8(c.key)) << c.row << "," << c.col;
    // Entry 12 mod 5 is 2, so the key looked up and then typed is "_".
    own.pressKey(own.getKeyAt(1, 2), {[] {}});
    EXPECT_EQ(own.text(), QStringLiteral("_"));

    OnScreenKeyboardController standard(QStringList{});
    standard.pressKey(QStringLiteral("#$%"), {[] {}});
    EXPECT_EQ(standard.characterAt(1, 5), QStringLiteral("\\"));
    EXPECT_EQ(standard.characterAt(3, 9), QStringLiteral("="));
}

} // namespace
} // namespace tesk
