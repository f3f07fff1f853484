/*
 * Turns the JSON update record into an AppUpdateInfo, or into nothing when a needed field is
 * absent or malformed, so callers never meet a half-filled record.
 */
#include "settings/update/app_update_info.h"

#include "content/network/web_address.h"

#include <QRegularExpression>
#include <QUrl>

namespace tesk {

namespace {

// Accepts whole JSON numbers only: 42 passes, while 42.0 and "42" do not.
std::optional<int> buildNumber(const Json &record, const char *key)
{
    const auto it = record.find(key);
    if (it == record.end() || !it->is_number_integer())
        return std::nullopt;
    const qint64 value = it->get<qint64>();
    // Compared as 64 bits before narrowing, so 2147483648 is refused instead of wrapping to a
    // negative build.
    if (value < 0 || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(value);
}

} // namespace

std::optional<AppUpdateInfo> AppUpdateInfo::fromJson(const Json &record)
{
    if (!record.is_object())
        return std::nullopt;
    const std::optional<int> latest = buildNumber(record, "latestBuild");
    const std::optional<int> minimum = buildNumber(record, "minBuild");
    const std::optional<QString> versionName = json::optString(record, "versionName");
    const std::optional<QString> packageUrl = json::optString(record, "packageUrl");
    const std::optional<QString> notes = json::optString(record, "notes");
    const std::optional<QString> digest = json::optString(record, "packageSha256");
    const auto forced = record.find("forced");
    if (!latest || !minimum || !versionName || !packageUrl || !notes || !digest || forced == record.end() ||
        !forced->is_boolean())
        return std::nullopt;
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{64}$"));
    // A blank version name is refused, but an accepted one is stored untrimmed.
    if (!hex.match(*digest).hasMatch() || versionName->trimmed().isEmpty())
        return std::nullopt;
    if (!WebAddress::isSecureOrLoopback(QUrl(*packageUrl, QUrl::StrictMode)))
        return std::nullopt;
    // Filled by position, so the order must follow the field declarations; two swapped strings
    // would still compile.
    AppUpdateInfo info{*latest, *versionName, *minimum, forced->get<bool>(), *packageUrl, *notes, *digest};
    const std::optional<QString> page = json::optString(record, "pageUrl");
    // A bad page address costs only the page: the record stays valid with pageUrl empty.
    if (page && WebAddress::isSecureOrLoopback(QUrl(*page, QUrl::StrictMode)))
        info.pageUrl = *page;
    return info;
}

} // namespace tesk
