/*
 * Turns a backend answer or a stored record into a CloudSession, and a session back into a record.
 * Both readers fill missing fields with defaults first and let isComplete decide at the end, so a
 * session without a token or user id never leaves here. The email and the expiry may be missing.
 */
#include "profiles/cloud/cloud_session.h"

namespace tesk {

std::optional<CloudSession> CloudSession::fromAnswer(const Json &answer, qint64 nowSeconds)
{
    if (!answer.is_object())
        return std::nullopt;
    CloudSession session;
    session.accessToken = json::optString(answer, "access_token").value_or(QString());
    session.refreshToken = json::optString(answer, "refresh_token").value_or(QString());
    // An absolute time wins over a duration. With only "expires_in" 3600 at second 1000 the
    // session expires at 4600; with neither field it expires at once.
    if (const std::optional<qint64> expiresAt = json::optInteger(answer, "expires_at"))
        session.expiresAt = *expiresAt;
    else if (const std::optional<qint64> expiresIn = json::optInteger(answer, "expires_in"))
        session.expiresAt = nowSeconds + *expiresIn;
    else
        session.expiresAt = nowSeconds;
    // Without a user object the id stays empty and isComplete turns the whole answer down.
    const auto user = answer.find("user");
    if (user != answer.end() && user->is_object()) {
        session.userId = json::optString(*user, "id").value_or(QString());
        session.email = json::optString(*user, "email").value_or(QString());
    }
    if (!session.isComplete())
        return std::nullopt;
    return session;
}

QString CloudSession::toRecord() const
{
    // The record is flat, with "user_id" and "email" at the top level, unlike the answer's nested
    // "user". The keys must match those fromRecord reads, or saved sessions are lost.
    Json record = Json::object();
    record["access_token"] = json::str(accessToken);
    record["refresh_token"] = json::str(refreshToken);
    record["expires_at"] = expiresAt;
    record["user_id"] = json::str(userId);
    record["email"] = json::str(email);
    return QString::fromUtf8(json::dump(record));
}

std::optional<CloudSession> CloudSession::fromRecord(const QString &record)
{
    const std::optional<Json> parsed = json::parse(record.toUtf8());
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    CloudSession session;
    session.accessToken = json::optString(*parsed, "access_token").value_or(QString());
    session.refreshToken = json::optString(*parsed, "refresh_token").value_or(QString());
    // A record without an expiry is still accepted, but 0 makes its access token count as long
    // expired.
    session.expiresAt = json::optInteger(*parsed, "expires_at").value_or(0);
    session.userId = json::optString(*parsed, "user_id").value_or(QString());
    session.email = json::optString(*parsed, "email").value_or(QString());
    if (!session.isComplete())
        return std::nullopt;
    return session;
}

} // namespace tesk
