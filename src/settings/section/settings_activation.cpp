/*
 * Turns a settings action into the page, dialog or job that carries it out. activate() is the
 * single switch: it awaits the matching flow, so its caller resumes when that flow is over. Flows
 * that end with a message go through SettingsContext::snack(), which drops the text if the screen
 * that started them is gone. Nothing is kept between calls; what a flow needs comes in the context
 * or from shared instances.
 */
#include "settings/section/settings_activation.h"

#include "content/account/local_profile_service.h"
#include "platform/i18n/app_strings.h"
#include "shell/ui/dpad_option_dialog.h"
#include "shell/ui/snack_bar_host.h"
#include "profiles/parental/parental_settings_screen.h"
#include "profiles/account/profile_dialogs.h"
#include "playback/recordings/recordings_screen.h"
#include "playlist/loader/playlist_loader.h"
#include "playlist_screens/playlist_manager_opener.h"
#include "settings/section/settings_diagnostics.h"
#include "settings/section/settings_pages.h"
#include "settings/section/settings_seams.h"

namespace tesk {

void SettingsContext::snack(const QString &text, int durationMs) const
{
    // A flow may finish long after the user left the screen, so the check is made here, at the
    // time of showing. Bars already up are cleared first, so the newest message does not wait
    // behind older ones.
    if (!mounted() || !snackBars)
        return;
    snackBars->clearSnackBars();
    snackBars->show(text, durationMs);
}

QCoro::Task<> SettingsActivation::activate(SettingsContext context, SettingsAction action, DecoderPreference current,
                                           DecoderChosen onChosen)
{
    using A = SettingsAction;
    // There is no default case, so a compiler that checks enum switches can point out an action
    // added without a branch here.
    switch (action) {
    case A::exportDiagnostics:
        co_await exportDiagnostics(context);
        break;
    case A::openPlaylists:
    case A::addPlaylist:
        // Both actions open the same manager; the last argument is true for addPlaylist only.
        co_await openPlaylistManager(context.pages, context.loader, action == A::addPlaylist);
        break;
    case A::refreshPlaylist:
        co_await refreshPlaylist(context);
        break;
    case A::openRecordings: {
        RecordingsScreen::Services services;
        services.dialogs = context.dialogs;
        // The services are an aggregate taken by value: made outside the co_await
        // statement, which GCC 12 would make destroy them twice.
        QCoro::Task<> pushing = RecordingsScreen::push(context.pages, std::move(services));
        co_await std::move(pushing);
        break;
    }
    case A::parentalSettings:
        co_await openParentalSettings(context.pages, context.dialogs, context.snackBars);
        break;
    case A::renameProfile:
        // The screen is handed over as a plain pointer read at this moment, null if it is already
        // gone.
        co_await showProfileRenameDialog(context.dialogs, context.snackBars, &LocalProfileService::instance(),
                                         context.screen.data());
        break;
    case A::decoderPreference:
        co_await showDecoderPicker(context, current, std::move(onChosen));
        break;
    case A::checkForUpdate:
        // The update check is a function plugged in from elsewhere; while it is empty the action
        // completes at once without doing anything.
        if (SettingsUpdateSeam::instance().showUpdateCheckDialog)
            co_await SettingsUpdateSeam::instance().showUpdateCheckDialog(context);
        break;
    case A::cloudSignIn:
        co_await signInCloud(context);
        break;
    case A::cloudSignOut:
    case A::cloudSwitchAccount:
        // Signing out and switching account share one function, told apart by its flag: true means
        // switch. With no function plugged in, nothing happens.
        if (SettingsCloudAccount::instance().signOut)
            co_await SettingsCloudAccount::instance().signOut(context, action == A::cloudSwitchAccount);
        break;
    case A::metadataSettings:
    case A::accountProfile:
    case A::timeFormat:
    case A::deviceType:
    case A::groupOrdering:
    case A::languageSettings:
    case A::cacheSettings:
    case A::iptvPerformance:
    case A::multiListMode:
    case A::termsPrivacy:
        // These actions each have a page of their own, and SettingsPages picks it from the action.
        co_await SettingsPages::open(context, action);
        break;
    }
}

QCoro::Task<> SettingsActivation::showDecoderPicker(SettingsContext context, DecoderPreference current,
                                                    DecoderChosen onChosen)
{
    QList<DPadOption<DecoderPreference>> options;
    // The list order is the order of the options, and the current preference is passed along with
    // them to the dialog.
    for (DecoderPreference preference : {DecoderPreference::automatic, DecoderPreference::hardware, DecoderPreference::software})
        options.append({preference, decoderPreferenceLabel(preference)});
    const std::optional<DecoderPreference> chosen = co_await showDPadOptionDialog<DecoderPreference>(
            context.dialogs, AppStrings::tr(QStringLiteral("Decodificador de video")), std::move(options), current);
    // No value means the chooser was left without a choice: the stored preference stays and
    // onChosen is not called.
    if (!chosen)
        co_return;
    const PlayerSettingsRepository repository;
    // The write is awaited before onChosen runs, so the caller does not show a preference whose
    // storing has failed with an exception.
    co_await repository.setDecoderPreference(*chosen);
    if (onChosen)
        onChosen(*chosen);
}

QCoro::Task<> SettingsActivation::refreshPlaylist(SettingsContext context)
{
    // The loader can be destroyed while its refresh is awaited, so a guarded pointer is tested
    // again afterwards. Its status label is read after the refresh, to report the result of this
    // run.
    QPointer<PlaylistLoader> loader = context.loader;
    if (!loader)
        co_return;
    co_await loader->refreshPlaylist();
    if (loader)
        context.snack(loader->statusLabel(), kSnackMs);
}

QCoro::Task<> SettingsActivation::signInCloud(SettingsContext context)
{
    const SettingsCloudAccount &cloud = SettingsCloudAccount::instance();
    if (!cloud.signIn)
        co_return;
    const bool signedIn = co_await cloud.signIn(context);
    // Only a successful sign-in is announced here; a false result ends the flow without a message
    // from this function.
    if (signedIn)
        context.snack(AppStrings::tr(QStringLiteral("Cuenta conectada.")), kSnackMs);
}

QCoro::Task<> SettingsActivation::exportDiagnostics(SettingsContext context)
{
    co_await SettingsDiagnostics::exportReport(context);
}

} // namespace tesk
