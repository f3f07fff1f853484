#include "profiles/account/expiry_notification_badge.h"
#include "shell/ui/icon_name.h"

#include "content/account/playlist_account_store.h"

// Generated with the QML module; referencing it keeps the views' types registered in
// programs that link the static library without whole-archive (the tests).
void qml_register_types_Tesk_Profiles();

namespace tesk {

namespace {

// The accounts with one to seven whole days left: one with less than a day left counts
// as expired, as on the accounts page.
QList<AccountInfo> expiringWithinAWeek(const PlaylistAccountStore &provider)
{
    QList<AccountInfo> soon;
    for (const AccountInfo &account : provider.expiringSoon()) {
        const std::optional<qint64> days = account.daysUntilExpiry();
        if (days && *days >= 1)
            soon << account;
    }
    return soon;
}

} // namespace

ExpiryNotificationBadge::ExpiryNotificationBadge(QObject *parent) : ExpiryNotificationBadge(nullptr, parent) {}

ExpiryNotificationBadge::ExpiryNotificationBadge(PlaylistAccountStore *accounts, QObject *parent)
    : QObject(parent), m_accounts(accounts ? accounts : &PlaylistAccountStore::instance())
{
    [[maybe_unused]] volatile auto keepRegistration = &qml_register_types_Tesk_Profiles;
    connect(m_accounts, &PlaylistAccountStore::changed, this, &ExpiryNotificationBadge::refresh);
    refresh();
}

void ExpiryNotificationBadge::refresh()
{
    const QList<AccountInfo> soon = m_accounts ? expiringWithinAWeek(*m_accounts) : QList<AccountInfo>();
    m_shown = !soon.isEmpty();
    m_urgent = false;
    m_icon = "schedule"_icon;
    m_colour = QColor::fromRgba(kAmber);
    m_text.clear();
    m_detail.clear();
    if (soon.size() > 1) {
        m_text = QString::number(soon.size()) + QStringLiteral(" listas caducan pronto");
        m_detail = QStringLiteral("· ver Ajustes");
    } else if (soon.size() == 1) {
        const qint64 days = soon.first().daysUntilExpiry().value_or(0);
        m_urgent = days <= 2;
        if (m_urgent) {
            m_icon = "warning_amber"_icon;
            m_colour = QColor::fromRgba(kOrange);
        }
        m_text = days == 1 ? QStringLiteral("Lista caduca mañana")
                           : QStringLiteral("Lista caduca en ") + QString::number(days) + QStringLiteral(" días");
        m_detail = QStringLiteral("· ") + soon.first().playlistName;
    }
    emit changed();
}

} // namespace tesk
