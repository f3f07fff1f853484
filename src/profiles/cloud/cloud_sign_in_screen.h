#pragma once

#include "shell/ui/page_host.h"
#include "shell/ui/on_screen_keyboard_controller.h"
#include "platform/async/async.h"

#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace tesk {

// Signs a user in to the cloud account, with e-mail and password or with a one-time
// code mailed to the address (easier on a television). A full-screen page: it closes
// with `true` after a successful sign-in; Back closes it with no result. Its texts are
// Spanish when the interface language is "es" and English otherwise.
//
// Remote keys: Up and Down move over the mode switch, the fields and the buttons; on
// the mode switch Left and Right choose the mode; OK on a field opens the on-screen
// keyboard (its ✓ ends the field like the keyboard's Next or Done), OK on a button runs
// it. A real keyboard types into the focused field. The view is CloudSignInScreen.qml.
class CloudSignInScreen : public PageController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("opened with CloudSignInScreen::open")
    Q_PROPERTY(int mode READ mode NOTIFY changed)
    Q_PROPERTY(int step READ step NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QString email READ email NOTIFY changed)
    Q_PROPERTY(int passwordLength READ passwordLength NOTIFY changed)
    Q_PROPERTY(QString code READ code NOTIFY changed)
    Q_PROPERTY(QStringList rows READ rows NOTIFY changed)
    Q_PROPERTY(int focusRow READ focusRow NOTIFY changed)
    Q_PROPERTY(int editingRow READ editingRow NOTIFY changed)
    Q_PROPERTY(bool editingMasked READ editingMasked NOTIFY changed)
    Q_PROPERTY(QString editingHint READ editingHint NOTIFY changed)
    Q_PROPERTY(tesk::OnScreenKeyboardController *keyboard READ keyboard CONSTANT)
    Q_PROPERTY(QVariantMap texts READ texts NOTIFY changed)
public:
    enum Mode { password = 0, otp = 1 };
    enum Step { emailStep = 0, codeStep = 1 };
    static constexpr int kMaxCodeDigits = 8;

    explicit CloudSignInScreen(QObject *parent = nullptr);
    ~CloudSignInScreen() override;

    // Pushes the page; true after a successful sign-in.
    static QCoro::Task<bool> open(PageHost *host);

    QUrl view() const override;
    bool handleKey(const KeyInput &input) override;

    int mode() const { return m_mode; }
    int step() const { return m_step; }
    bool busy() const { return m_busy; }
    QString error() const { return m_error; }
    QString email() const { return m_email; }
    int passwordLength() const { return int(m_password.size()); }
    QString code() const { return m_code; }
    // The focusable rows of the current mode and step, by id: "mode", "email",
    // "password", "code", "submit", "resend".
    QStringList rows() const;
    int focusRow() const { return m_focus; }
    int editingRow() const { return m_editing; }
    bool editingMasked() const;
    QString editingHint() const;
    OnScreenKeyboardController *keyboard() const { return m_keyboard.get(); }
    bool spanish() const;
    // The screen's texts in its language, by name.
    QVariantMap texts() const;
    std::optional<bool> result() const { return m_result; }

    // Taps and a real keyboard.
    Q_INVOKABLE void chooseMode(int mode);
    Q_INVOKABLE void tapRow(int row);
    Q_INVOKABLE bool textTyped(const QString &text);
    Q_INVOKABLE bool backspace();

signals:
    void changed();

private:
    QString focusedId() const;
    void moveFocus(int delta);
    void activate(const QString &id);
    void startEditing(int row);
    void finishEditing(bool submitted);
    void setField(const QString &id, const QString &value);
    QString fieldText(const QString &id) const;
    void resetFocus();
    QCoro::Task<> runRequest(QString id);
    void finish(bool signedIn);

    int m_mode = password;
    int m_step = emailStep;
    bool m_busy = false;
    QString m_error;
    QString m_email;
    QString m_password;
    QString m_code;
    int m_focus = 1;
    int m_editing = -1;
    std::unique_ptr<OnScreenKeyboardController> m_keyboard;
    std::optional<bool> m_result;
    bool m_closed = false;
};

} // namespace tesk
