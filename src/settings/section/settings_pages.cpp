/*
 * Maps a SettingsAction to the page or dialog that handles it and waits for that one to close.
 * Pages get the whole context, while the device type and terms dialogs get only its dialog host.
 * Actions without a case here complete at once and open nothing. open() first calls
 * keepViewsRegistered(), which ties the QML type registration into the program.
 */
#include "settings/section/settings_pages.h"

#include "settings/pages/account_settings_screen.h"
#include "settings/pages/cache_settings_screen.h"
#include "settings/section/device_type_dialog.h"
#include "settings/pages/group_ordering_settings_screen.h"
#include "settings/pages/iptv_performance_settings_screen.h"
#include "settings/pages/list_settings_screens.h"
#include "settings/pages/metadata_settings_screen.h"
#include "settings/section/terms_privacy_dialog.h"

// Generated with the QML module; referencing it keeps the views' types registered in
// programs that link the static library without whole-archive (the tests).
void qml_register_types_Tesk_Settings();

namespace tesk {

void SettingsPages::keepViewsRegistered()
{
    // Taking the address makes the linker pull in the registration; volatile keeps the compiler
    // from dropping a variable that nobody reads. The function is not called here.
    [[maybe_unused]] volatile auto keepRegistration = &qml_register_types_Tesk_Settings;
}

QCoro::Task<> SettingsPages::open(SettingsContext context, SettingsAction action)
{
    keepViewsRegistered();
    switch (action) {
    case SettingsAction::metadataSettings: {
        MetadataSettingsScreen::Services services; // named: no aggregate temporary in a co_await
        co_await MetadataSettingsScreen::open(context, std::move(services));
        break;
    }
    case SettingsAction::accountProfile:
        co_await AccountSettingsScreen::open(context);
        break;
    case SettingsAction::timeFormat:
        co_await TimeFormatSettingsScreen::open(context);
        break;
    case SettingsAction::deviceType:
        co_await showDeviceTypeDialog(context.dialogs);
        break;
    case SettingsAction::groupOrdering:
        co_await GroupOrderingSettingsScreen::open(context);
        break;
    case SettingsAction::languageSettings:
        co_await LanguageSettingsScreen::open(context);
        break;
    case SettingsAction::cacheSettings: {
        // Default services in a named variable, for the same reason as in the metadata case; they
        // are handed to the page by move.
        CacheSettingsScreen::Services services;
        co_await CacheSettingsScreen::open(context, std::move(services));
        break;
    }
    case SettingsAction::iptvPerformance:
        co_await IptvPerformanceSettingsScreen::open(context);
        break;
    case SettingsAction::multiListMode: {
        MultiListSettingsScreen::Services services;
        co_await MultiListSettingsScreen::open(context, std::move(services));
        break;
    }
    case SettingsAction::termsPrivacy:
        co_await showTermsPrivacyDialog(context.dialogs);
        break;
    default:
        break;
    }
}

} // namespace tesk
