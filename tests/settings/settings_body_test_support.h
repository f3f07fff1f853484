#pragma once

// The settings body as the shell shows it, for tests that build it over their own hosts.

#include "shell/ui/page_host.h"
#include "content/account/playlist_account_store.h"
#include "shell/navigation/tv_nav_controller.h"
#include "shell/ui/dialog_host.h"
#include "shell/ui/snack_bar_host.h"
#include "settings/section/settings_body_panel.h"

#include <memory>

namespace tesk::testing {

// The menu of the settings tests: home (0), then settings.
inline constexpr int kSettingsSection = 1;

// The navigation with the keys in the settings section's body.
inline std::unique_ptr<TvNavController> settingsSectionNav()
{
    auto nav = std::make_unique<TvNavController>(kSettingsSection, 2, [](int i) {
        return i == kSettingsSection ? ContentType::settings : ContentType::home;
    });
    nav->configureMenu({0}, std::nullopt, std::nullopt, std::nullopt, kSettingsSection);
    nav->goToSectionBody(kSettingsSection, 0);
    return nav;
}

// The body's services over a test's own hosts and account provider.
inline SettingsBodyPanel::Services settingsBodyServices(PageHost &pages, DialogHost &dialogs, SnackBarHost &snacks,
                                                           PlaylistAccountStore &accounts)
{
    SettingsBodyPanel::Services services;
    services.pages = &pages;
    services.dialogs = &dialogs;
    services.snackBars = &snacks;
    services.accounts = &accounts;
    return services;
}

// The body on `nav`, started.
inline std::unique_ptr<SettingsBodyPanel> startedSettingsBody(SettingsBodyPanel::Services services,
                                                                 TvNavController &nav)
{
    auto panel = std::make_unique<SettingsBodyPanel>(std::move(services));
    panel->setNav(&nav);
    panel->start();
    return panel;
}

} // namespace tesk::testing
