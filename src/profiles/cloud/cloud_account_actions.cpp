/*
 * Runs the sign-out, account switch and sign-in that the settings screen offers, as coroutines
 * that wait for a dialog, the auth service or the sign-in page. The context holds guarded
 * pointers, because the screen or a host can be destroyed during any of those waits. They are
 * therefore tested again after a wait, before the next visible step.
 */
#include "profiles/cloud/cloud_account_actions.h"

#include "shell/ui/page_host.h"
#include "profiles/cloud/cloud_sign_in_screen.h"
#include "profiles/cloud/cloud_auth_service.h"
#include "platform/i18n/app_strings.h"
#include "shell/ui/dialog_host.h"
#include "shell/ui/dpad_option_dialog.h"
#include "shell/ui/snack_bar_host.h"

namespace tesk {

namespace {

constexpr int kCloudSnackMs = 2000;

void showNote(const CloudAccountContext &context, const QString &text)
{
    if (context.screen && context.snackBars)
        context.snackBars->show(text, kCloudSnackMs);
}

} // namespace

QCoro::Task<> signOutCloud(CloudAccountContext context, bool switchAccount)
{
    // Read before signing out, since the session that holds the address is gone afterwards.
    const std::optional<QString> email = CloudAuthService::instance().currentEmail();
    const QList<DPadOption<bool>> options = {{false, QStringLiteral("Cancelar")}, {true, QStringLiteral("Continuar")}};
    const std::optional<bool> answer = co_await showDPadOptionDialog<bool>(
            context.dialogs, switchAccount ? QStringLiteral("Cambiar cuenta") : QStringLiteral("Cerrar sesión"), options,
            false);
    // An answer of none differs from true as well, so a dialog that ends without a choice cancels
    // just like "Cancelar".
    if (answer != true || !context.screen)
        co_return;
    co_await CloudAuthService::instance().signOut();
    if (!switchAccount) {
        showNote(context, QStringLiteral("Sesión cerrada."));
        co_return;
    }
    QString note = QStringLiteral("Sesión cerrada");
    // A session can be complete without an address; the note then leaves out the brackets.
    if (email && !email->isEmpty())
        note += QStringLiteral(" (") + *email + QLatin1Char(')');
    showNote(context, note + QStringLiteral(". Ingresa el nuevo email."));
    // The sign-out itself has finished by now; only the sign-in page is dropped when the settings
    // are gone.
    if (!context.screen)
        co_return;
    const bool signedIn = co_await CloudSignInScreen::open(context.pages);
    if (signedIn)
        showNote(context, AppStrings::tr(QStringLiteral("Cuenta conectada.")));
}

QCoro::Task<bool> signInCloud(CloudAccountContext context)
{
    const bool signedIn = co_await CloudSignInScreen::open(context.pages);
    co_return signedIn;
}

} // namespace tesk
