/*
 * Builds and sends the HTTP requests of the cloud account and hands back each outcome as a
 * BackendAnswer. The authentication calls and the row upsert build a JSON body and go through
 * post, which joins address, headers and options, sends, and then has the body parsed in a worker.
 * The row select sends its own GET and leaves the body unparsed. The only state is the
 * configuration given at construction, so calls depend on no order, and each caller passes the
 * tokens it needs.
 */
#include "profiles/cloud/backend_client.h"

#include "content/network/json_answer.h"

#include <QUrlQuery>

namespace tesk {

namespace {

// Both timeouts are in milliseconds: 20 seconds to connect, 60 for the response. The default body
// bound suits the small authentication answers; selectRows passes kMaxRowsBytes instead.
HttpRequest::Options requestOptions(qint64 maxBodyBytes = 4 * JsonAnswer::kMiB)
{
    HttpRequest::Options options;
    options.timeouts.connectMs = 20'000;
    options.timeouts.responseMs = 60'000;
    options.maxBodyBytes = maxBodyBytes;
    return options;
}

} // namespace

QString BackendAnswer::refusalMessage() const
{
    // A transport failure counts as status 0 and a server error as 500 or more, so both leave here
    // with an empty text and the caller supplies its own.
    if (!isRefusal())
        return {};
    const std::optional<Json> body = json();
    if (!body || !body->is_object())
        return {};
    // The keys are tried in this order and blank texts are passed over: {"msg": " ", "message":
    // "Bad code"} gives "Bad code". The text is returned untrimmed.
    for (const char *key : {"msg", "error_description", "message"}) {
        const std::optional<QString> text = json::optString(*body, key);
        if (text && !text->trimmed().isEmpty())
            return *text;
    }
    return {};
}

QString BackendClient::address(const QString &pathAndQuery) const
{
    // Paths passed in start with a slash, so trailing ones go from the base: "host//" and
    // "/auth/v1/otp" join as "host/auth/v1/otp".
    QString base = m_config.baseUrl.trimmed();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + pathAndQuery;
}

QMap<QString, QString> BackendClient::headers(const QString &accessToken) const
{
    QMap<QString, QString> headers;
    headers.insert(QStringLiteral("apikey"), m_config.anonKey);
    headers.insert(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    headers.insert(QStringLiteral("Accept"), QStringLiteral("application/json"));
    // Calls made before there is a session pass no token and go out with the API key alone.
    if (!accessToken.isEmpty())
        headers.insert(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + accessToken);
    return headers;
}

QCoro::Task<BackendAnswer> BackendClient::post(QString pathAndQuery, QByteArray body, QString accessToken,
                                               QMap<QString, QString> extraHeaders) const
{
    QMap<QString, QString> all = headers(accessToken);
    // Inserted last, so an extra header replaces a standard one of the same name. The map compares
    // names by case: "accept" would stand beside "Accept".
    for (auto it = extraHeaders.cbegin(); it != extraHeaders.cend(); ++it)
        all.insert(it.key(), it.value());
    BackendAnswer answer;
    answer.outcome = co_await HttpRequest::send(QStringLiteral("POST"), address(pathAndQuery), std::move(all),
                                                std::move(body), requestOptions());
    // Failure::None says only that an answer came, whatever its status. Bodies of 4xx answers are
    // therefore parsed too, which refusalMessage depends on.
    if (answer.outcome.failure == HttpRequest::Failure::None && !answer.outcome.body.isEmpty()) {
        json::BoundedParse parsed =
            co_await JsonAnswer::parseInWorker(answer.outcome.body, JsonAnswer::kSmall, JsonAnswer::Utf8::Strict);
        answer.parsedBody = std::move(parsed.value);
    }
    co_return answer;
}

QCoro::Task<BackendAnswer> BackendClient::sendOtp(QString email) const
{
    Json body = Json::object();
    body["email"] = json::str(email);
    body["create_user"] = true;
    co_return co_await post(QStringLiteral("/auth/v1/otp"), json::dump(body));
}

QCoro::Task<BackendAnswer> BackendClient::verifyOtp(QString email, QString code) const
{
    Json body = Json::object();
    body["type"] = "email";
    body["email"] = json::str(email);
    body["token"] = json::str(code);
    co_return co_await post(QStringLiteral("/auth/v1/verify"), json::dump(body));
}

QCoro::Task<BackendAnswer> BackendClient::signInWithPassword(QString email, QString password) const
{
    Json body = Json::object();
    body["email"] = json::str(email);
    body["password"] = json::str(password);
    co_return co_await post(QStringLiteral("/auth/v1/token?grant_type=password"), json::dump(body));
}

QCoro::Task<BackendAnswer> BackendClient::refresh(QString refreshToken) const
{
    Json body = Json::object();
    body["refresh_token"] = json::str(refreshToken);
    // Same endpoint as the password sign-in; the grant_type in the query tells the backend which
    // fields to expect in the body.
    co_return co_await post(QStringLiteral("/auth/v1/token?grant_type=refresh_token"), json::dump(body));
}

QCoro::Task<BackendAnswer> BackendClient::logout(QString accessToken) const
{
    // The body is an empty JSON object because post labels what it sends as JSON.
    co_return co_await post(QStringLiteral("/auth/v1/logout?scope=local"), QByteArrayLiteral("{}"), std::move(accessToken));
}

QCoro::Task<BackendAnswer> BackendClient::selectRows(QString accessToken, QString userId, QString scope) const
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("select"), QStringLiteral("scope,payload,updated_at"));
    query.addQueryItem(QStringLiteral("user_id"), QStringLiteral("eq.") + userId);
    // Encoded beforehand so that a reserved character stays inside the value: "a&b" becomes
    // "a%26b", which QUrlQuery keeps as it is instead of ending the item at "&".
    if (!scope.isEmpty())
        query.addQueryItem(QStringLiteral("scope"), QStringLiteral("eq.") + QString::fromLatin1(QUrl::toPercentEncoding(scope)));
    BackendAnswer answer;
    // Sent directly and not through post, so parsedBody stays empty and refusalMessage has no text
    // for this call. The caller reads outcome.body.
    answer.outcome = co_await HttpRequest::send(
            QStringLiteral("GET"),
            address(QStringLiteral("/rest/v1/user_sync?") + query.toString(QUrl::FullyEncoded)),
            headers(accessToken), {}, requestOptions(kMaxRowsBytes));
    co_return answer;
}

QCoro::Task<BackendAnswer> BackendClient::upsertRows(QString accessToken, QByteArray rowsBody) const
{
    QMap<QString, QString> extra;
    // Works together with on_conflict in the address: a row whose user_id and scope already exist
    // is updated instead of refused as a duplicate. With return=minimal the answer does not repeat
    // the rows.
    extra.insert(QStringLiteral("Prefer"), QStringLiteral("resolution=merge-duplicates,return=minimal"));
    co_return co_await post(QStringLiteral("/rest/v1/user_sync?on_conflict=user_id,scope"), std::move(rowsBody),
                            std::move(accessToken), std::move(extra));
}

} // namespace tesk
