/*
 * Shows the profile dialogs as coroutines that the caller awaits for an answer. The delete
 * question has its own controller, whose answered signal ends the wait, while creating and
 * renaming fill in options for the shared text entry dialog. Deleting and creating only report the
 * user's choice and leave the service to the caller; renaming calls the service itself.
 */
#include "profiles/account/profile_dialogs.h"
#include "shell/ui/icon_name.h"

#include "content/account/local_profile_service.h"
#include "platform/i18n/app_strings.h"
#include "profiles/dialogs/text_entry_dialog.h"

#include <QCoro/QCoroSignal>
#include <QPointer>

#include <memory>

void qml_register_types_Tesk_Profiles();

namespace tesk {

namespace {

constexpr int kNameMaxLength = 16;
constexpr int kDialogSnackMs = 2000;

} // namespace

QString ProfileDeleteDialogController::title() const
{
    return AppStrings::tr("¿Eliminar perfil") + QStringLiteral(" \"") + m_name + QStringLiteral("\"?");
}

QString ProfileDeleteDialogController::message() const
{
    return AppStrings::tr("Se borrará su historial, favoritos y preferencias.");
}

QString ProfileDeleteDialogController::hint() const
{
    return AppStrings::tr("OK — eliminar   ·   ← cancelar");
}

bool ProfileDeleteDialogController::handleKey(const KeyInput &input)
{
    // Only a first press counts, not a repeat. The dialog can be opened by holding OK, and the
    // repeats of that same hold must not confirm the deletion.
    if (input.isDown() && input.action == KeyInput::Action::Ok)
        answer(true);
    else if (input.isDown() && input.action == KeyInput::Action::Back)
        answer(false);
    return true; // modal
}

void ProfileDeleteDialogController::answer(bool yes)
{
    // Keys and the view can both call this, so the flag lets only the first answer through.
    if (m_closed)
        return;
    m_closed = true;
    emit answered(yes);
}

QCoro::Task<bool> showProfileDeleteDialog(DialogHost *host, QString name)
{
    // Without a host nobody can be asked, and the result is no, so nothing gets removed.
    if (!host)
        co_return false;
    [[maybe_unused]] volatile auto keepRegistration = &qml_register_types_Tesk_Profiles;
    // The coroutine owns the controller and the host gets a plain pointer, so close() has to run
    // before the coroutine returns and destroys it.
    auto dialog = std::make_unique<ProfileDeleteDialogController>(std::move(name));
    host->open(dialog.get());
    // The wait starts after open(), so an answer emitted during that call would be missed.
    const bool yes = co_await qCoro(dialog.get(), &ProfileDeleteDialogController::answered);
    host->close(dialog.get());
    co_return yes;
}

QCoro::Task<std::optional<QString>> showProfileCreateDialog(DialogHost *host)
{
    TextEntryDialogOptions options;
    options.icon = "person_add"_icon;
    options.heading = AppStrings::tr("Nuevo perfil");
    options.hint = AppStrings::tr("Nombre del perfil");
    options.maxLength = kNameMaxLength;
    options.showCounter = true;
    options.capitalWords = true;
    options.cancelLabel = AppStrings::tr("Cancelar");
    options.confirmLabel = AppStrings::tr("Crear");
    const std::optional<QString> name = co_await showTextEntryDialog(host, options);
    co_return name;
}

QCoro::Task<> showProfileRenameDialog(DialogHost *host, SnackBarHost *snacks, LocalProfileService *profiles,
                                      QObject *caller)
{
    QPointer<QObject> screen(caller);
    const LocalProfile active = profiles->active();
    TextEntryDialogOptions options;
    options.avatarColor = active.qcolor();
    options.avatarInitial = active.initial();
    options.heading = QStringLiteral("Renombrar perfil"); // shown as it is, like its buttons
    options.hint = AppStrings::tr("Nombre del perfil");
    options.text = active.name;
    options.maxLength = kNameMaxLength;
    options.showCounter = true;
    options.capitalWords = true;
    options.cancelLabel = QStringLiteral("Cancelar");
    options.confirmLabel = QStringLiteral("Guardar");
    const std::optional<QString> entered = co_await showTextEntryDialog(host, options);
    // Cancelling becomes an empty name and takes the same exit as blank input. Trimming comes
    // before the comparison, so " Ana " typed over "Ana" counts as unchanged.
    const QString name = entered.value_or(QString()).trimmed();
    if (name.isEmpty() || name == active.name)
        co_return;
    // The rename goes ahead even if the calling screen has closed; only the message depends on it.
    co_await profiles->renameActive(name);
    if (screen && snacks)
        snacks->show(AppStrings::tr("Perfil renombrado a") + QStringLiteral(" \"") + name + QStringLiteral("\""), kDialogSnackMs);
}

} // namespace tesk
