/*
 * Runs a PIN dialog in which arrow keys fill a row of digit boxes, one at a time. Confirming the
 * last box calls submit(), which in setup mode first stores the entry and asks for it again, and
 * otherwise awaits the caller's verify function. Acceptance closes the dialog through finish() and
 * completes showPinEntryOverlay(); a mismatch or refusal resets the boxes to the start. The view's
 * texts are derived from the state flags and the shared lockout on each read, so every state
 * change has to be followed by changed().
 */
#include "profiles/parental/pin_entry_overlay.h"

#include "platform/async/async.h"
#include "platform/async/clock.h"

#include <QCoro/QCoroSignal>

#include <algorithm>
#include <memory>

// Generated with the QML module; referencing it keeps the views' types registered in
// programs that link the static library without whole-archive (the tests).
void qml_register_types_Tesk_Profiles();

namespace tesk {

// At least one box always exists, even for a length of 0 or less, so m_digits[m_index] is valid
// from the start. All boxes begin empty.
PinEntryOverlayController::PinEntryOverlayController(QString title, Verify verify, PinLockout *lockout,
                                                     QString subtitle, bool isSetup, int length, QObject *parent)
    : DialogController(parent), m_title(std::move(title)), m_subtitle(std::move(subtitle)), m_verify(std::move(verify)),
      m_lockout(lockout), m_isSetup(isSetup), m_digits(std::max(length, 1))
{
    if (locked())
        startCountdown(); // a lock from an earlier dialog still runs
}

bool PinEntryOverlayController::locked() const
{
    return m_lockout && m_lockout->isLocked();
}

QString PinEntryOverlayController::heading() const
{
    return m_confirming ? QStringLiteral("Confirma tu PIN") : m_title;
}

QString PinEntryOverlayController::subtitle() const
{
    return m_confirming ? QString() : m_subtitle;
}

// Tells the view only which boxes are filled, never their digits.
QVariantList PinEntryOverlayController::filled() const
{
    QVariantList boxes;
    for (const auto &digit : m_digits)
        boxes.append(digit.has_value());
    return boxes;
}

QString PinEntryOverlayController::lockText() const
{
    if (!locked())
        return {};
    return QStringLiteral("Demasiados intentos fallidos.\nEspera %1 segundos").arg(m_lockout->remainingSeconds());
}

QString PinEntryOverlayController::bottomText() const
{
    // A lock or a running check leaves this line empty, and a lock hides the error too, since
    // lockText() takes over.
    if (!m_showError || locked()) {
        if (locked() || m_verifying)
            return {};
        return m_index == 0 ? QStringLiteral("↑↓ seleccionar dígito  →  confirmar")
                            : QStringLiteral("↑↓ cambiar  →  confirmar  ← borrar");
    }
    // submit() drops the confirming state on a mismatch, so an error in setup mode is shown while
    // the first entry is being asked for again.
    if (m_isSetup && !m_confirming)
        return QStringLiteral("Los PINs no coinciden. Intenta de nuevo.");
    // The count already includes the attempt just refused: after one wrong PIN the plain message
    // appears, after two the warning about the last attempt.
    const int failed = m_lockout ? m_lockout->failedAttempts() : 0;
    return failed < 2 ? QStringLiteral("PIN incorrecto. Intenta de nuevo.")
                      : QStringLiteral("PIN incorrecto. Último intento antes del bloqueo.");
}

bool PinEntryOverlayController::handleKey(const KeyInput &input)
{
    // Repeats count as presses, so holding Up or Down runs through the digits. Key releases are
    // left to others.
    if (m_closed || !input.isDownOrRepeat())
        return false;
    if (m_verifying || locked())
        return true; // nothing, Back included, gets past a running check or a lock
    switch (input.action) {
    case KeyInput::Action::Up:
        m_currentDigit = (m_currentDigit + 1) % 10;
        emit changed();
        return true;
    case KeyInput::Action::Down:
        // Adding 9 steps back by one modulo 10 without going negative: 5 becomes 14 % 10 = 4, and
        // 0 becomes 9. Subtracting 1 from 0 would give -1, as % keeps the sign in C++.
        m_currentDigit = (m_currentDigit + 9) % 10;
        emit changed();
        return true;
    case KeyInput::Action::Right:
    case KeyInput::Action::Ok:
        confirmDigit();
        return true;
    case KeyInput::Action::Left:
        deleteDigit();
        return true;
    case KeyInput::Action::Back:
        finish(false);
        return true;
    default:
        return false; // digit keys included: the arrows alone enter the PIN
    }
}

void PinEntryOverlayController::confirmDigit()
{
    if (m_index >= length())
        return;
    m_digits[m_index] = m_currentDigit;
    m_showError = false;
    // The index stays on the last box here; moving it on would put it past the end of m_digits.
    // submit() resets it when the entry is cleared.
    if (m_index == length() - 1) {
        emit changed();
        detach(submit(), "PIN entry: check");
        return;
    }
    ++m_index;
    m_currentDigit = 0;
    emit changed();
}

void PinEntryOverlayController::deleteDigit()
{
    m_showError = false;
    // After a confirmed digit the cursor stands on an empty box, so Left steps back and empties
    // the previous one. With 1 and 2 confirmed and the cursor on the third box, Left clears the 2
    // and waits on the second box. On the first box it only resets the digit to 0.
    if (m_index > 0 && !m_digits[m_index])
        --m_index;
    m_digits[m_index].reset();
    m_currentDigit = 0;
    emit changed();
}

// Joined as text, so leading zeros survive: 0, 4, 0, 7 gives "0407". At submit every box is
// filled, and the fallback to 0 is not used.
QString PinEntryOverlayController::joined(const Entry &boxes)
{
    QString pin;
    for (const auto &digit : boxes)
        pin += QString::number(digit.value_or(0));
    return pin;
}

void PinEntryOverlayController::clearEntry()
{
    // Filling keeps the number of boxes, and with it length(), unchanged.
    m_digits.fill(std::nullopt);
    m_index = 0;
    m_currentDigit = 0;
}

QCoro::Task<> PinEntryOverlayController::submit()
{
    const QString pin = joined(m_digits);
    // The first setup entry is only remembered; the verify function is not called until the second
    // one matches.
    if (m_isSetup && !m_confirming) {
        m_firstEntry = m_digits;
        m_confirming = true;
        clearEntry();
        emit changed();
        co_return;
    }
    // On a mismatch both entries are discarded and setup starts over, because either of them may
    // hold the typing mistake.
    if (m_isSetup && pin != joined(*m_firstEntry)) {
        m_showError = true;
        m_confirming = false;
        m_firstEntry.reset();
        clearEntry();
        emit changed();
        co_return;
    }
    // Set before the wait so that handleKey() swallows keys and the boxes stay as submitted.
    m_verifying = true;
    emit changed();
    QPointer<PinEntryOverlayController> self(this);
    PinCheck check = PinCheck::rejected;
    // An escaping exception would leave m_verifying set, and the dialog would then swallow every
    // key.
    try {
        check = co_await m_verify(pin);
    } catch (const std::exception &) {
        check = PinCheck::rejected; // shown as a wrong PIN; the service did not count it
    }
    // dismiss() can close the dialog during the check, after which its owner may destroy it; the
    // pointer is tested before any member.
    if (!self || m_closed)
        co_return;
    if (check == PinCheck::accepted) {
        finish(true);
        co_return;
    }
    m_verifying = false;
    m_showError = true;
    m_confirming = false;
    // A refusal in setup mode also drops the stored first entry, so the new PIN has to be typed
    // twice again.
    m_firstEntry.reset();
    clearEntry();
    if (locked())
        startCountdown();
    emit changed();
}

void PinEntryOverlayController::startCountdown()
{
    // The timer is created once and restarted for later locks, so its handler is connected only
    // once.
    if (!m_countdown) {
        m_countdown = Clock::instance().createTimer(this);
        connect(m_countdown, &ClockTimer::timeout, this, [this] {
            if (!locked())
                m_countdown->stop();
            emit changed(); // the seconds count down, and the entry returns at the end
        });
    }
    m_countdown->start(1000);
}

void PinEntryOverlayController::finish(bool accepted)
{
    if (m_closed)
        return;
    // Back, dismiss() and an accepted PIN all end here. The flag lets only the first of them emit
    // closed, which the waiting coroutine takes as its answer.
    m_closed = true;
    if (m_countdown)
        m_countdown->stop();
    emit closed(accepted);
}

QCoro::Task<bool> showPinEntryOverlay(DialogHost *host, QString title, PinEntryOverlayController::Verify verify,
                                      PinLockout *lockout, QString subtitle, bool isSetup, int length)
{
    if (!host)
        co_return false;
    [[maybe_unused]] volatile auto keepRegistration = &qml_register_types_Tesk_Profiles;
    auto dialog = std::make_unique<PinEntryOverlayController>(std::move(title), std::move(verify), lockout,
                                                              std::move(subtitle), isSetup, length);
    host->open(dialog.get());
    const bool accepted = co_await qCoro(dialog.get(), &PinEntryOverlayController::closed);
    // The host is told to close the dialog while it still exists; the unique_ptr destroys it when
    // the coroutine ends.
    host->close(dialog.get());
    co_return accepted;
}

} // namespace tesk
