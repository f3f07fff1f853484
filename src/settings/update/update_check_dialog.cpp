/*
 * Runs a manual update check as a dialog. showUpdateCheckDialog() owns the controller, opens it on
 * the host and starts check() without waiting for it, so keys can close the dialog while the
 * service works. Both ways of closing end in close(), whose signal resumes the function; it then
 * takes the dialog off the host and may go on to the update dialog.
 */
#include "settings/update/update_check_dialog.h"

#include "platform/i18n/app_strings.h"
#include "platform/async/async.h"
#include "settings/update/app_update_dialog.h"
#include "settings/update/app_update_service.h"

#include <QCoro/QCoroSignal>

#include <memory>

namespace tesk {

UpdateCheckDialogController::UpdateCheckDialogController(AppUpdateService *service, QObject *parent)
    : DialogController(parent), m_service(service)
{
}

QCoro::Task<> UpdateCheckDialogController::check()
{
    // The dialog can be closed and destroyed while the service still works, so members are touched
    // after the await only if self is still set.
    QPointer<UpdateCheckDialogController> self(this);
    if (m_service)
        co_await m_service->checkForUpdate();
    if (!self || m_closed)
        co_return;
    m_checking = false;
    emit changed();
}

bool UpdateCheckDialogController::newer() const
{
    // True implies that m_service is set; versionLine() and notes() call it without a further
    // test.
    return !m_checking && m_service && m_service->isNewer();
}

QString UpdateCheckDialogController::headline() const
{
    if (m_checking)
        return AppStrings::tr(QStringLiteral("Buscando actualizaciones…"));
    return AppStrings::tr(newer() ? QStringLiteral("Nueva versión disponible") : QStringLiteral("Estás en la última versión"));
}

QString UpdateCheckDialogController::versionLine() const
{
    if (newer())
        return QStringLiteral("TESK Player ") + m_service->versionName();
    return AppStrings::tr(QStringLiteral("Versión")) + QStringLiteral(": ") +
           (m_service ? m_service->currentVersion() : QString());
}

QString UpdateCheckDialogController::notes() const
{
    return newer() ? m_service->notes() : QString();
}

QString UpdateCheckDialogController::hint() const
{
    if (m_checking)
        return {};
    return AppStrings::tr(newer() ? QStringLiteral("OK — descargar   ·   ← cerrar") : QStringLiteral("OK / ← cerrar"));
}

bool UpdateCheckDialogController::handleKey(const KeyInput &input)
{
    if (!input.isDown() || m_closed)
        return false;
    if (input.action == KeyInput::Action::Back) {
        close(false);
        return true;
    }
    if (input.action == KeyInput::Action::Ok) {
        if (m_checking)
            return false;
        close(newer());
        return true;
    }
    return false;
}

void UpdateCheckDialogController::close(bool offerUpdate)
{
    if (m_closed)
        return;
    // Both flags are set before the signal, since its receiver reads offersUpdate().
    m_closed = true;
    m_offersUpdate = offerUpdate;
    emit closed();
}

QCoro::Task<> showUpdateCheckDialog(DialogHost *host)
{
    if (!host)
        co_return;
    QPointer<DialogHost> alive(host);
    auto dialog = std::make_unique<UpdateCheckDialogController>(&AppUpdateService::instance());
    host->open(dialog.get());
    detach(dialog->check(), "update check");
    // A closed() emitted before this await would be missed and the wait would not end, hence the
    // test first.
    if (!dialog->isClosed())
        co_await qCoro(dialog.get(), &UpdateCheckDialogController::closed);
    // The host may have gone during the wait.
    if (alive)
        alive->close(dialog.get());
    if (dialog->offersUpdate() && alive)
        co_await AppUpdateDialog::show(alive, true);
}

} // namespace tesk
