/*
 * Asks the player interface without an action and picks the expiry date and status out of the
 * "user_info" object. A missing object gives nullopt, whereas an object lacking either value still
 * gives a result with that field unset, so callers must check both levels.
 */
#include "content/sources/xtream_user_info_client.h"

#include "content/sources/m3u_expiry_extractor.h"
#include "content/sources/xtream_url_builder.h"
#include "content/network/http_fetcher.h"
#include "content/network/json_answer.h"
#include "content/security/credential_masker.h"
#include "content/utils/json_text.h"
#include "platform/debug/debug_log.h"

namespace tesk {

QCoro::Task<std::optional<XtreamUserInfoResult>> XtreamUserInfoClient::fetch(QString serverUrl, QString username,
                                                                             QString password)
{
    const QString url = XtreamUrlBuilder::buildPlayerApiUrl(serverUrl, username, password);
    const HttpFetcher::JsonReply reply = co_await HttpFetcher::readJson(url, {}, JsonAnswer::kSmall);
    // Only logs; whether there is an answer to use is decided by the check of the value below.
    if (reply.refusal != json::Refusal::None)
        DebugLog::line(QStringLiteral("[Xtream]"), QStringLiteral("account answer refused from ") + CredentialMasker::maskUrl(url)
                                                     + QStringLiteral(": ") + json::refusalText(reply.refusal, JsonAnswer::kSmall));
    const std::optional<Json> &answer = reply.value;
    if (!answer || !answer->is_object())
        co_return std::nullopt;
    const auto userInfo = answer->find("user_info");
    if (userInfo == answer->end() || !userInfo->is_object())
        co_return std::nullopt;

    // An absent or null value has no text form here.
    const auto textOf = [&](const char *key) -> QString {
        const auto it = userInfo->find(key);
        if (it == userInfo->end() || it->is_null())
            return QString();
        // Goes through a text form so that a value need not be a JSON string; one of blanks alone
        // ends up empty and counts as absent.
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
