/*
 * Plays the sign-in screen and the sign-out dialogs by key presses and typed text, with a loopback
 * backend answering, and reads the outcome from the controllers. Pressing the submit row starts a
 * request and makes the screen busy; the test then runs the event loop until it is idle and looks
 * at the error, the step or the result. The last test goes one level up and follows a whole
 * account switch through dialog, notes and page. Language, secure store and client are
 * process-wide, so the fixture sets them before each test and puts them back afterwards.
 */
#include "profiles/cloud/cloud_account_actions.h"
#include "profiles/cloud/cloud_sign_in_screen.h"
#include "profiles/cloud/cloud_auth_service.h"
#include "profiles/cloud/supabase_client_holder.h"
#include "platform/i18n/language_controller.h"
#include "platform/async/clock.h"
#include "platform/storage/secure_store.h"
#include "shell/ui/dialog_host.h"
#include "shell/ui/dpad_option_dialog.h"
#include "shell/ui/snack_bar_host.h"

#include "support/log_capture.h"
#include "support/loopback_backend.h"
#include "support/wait.h"

#include <gtest/gtest.h>

namespace tesk {
namespace {

using testing::LoopbackBackend;

// Hands back the controller's own answer, so a test can assert that the key was accepted. It
// serves screens and dialogs alike.
bool press(KeyController &controller, int key)
{
    return controller.keyPressed(key, false);
}

class CloudSignInScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SecureStore::setInstance(&secrets);
        SupabaseClientHolder::resetForTests();
        backend.setNow(clock->nowMs() / 1000);
        // The client is made here for every test, after the store and the backend's time are set,
        // because it relies on both.
        testing::waitFor(SupabaseClientHolder::init({backend.baseUrl(), backend.anonKey()}));
        // The expected texts are Spanish. The locale outlives the fixture, so TearDown sets it
        // back to English.
        LanguageController::setCurrentLocale(QStringLiteral("es"));
    }
    void TearDown() override
    {
        SupabaseClientHolder::resetForTests();
        SecureStore::setInstance(nullptr);
        LanguageController::setCurrentLocale(QStringLiteral("en"));
        for (const QString &token : backend.issuedTokens())
            testing::LogCapture::registerSecret(token);
        EXPECT_EQ(backend.violations(), 0);
    }
    // Types `text` on the on-screen keyboard of the focused field: OK opens it, then the
    // characters arrive as a real keyboard's, and the keyboard's ✓ ends it.
    void typeIntoFocused(CloudSignInScreen &screen, const QString &text)
    {
        ASSERT_TRUE(press(screen, Qt::Key_Return));
        ASSERT_GE(screen.editingRow(), 0);
        ASSERT_TRUE(screen.textTyped(text));
        // Compares only the end, so the helper also works on a field that already holds text.
        EXPECT_EQ(screen.keyboard()->text().right(text.size()), text);
    }
    void endEditing(CloudSignInScreen &screen)
    {
        // While a field is being edited, this key closes only the keyboard. With no field open,
        // the same key closes the whole screen.
        ASSERT_TRUE(press(screen, Qt::Key_Escape));
        ASSERT_EQ(screen.editingRow(), -1);
    }
    bool waitIdle(CloudSignInScreen &screen)
    {
        // The answer arrives through the event loop, so it has to run here; a plain loop on busy()
        // would never end.
        return testing::pumpUntil([&screen] { return !screen.busy(); });
    }

    ScopedManualClock clock;
    InMemorySecureStore secrets;
    LoopbackBackend backend;
};

TEST_F(CloudSignInScreenTest, KeysFillThePasswordFormAndASignInClosesWithTrue)
{
    backend.addUser(QStringLiteral("ana@example.com"), QStringLiteral("clave-1"));
    testing::LogCapture::registerSecret(QStringLiteral("clave-1"));
    CloudSignInScreen screen;
    bool closed = false;
    QObject::connect(&screen, &PageController::closeNow, [&closed] { closed = true; });
    EXPECT_EQ(screen.rows(), (QStringList{"mode", "email", "password", "submit"}));
    // The focus starts on the e-mail row and not on the mode row above it, so one Up leads to the
    // modes.
    EXPECT_EQ(screen.focusRow(), 1);
    EXPECT_EQ(screen.texts().value("signIn").toString(), QStringLiteral("Iniciar sesión"));

    typeIntoFocused(screen, QStringLiteral("Ana@Example.com"));
    endEditing(screen);
    // The field keeps the capitals as typed. The address is normalised on sign-in, as the
    // lower-case account at the end of the test shows.
    EXPECT_EQ(screen.email(), QStringLiteral("Ana@Example.com"));
    ASSERT_TRUE(press(screen, Qt::Key_Down));
    // Typed in two parts so that the masking can be checked while the keyboard is open: six
    // characters now and one more below make the seven counted afterwards.
    typeIntoFocused(screen, QStringLiteral("clave-"));
    EXPECT_TRUE(screen.editingMasked());
    EXPECT_TRUE(screen.textTyped(QStringLiteral("1")));
    endEditing(screen);
    EXPECT_EQ(screen.passwordLength(), 7);
    // A wrong first try stays on the screen with the backend's words.
    ASSERT_TRUE(press(screen, Qt::Key_Down));
    ASSERT_TRUE(screen.backspace() == false); // the button is no field
    ASSERT_TRUE(press(screen, Qt::Key_Up));
    // Takes the final "1" away with the keyboard closed, so "clave-" is sent and refused.
    ASSERT_TRUE(screen.backspace());
    ASSERT_TRUE(press(screen, Qt::Key_Down));
    ASSERT_TRUE(press(screen, Qt::Key_Return));
    // Already busy before the event loop has run: the key press itself starts the request.
    EXPECT_TRUE(screen.busy());
    ASSERT_TRUE(waitIdle(screen));
    EXPECT_EQ(screen.error(), QStringLiteral("Invalid login credentials"));
    EXPECT_FALSE(closed);
    // The refused try left the password in place, so adding the "1" again restores "clave-1".
    ASSERT_TRUE(press(screen, Qt::Key_Up));
    EXPECT_TRUE(screen.textTyped(QStringLiteral("1")));
    ASSERT_TRUE(press(screen, Qt::Key_Down));
    ASSERT_TRUE(press(screen, Qt::Key_Return));
    ASSERT_TRUE(waitIdle(screen));
    EXPECT_TRUE(closed);
    EXPECT_EQ(screen.result(), true);
    EXPECT_EQ(CloudAuthService::instance().currentEmail(), QStringLiteral("ana@example.com"));
}

TEST_F(CloudSignInScreenTest, TheCodeModeMailsACodeThenVerifiesIt)
{
    CloudSignInScreen screen;
    ASSERT_TRUE(press(screen, Qt::Key_Up));
    ASSERT_TRUE(press(screen, Qt::Key_Right));
    EXPECT_EQ(screen.mode(), int(CloudSignInScreen::otp));
    // This mode has no password row, so the submit row moves up to directly below the e-mail.
    EXPECT_EQ(screen.rows(), (QStringList{"mode", "email", "submit"}));

    // A failed request keeps the e-mail step and shows why.
    ASSERT_TRUE(press(screen, Qt::Key_Down));
    // Without an at-sign the service refuses the address itself, so the error appears without a
    // mail being requested.
    typeIntoFocused(screen, QStringLiteral("bad"));
    ASSERT_TRUE(press(screen, Qt::Key_Escape));
    ASSERT_TRUE(press(screen, Qt::Key_Down));
    ASSERT_TRUE(press(screen, Qt::Key_Return));
    ASSERT_TRUE(waitIdle(screen));
    EXPECT_EQ(screen.error(), QStringLiteral("Ingresa un email válido."));
    EXPECT_EQ(screen.step(), int(CloudSignInScreen::emailStep));

    // Switching modes clears the error.
    ASSERT_TRUE(press(screen, Qt::Key_Up));
    // Two steps up from the submit row, past the e-mail to the modes, where Left and Right choose.
    ASSERT_TRUE(press(screen, Qt::Key_Up));
    ASSERT_TRUE(press(screen, Qt::Key_Left));
    EXPECT_TRUE(screen.error().isEmpty());
    ASSERT_TRUE(press(screen, Qt::Key_Right));

    ASSERT_TRUE(press(screen, Qt::Key_Down));
    // The "bad" from before survived both mode switches, so this completes it to a valid address.
    ASSERT_TRUE(screen.textTyped(QStringLiteral("@tv.com")));
    EXPECT_EQ(screen.email(), QStringLiteral("bad@tv.com"));
    ASSERT_TRUE(press(screen, Qt::Key_Down));
    ASSERT_TRUE(press(screen, Qt::Key_Return));
    ASSERT_TRUE(waitIdle(screen));
    ASSERT_EQ(screen.step(), int(CloudSignInScreen::codeStep));
    EXPECT_EQ(screen.texts().value("codeSentTo").toString(), QStringLiteral("Escribe el código que enviamos a:\nbad@tv.com"));
    // The code field takes the place of the e-mail, and a row for sending again is added at the
    // end.
    EXPECT_EQ(screen.rows(), (QStringList{"mode", "code", "submit", "resend"}));

    // Digits only, eight at most.
    EXPECT_EQ(screen.focusRow(), 1);
    // Without the two letters, eleven digits remain, and the first eight are kept. The call still
    // reports true although part of the text was dropped.
    EXPECT_TRUE(screen.textTyped(QStringLiteral("12ab345678901")));
    EXPECT_EQ(screen.code(), QStringLiteral("12345678"));
    // The field is full at eight digits, so it has to be emptied before the mailed code can be
    // typed.
    while (!screen.code().isEmpty())
        screen.backspace();

    // "Reenviar código" mails a new code and stays on the code step.
    const QString first = backend.mailboxCode(QStringLiteral("bad@tv.com")).value_or(QString());
    // From the code row two steps down, over the submit row to the resend row.
    ASSERT_TRUE(press(screen, Qt::Key_Down));
    ASSERT_TRUE(press(screen, Qt::Key_Down));
    ASSERT_TRUE(press(screen, Qt::Key_Return));
    ASSERT_TRUE(waitIdle(screen));
    EXPECT_EQ(screen.step(), int(CloudSignInScreen::codeStep));
    const QString code = backend.mailboxCode(QStringLiteral("bad@tv.com")).value_or(QString());
    // A different code in the mailbox proves that a second mail was really sent.
    EXPECT_NE(code, first);
    testing::LogCapture::registerSecret(code);

    EXPECT_EQ(screen.focusRow(), 1) << "back on the code field";
    ASSERT_TRUE(screen.textTyped(code));
    ASSERT_TRUE(press(screen, Qt::Key_Down));
    ASSERT_TRUE(press(screen, Qt::Key_Return));
    ASSERT_TRUE(waitIdle(screen));
    EXPECT_EQ(screen.result(), true);
}

TEST_F(CloudSignInScreenTest, OtherLanguagesReadEnglishAndBackClosesWithoutAResult)
{
    // Neither Portuguese nor French has texts of its own here, so both read the same as English.
    for (const char *language : {"pt", "fr", "en"}) {
        LanguageController::setCurrentLocale(QString::fromLatin1(language));
        CloudSignInScreen screen;
        EXPECT_EQ(screen.texts().value("signIn").toString(), QStringLiteral("Sign in"));
        EXPECT_EQ(screen.texts().value("otpMode").toString(), QStringLiteral("TV code"));
        bool closed = false;
        QObject::connect(&screen, &PageController::closeNow, [&closed] { closed = true; });
        EXPECT_TRUE(press(screen, Qt::Key_Escape));
        EXPECT_TRUE(closed);
        // Leaving without signing in gives no value, which a caller can tell from the true of a
        // finished sign-in.
        EXPECT_EQ(screen.result(), std::nullopt);
    }
}

TEST_F(CloudSignInScreenTest, SignOutAsksFirstAndTheSwitchSaysWhoLeft)
{
    backend.addUser(QStringLiteral("ana@example.com"), QStringLiteral("pw"));
    // Signs in through the service directly, as the screen's own form is not under test here.
    ASSERT_EQ(testing::waitFor(CloudAuthService::instance().signInWithPassword(QStringLiteral("ana@example.com"),
                                                                      QStringLiteral("pw"))),
              std::nullopt);
    DialogHost dialogs;
    SnackBarHost snackBars;
    PageHost pages;
    QObject screen;
    // Holds bare pointers to the four objects above, so they must outlive both sign-out tasks.
    // Each task is therefore waited for before the test ends.
    const CloudAccountContext context{&dialogs, &snackBars, &pages, &screen};

    // "Cancelar" has the focus: OK keeps the session.
    QCoro::Task<> cancelled = signOutCloud(context, false);
    // The task runs up to its first wait as soon as it is called, so the dialog is already on top
    // without running the event loop.
    auto *dialog = qobject_cast<DPadOptionDialogController *>(dialogs.top());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->title(), QStringLiteral("Cerrar sesión"));
    EXPECT_EQ(dialog->labels(), (QStringList{"Cancelar", "Continuar"}));
    press(*dialog, Qt::Key_Return);
    testing::waitFor(std::move(cancelled));
    EXPECT_TRUE(CloudAuthService::instance().isLoggedIn());

    // The switch: "Continuar", the note with the old address, then the sign-in screen.
    QCoro::Task<> switching = signOutCloud(context, true);
    dialog = qobject_cast<DPadOptionDialogController *>(dialogs.top());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->title(), QStringLiteral("Cambiar cuenta"));
    // Moves the focus from "Cancelar" to "Continuar"; OK alone would cancel, as in the first part.
    press(*dialog, Qt::Key_Down);
    press(*dialog, Qt::Key_Return);
    // The task itself cannot be waited for yet: it goes on only once the sign-in screen closes. So
    // the loop runs until that page appears, which happens after the sign-out.
    ASSERT_TRUE(testing::pumpUntil([&pages] { return pages.count() == 1; }));
    EXPECT_FALSE(CloudAuthService::instance().isLoggedIn());
    // The note names the account although the session is already gone, so the address has to be
    // read before signing out.
    EXPECT_EQ(snackBars.text(), QStringLiteral("Sesión cerrada (ana@example.com). Ingresa el nuevo email."));
    auto *signIn = qobject_cast<CloudSignInScreen *>(pages.top());
    ASSERT_TRUE(signIn);
    // The new screen opens in password mode with the e-mail focused, and a focused field takes
    // text without its keyboard being opened.
    signIn->textTyped(QStringLiteral("ana@example.com"));
    press(*signIn, Qt::Key_Down);
    signIn->textTyped(QStringLiteral("pw"));
    press(*signIn, Qt::Key_Down);
    press(*signIn, Qt::Key_Return);
    // The successful sign-in closes the page, which lets the task finish and replace the note.
    testing::waitFor(std::move(switching));
    EXPECT_EQ(snackBars.text(), QStringLiteral("Cuenta conectada."));
    EXPECT_TRUE(CloudAuthService::instance().isLoggedIn());
}

} // namespace
} // namespace tesk
