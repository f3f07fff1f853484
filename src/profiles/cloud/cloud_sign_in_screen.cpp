/*
 * Controls the cloud sign-in page: two modes, password or mailed code, shown as a list of row ids
 * that keys, taps and typed text act on. Focus and editing are indexes into that list, which
 * changes with mode and step. While a row is edited, text goes to the on-screen keyboard, whose
 * change signal copies it into the field. Submitting starts runRequest, which asks
 * CloudAuthService and then shows an error, moves on to the code step or closes the page. The
 * opener waits for that close and reads the result.
 */
#include "profiles/cloud/cloud_sign_in_screen.h"

#include "profiles/cloud/cloud_auth_service.h"
#include "platform/i18n/language_controller.h"
#include "shell/view_url.h"

#include <cctype>

// Declared outside the namespace because the QML type registration function of the module is a
// global one; inside tesk the name would refer to another function.
void qml_register_types_Tesk_Profiles();

namespace tesk {

namespace {

QString pick(bool spanish, const char *es, const char *en)
{
    // The literals hold accented letters and symbols, so they are decoded as UTF-8.
    return spanish ? QString::fromUtf8(es) : QString::fromUtf8(en);
}

QStringList emailSymbols()
{
    QStringList symbols;
    // Walks the printable ASCII range without the space: 94 characters, of which 62 are letters
    // and digits, leaving 32 symbols. The cast is needed because isalnum is undefined for negative
    // char values.
    for (char c = '!'; c <= '~'; ++c)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            symbols << QString(QLatin1Char(c));
    return symbols;
}

QString digitsOnly(const QString &text)
{
    QString digits;
    // Only ASCII digits count, so digits of other scripts are dropped: "12a3" gives "123". Digits
    // past kMaxCodeDigits are ignored.
    for (QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9') && digits.size() < CloudSignInScreen::kMaxCodeDigits)
            digits += c;
    return digits;
}

} // namespace

CloudSignInScreen::CloudSignInScreen(QObject *parent)
    : PageController(parent), m_keyboard(std::make_unique<OnScreenKeyboardController>(emailSymbols()))
{
    // The code field takes digits only, eight at most, whatever the keyboard offers.
    connect(m_keyboard.get(), &OnScreenKeyboardController::changed, this, [this] {
        // With no row being edited, a change of the keyboard's text belongs to no field.
        if (m_editing < 0)
            return;
        const QString id = rows().value(m_editing);
        const QString typed = m_keyboard->text();
        // Text with other characters or too many digits is put back into the keyboard cleaned, and
        // the raw text never reaches the field.
        if (id == QLatin1String("code") && digitsOnly(typed) != typed) {
            m_keyboard->setText(digitsOnly(typed));
            return;
        }
        setField(id, typed);
    });
    resetFocus();
}

CloudSignInScreen::~CloudSignInScreen() = default;

QUrl CloudSignInScreen::view() const
{
    return viewUrl(u"Tesk.Profiles", u"CloudSignInScreen");
}

QCoro::Task<bool> CloudSignInScreen::open(PageHost *host)
{
    if (!host)
        co_return false;
    // A volatile reference to the registration function keeps the linker from dropping it as
    // unused, as can happen in a static library; the QML type would then be unknown.
    [[maybe_unused]] volatile auto keepRegistration = &qml_register_types_Tesk_Profiles;
    // The host is the parent and may delete the page while it is shown, so the page is tested
    // again after the wait.
    QPointer<CloudSignInScreen> page = new CloudSignInScreen(host);
    co_await pushPage(host, page.data());
    // A page closed with Back has no result, which reads as not signed in.
    const bool signedIn = page && page->result().value_or(false);
    if (page) {
        // Marks the page closed however it ended, so a request still under way drops its answer in
        // the time before deletion.
        page->m_closed = true;
        page->deleteLater();
    }
    co_return signedIn;
}

bool CloudSignInScreen::spanish() const
{
    return LanguageController::currentLocale() == QLatin1String("es");
}

QStringList CloudSignInScreen::rows() const
{
    // The order here is the order on screen, and m_focus and m_editing index into it. Whatever
    // changes the mode or step must set both anew: index 2 is "password" in one list and "submit"
    // in the others.
    if (m_mode == password)
        return {QStringLiteral("mode"), QStringLiteral("email"), QStringLiteral("password"), QStringLiteral("submit")};
    if (m_step == emailStep)
        return {QStringLiteral("mode"), QStringLiteral("email"), QStringLiteral("submit")};
    return {QStringLiteral("mode"), QStringLiteral("code"), QStringLiteral("submit"), QStringLiteral("resend")};
}

QString CloudSignInScreen::focusedId() const
{
    // An index out of range gives an empty id, which matches no row.
    return rows().value(m_focus);
}

void CloudSignInScreen::resetFocus()
{
    // The first field has the focus at once.
    m_focus = 1;
    m_editing = -1;
}

bool CloudSignInScreen::editingMasked() const
{
    return m_editing >= 0 && rows().value(m_editing) == QLatin1String("password");
}

QString CloudSignInScreen::editingHint() const
{
    const QString id = m_editing >= 0 ? rows().value(m_editing) : QString();
    const bool es = spanish();
    if (id == QLatin1String("email"))
        return QStringLiteral("Email");
    if (id == QLatin1String("password"))
        return pick(es, "Contraseña", "Password");
    if (id == QLatin1String("code"))
        return pick(es, "Código", "Code");
    return {};
}

QVariantMap CloudSignInScreen::texts() const
{
    const bool es = spanish();
    QVariantMap texts;
    texts.insert(QStringLiteral("title"), pick(es, "Cuenta en la nube", "Cloud account"));
    texts.insert(QStringLiteral("passwordMode"), pick(es, "Contraseña", "Password"));
    texts.insert(QStringLiteral("otpMode"), pick(es, "Código TV", "TV code"));
    texts.insert(QStringLiteral("emailHint"), QStringLiteral("Email"));
    texts.insert(QStringLiteral("passwordHint"), pick(es, "Contraseña", "Password"));
    texts.insert(QStringLiteral("codeHint"), pick(es, "Código", "Code"));
    texts.insert(QStringLiteral("signIn"), pick(es, "Iniciar sesión", "Sign in"));
    texts.insert(QStringLiteral("sendCode"), pick(es, "Enviar código", "Send code"));
    texts.insert(QStringLiteral("verify"), pick(es, "Verificar", "Verify"));
    texts.insert(QStringLiteral("resend"), pick(es, "Reenviar código", "Resend code"));
    texts.insert(QStringLiteral("codeSentTo"), pick(es, "Escribe el código que enviamos a:", "Enter the code we sent to:") +
                                                       QLatin1Char('\n') + m_email.trimmed());
    texts.insert(QStringLiteral("keyboardHint"),
                 pick(es, "OK escribe la tecla  ·  ✓ o Back para terminar", "OK types the key  ·  ✓ or Back to finish"));
    return texts;
}

QString CloudSignInScreen::fieldText(const QString &id) const
{
    if (id == QLatin1String("email"))
        return m_email;
    if (id == QLatin1String("password"))
        return m_password;
    if (id == QLatin1String("code"))
        return m_code;
    return {};
}

void CloudSignInScreen::setField(const QString &id, const QString &value)
{
    if (id == QLatin1String("email"))
        m_email = value;
    else if (id == QLatin1String("password"))
        m_password = value;
    else if (id == QLatin1String("code"))
        m_code = digitsOnly(value);
    else
        return;
    emit changed();
}

void CloudSignInScreen::chooseMode(int mode)
{
    // Refused during a request, whose success would otherwise set the step and focus for a mode
    // the user has left.
    if (m_busy || (mode != password && mode != otp))
        return;
    m_mode = mode;
    // The code mode starts over at the email, while the typed texts are kept.
    m_step = emailStep;
    m_error.clear();
    m_editing = -1;
    m_focus = 0;
    emit changed();
}

void CloudSignInScreen::moveFocus(int delta)
{
    const int next = m_focus + delta;
    // Focus stops at both ends and does not wrap: with four rows, moving down from 3 gives 4 and
    // is refused.
    if (next < 0 || next >= rows().size())
        return;
    m_focus = next;
    emit changed();
}

void CloudSignInScreen::startEditing(int row)
{
    // Set before the keyboard's text, so a change signal sent by setText writes to this row and
    // not to one edited before.
    m_editing = row;
    m_keyboard->setText(fieldText(rows().value(row)));
    m_keyboard->resetNavigation();
    emit changed();
}

void CloudSignInScreen::finishEditing(bool submitted)
{
    // Read before m_editing becomes -1, after which the row can no longer be looked up.
    const QString id = rows().value(m_editing);
    m_editing = -1;
    emit changed();
    if (!submitted)
        return;
    // The keyboard's Next (e-mail before a password) or Done (the rest).
    if (m_mode == password && id == QLatin1String("email")) {
        // Only the focus moves; the keyboard stays closed until the password row is activated.
        m_focus = int(rows().indexOf(QStringLiteral("password")));
        emit changed();
    } else if (!m_busy) {
        activate(QStringLiteral("submit"));
    }
}

void CloudSignInScreen::activate(const QString &id)
{
    // Text rows open the keyboard even during a request, since the request works on its own copies
    // of the texts.
    if (id == QLatin1String("email") || id == QLatin1String("password") || id == QLatin1String("code")) {
        startEditing(int(rows().indexOf(id)));
        return;
    }
    // The busy test allows one request at a time. "mode" matches neither branch, so activating
    // that row does nothing.
    if ((id == QLatin1String("submit") || id == QLatin1String("resend")) && !m_busy)
        detach(runRequest(id), "cloud sign-in");
}

void CloudSignInScreen::tapRow(int row)
{
    // The view's row number may come from a list that has since become shorter.
    if (row < 0 || row >= rows().size())
        return;
    m_focus = row;
    emit changed();
    activate(rows().value(row));
}

QCoro::Task<> CloudSignInScreen::runRequest(QString id)
{
    // The coroutine runs detached and can outlive the page, so members may be touched after the
    // wait only once this guard is checked.
    QPointer<CloudSignInScreen> self(this);
    m_busy = true;
    m_error.clear();
    emit changed();
    CloudAuthService &auth = CloudAuthService::instance();
    // Decided before the wait and used again after it. In the code step "submit" verifies the code
    // while "resend" asks for a new one; in the email step "submit" asks for the first.
    const bool requestCode = m_mode == otp && (m_step == emailStep || id == QLatin1String("resend"));
    std::optional<QString> failure;
    if (m_mode == password)
        failure = co_await auth.signInWithPassword(m_email, m_password);
    else if (requestCode)
        failure = co_await auth.sendOtp(m_email);
    else
        failure = co_await auth.verifyOtp(m_email, m_code);
    // A screen closed meanwhile ignores the answer.
    if (!self || m_closed)
        co_return;
    m_busy = false;
    if (failure) {
        m_error = *failure;
        emit changed();
        co_return;
    }
    if (requestCode) {
        m_step = codeStep;
        // Row 1 is "code" in the new list. After a resend this also brings the focus back from row
        // 3.
        m_focus = 1;
        emit changed();
        co_return;
    }
    emit changed();
    finish(true);
}

void CloudSignInScreen::finish(bool signedIn)
{
    // Lets the page close only once, so a Back and a late success cannot both signal it.
    if (m_closed)
        return;
    m_closed = true;
    // Left unset on cancelling; open reads a missing result as false.
    if (signedIn)
        m_result = true;
    emit closeNow();
}

bool CloudSignInScreen::textTyped(const QString &text)
{
    // The row being edited takes the text; with the keyboard closed, a focused text row takes it
    // directly.
    const QString id = m_editing >= 0 ? rows().value(m_editing) : focusedId();
    if (id != QLatin1String("email") && id != QLatin1String("password") && id != QLatin1String("code"))
        return false;
    QString printable;
    for (QChar c : text)
        if (c.isPrint())
            printable += c;
    if (printable.isEmpty())
        return false;
    const QString next = fieldText(id) + printable;
    // While editing, the text goes through the keyboard, and its change signal updates the field.
    // Writing the field directly would leave the keyboard with the old text.
    if (m_editing >= 0)
        m_keyboard->setText(id == QLatin1String("code") ? digitsOnly(next) : next);
    else
        setField(id, next);
    return true;
}

bool CloudSignInScreen::backspace()
{
    const QString id = m_editing >= 0 ? rows().value(m_editing) : focusedId();
    QString text = fieldText(id);
    if (id != QLatin1String("email") && id != QLatin1String("password") && id != QLatin1String("code"))
        return false;
    // A character outside the basic plane takes two UTF-16 units, so both go together; removing
    // one would leave half a character. An empty field stays empty, and the key still counts as
    // handled.
    if (!text.isEmpty())
        text.chop(text.size() >= 2 && text.at(text.size() - 1).isLowSurrogate() ? 2 : 1);
    if (m_editing >= 0)
        m_keyboard->setText(text);
    else
        setField(id, text);
    return true;
}

bool CloudSignInScreen::handleKey(const KeyInput &input)
{
    if (m_closed || !input.isDownOrRepeat())
        return false;
    if (m_editing >= 0) {
        // Keys without a remote meaning are a real keyboard's: the view types their text.
        if (input.action == KeyInput::Action::Other)
            return false;
        bool submitted = false;
        bool ended = false;
        // The callbacks only set flags on this stack frame. The editing ends after handleKey
        // returns, so the keyboard is not reset or a request started in the middle of its own key
        // handling.
        const OnScreenKeyboardController::Callbacks callbacks{
                .onSubmit = [&submitted, &ended] { submitted = ended = true; },
                .onBack = [&ended] { ended = true; },
        };
        m_keyboard->handleKey(input, callbacks);
        if (ended)
            finishEditing(submitted);
        return true;
    }
    switch (input.action) {
    case KeyInput::Action::Back:
        // Acts on the first press only. Repeats of a held key are taken but ignored, so holding
        // Back to leave the keyboard does not also close the page.
        if (input.isDown())
            finish(false);
        return true;
    case KeyInput::Action::Up:
        moveFocus(-1);
        return true;
    case KeyInput::Action::Down:
        moveFocus(1);
        return true;
    case KeyInput::Action::Left:
    case KeyInput::Action::Right:
        // Left picks the password and Right the code, fixed by direction instead of toggling. On
        // the other rows both keys are taken without effect.
        if (focusedId() == QLatin1String("mode") && input.isDown())
            chooseMode(input.action == KeyInput::Action::Left ? password : otp);
        return true;
    case KeyInput::Action::Ok:
        if (input.isDown())
            activate(focusedId());
        return true;
    default:
        // Reported as not handled, which leaves typed characters to textTyped.
        return false;
    }
}

} // namespace tesk
