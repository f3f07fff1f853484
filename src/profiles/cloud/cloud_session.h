#pragma once

#include "platform/json/json.h"

#include <QString>

#include <optional>

namespace tesk {

// A signed-in session of the cloud account: the tokens, when the access token
// expires (seconds since the epoch) and whose it is. Kept only in the secure store.
struct CloudSession {
    QString accessToken;
    QString refreshToken;
    qint64 expiresAt = 0;
    QString userId;
    QString email;

    bool isComplete() const { return !accessToken.isEmpty() && !refreshToken.isEmpty() && !userId.isEmpty(); }

    // The session an authentication answer carries ("access_token", "refresh_token",
    // "expires_at" or else now + "expires_in", "user" {"id", "email"}); none when the
    // answer has no complete session.
    static std::optional<CloudSession> fromAnswer(const Json &answer, qint64 nowSeconds);

    // The stored record (JSON text) and back; none for an unreadable record.
    QString toRecord() const;
    static std::optional<CloudSession> fromRecord(const QString &record);
};

} // namespace tesk
