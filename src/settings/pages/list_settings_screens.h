#pragma once

#include "shell/ui/tv_settings_page.h"
#include "settings/pages/settings_context.h"

#include <QCoro/QCoroTask>

#include <functional>

namespace tesk {

class LanguageController;
class LocalProfileService;
class PlaylistAccountStore;

// The combined-list page: "on" and "off", the stored choice ticked (a spinner until it
// is read). A choice is stored, said in a snack bar and the active playlist reloaded,
// the same choice again too.
class MultiListSettingsScreen {
public:
    struct Services {
        std::function<QCoro::Task<bool>()> isEnabled;   // MultiListCombiner::isEnabled
        std::function<QCoro::Task<>(bool)> setEnabled;  // MultiListCombiner::setEnabled
        std::function<QCoro::Task<>()> reload;          // the loader's switchActivePlaylist
    };
    static QList<TvSettingsRow> rows(bool enabled);
    static QCoro::Task<> open(SettingsContext context, Services services);
};

// The language page: English, Spanish, Portuguese and French, the current one ticked.
// A choice switches the interface language (the page redraws in it), records it on the
// active profile and says so in that language.
class LanguageSettingsScreen {
public:
    struct Services {
        LanguageController *language = nullptr;  // the root's
        LocalProfileService *profiles = nullptr; // the process-wide
    };
    static QList<TvSettingsRow> rows(const QString &current);
    // The snack bar's words, in the chosen language itself.
    static QString confirmation(const QString &code);
    static QCoro::Task<> open(SettingsContext context, Services services);
    static QCoro::Task<> open(SettingsContext context);
};

// The time format page: "12h" and "24h", the current clock ticked; a choice changes the
// account provider's flag at once.
class TimeFormatSettingsScreen {
public:
    static QList<TvSettingsRow> rows(bool use24h);
    static QCoro::Task<> open(SettingsContext context, PlaylistAccountStore *accounts = nullptr);
};

// A row of a single-choice page: the chosen one in the accent with a check mark, the
// others dimmed with an empty space as wide as the check.
TvSettingsRow choiceRow(const QString &id, const QString &title, const QString &subtitle, bool chosen,
                        const QString &icon = QString());

} // namespace tesk
