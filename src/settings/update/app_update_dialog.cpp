/*
 * Runs the update dialog and decides when it opens. The controller keeps little of its own: texts,
 * buttons and progress are worked out on each read from the record in AppUpdateService and the
 * state of ApkInstaller, and a change in either ends in one changed() signal. Keys and taps lead
 * to run(), which closes, postpones, quits or starts a download whose states then come back
 * through the installer. close() emits closed(), which ends the wait in show(), the owner of the
 * controller. The shell enters through plugIntoShell(), then offerOnceAtShellStart(),
 * showIfNeeded() and show(), and one process-wide flag keeps a second dialog from opening.
 */
#include "settings/update/app_update_dialog.h"
#include "shell/app/app_root.h"
#include "shell/navigation/shell_seams.h"
#include "shell/shell_status_row.h"

#include "platform/i18n/app_strings.h"
#include "platform/async/async.h"
#include "platform/async/clock.h"
#include "shell/ui/application_exit.h"
#include "settings/update/apk_installer.h"
#include "settings/update/app_update_service.h"
#include "shell/view_url.h"

#include <QCoro/QCoroSignal>

#include <memory>

// Must stay outside namespace tesk: declared inside it, this would name a different function from
// the global one generated for the QML module, and the link would fail.
void qml_register_types_Tesk_Settings();

namespace tesk {

namespace {

// One flag for the whole process, whichever host is used. show() sets it before opening and clears
// it after closing; nothing guards it against other threads.
bool &dialogOpen()
{
    static bool open = false;
    return open;
}

} // namespace

AppUpdateDialogController::AppUpdateDialogController(AppUpdateService *service, ApkInstaller *installer,
                                                     bool barrierAlwaysCloses, QObject *parent)
    : DialogController(parent), m_service(service), m_installer(installer), m_barrierAlwaysCloses(barrierAlwaysCloses)
{
    // Both sources share one handler because the button list depends on the record as well as on
    // the installer's state.
    connect(m_installer, &ApkInstaller::changed, this, &AppUpdateDialogController::onStateChanged);
    connect(m_service, &AppUpdateService::changed, this, &AppUpdateDialogController::onStateChanged);
    // Called once by hand to choose the first focus, since no signal has arrived yet. Without it
    // the focus of an optional update would stay at 0, on the postponing button.
    onStateChanged();
    QPointer<AppUpdateDialogController> self(this);
    auto askSilent = [self, installer = QPointer<ApkInstaller>(installer)]() -> QCoro::Task<> {
        if (!installer)
            co_return;
        const bool silent = co_await installer->canUpdateSilently();
        if (self && !self->m_closed) {
            self->m_silent = silent;
            emit self->changed();
        }
    };
    detach(askSilent(), "update dialog silent query");
}

// Moves the focus only when the set of buttons differs from the one last shown, so a progress
// notification does not undo the user's choice. The first button other than `later` wins: {later,
// download} gives 1, {retry} gives 0, and an empty list leaves 0.
void AppUpdateDialogController::onStateChanged()
{
    // Primary buttons take the focus when they appear.
    const QList<Button> buttons = buttonList();
    if (buttons != m_shownButtons) {
        m_shownButtons = buttons;
        m_focus = 0;
        for (int i = 0; i < buttons.size(); ++i) {
            if (buttons[i] != Button::later) {
                m_focus = i;
                break;
            }
        }
    }
    emit changed();
}

bool AppUpdateDialogController::hasRecord() const
{
    return m_service && m_service->info().has_value();
}

bool AppUpdateDialogController::required() const
{
    return m_service && m_service->isRequired();
}

bool AppUpdateDialogController::requiredWithoutInstaller() const
{
    // Implies required(), and so a live service with a record. Methods that treat the two cases
    // differently test this narrower one first.
    return required() && !ApkInstaller::installerAnswers();
}

QString AppUpdateDialogController::title() const
{
    return required() ? QStringLiteral("Actualización requerida") : QStringLiteral("Nueva versión disponible");
}

QString AppUpdateDialogController::versionLine() const
{
    return hasRecord() ? QStringLiteral("TESKPlayer ") + m_service->versionName() : QString();
}

QString AppUpdateDialogController::notes() const
{
    return hasRecord() ? m_service->notes() : QString();
}

QString AppUpdateDialogController::requiredText() const
{
    if (requiredWithoutInstaller())
        return QStringLiteral("Esta versión ya no es compatible y no puede actualizarse desde aquí.");
    return required() ? QStringLiteral("Esta versión ya no es compatible.\nDescarga la nueva para continuar.") : QString();
}

QString AppUpdateDialogController::notice() const
{
    if (requiredWithoutInstaller()) {
        // The address is appended after translation, so the translated text stays a fixed key
        // whatever the record holds.
        const QString page = hasRecord() ? m_service->info()->pageUrl : QString();
        if (page.isEmpty())
            return AppStrings::tr(QStringLiteral("Instala la nueva versión desde la página de TESK Player."));
        return AppStrings::tr(QStringLiteral("Instala la nueva versión desde")) + QLatin1Char(' ') + page;
    }
    if (!m_installer)
        return {};
    switch (m_installer->state()) {
    case InstallerState::noPermission:
        return AppStrings::tr(QStringLiteral(
                "Para instalar la actualización, activa \"Permitir instalar aplicaciones\" para TESK Player."));
    case InstallerState::error:
        return AppStrings::tr(QStringLiteral("No se pudo descargar")) + QStringLiteral(": ") + m_installer->errorText();
    default:
        return {};
    }
}

bool AppUpdateDialogController::noticeIsError() const
{
    return m_installer && m_installer->state() == InstallerState::error;
}

// The order here is the order on screen, and m_focus, activate() and outlinedIndex() all index
// into it. While downloading or installing the list is empty, so neither a key nor a tap can start
// a second download from this dialog.
QList<AppUpdateDialogController::Button> AppUpdateDialogController::buttonList() const
{
    if (!m_installer || !hasRecord())
        return {};
    if (requiredWithoutInstaller())
        return {Button::goOn, Button::quit};
    switch (m_installer->state()) {
    case InstallerState::noPermission:
        return {Button::openSettings};
    case InstallerState::error:
        return {Button::retry};
    case InstallerState::idle:
        return required() ? QList<Button>{Button::download} : QList<Button>{Button::later, Button::download};
    default:
        return {};
    }
}

QStringList AppUpdateDialogController::buttonLabels() const
{
    QStringList labels;
    // Keeps one label per button in the same order, because the view passes a label's position
    // back to activate().
    for (Button button : buttonList()) {
        switch (button) {
        case Button::later:
            labels << AppStrings::tr(QStringLiteral("Más tarde"));
            break;
        case Button::download:
            labels << AppStrings::tr(QStringLiteral("Descargar e instalar"));
            break;
        case Button::retry:
            labels << AppStrings::tr(QStringLiteral("Reintentar"));
            break;
        case Button::openSettings:
            labels << AppStrings::tr(QStringLiteral("Abrir ajustes de permiso"));
            break;
        case Button::goOn:
            labels << AppStrings::tr(QStringLiteral("Continuar"));
            break;
        case Button::quit:
            labels << AppStrings::tr(QStringLiteral("Salir"));
            break;
        }
    }
    return labels;
}

int AppUpdateDialogController::outlinedIndex() const
{
    // Gives 0 for the idle optional update and -1 wherever `later` is not offered.
    return int(buttonList().indexOf(Button::later));
}

bool AppUpdateDialogController::showsProgress() const
{
    return m_installer && (m_installer->state() == InstallerState::downloading ||
                           m_installer->state() == InstallerState::installing);
}

double AppUpdateDialogController::progress() const
{
    const std::optional<int> percent = m_installer ? m_installer->percent() : std::nullopt;
    // Turns whole percent into a fraction, 37 into 0.37. The value -1.0 means that no percentage
    // is known, which a reader must tell apart from 0.0, a download just begun.
    return percent ? *percent / 100.0 : -1.0;
}

QString AppUpdateDialogController::progressLine() const
{
    if (!showsProgress())
        return {};
    // `installing` is handled before the percentage is read, so a percentage left from the
    // download is not shown as progress of the installation.
    if (m_installer->state() == InstallerState::installing)
        return AppStrings::tr(m_silent ? QStringLiteral("Instalando la actualización…") : QStringLiteral("Abriendo el instalador…"));
    const std::optional<int> percent = m_installer->percent();
    if (!percent)
        return AppStrings::tr(QStringLiteral("Descargando…"));
    return AppStrings::tr(QStringLiteral("Descargando")) + QLatin1Char(' ') + QString::number(*percent) + QLatin1Char('%');
}

QString AppUpdateDialogController::progressHint() const
{
    if (!showsProgress())
        return {};
    if (m_installer->state() == InstallerState::installing && !m_silent)
        return AppStrings::tr(QStringLiteral("Confirma la instalación en la pantalla siguiente"));
    return AppStrings::tr(QStringLiteral("No cierres la aplicación"));
}

QString AppUpdateDialogController::hint() const
{
    if (showsProgress() || !hasRecord())
        return {};
    if (requiredWithoutInstaller())
        return AppStrings::tr(QStringLiteral("OK — elegir   ←→ cambiar   Back — continuar"));
    return required() ? AppStrings::tr(QStringLiteral("OK — descargar"))
                      : AppStrings::tr(QStringLiteral("OK — descargar   ←→ cambiar   Back — más tarde"));
}

// Returns true only for a key it has used. Key releases and anything after closing are refused, so
// a late key cannot run a button twice.
bool AppUpdateDialogController::handleKey(const KeyInput &input)
{
    if (!input.isDown() || m_closed)
        return false;
    const QList<Button> buttons = buttonList();
    switch (input.action) {
    case KeyInput::Action::Back:
        // Tested before required(), which is also true here and would keep the dialog open. It
        // closes without postponing, as a dismissed flag has no effect on a required update.
        if (requiredWithoutInstaller()) {
            close();
            return true;
        }
        if (required())
            return false;
        // Postponing comes before close(), because show() destroys the controller once closed()
        // has been emitted.
        if (m_service)
            m_service->dismissUpdate();
        close();
        return true;
    case KeyInput::Action::Ok:
        if (buttons.isEmpty())
            return false;
        // Falls back to the first button if the focus lies outside the present list, which is read
        // afresh and may be shorter than the one the focus was chosen for.
        run(buttons.value(m_focus, buttons.first()));
        return true;
    case KeyInput::Action::Left:
    case KeyInput::Action::Right: {
        if (buttons.isEmpty())
            return false;
        // The focus stops at the ends and does not wrap: with two buttons, Right at 1 gives 2 and
        // changes nothing. The key still counts as handled.
        const int next = m_focus + (input.action == KeyInput::Action::Left ? -1 : 1);
        if (next >= 0 && next < buttons.size()) {
            m_focus = next;
            emit changed();
        }
        return true;
    }
    default:
        return false;
    }
}

// The index comes from the view and may belong to a list that has since changed, so it is checked
// against the present one.
void AppUpdateDialogController::activate(int index)
{
    const QList<Button> buttons = buttonList();
    if (m_closed || index < 0 || index >= buttons.size())
        return;
    m_focus = index;
    run(buttons[index]);
}

void AppUpdateDialogController::barrierTapped()
{
    // An optional update always closes here, a required one only with the flag or where nothing
    // can install it. Unlike Back, this does not set the dismissed flag.
    if (m_barrierAlwaysCloses || !required() || requiredWithoutInstaller())
        close();
}

void AppUpdateDialogController::run(Button button)
{
    // The service and installer are guarded pointers and the record can be withdrawn, so all three
    // are checked before the record is dereferenced below.
    if (!m_installer || !m_service || !m_service->info())
        return;
    switch (button) {
    case Button::goOn:
        close();
        return;
    case Button::quit:
        close();
        ApplicationExit::request();
        return;
    case Button::later:
        m_service->dismissUpdate();
        close();
        return;
    case Button::download:
    // A retry reads the record again, so it uses the address and digest held now, which a later
    // check may have replaced. Both are passed by value, and closing the dialog does not cancel
    // the download.
    case Button::retry:
        // The installer's state drives the dialog; the result is not needed here.
        detach(discardResult(m_installer->downloadAndInstall(m_service->info()->packageUrl,
                                                             m_service->info()->packageSha256)),
               "update download");
        return;
    case Button::openSettings: {
        auto openSettings = [installer = m_installer]() -> QCoro::Task<> {
            if (!installer)
                co_return;
            co_await installer->openInstallPermissionSettings();
            if (installer)
                installer->reset();
        };
        detach(openSettings(), "install permission settings");
        return;
    }
    }
}

void AppUpdateDialogController::close()
{
    if (m_closed)
        return;
    // Set before the signal, so that a call to close() from a slot of closed() returns at once and
    // closed() is emitted only once.
    m_closed = true;
    emit closed();
}

namespace AppUpdateDialog {

bool isOpen()
{
    return dialogOpen();
}

void showIfNeeded(DialogHost *host)
{
    if (!host || !AppUpdateService::instance().shouldShowDialog())
        return;
    // The conditions are tested again when the timer fires, since the update may have been
    // postponed or the host destroyed meanwhile. Two calls within the two seconds start two
    // timers, but the second finds the dialog open and does nothing.
    ClockTimer::singleShot(2000, host, [host = QPointer<DialogHost>(host)] {
        if (host && AppUpdateService::instance().shouldShowDialog() && !dialogOpen())
            detach(show(host), "update dialog");
    });
}

void offerOnceAtShellStart(DialogHost *host)
{
    static bool offered = false;
    if (offered || !host)
        return;
    AppUpdateService &service = AppUpdateService::instance();
    if (!service.isChecking()) {
        // The offer is spent even when showIfNeeded() finds nothing to show; a record read later
        // does not bring it back.
        offered = true;
        showIfNeeded(host);
        return;
    }
    // The slot has to disconnect itself, but its handle exists only once connect() has returned.
    // The shared pointer lets the slot read the handle filled in afterwards.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(&service, &AppUpdateService::changed, host,
                                   [connection, host = QPointer<DialogHost>(host)] {
                                       // changed() is also emitted when a check starts or a flag
                                       // changes, so the slot waits for a notification with no
                                       // check running.
                                       if (offered || AppUpdateService::instance().isChecking())
                                           return;
                                       offered = true;
                                       QObject::disconnect(*connection);
                                       showIfNeeded(host);
                                   });
}

void plugIntoShell()
{
    ShellSeams::services().showUpdateDialogIfNeeded = [] {
        if (AppRoot *root = AppRoot::instance())
            offerOnceAtShellStart(root->dialogs());
    };
    ShellStatusRow::registerView(ShellStatusRow::Slot::updateBanner,
                                 viewUrl(u"Tesk.Settings", u"AppUpdateBanner"));
}

QCoro::Task<> show(DialogHost *host, bool barrierAlwaysCloses)
{
    if (!host || dialogOpen())
        co_return;
    // Set before the first suspension, so a second call made while this one waits returns at once.
    dialogOpen() = true;
    // Storing the address in a volatile keeps a real reference to the function, so the linker
    // cannot leave out the module's type registration.
    [[maybe_unused]] volatile auto keepRegistration = &qml_register_types_Tesk_Settings;
    QPointer<DialogHost> alive(host);
    auto dialog = std::make_unique<AppUpdateDialogController>(&AppUpdateService::instance(), &ApkInstaller::instance(),
                                                              barrierAlwaysCloses);
    host->open(dialog.get());
    co_await qCoro(dialog.get(), &AppUpdateDialogController::closed);
    // The host may be destroyed during the wait, so it is told to let go of the dialog only if it
    // still exists. The controller itself lives until this coroutine ends.
    if (alive)
        alive->close(dialog.get());
    dialogOpen() = false;
}

} // namespace AppUpdateDialog

} // namespace tesk
