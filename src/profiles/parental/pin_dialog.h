#pragma once

#include "shell/ui/dialog_host.h"
#include "profiles/parental/pin_check.h"
#include "profiles/parental/pin_lockout.h"

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>

namespace tesk {

class ClockTimer;

// The security PIN keypad: four digits from the keyboard's number keys, from the
// arrows over a 4 x 3 pad ("1".."9", "⌫", "0", "✓"; focus starts on "2", no wrap) or
// from taps. Four digits are checked 180 ms after the fourth, or at "✓". While the
// PIN's lockout runs (three wrong PINs, kept by the service across dialogs) every
// digit is refused and the error line counts down. Fixed English texts. The view is
// PinDialog.qml (kind "security_pin").
class PinDialogController : public DialogController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("opened with showPinDialog")
    Q_PROPERTY(int enteredCount READ enteredCount NOTIFY changed)
    Q_PROPERTY(int focusRow READ focusRow NOTIFY changed)
    Q_PROPERTY(int focusColumn READ focusColumn NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool submitting READ submitting NOTIFY changed)
    Q_PROPERTY(QStringList keys READ keys CONSTANT)
public:
    static constexpr int kSubmitDelayMs = 180;
    using Check = std::function<QCoro::Task<PinCheck>(QString)>;

    // `lockout` (not owned) may be null when nothing counts wrong PINs.
    PinDialogController(Check check, PinLockout *lockout, QObject *parent = nullptr);

    QString kind() const override { return QStringLiteral("security_pin"); }
    bool handleKey(const KeyInput &input) override;

    int enteredCount() const { return int(m_entered.size()); }
    int focusRow() const { return m_focusRow; }
    int focusColumn() const { return m_focusColumn; }
    QString errorText() const;
    bool submitting() const { return m_submitting; }
    // The pad's labels, row by row.
    QStringList keys() const;
    bool isClosed() const { return m_closed; }

    // A tap on a pad key (its label), or on "Cancel".
    Q_INVOKABLE void press(const QString &label);
    Q_INVOKABLE void cancel() { finish(false); }

signals:
    void changed();
    void closed(bool accepted);

private:
    QCoro::Task<> submit();
    void finish(bool accepted);
    void moveFocus(int rows, int columns);
    bool locked() const { return m_lockout && m_lockout->isLocked(); }
    void startCountdown();

    Check m_check;
    PinLockout *m_lockout = nullptr;
    QStringList m_entered;
    int m_focusRow = 0;
    int m_focusColumn = 1;
    QString m_errorText;
    bool m_submitting = false;
    bool m_closed = false;
    ClockTimer *m_submitTimer = nullptr;
    ClockTimer *m_countdown = nullptr;
};

// Opens the keypad on `host`; true only after an accepted PIN.
QCoro::Task<bool> showPinDialog(DialogHost *host, PinDialogController::Check check, PinLockout *lockout);

} // namespace tesk
