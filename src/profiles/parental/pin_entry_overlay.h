#pragma once

#include "shell/ui/dialog_host.h"
#include "profiles/parental/pin_check.h"
#include "profiles/parental/pin_lockout.h"

#include <QString>
#include <QVariantList>

#include <QCoro/QCoroTask>

#include <QList>
#include <functional>
#include <optional>

namespace tesk {

class ClockTimer;

// The four-digit PIN dialog driven by the arrows alone: Up/Down change the digit
// under the cursor, Right or OK confirms it and moves on, Left steps back, Back closes.
// Check mode hands the PIN to `verify`; setup mode asks twice and hands it over only
// when both entries match. Wrong PINs are counted by the caller's `PinLockout` (the
// service's, so closing and reopening keeps a lock): while it is locked the dialog
// shows a countdown and swallows every key, Back included. Its own texts are fixed
// Spanish texts. The view is PinEntryOverlay.qml (kind "pin_entry").
class PinEntryOverlayController : public DialogController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("opened with showPinEntryOverlay")
    Q_PROPERTY(QString heading READ heading NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(QVariantList filled READ filled NOTIFY changed)
    Q_PROPERTY(int length READ length CONSTANT)
    Q_PROPERTY(int index READ index NOTIFY changed)
    Q_PROPERTY(int currentDigit READ currentDigit NOTIFY changed)
    Q_PROPERTY(bool verifying READ verifying NOTIFY changed)
    Q_PROPERTY(bool showError READ showError NOTIFY changed)
    Q_PROPERTY(bool locked READ locked NOTIFY changed)
    Q_PROPERTY(QString lockText READ lockText NOTIFY changed)
    Q_PROPERTY(QString bottomText READ bottomText NOTIFY changed)
public:
    using Verify = std::function<QCoro::Task<PinCheck>(QString)>;

    // `lockout` (not owned) may be null for a check nobody counts (setup mode).
    static constexpr int kPinLength = 4;
    // `length`: 4 for a PIN, 8 for the recovery code.
    PinEntryOverlayController(QString title, Verify verify, PinLockout *lockout, QString subtitle = {},
                              bool isSetup = false, int length = kPinLength, QObject *parent = nullptr);

    QString kind() const override { return QStringLiteral("pin_entry"); }
    bool handleKey(const KeyInput &input) override;

    QString heading() const;
    QString subtitle() const;
    QVariantList filled() const;
    int length() const { return int(m_digits.size()); }
    int index() const { return m_index; }
    int currentDigit() const { return m_currentDigit; }
    bool verifying() const { return m_verifying; }
    bool showError() const { return m_showError; }
    bool locked() const;
    QString lockText() const;
    // The key hint, or the error after a rejected entry.
    QString bottomText() const;
    bool isClosed() const { return m_closed; }
    // Closes the dialog unanswered even while locked: for its owner going away (a lock
    // keeps the user, not the program, from leaving).
    void dismiss() { finish(false); }

signals:
    void changed();
    // Emitted once: true after an accepted PIN.
    void closed(bool accepted);

private:
    void confirmDigit();
    void deleteDigit();
    QCoro::Task<> submit();
    void clearEntry();
    void startCountdown();
    void finish(bool accepted);
    using Entry = QList<std::optional<int>>;
    static QString joined(const Entry &boxes);

    QString m_title;
    QString m_subtitle;
    Verify m_verify;
    PinLockout *m_lockout = nullptr;
    bool m_isSetup = false;

    Entry m_digits;
    std::optional<Entry> m_firstEntry;
    int m_index = 0;
    int m_currentDigit = 0;
    bool m_verifying = false;
    bool m_showError = false;
    bool m_confirming = false;
    bool m_closed = false;
    ClockTimer *m_countdown = nullptr;
};

// Opens the overlay on `host` and completes with true after an accepted PIN, false
// when it was closed otherwise.
QCoro::Task<bool> showPinEntryOverlay(DialogHost *host, QString title, PinEntryOverlayController::Verify verify,
                                      PinLockout *lockout, QString subtitle = {}, bool isSetup = false,
                                      int length = PinEntryOverlayController::kPinLength);

} // namespace tesk
