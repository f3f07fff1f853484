/*
 * Checks the keypad PIN dialog by sending keys straight to its controller, with no view. The
 * fixture supplies the check function, which accepts "1234" and counts other PINs on a lockout
 * object that the dialog is given too. That object belongs to the fixture, so it outlives a closed
 * dialog and still applies to the next one. Delays are stepped by a manual clock, and settle()
 * then lets the check finish.
 */
#include "profiles/parental/pin_dialog.h"

#include "platform/async/clock.h"
#include "support/qstring_printer.h"
#include "support/scoped_preferences.h"
#include "support/wait.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

using namespace tesk;

namespace {

bool pressOnDialog(KeyController &controller, int key)
{
    return controller.handleKey(KeyInput::classify(key, true, false));
}

struct PinDialogTest : ::testing::Test {
    ScopedManualClock clock;
    tesk::testing::ScopedPreferences prefs;
    PinLockout lockout{QStringLiteral("tesk_security_lockout_v1"), &prefs.store()};
    QStringList checked;
    // Runs while the fixture is still being built, so open() may use only the members declared
    // above. It must not emit closed either: closedWith is set to false afterwards and would lose
    // the value.
    std::unique_ptr<PinDialogController> dialog = open();
    // Starts as false, so a false here proves a refusal only together with isClosed().
    bool closedWith = false;

    std::unique_ptr<PinDialogController> open()
    {
        auto made = std::make_unique<PinDialogController>(
            [this](QString pin) -> QCoro::Task<PinCheck> {
                checked.append(pin);
                if (pin == QStringLiteral("1234")) {
                    lockout.reset();
                    co_return PinCheck::accepted;
                }
                lockout.recordRejection();
                co_return PinCheck::rejected;
            },
            &lockout);
        QObject::connect(made.get(), &PinDialogController::closed, [this](bool accepted) { closedWith = accepted; });
        return made;
    }
    void settle() { QCoreApplication::processEvents(); }
};

} // namespace

TEST_F(PinDialogTest, FourDigitKeysAreCheckedOneHundredEightyMillisecondsAfterTheFourth)
{
    for (int key : {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4, Qt::Key_5})
        pressOnDialog(*dialog, key);
    EXPECT_EQ(dialog->enteredCount(), 4); // a fifth digit is ignored
    clock->advance(179);
    EXPECT_TRUE(checked.isEmpty());
    clock->advance(1);
    settle();
    EXPECT_EQ(checked, QStringList{QStringLiteral("1234")});
    EXPECT_TRUE(dialog->isClosed());
    EXPECT_TRUE(closedWith);
}

TEST_F(PinDialogTest, ArrowsMoveOverThePadWithoutWrappingAndOkPressesTheFocusedKey)
{
    // The keys lie in rows of three, so row 0, column 1 is index 1, the "2". Up and the second
    // Right run into the edge and change nothing, which leaves row 0, column 2: index 2, the "3".
    EXPECT_EQ(dialog->keys().at(dialog->focusRow() * 3 + dialog->focusColumn()), QStringLiteral("2"));
    pressOnDialog(*dialog, Qt::Key_Up);
    pressOnDialog(*dialog, Qt::Key_Right);
    pressOnDialog(*dialog, Qt::Key_Right);
    EXPECT_EQ(dialog->focusRow(), 0);
    EXPECT_EQ(dialog->focusColumn(), 2);
    pressOnDialog(*dialog, Qt::Key_Return); // "3"
    // Three Downs lead from row 0 to row 3 in the same column, index 3*3+2 = 11.
    pressOnDialog(*dialog, Qt::Key_Down);
    pressOnDialog(*dialog, Qt::Key_Down);
    pressOnDialog(*dialog, Qt::Key_Down);
    pressOnDialog(*dialog, Qt::Key_Return); // "✓" with one digit: nothing
    settle();
    EXPECT_TRUE(checked.isEmpty());
    pressOnDialog(*dialog, Qt::Key_Backspace);
    EXPECT_EQ(dialog->enteredCount(), 0);
}

TEST_F(PinDialogTest, AWrongPinEmptiesTheDotsAndTheNextKeyClearsTheMessage)
{
    for (int key : {Qt::Key_9, Qt::Key_9, Qt::Key_9, Qt::Key_9})
        pressOnDialog(*dialog, key);
    clock->advance(180);
    settle();
    EXPECT_EQ(dialog->enteredCount(), 0);
    EXPECT_EQ(dialog->errorText(), QStringLiteral("Incorrect PIN. Try again."));
    pressOnDialog(*dialog, Qt::Key_1);
    EXPECT_EQ(dialog->errorText(), QString());
}

TEST_F(PinDialogTest, ThreeWrongPinsLockAndTheLockSurvivesCloseAndReopen)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        for (int key : {Qt::Key_9, Qt::Key_9, Qt::Key_9, Qt::Key_9})
            pressOnDialog(*dialog, key);
        clock->advance(180);
        settle();
    }
    EXPECT_EQ(dialog->errorText(), QStringLiteral("Too many attempts. Wait 300 seconds."));
    pressOnDialog(*dialog, Qt::Key_1);
    EXPECT_EQ(dialog->enteredCount(), 0);
    // Escape closes this dialog even while it is locked, and the lock stays behind in lockout.
    pressOnDialog(*dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog->isClosed());
    EXPECT_FALSE(closedWith);

    dialog = open();
    clock->advance(1000);
    // One of the 300 seconds has passed, giving 299; the other 299000 ms then end the lock
    // exactly, and the message goes without a key press.
    EXPECT_EQ(dialog->errorText(), QStringLiteral("Too many attempts. Wait 299 seconds."));
    clock->advance(299000);
    EXPECT_EQ(dialog->errorText(), QString());
    for (int key : {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4})
        pressOnDialog(*dialog, key);
    clock->advance(180);
    settle();
    EXPECT_TRUE(closedWith);
}

TEST_F(PinDialogTest, WhenTheLockEndsNoMessageOfTheAttemptsBeforeItShows)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        for (int key : {Qt::Key_9, Qt::Key_9, Qt::Key_9, Qt::Key_9})
            pressOnDialog(*dialog, key);
        clock->advance(180);
        settle();
    }
    ASSERT_EQ(dialog->errorText(), QStringLiteral("Too many attempts. Wait 300 seconds."));
    // Unlike the test above, the same dialog stays open for all 300 seconds, so its own earlier
    // "Incorrect PIN" message could come back.
    clock->advance(300000);
    EXPECT_EQ(dialog->errorText(), QString());
}

TEST_F(PinDialogTest, CancelAndTheHostGiveFalse)
{
    DialogHost host;
    // The check accepts any PIN, so false can come only from cancel(). The task runs up to the
    // open dialog as soon as it is called, which is why the host already has it on the next line.
    auto task = showPinDialog(&host, [](QString) -> QCoro::Task<PinCheck> { co_return PinCheck::accepted; }, &lockout);
    ASSERT_NE(host.top(), nullptr);
    EXPECT_EQ(host.top()->kind(), QStringLiteral("security_pin"));
    static_cast<PinDialogController *>(host.top())->cancel();
    EXPECT_FALSE(tesk::testing::waitFor(std::move(task)));
}
