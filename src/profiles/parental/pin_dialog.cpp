/*
 * Runs a keypad dialog that collects four digits and awaits a caller-supplied check on them.
 * Hardware keys, arrow selection and taps all end in press(), which edits the entry; a short timer
 * or the check mark then starts submit(). An accepted PIN goes through finish(), which emits
 * closed and lets showPinDialog() return, while a refusal empties the entry for another try. The
 * lockout object outlives the dialog and is asked afresh whenever the lock state matters, so a
 * one-second timer only has to announce changes.
 */
#include "profiles/parental/pin_dialog.h"

#include "platform/async/async.h"
#include "platform/async/clock.h"

#include <QCoro/QCoroSignal>

#include <memory>

// Generated with the QML module; referencing it keeps the views' types registered in
// programs that link the static library without whole-archive (the tests).
void qml_register_types_Tesk_Profiles();

namespace tesk {

namespace {

// Row-major with three columns: the key at row r and column c is entry r * 3 + c, so row 3, column
// 2 gives entry 11, the check mark. The labels double as commands, because press() compares
// against these same strings.
const QStringList kPad{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                       QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"),
                       QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9"),
                       QStringLiteral("⌫"), QStringLiteral("0"), QStringLiteral("✓")};

// The digit of a main-row or keypad number key (Qt gives both the same key code).
QString digitOf(int key)
{
    // The Qt codes for 0 to 9 are consecutive, so Key_7 - Key_0 gives 7. An empty result tells
    // handleKey() that the key is no digit.
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return QString::number(key - Qt::Key_0);
    return {};
}

} // namespace

PinDialogController::PinDialogController(Check check, PinLockout *lockout, QObject *parent)
    : DialogController(parent), m_check(std::move(check)), m_lockout(lockout)
{
    m_submitTimer = Clock::instance().createTimer(this);
    m_submitTimer->setSingleShot(true);
    connect(m_submitTimer, &ClockTimer::timeout, this, [this] { detach(submit(), "security PIN: check"); });
    // The lockout may still be running from an earlier dialog, so the countdown has to start
    // without a new wrong PIN.
    if (locked())
        startCountdown();
}

QStringList PinDialogController::keys() const
{
    return kPad;
}

QString PinDialogController::errorText() const
{
    // The lock text outranks a stored message and is rebuilt on each read, which is how the
    // seconds move with every tick.
    if (locked())
        return QStringLiteral("Too many attempts. Wait %1 seconds.").arg(m_lockout->remainingSeconds());
    return m_errorText;
}

bool PinDialogController::handleKey(const KeyInput &input)
{
    if (m_closed || input.phase == KeyInput::Phase::Up || input.phase == KeyInput::Phase::None)
        return false;
    // Keys are swallowed during a check, Back included, so the entry cannot change under it.
    // cancel() does not pass through here and can still close the dialog.
    if (m_submitting)
        return true;
    if (input.action == KeyInput::Action::Back) {
        // Only the first press closes; repeats of a held Back are consumed without effect.
        if (input.isDown())
            finish(false);
        return true;
    }
    if (const QString digit = digitOf(input.key); !digit.isEmpty()) {
        press(digit);
        return true;
    }
    if (input.key == Qt::Key_Backspace || input.key == Qt::Key_Delete) {
        press(QStringLiteral("⌫"));
        return true;
    }
    switch (input.action) {
    case KeyInput::Action::Up:
        moveFocus(-1, 0);
        return true;
    case KeyInput::Action::Down:
        moveFocus(1, 0);
        return true;
    case KeyInput::Action::Left:
        moveFocus(0, -1);
        return true;
    case KeyInput::Action::Right:
        moveFocus(0, 1);
        return true;
    case KeyInput::Action::Ok:
        press(kPad[m_focusRow * 3 + m_focusColumn]);
        return true;
    default:
        return false;
    }
}

void PinDialogController::moveFocus(int rows, int columns)
{
    const int row = m_focusRow + rows;
    const int column = m_focusColumn + columns;
    // These bounds keep row * 3 + column within 0 to 11, which the OK key relies on when it
    // indexes the pad.
    if (row < 0 || row > 3 || column < 0 || column > 2)
        return; // at the edge the focus stays
    m_focusRow = row;
    m_focusColumn = column;
    emit changed();
}

void PinDialogController::press(const QString &label)
{
    // Taps arrive here directly, without the guards of handleKey(), so the state is tested again.
    if (m_submitting || m_closed)
        return;
    m_errorText.clear();
    if (label == QStringLiteral("⌫")) {
        if (!m_entered.isEmpty())
            m_entered.removeLast();
    } else if (label == QStringLiteral("✓")) {
        detach(submit(), "security PIN: check");
    } else if (m_entered.size() < 4 && !locked()) {
        // A fifth digit or a digit during a lock falls through unrecorded. Deleting stays possible
        // in both cases.
        m_entered.append(label);
        if (m_entered.size() == 4)
            m_submitTimer->start(kSubmitDelayMs);
    }
    emit changed();
}

QCoro::Task<> PinDialogController::submit()
{
    // Makes early calls harmless: the check mark after two digits, or the timer firing after the
    // fourth digit was deleted, ends here.
    if (m_entered.size() != 4 || m_submitting || m_closed)
        co_return;
    // When the check mark beats the timer, the pending timeout must not fire later into this check
    // or a newer entry.
    m_submitTimer->stop();
    m_submitting = true;
    emit changed();
    // Cancelling during the check lets showPinDialog() destroy this object before the check
    // returns. The guard has to be tested before any member is read.
    QPointer<PinDialogController> self(this);
    const PinCheck check = co_await m_check(m_entered.join(QString()));
    if (!self || m_closed)
        co_return;
    if (check == PinCheck::accepted) {
        finish(true);
        co_return;
    }
    m_entered.clear();
    // A refusal while locked judged no PIN: the keypad shows only the lock's text.
    m_errorText = check == PinCheck::locked ? QString() : QStringLiteral("Incorrect PIN. Try again.");
    m_submitting = false;
    // This refusal may be the one that started the lock.
    if (locked())
        startCountdown();
    emit changed();
}

void PinDialogController::startCountdown()
{
    if (!m_countdown) {
        m_countdown = Clock::instance().createTimer(this);
        connect(m_countdown, &ClockTimer::timeout, this, [this] {
            if (!locked()) {
                // The lock is over: a fresh start, with no message of the attempts before it.
                m_countdown->stop();
                m_errorText.clear();
            }
            emit changed();
        });
    }
    m_countdown->start(1000);
}

void PinDialogController::finish(bool accepted)
{
    if (m_closed)
        return;
    // Set before the signal so that a second close does nothing; closed is emitted at most once.
    m_closed = true;
    m_submitTimer->stop();
    if (m_countdown)
        m_countdown->stop();
    emit closed(accepted);
}

QCoro::Task<bool> showPinDialog(DialogHost *host, PinDialogController::Check check, PinLockout *lockout)
{
    if (!host)
        co_return false;
    [[maybe_unused]] volatile auto keepRegistration = &qml_register_types_Tesk_Profiles;
    auto dialog = std::make_unique<PinDialogController>(std::move(check), lockout);
    host->open(dialog.get());
    const bool accepted = co_await qCoro(dialog.get(), &PinDialogController::closed);
    // The controller is owned here, so the host must let go of it before the unique_ptr destroys
    // it.
    host->close(dialog.get());
    co_return accepted;
}

} // namespace tesk
