#pragma once

#include "content/network/http_request.h"
#include "platform/json/json.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace tesk {

// Where the cloud account's backend lives: its base address and its public
// (anonymous) API key, sent as "apikey" with every request.
struct BackendConfig {
    QString baseUrl;
    QString anonKey;
};

// One answer of the backend: how the request ended, and the body read as JSON when it is.
struct BackendAnswer {
    HttpRequest::Outcome outcome;
    // The body as a JSON value, read in a worker as the answer came (none when it is
    // not JSON, or is past `JsonAnswer::kSmall`). Not read for a rows answer, which
    // `CloudSyncRows` reads on its own.
    std::optional<Json> parsedBody;

    bool isSuccess() const { return outcome.isSuccess(); }
    int status() const { return outcome.failure == HttpRequest::Failure::None ? outcome.status : 0; }
    // The backend refused the request itself (an answer in 400..499).
    bool isRefusal() const { return status() >= 400 && status() <= 499; }
    const std::optional<Json> &json() const { return parsedBody; }
    // The backend's own words for a refusal: "msg", "error_description" or "message"
    // of a 4xx JSON answer; empty otherwise.
    QString refusalMessage() const;
};

// The requests the program makes of its hosted backend (a Supabase project): the
// e-mail code and password sign-in of its authentication service, refresh, sign-out,
// and the select and upsert of the "user_sync" table. Stateless: the session lives in
// SupabaseClient. Table calls and sign-out carry the session's access token as Bearer.
// Never throws; nothing is logged (bodies carry tokens and passwords).
class BackendClient {
public:
    explicit BackendClient(BackendConfig config) : m_config(std::move(config)) {}

    const BackendConfig &config() const { return m_config; }

    // Mails a one-time sign-in code; the backend creates the account when it is new.
    QCoro::Task<BackendAnswer> sendOtp(QString email) const;
    QCoro::Task<BackendAnswer> verifyOtp(QString email, QString code) const;
    QCoro::Task<BackendAnswer> signInWithPassword(QString email, QString password) const;
    QCoro::Task<BackendAnswer> refresh(QString refreshToken) const;
    // Ends this device's session only.
    QCoro::Task<BackendAnswer> logout(QString accessToken) const;

    // The rows of `userId` ("scope", "payload" and "updated_at"): all of them, or the
    // row of `scope` only when one is given.
    QCoro::Task<BackendAnswer> selectRows(QString accessToken, QString userId, QString scope = {}) const;
    // Inserts or replaces the rows of (user_id, scope): `rowsBody` is the JSON array of
    // row objects, encoded by the caller (off the UI thread for large payloads).
    QCoro::Task<BackendAnswer> upsertRows(QString accessToken, QByteArray rowsBody) const;

    // The bound of a rows answer (every scope of one user).
    static constexpr qint64 kMaxRowsBytes = qint64(256) * 1024 * 1024;

private:
    QCoro::Task<BackendAnswer> post(QString pathAndQuery, QByteArray body, QString accessToken = {},
                                    QMap<QString, QString> extraHeaders = {}) const;
    QMap<QString, QString> headers(const QString &accessToken) const;
    QString address(const QString &pathAndQuery) const;

    BackendConfig m_config;
};

} // namespace tesk
