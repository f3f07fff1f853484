/*
 * Builds the account page of the settings from the account store and sends a chosen row to the
 * playlist manager. The static helpers turn one AccountInfo into a chip, a colour and a subtitle,
 * and rows assembles them into the list. open hands rows to a generic list page as its builder, so
 * each rebuild reads the accounts again.
 */
#include "settings/pages/account_settings_screen.h"
#include "shell/ui/icon_name.h"

#include "content/account/playlist_account_store.h"
#include "platform/i18n/app_strings.h"
#include "platform/async/async.h"
#include "shell/ui/tv_settings_list_page.h"
#include "playlist_screens/playlist_manager_opener.h"

#include <memory>

namespace tesk {

bool AccountSettingsScreen::isExpired(const AccountInfo &account)
{
    const std::optional<qint64> days = account.daysUntilExpiry();
    // Zero days left counts as expired here even when the account itself does not say so yet; an
    // unknown expiry does not.
    return account.isExpired() || (days && *days == 0);
}

// Label and colour are chosen by separate chains with different priorities. A trial with 3 days
// left reads "Trial" but is orange, while an active account with 3 days left reads "3 días" in the
// same orange.
AccountSettingsScreen::Status AccountSettingsScreen::statusOf(const AccountInfo &account)
{
    const std::optional<qint64> days = account.daysUntilExpiry();
    const bool expired = isExpired(account);
    QString label;
    if (expired)
        label = AppStrings::tr(QStringLiteral("Expirada"));
    else if (account.status == AccountStatus::banned)
        label = AppStrings::tr(QStringLiteral("Bloqueada"));
    else if (account.status == AccountStatus::trial)
        label = QStringLiteral("Trial");
    else if (!days || *days > 7)
        label = account.status == AccountStatus::active ? AppStrings::tr(QStringLiteral("Activa")) : QStringLiteral("—");
    else if (*days == 1)
        label = AppStrings::tr(QStringLiteral("Mañana"));
    else
        label = QString::number(*days) + QLatin1Char(' ') + AppStrings::tr(QStringLiteral("días"));

    QRgb colour = kDimWhite;
    // Red comes before the expiry warning, so a banned account with 2 days left is not shown in
    // orange.
    if (expired || account.status == AccountStatus::banned)
        colour = kRed;
    else if (days && *days <= 7)
        colour = kOrange;
    else if (account.status == AccountStatus::active || account.status == AccountStatus::trial)
        colour = kGreen;
    return Status{label, QColor::fromRgba(colour)};
}

// Joins only the details the account has, giving for example "ana · 1/2 conex." when there is no
// expiry date.
QString AccountSettingsScreen::subtitleOf(const AccountInfo &account)
{
    QStringList parts;
    if (account.username && !account.username->isEmpty())
        parts << *account.username;
    if (account.expiresAt) {
        const QDate date = account.expiresAt->date();
        // Day, month and year go in as plain numbers without leading zeros, so the fifth of March
        // starts with 5/3.
        parts << AppStrings::tr(QStringLiteral("Vence")) + QLatin1Char(' ') +
                         QStringLiteral("%1/%2/%3").arg(date.day()).arg(date.month()).arg(date.year());
    }
    // The limit decides whether connections are shown; a missing count of active ones reads as 0,
    // as in "0/2 conex.".
    if (account.maxConnections) {
        parts << QString::number(account.activeConnections.value_or(0)) + QLatin1Char('/') +
                         QString::number(*account.maxConnections) + QLatin1Char(' ') +
                         AppStrings::tr(QStringLiteral("conex."));
    }
    return parts.isEmpty() ? AppStrings::tr(QStringLiteral("Sin detalles")) : parts.join(QStringLiteral(" · "));
}

QList<TvSettingsRow> AccountSettingsScreen::rows(const QList<AccountInfo> &accounts)
{
    TvSettingsRow manage;
    manage.id = QStringLiteral("manage");
    manage.title = AppStrings::tr(QStringLiteral("Gestionar listas IPTV"));
    manage.accent = QColor::fromRgba(kManageAccent);
    // Without accounts the manage row stands alone, with no header, and its text and icon invite
    // adding a list.
    if (accounts.isEmpty()) {
        manage.subtitle = AppStrings::tr(QStringLiteral("Añadir, editar o eliminar cuentas"));
        manage.icon = "playlist_add"_icon;
        return {manage};
    }
    manage.subtitle = AppStrings::tr(QStringLiteral("OK: editar · cambiar predeterminada · eliminar"));
    manage.icon = "tune"_icon;
    TvSettingsRow header;
    header.id = QStringLiteral("hint");
    header.title = AppStrings::tr(QStringLiteral("CUENTAS EN ESTE DISPOSITIVO"));
    header.isHeader = true;
    QList<TvSettingsRow> list{header};
    for (const AccountInfo &account : accounts) {
        const Status status = statusOf(account);
        TvSettingsRow row;
        row.id = account.playlistId;
        row.title = account.playlistName;
        row.subtitle = subtitleOf(account);
        row.icon = "dns"_icon;
        row.accent = status.colour;
        row.chip = status.label;
        list << row;
    }
    // The manage row comes last, after the accounts in the order they were given.
    list << manage;
    return list;
}

QCoro::Task<> AccountSettingsScreen::open(SettingsContext context, PlaylistAccountStore *accounts)
{
    if (!context.pages)
        co_return;
    // A store passed in replaces the shared instance. The page's builder keeps this raw pointer,
    // so the store must outlive the page.
    PlaylistAccountStore *provider = accounts ? accounts : &PlaylistAccountStore::instance();
    auto page = std::make_unique<TvSettingsListPage>(AppStrings::tr(QStringLiteral("Cuentas IPTV")),
                                                     "dns"_icon,
                                                     [provider] { return rows(provider->allAccounts()); });
    page->rebuildOn(provider, &PlaylistAccountStore::changed);
    // Every row leads to the playlist manager, which the page does not wait for.
    QObject::connect(page.get(), &TvSettingsListPage::chosen, page.get(), [context](const QString &) {
        // The handler ignores which row was chosen. It holds its own copy of the context, and the
        // detached task lets it return at once.
        detach(openPlaylistManager(context.pages, context.loader, false), "playlist manager page");
    });
    // The coroutine frame owns the page, which therefore lives until pushPage completes.
    co_await pushPage(context.pages, page.get());
}

} // namespace tesk
