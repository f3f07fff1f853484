/*
 * Fills the slots of two process-wide seam objects with lambdas that forward to the cloud account
 * and the update dialog, so the settings reach both through the seams alone. The services are
 * looked up at each call, not when plugging.
 */
#include "settings/section/settings_seam_plugs.h"

#include "profiles/cloud/cloud_account_actions.h"
#include "profiles/cloud/cloud_auth_service.h"
#include "settings/update/update_check_dialog.h"
#include "settings/section/settings_seams.h"

namespace tesk {

namespace {

CloudAccountContext cloudContext(const SettingsContext &context)
{
    return {context.dialogs, context.snackBars, context.pages, context.screen};
}

} // namespace

void plugCloudAccountIntoSettings()
{
    SettingsCloudAccount &account = SettingsCloudAccount::instance();
    account.currentEmail = [] { return CloudAuthService::instance().currentEmail(); };
    account.signIn = [](SettingsContext context) { return signInCloud(cloudContext(context)); };
    account.signOut = [](SettingsContext context, bool switchAccount) {
        return signOutCloud(cloudContext(context), switchAccount);
    };
    // signIn is set whether or not the service is available, so available() on the seam turns true
    // and this text tells the cards why sign-in cannot work.
    account.unavailableText = []() -> std::optional<QString> {
        if (CloudAuthService::instance().available())
            return std::nullopt;
        return CloudAuthService::notConfiguredText();
    };
}

void plugUpdateCheckIntoSettings()
{
    SettingsUpdateSeam::instance().showUpdateCheckDialog = [](SettingsContext context) {
        return showUpdateCheckDialog(context.dialogs);
    };
}

} // namespace tesk
