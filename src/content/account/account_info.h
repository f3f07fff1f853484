#pragma once

#include "platform/json/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace tesk {

// The state of an IPTV provider account (stored by name).
enum class AccountStatus { active, expired, banned, trial, unknown };

QString accountStatusName(AccountStatus status);
// The value of that exact name; anything else gives unknown.
AccountStatus accountStatusFromName(const QString &name);

// The provider account behind a playlist, as its panel reported it. Immutable value.
struct AccountInfo {
    QString playlistId;
    QString playlistName;
    std::optional<QString> username;
    std::optional<QString> serverHost; // the panel address used for the detection
    AccountStatus status = AccountStatus::unknown;
    std::optional<QDateTime> expiresAt; // local
    std::optional<QDateTime> createdAt; // local
    bool isTrial = false;
    std::optional<qint64> maxConnections;
    std::optional<qint64> activeConnections;

    // Whole days from now to the expiry (the fraction cut off), 0 when it is past;
    // none without an expiry date.
    std::optional<qint64> daysUntilExpiry() const;
    // The status says expired, or the expiry instant is not ahead of now. (Less than a
    // day left is not expired: daysUntilExpiry() is then 0 but the account still works.)
    bool isExpired() const;
    // An expiry date at most 7 whole days ahead (or past).
    bool isExpiringSoon() const;

    // Ten keys in their fixed order; absent values as null, times as epoch milliseconds.
    Json toJson() const;
    // nullopt when "playlistId" is absent or null, or a key holds a value of the wrong
    // JSON type.
    static std::optional<AccountInfo> fromJson(const Json &object);

    // The account in a panel's player-interface answer ("user_info"); nullopt when its
    // "status" or "username" is not text.
    static std::optional<AccountInfo> fromXtreamJson(const Json &answer, const QString &playlistId,
                                                         const QString &playlistName, const QString &serverHost);
};

} // namespace tesk
