/*
 * Builds three single-choice pages: combined lists, interface language and clock format. Each
 * open() fills in the services it was not given, creates a list page whose row builder reads the
 * current value, connects the chosen signal to a detached write and then awaits the page. The
 * language and clock pages redraw on a signal from their store, while the combined-list page has
 * to read its flag asynchronously and rebuilds itself. Targets held by the handlers are QPointers
 * or shared state, because writes and reads can still be running after a page is gone.
 */
#include "settings/pages/list_settings_screens.h"
#include "shell/ui/icon_name.h"

#include "shell/app/app_root.h"
#include "content/account/local_profile_service.h"
#include "content/account/playlist_account_store.h"
#include "platform/i18n/app_strings.h"
#include "platform/i18n/language_controller.h"
#include "platform/async/async.h"
#include "shell/ui/snack_bar_host.h"
#include "shell/ui/tv_settings_list_page.h"
#include "playlist/loader/multi_list_combiner.h"
#include "playlist/loader/playlist_loader.h"

#include <memory>

namespace tesk {

namespace {

// Shared by the combined-list and language pages; the clock page shows no message.
constexpr int kListSnackMs = 2'000;

// Stores the combined-list choice and reloads while the page is still open.
QCoro::Task<> applyMultiList(MultiListSettingsScreen::Services services, SettingsContext context,
                             std::shared_ptr<std::optional<bool>> flag, QPointer<TvSettingsListPage> page, bool enabled)
{
    // Awaited before the reload below, so the reload starts after the choice has been handed over
    // and stored.
    co_await services.setEnabled(enabled);
    // If the page was closed during the write, the choice is not undone, but no message is shown
    // and nothing is reloaded.
    if (!page)
        co_return;
    *flag = enabled;
    page->rebuild();
    context.snack(AppStrings::tr(enabled ? QStringLiteral("Listas combinadas activadas — recargando…")
                                         : QStringLiteral("Listas combinadas desactivadas — cargando lista default…")),
                  kListSnackMs);
    co_await services.reload();
}

// Ends the busy state that open() set. The flag is filled before the rebuild because the row
// builder returns no rows while it is empty.
QCoro::Task<> readMultiList(MultiListSettingsScreen::Services services, std::shared_ptr<std::optional<bool>> flag,
                            QPointer<TvSettingsListPage> page)
{
    const bool enabled = co_await services.isEnabled();
    if (!page)
        co_return;
    *flag = enabled;
    page->rebuild();
    // Comes after the rebuild, so the rows are already there when the spinner goes.
    page->setBusy(false);
}

} // namespace

// Sets the look of a row from one flag, so a page needs to pass chosen as true for at most one of
// its rows.
TvSettingsRow choiceRow(const QString &id, const QString &title, const QString &subtitle, bool chosen,
                        const QString &icon)
{
    TvSettingsRow row;
    row.id = id;
    row.title = title;
    row.subtitle = subtitle;
    row.icon = icon;
    if (chosen) {
        row.accent = QColor::fromRgba(TvSettingsRow::kDefaultAccent);
        row.trailing = QStringLiteral("check");
    } else {
        row.dimmed = true;
        row.trailing = QStringLiteral("blank");
    }
    return row;
}

// The subtitle of the chosen row says it is selected, and that of the other row says what
// switching would do. The id "on" is what the chosen handler compares with.
QList<TvSettingsRow> MultiListSettingsScreen::rows(bool enabled)
{
    return {
        choiceRow(QStringLiteral("on"), AppStrings::tr(QStringLiteral("Activado — ver todas las listas juntas")),
                  AppStrings::tr(enabled ? QStringLiteral("Seleccionado · los grupos se prefijan con el nombre de la lista")
                                         : QStringLiteral("Fusiona las listas habilitadas (ej. \"Deportes • ESPN\")")),
                  enabled),
        choiceRow(QStringLiteral("off"), AppStrings::tr(QStringLiteral("Desactivado — solo la lista default")),
                  AppStrings::tr(enabled ? QStringLiteral("Volver a ver una sola lista a la vez")
                                         : QStringLiteral("Seleccionado")),
                  !enabled),
    };
}

QCoro::Task<> MultiListSettingsScreen::open(SettingsContext context, Services services)
{
    if (!context.pages)
        co_return;
    // Each member is defaulted separately, so a caller can replace one function and keep the
    // others.
    if (!services.isEnabled)
        services.isEnabled = &MultiListCombiner::isEnabled;
    if (!services.setEnabled)
        services.setEnabled = &MultiListCombiner::setEnabled;
    if (!services.reload) {
        QPointer<PlaylistLoader> loader = context.loader;
        // This lambda is a coroutine, and its captures live in the closure, not in the coroutine
        // frame. applyMultiList() takes the services by value, which keeps the closure alive until
        // the reload has finished.
        services.reload = [loader]() -> QCoro::Task<> {
            if (loader)
                co_await loader->switchActivePlaylist();
        };
    }
    // Empty means not read yet, which differs from a stored false. It is shared because the row
    // builder, the read and the write all use it, and the latter two may outlive the page.
    auto flag = std::make_shared<std::optional<bool>>();
    auto page = std::make_unique<TvSettingsListPage>(AppStrings::tr(QStringLiteral("Listas combinadas (Beta)")),
                                                     "playlist_play"_icon, [flag] {
                                                         // The first dereference reaches the optional, the
                                                         // second its value. An unread flag gives an empty
                                                         // list instead of a wrong tick.
                                                         return *flag ? rows(**flag) : QList<TvSettingsRow>();
                                                     });
    page->setBusy(true);
    QPointer<TvSettingsListPage> shown(page.get());
    // Any id other than "on" switches the combined lists off.
    QObject::connect(page.get(), &TvSettingsListPage::chosen, page.get(), [services, context, flag, shown](const QString &id) {
        detach(applyMultiList(services, context, flag, shown, id == QLatin1String("on")), "combined lists");
    });
    // Detached before the push, because the await below lasts as long as the page does and would
    // hold the read back.
    detach(readMultiList(services, flag, shown), "combined lists flag");
    co_await pushPage(context.pages, page.get());
}

// The code must match exactly: "es" ticks Spanish, while a code that is not in the table ticks no
// row.
QList<TvSettingsRow> LanguageSettingsScreen::rows(const QString &current)
{
    struct Language {
        const char *id, *title, *subtitle;
    };
    // Shown as they stand: each language by its own name.
    static const Language languages[] = {
        {"en", "English", "Default"},
        {"es", "Español", "Spanish"},
        {"pt", "Português", "Portuguese"},
        {"fr", "Français", "French"},
    };
    QList<TvSettingsRow> list;
    for (const Language &language : languages) {
        const QString id = QString::fromLatin1(language.id);
        const bool chosen = id == current;
        // The titles hold letters such as "ñ" and are decoded as UTF-8; ids and subtitles are
        // plain ASCII.
        list << choiceRow(id, QString::fromUtf8(language.title),
                          chosen ? AppStrings::tr(QStringLiteral("Seleccionado")) : QString::fromLatin1(language.subtitle),
                          chosen, "translate"_icon);
    }
    return list;
}

// Not passed through tr(), since the switch of language is not awaited before the message is
// shown. Codes other than the three tested get the English sentence.
QString LanguageSettingsScreen::confirmation(const QString &code)
{
    if (code == QLatin1String("es"))
        return QStringLiteral("Idioma cambiado a Español");
    if (code == QLatin1String("pt"))
        return QStringLiteral("Idioma alterado para Português");
    if (code == QLatin1String("fr"))
        return QStringLiteral("Langue changée en Français");
    return QStringLiteral("Language set to English");
}

QCoro::Task<> LanguageSettingsScreen::open(SettingsContext context, Services services)
{
    if (!context.pages)
        co_return;
    // Without a root the controller stays null. The page then ticks AppStrings' current locale,
    // and a choice no longer switches the interface.
    if (!services.language && AppRoot::instance())
        services.language = AppRoot::instance()->services().find<LanguageController>();
    if (!services.profiles)
        services.profiles = &LocalProfileService::instance();
    QPointer<LanguageController> language = services.language;
    QPointer<LocalProfileService> profiles = services.profiles;
    auto page = std::make_unique<TvSettingsListPage>(QStringLiteral("Idioma / Language"), "translate"_icon,
                                                     [language] {
                                                         return rows(language ? language->locale()
                                                                              : AppStrings::currentLocale());
                                                     });
    // Needs an existing controller, as the signal source cannot be null.
    if (language)
        page->rebuildOn(language.data(), &LanguageController::changed);
    // The interface language and the profile's record are written independently, so one still
    // happens when the other's object is gone. Neither write is awaited.
    QObject::connect(page.get(), &TvSettingsListPage::chosen, page.get(), [language, profiles, context](const QString &code) {
        if (language)
            detach(language->setLocale(code), "interface language");
        if (profiles)
            detach(profiles->saveLocaleForActive(code), "profile language");
        context.snack(confirmation(code), kListSnackMs);
    });
    co_await pushPage(context.pages, page.get());
}

// Empty services make the other overload look up its defaults.
QCoro::Task<> LanguageSettingsScreen::open(SettingsContext context)
{
    const Services services;
    co_await open(context, services);
}

QList<TvSettingsRow> TimeFormatSettingsScreen::rows(bool use24h)
{
    return {
        choiceRow(QStringLiteral("12h"), AppStrings::tr(QStringLiteral("12 horas (AM / PM)")),
                  AppStrings::tr(use24h ? QStringLiteral("Inactivo") : QStringLiteral("Seleccionado")), !use24h,
                  "access_time"_icon),
        choiceRow(QStringLiteral("24h"), AppStrings::tr(QStringLiteral("24 horas")),
                  AppStrings::tr(use24h ? QStringLiteral("Seleccionado") : QStringLiteral("Inactivo")), use24h,
                  "access_time"_icon),
    };
}

QCoro::Task<> TimeFormatSettingsScreen::open(SettingsContext context, PlaylistAccountStore *accounts)
{
    if (!context.pages)
        co_return;
    QPointer<PlaylistAccountStore> provider = accounts ? accounts : &PlaylistAccountStore::instance();
    // If the store has been destroyed the builder falls back to 24 hours, so one row is ticked in
    // that case too.
    auto page = std::make_unique<TvSettingsListPage>(AppStrings::tr(QStringLiteral("Formato de hora")),
                                                     "access_time"_icon,
                                                     [provider] { return rows(!provider || provider->use24h()); });
    page->rebuildOn(provider.data(), &PlaylistAccountStore::changed);
    // The page itself is not touched here: the tick moves when the store's changed signal triggers
    // the rebuild.
    QObject::connect(page.get(), &TvSettingsListPage::chosen, page.get(), [provider](const QString &id) {
        if (provider)
            detach(provider->setUse24h(id == QLatin1String("24h")), "clock format");
    });
    co_await pushPage(context.pages, page.get());
}

} // namespace tesk
