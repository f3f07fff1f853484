/*
 * Shows a recovery code in a modal dialog and suspends the caller until it is confirmed.
 * showRecoveryCodeDialog owns the controller and waits for closed, which confirm emits.
 */
#include "profiles/parental/recovery_code_dialog.h"

#include "platform/i18n/app_strings.h"

#include <QCoro/QCoroSignal>

#include <memory>

void qml_register_types_Tesk_Profiles();

namespace tesk {

QString RecoveryCodeDialogController::heading() const
{
    return AppStrings::tr("Guarda tu código de recuperación");
}

QString RecoveryCodeDialogController::buttonText() const
{
    return AppStrings::tr("Entendido");
}

bool RecoveryCodeDialogController::handleKey(const KeyInput &input)
{
    if (input.isDown() && input.action == KeyInput::Action::Ok)
        confirm();
    return true; // modal: nothing else leaves the code unseen
}

void RecoveryCodeDialogController::confirm()
{
    // A second confirmation before the host closes the dialog must not emit closed again.
    if (m_closed)
        return;
    m_closed = true;
    emit closed();
}

QCoro::Task<> showRecoveryCodeDialog(DialogHost *host, QString code)
{
    if (!host)
        co_return;
    [[maybe_unused]] volatile auto keepRegistration = &qml_register_types_Tesk_Profiles;
    auto dialog = std::make_unique<RecoveryCodeDialogController>(std::move(code));
    host->open(dialog.get());
    co_await qCoro(dialog.get(), &RecoveryCodeDialogController::closed);
    // The host was given a raw pointer, so it lets go before the unique_ptr deletes the
    // controller.
    host->close(dialog.get());
}

} // namespace tesk
