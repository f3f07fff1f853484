/*
 * Drives the PIN dialog's controller with key presses and reads back its texts, slots and lock
 * state. The check behind it is a fake coroutine that counts wrong PINs on a PinLockout, and the
 * dialog is handed that same lockout, so a count outlives any one dialog. Time moves only when a
 * test advances the manual clock, which makes the lock countdown exact. Results of a check can be
 * read once enter() has run the event loop.
 */
#include "profiles/parental/pin_entry_overlay.h"

#include "platform/async/clock.h"
#include "support/qstring_printer.h"
#include "support/scoped_preferences.h"
#include "support/wait.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace tesk;

namespace {

// Returns whether the controller took the key, which is how the tests tell an ignored key (a
// digit) from one that is swallowed (Back while locked).
bool pressKey(KeyController &controller, int key)
{
    return controller.handleKey(KeyInput::classify(key, true, false));
}

// Enters `pin` with the arrows alone: Up to each digit, Right to confirm.
void enter(PinEntryOverlayController &overlay, const QString &pin)
{
    // Each slot starts at 0, so a digit needs as many Up presses as its value: "1234" takes
    // 1+2+3+4 = 10 Ups and 4 Rights, and "0000" takes four Rights alone.
    for (QChar c : pin) {
        for (int i = 0; i < c.digitValue(); ++i)
            pressKey(overlay, Qt::Key_Up);
        pressKey(overlay, Qt::Key_Right);
    }
    QCoreApplication::processEvents(); // the check runs as its own task
}

// A PIN check as the parental service makes it: "1234" is right, the rest is
// counted on the lockout; `failing` makes the store unreadable.
struct FakeCheck {
    // Not owned; it points at the fixture's lockout, the same one the dialog gets.
    PinLockout *lockout;
    // Filled before any other step, so it holds every PIN handed over, even when the check then
    // fails or is locked.
    QStringList seen;
    bool failing = false;

    PinEntryOverlayController::Verify verify()
    {
        // The lambda captures this, so the FakeCheck must stay in place for as long as a dialog
        // holds the function.
        return [this](QString pin) -> QCoro::Task<PinCheck> {
            seen.append(pin);
            // Thrown inside the coroutine, so it reaches whoever awaits the task. It comes before
            // the lockout is touched, which keeps the count at 0.
            if (failing)
                throw std::runtime_error("store unavailable");
            // Tested before the PIN is compared: while locked, even the right PIN is refused and
            // nothing is added to the count.
            if (lockout->isLocked())
                co_return PinCheck::locked;
            if (pin == QStringLiteral("1234")) {
                lockout->reset();
                co_return PinCheck::accepted;
            }
            lockout->recordRejection();
            co_return PinCheck::rejected;
        };
    }
};

// Members are built in the order declared, and later ones use earlier ones: the lockout needs the
// preferences, the check needs the lockout, and the overlay needs both. Keep the overlay last.
struct PinEntryOverlayTest : ::testing::Test {
    ScopedManualClock clock;
    tesk::testing::ScopedPreferences prefs;
    PinLockout lockout{QStringLiteral("tesk_parental_lockout_v1"), &prefs.store()};
    FakeCheck check{&lockout};
    std::unique_ptr<PinEntryOverlayController> overlay = open();

    // Builds a new dialog over the same check and lockout. Setup mode gets no lockout, as choosing
    // a PIN has no wrong guesses to count.
    std::unique_ptr<PinEntryOverlayController> open(bool isSetup = false)
    {
        return std::make_unique<PinEntryOverlayController>(QStringLiteral("Control de acceso (PIN)"), check.verify(),
                                                           isSetup ? nullptr : &lockout, QStringLiteral("Introduce tu PIN"),
                                                           isSetup);
    }
};

} // namespace

TEST_F(PinEntryOverlayTest, ArrowsChooseDigitsAndDigitKeysDoNothing)
{
    EXPECT_EQ(overlay->bottomText(), QStringLiteral("↑↓ seleccionar dígito  →  confirmar"));
    // The digits wrap round: Down from 0 gives 9, and Up from 9 gives 0 again.
    pressKey(*overlay, Qt::Key_Down);
    EXPECT_EQ(overlay->currentDigit(), 9);
    pressKey(*overlay, Qt::Key_Up);
    EXPECT_EQ(overlay->currentDigit(), 0);
    EXPECT_FALSE(pressKey(*overlay, Qt::Key_5));
    EXPECT_EQ(overlay->currentDigit(), 0);
    pressKey(*overlay, Qt::Key_Right); // slot 0 holds 0
    pressKey(*overlay, Qt::Key_Up);
    pressKey(*overlay, Qt::Key_Return); // slot 1 holds 1
    EXPECT_EQ(overlay->index(), 2);
    EXPECT_EQ(overlay->currentDigit(), 0);
    EXPECT_EQ(overlay->filled(), (QVariantList{true, true, false, false}));
    EXPECT_EQ(overlay->bottomText(), QStringLiteral("↑↓ cambiar  →  confirmar  ← borrar"));
    pressKey(*overlay, Qt::Key_Left); // slot 2 is empty: back to slot 1, emptied
    EXPECT_EQ(overlay->index(), 1);
    EXPECT_EQ(overlay->filled(), (QVariantList{true, false, false, false}));
}

TEST_F(PinEntryOverlayTest, WrongPinsWarnThenLockAcrossDialogsAndSwallowBack)
{
    // Starts as true so that the false expected after Escape can only come from the closed signal.
    bool closedWith = true;
    QObject::connect(overlay.get(), &PinEntryOverlayController::closed, [&closedWith](bool accepted) { closedWith = accepted; });
    enter(*overlay, QStringLiteral("0000"));
    EXPECT_TRUE(overlay->showError());
    EXPECT_EQ(overlay->bottomText(), QStringLiteral("PIN incorrecto. Intenta de nuevo."));
    // The second rejection. The third one locks, hence the last-attempt warning here.
    enter(*overlay, QStringLiteral("0001"));
    EXPECT_EQ(overlay->bottomText(), QStringLiteral("PIN incorrecto. Último intento antes del bloqueo."));
    pressKey(*overlay, Qt::Key_Escape);
    EXPECT_TRUE(overlay->isClosed());
    EXPECT_FALSE(closedWith);

    overlay = open(); // the count lives in the service, not in the dialog
    enter(*overlay, QStringLiteral("0002"));
    EXPECT_TRUE(overlay->locked());
    EXPECT_EQ(overlay->lockText(), QStringLiteral("Demasiados intentos fallidos.\nEspera 300 segundos"));
    // While locked, the keys are reported as handled but change nothing: the dialog stays open and
    // the digit stays at 0.
    EXPECT_TRUE(pressKey(*overlay, Qt::Key_Back));
    EXPECT_TRUE(pressKey(*overlay, Qt::Key_Up));
    EXPECT_FALSE(overlay->isClosed());
    EXPECT_EQ(overlay->currentDigit(), 0);

    overlay = open();
    EXPECT_TRUE(overlay->locked()); // reopening opens locked
    int redraws = 0;
    QObject::connect(overlay.get(), &PinEntryOverlayController::changed, [&redraws] { ++redraws; });
    clock->advance(1000);
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(overlay->lockText(), QStringLiteral("Demasiados intentos fallidos.\nEspera 299 segundos"));
    // 1 s + 299 s makes up the full 300 s, and the lock ends exactly there.
    clock->advance(299000);
    EXPECT_FALSE(overlay->locked());
    // The end of a lock does not clear the earlier rejections; only an accepted PIN does, as the
    // last lines show.
    enter(*overlay, QStringLiteral("0003")); // one more wrong PIN locks again at once
    EXPECT_TRUE(overlay->locked());
    clock->advance(300000);
    closedWith = false;
    // The connection made at the top went with the first dialog, so this one needs its own.
    QObject::connect(overlay.get(), &PinEntryOverlayController::closed, [&closedWith](bool accepted) { closedWith = accepted; });
    enter(*overlay, QStringLiteral("1234"));
    EXPECT_TRUE(closedWith);
    EXPECT_EQ(lockout.failedAttempts(), 0);
}

TEST_F(PinEntryOverlayTest, AFailingCheckShowsAsWrongWithoutCounting)
{
    check.failing = true;
    // The right PIN is entered, so the error shown can only come from the exception.
    enter(*overlay, QStringLiteral("1234"));
    EXPECT_TRUE(overlay->showError());
    EXPECT_FALSE(overlay->verifying());
    EXPECT_EQ(lockout.failedAttempts(), 0);
    EXPECT_FALSE(overlay->isClosed());
}

TEST_F(PinEntryOverlayTest, SetupAsksTwiceAndHandsOverOnlyMatchingEntries)
{
    overlay = open(true);
    enter(*overlay, QStringLiteral("1234"));
    EXPECT_EQ(overlay->heading(), QStringLiteral("Confirma tu PIN"));
    EXPECT_EQ(overlay->subtitle(), QString());
    // A mismatch drops both entries and goes back to the first heading, so the PIN must then be
    // typed twice again.
    enter(*overlay, QStringLiteral("1235"));
    EXPECT_EQ(overlay->heading(), QStringLiteral("Control de acceso (PIN)"));
    EXPECT_EQ(overlay->bottomText(), QStringLiteral("Los PINs no coinciden. Intenta de nuevo."));
    EXPECT_TRUE(check.seen.isEmpty());
    enter(*overlay, QStringLiteral("1234"));
    enter(*overlay, QStringLiteral("1234"));
    // Two equal entries lead to one call of the check, not two.
    EXPECT_EQ(check.seen, QStringList{QStringLiteral("1234")});
    EXPECT_TRUE(overlay->isClosed());
}

TEST_F(PinEntryOverlayTest, ShownOnTheHostAndFalseWhenClosedWithBack)
{
    DialogHost host;
    auto task = showPinEntryOverlay(&host, QStringLiteral("Modificar filtros"), check.verify(), &lockout);
    // The dialog is on the host before the task is awaited; the task ends only when the dialog
    // closes.
    ASSERT_NE(host.top(), nullptr);
    EXPECT_EQ(host.top()->kind(), QStringLiteral("pin_entry"));
    pressKey(*host.top(), Qt::Key_Escape);
    EXPECT_FALSE(tesk::testing::waitFor(std::move(task)));
    EXPECT_EQ(host.count(), 0);
}
