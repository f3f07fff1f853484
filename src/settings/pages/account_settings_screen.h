#pragma once

#include "content/account/account_info.h"
#include "shell/ui/tv_settings_page.h"
#include "settings/pages/settings_context.h"

#include <QColor>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

namespace tesk {

class PlaylistAccountStore;

// The settings page "Cuentas IPTV": one row per IPTV provider account (status chip,
// user, expiry date, connections) and the row that manages the lists. Any row opens
// the playlist manager without waiting for it. Read only; rebuilt whenever the account
// provider notifies.
class AccountSettingsScreen {
public:
    struct Status {
        QString label;
        QColor colour;
    };

    static constexpr QRgb kRed = 0xFFFF4444;
    static constexpr QRgb kOrange = 0xFFFF6B35;
    static constexpr QRgb kGreen = 0xFF34C78A;
    static constexpr QRgb kDimWhite = 0x73FFFFFF;
    static constexpr QRgb kManageAccent = 0xFF4F8EF7;

    // Expired as the settings show it: the status says so, or no whole day is left.
    static bool isExpired(const AccountInfo &account);
    static Status statusOf(const AccountInfo &account);
    static QString subtitleOf(const AccountInfo &account);
    static QList<TvSettingsRow> rows(const QList<AccountInfo> &accounts);

    // Pushes the page on the context's stack; completes when it has closed.
    static QCoro::Task<> open(SettingsContext context, PlaylistAccountStore *accounts = nullptr);
};

} // namespace tesk
