/*
 * Connects the settings screen to the cloud account and update dialog code by storing lambdas in
 * process-wide seam objects. Running a plug function again replaces its lambdas. The cloud service
 * is looked up when a callback runs, not when it is plugged in.
 */
#include "features/settings/settings_seam_plugs.h"

#include "cloud/screens/cloud_account_actions.h"
#include "cloud/services/cloud_auth_service.h"
#include "core/update/update_check_dialog.h"
#include "features/settings/settings_seams.h"

namespace tesk {

namespace {

CloudAccountContext cloudContext(const SettingsContext &context)
{
    // The values are matched by position, so their order matters.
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
    // An empty result means the account service is available; otherwise the text says why not.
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
