/*
 * Checks how a key code with its pressed and auto-repeat flags becomes a phase, and how a key code
 * becomes a remote action and a printable name. Both tests walk a table of cases; the first also
 * builds real key events, to show that fromEvent reaches the same phases as classify.
 */
#include "shell/ui/key_input.h"
#include "support/qt_printing.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

namespace tesk {
namespace {

using Phase = KeyInput::Phase;
using Action = KeyInput::Action;

TEST(KeyInput, PhaseFromPressAndAutoRepeat)
{
    struct Case {
        bool pressed, autoRepeat;
        Phase phase;
    };
    const Case cases[] = {
        {true, false, Phase::Down},
        {true, true, Phase::Repeat},
        {false, false, Phase::Up},
        {false, true, Phase::None}, // X11's auto-repeat release is not a key-up
    };
    for (const Case &c : cases) {
        const KeyInput input = KeyInput::classify(Qt::Key_Down, c.pressed, c.autoRepeat);
        EXPECT_EQ(input.phase, c.phase) << c.pressed << c.autoRepeat;
        // Down and Repeat are the two pressed phases, so the answer follows the pressed flag in
        // all four rows.
        EXPECT_EQ(input.isDownOrRepeat(), c.pressed);
    }

    // The last argument is the auto-repeat flag; the press below leaves it at its default, false,
    // and so is a Down.
    const QKeyEvent repeatRelease(QEvent::KeyRelease, Qt::Key_Up, Qt::NoModifier, QString(), true);
    EXPECT_EQ(KeyInput::fromEvent(repeatRelease).phase, Phase::None);
    const QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_EQ(KeyInput::fromEvent(press).phase, Phase::Down);
    EXPECT_EQ(KeyInput::fromEvent(press).action, Action::Back);
}

TEST(KeyInput, RemoteMeaningAndNameOfKeys)
{
    struct Case {
        int key;
        Action action;
        const char *name;
    };
    // Several keys share an action but keep their own names: Select, Return and Enter are all Ok.
    // Backspace is Other, so it does not go back.
    const Case cases[] = {
        {Qt::Key_Up, Action::Up, "Arrow Up"},       {Qt::Key_Down, Action::Down, "Arrow Down"},
        {Qt::Key_Left, Action::Left, "Arrow Left"}, {Qt::Key_Right, Action::Right, "Arrow Right"},
        {Qt::Key_Select, Action::Ok, "Select"},     {Qt::Key_Return, Action::Ok, "Enter"},
        {Qt::Key_Enter, Action::Ok, "Numpad Enter"}, {Qt::Key_Back, Action::Back, "Go Back"},
        {Qt::Key_Escape, Action::Back, "Escape"},   {Qt::Key_Space, Action::Other, "Space"},
        {Qt::Key_A, Action::Other, "Key A"},        {Qt::Key_Backspace, Action::Other, "Backspace"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(KeyInput::actionOf(c.key), c.action) << c.name;
        EXPECT_EQ(KeyInput::keyName(c.key), QString::fromLatin1(c.name));
    }
}

} // namespace
} // namespace tesk
