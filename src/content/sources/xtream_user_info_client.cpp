#include "content/sources/xtream_user_info_client.h"

#include "content/sources/m3u_expiry_extractor.h"
#include "content/sources/xtream_url_builder.h"
#include "content/network/http_fetcher.h"
#include "content/utils/json_text.h"

namespace tesk {

QCoro::Task<std::optional<XtreamUserInfoResult>> XtreamUserInfoClient::fetch(QString serverUrl, QString username,
                                                                             QString password)
{
    const std::optional<Json> answer =
        co_await HttpFetcher::getJson(XtreamUrlBuilder::buildPlayerApiUrl(serverUrl, username, password));
    if (!answer)
        co_return std::nullopt;
    const auto userInfo = answer->find("user_info");
    if (userInfo == answer->end() || !userInfo->is_object())
        co_return std::nullopt;

    // An absent or null value has no text form here.
    const auto textOf = [&](const char *key) -> QString {
        const auto it = userInfo->find(key);
        if (it == userInfo->end() || it->is_null())
            return QString();
        return JsonText::textForm(*it).trimmed();
    };
    XtreamUserInfoResult result;
    if (const QString expiry = textOf("exp_date"); !expiry.isEmpty())
        result.expiresAt = M3uExpiryExtractor::parseDateValue(expiry);
    if (const QString status = textOf("status"); !status.isEmpty())
        result.status = status;
    co_return result;
}

} // namespace tesk
