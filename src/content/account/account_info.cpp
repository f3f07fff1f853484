/*
 * Converts account details from a provider panel's answer or from stored JSON into AccountInfo and
 * back to JSON, and works out expiry against the current clock. Both parsers use Reader, which
 * tells a missing member from one of the wrong type; the latter sets a flag that is checked at the
 * end and rejects the whole object. Panel numbers take a more lenient path through panelInteger().
 * Stored times are milliseconds since the epoch, while panel times are seconds.
 */
#include "content/account/account_info.h"

#include "platform/async/clock.h"
#include "content/utils/json_text.h"

#include <array>

namespace tesk {

namespace {

constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;

// Members of a stored account: null and absent give the fallback; another JSON type
// marks the element unreadable.
struct Reader {
    // Only a reference, so the JSON object must outlive the reader.
    const Json &object;
    bool failed = false;

    const Json *find(const char *key) const
    {
        auto it = object.find(key);
        return it == object.end() || it->is_null() ? nullptr : &*it;
    }
    std::optional<QString> text(const char *key)
    {
        const Json *value = find(key);
        if (!value)
            return std::nullopt;
        if (!value->is_string()) {
            failed = true;
            return std::nullopt;
        }
        return json::qstr(value->get<std::string>());
    }
    std::optional<qint64> integer(const char *key)
    {
        const Json *value = find(key);
        if (!value)
            return std::nullopt;
        // A number stored as 5.0 is a floating-point value and also counts as the wrong type.
        if (!value->is_number_integer()) {
            failed = true;
            return std::nullopt;
        }
        return value->get<qint64>();
    }
    std::optional<bool> flag(const char *key)
    {
        const Json *value = find(key);
        if (!value)
            return std::nullopt;
        if (!value->is_boolean()) {
            failed = true;
            return std::nullopt;
        }
        return value->get<bool>();
    }
};

Json orNull(const std::optional<QString> &text)
{
    return text ? Json(json::str(*text)) : Json(nullptr);
}

Json orNull(const std::optional<qint64> &number)
{
    return number ? Json(*number) : Json(nullptr);
}

Json orNull(const std::optional<QDateTime> &time)
{
    return time ? Json(time->toMSecsSinceEpoch()) : Json(nullptr);
}

// Panel numbers come as text or as numbers; absent and null have no value.
std::optional<qint64> panelInteger(const Json &userInfo, const char *key)
{
    auto it = userInfo.find(key);
    if (it == userInfo.end() || it->is_null())
        return std::nullopt;
    // Going through text lets 2 and "2" give the same result. Reader::failed is not involved, so
    // an odd value here does not reject the answer.
    return JsonText::parseInteger(JsonText::textForm(*it));
}

std::optional<QDateTime> panelTime(const Json &userInfo, const char *key)
{
    const std::optional<qint64> seconds = panelInteger(userInfo, key);
    // Zero and negative values mean no date, so an expiry of "0" gives an account without an end
    // date and not one that ended in 1970.
    if (!seconds || *seconds < 1)
        return std::nullopt;
    return QDateTime::fromSecsSinceEpoch(*seconds, Qt::LocalTime);
}

} // namespace

QString accountStatusName(AccountStatus status)
{
    switch (status) {
    case AccountStatus::active: return QStringLiteral("active");
    case AccountStatus::expired: return QStringLiteral("expired");
    case AccountStatus::banned: return QStringLiteral("banned");
    case AccountStatus::trial: return QStringLiteral("trial");
    case AccountStatus::unknown: return QStringLiteral("unknown");
    }
    return QStringLiteral("unknown");
}

AccountStatus accountStatusFromName(const QString &name)
{
    // unknown is left out because it is the result for every unmatched name. The comparison is
    // case-sensitive.
    for (AccountStatus status : {AccountStatus::active, AccountStatus::expired, AccountStatus::banned, AccountStatus::trial})
        if (accountStatusName(status) == name)
            return status;
    return AccountStatus::unknown;
}

std::optional<qint64> AccountInfo::daysUntilExpiry() const
{
    if (!expiresAt)
        return std::nullopt;
    const qint64 remainingMs = expiresAt->toMSecsSinceEpoch() - Clock::instance().nowMs();
    // 36 hours left give 1, 23 hours give 0, and two days past give -2, which is raised to 0. A
    // result of 0 can therefore mean the last day or an expired account; isExpired() tells them
    // apart.
    const qint64 days = remainingMs / kDayMs; // C++ division cuts towards zero
    return days < 0 ? 0 : days;
}

bool AccountInfo::isExpired() const
{
    // The reported status wins even over a later or missing date. Otherwise the account counts as
    // expired from the exact moment of expiresAt.
    if (status == AccountStatus::expired)
        return true;
    return expiresAt && expiresAt->toMSecsSinceEpoch() <= Clock::instance().nowMs();
}

bool AccountInfo::isExpiringSoon() const
{
    const std::optional<qint64> days = daysUntilExpiry();
    // With whole days, 7 days and 23 hours still count as soon and 8 days do not. Accounts already
    // past their date also give true, since their days are raised to 0.
    return days && *days <= 7;
}

// Missing values are written as null, which fromJson() reads the same way as an absent key.
Json AccountInfo::toJson() const
{
    Json out = Json::object();
    out["playlistId"] = json::str(playlistId);
    out["playlistName"] = json::str(playlistName);
    out["username"] = orNull(username);
    out["serverHost"] = orNull(serverHost);
    out["status"] = json::str(accountStatusName(status));
    out["expiresAt"] = orNull(expiresAt);
    out["createdAt"] = orNull(createdAt);
    out["isTrial"] = isTrial;
    out["maxConnections"] = orNull(maxConnections);
    out["activeConnections"] = orNull(activeConnections);
    return out;
}

std::optional<AccountInfo> AccountInfo::fromJson(const Json &object)
{
    if (!object.is_object())
        return std::nullopt;
    Reader read{object};
    AccountInfo info;
    // The one required member; an object without it is rejected even if all the others are
    // readable.
    const std::optional<QString> playlistId = read.text("playlistId");
    if (!playlistId)
        return std::nullopt;
    info.playlistId = *playlistId;
    info.playlistName = read.text("playlistName").value_or(QString());
    info.username = read.text("username");
    info.serverHost = read.text("serverHost");
    // Read without read.text(), so a status of the wrong type keeps the initial value instead of
    // rejecting the object.
    if (const Json *status = read.find("status"); status && status->is_string())
        info.status = accountStatusFromName(json::qstr(status->get<std::string>()));
    if (const auto ms = read.integer("expiresAt"))
        info.expiresAt = QDateTime::fromMSecsSinceEpoch(*ms, Qt::LocalTime);
    if (const auto ms = read.integer("createdAt"))
        info.createdAt = QDateTime::fromMSecsSinceEpoch(*ms, Qt::LocalTime);
    info.isTrial = read.flag("isTrial").value_or(false);
    info.maxConnections = read.integer("maxConnections");
    info.activeConnections = read.integer("activeConnections");
    if (read.failed)
        return std::nullopt;
    return info;
}

std::optional<AccountInfo> AccountInfo::fromXtreamJson(const Json &answer, const QString &playlistId,
                                                               const QString &playlistName, const QString &serverHost)
{
    // Static so that the pointer and the reader's reference stay valid. An answer without a
    // "user_info" object still yields an account, holding just the playlist details and initial
    // values.
    static const Json kEmpty = Json::object();
    const Json *userInfo = &kEmpty;
    if (answer.is_object()) {
        if (auto it = answer.find("user_info"); it != answer.end() && it->is_object())
            userInfo = &*it;
    }
    Reader read{*userInfo};

    AccountInfo info;
    info.playlistId = playlistId;
    info.playlistName = playlistName;
    info.serverHost = serverHost;

    const QString status = read.text("status").value_or(QString()).toLower();
    if (status == QLatin1String("active"))
        info.status = AccountStatus::active;
    else if (status == QLatin1String("expired"))
        info.status = AccountStatus::expired;
    else if (status == QLatin1String("banned"))
        info.status = AccountStatus::banned;

    if (auto it = userInfo->find("is_trial"); it != userInfo->end())
        info.isTrial = (it->is_string() && it->get<std::string>() == "1") || (it->is_number() && it->get<double>() == 1.0);
    // Only an active account becomes a trial; an expired or banned one keeps that status with
    // isTrial set beside it.
    if (info.isTrial && info.status == AccountStatus::active)
        info.status = AccountStatus::trial;

    info.expiresAt = panelTime(*userInfo, "exp_date");
    info.createdAt = panelTime(*userInfo, "created_at");
    info.username = read.text("username");
    info.maxConnections = panelInteger(*userInfo, "max_connections");
    info.activeConnections = panelInteger(*userInfo, "active_cons");
    // Only "status" and "username" can set this flag here, for example a user name sent as a
    // number.
    if (read.failed)
        return std::nullopt;
    return info;
}

} // namespace tesk
