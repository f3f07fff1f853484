#pragma once

#include "support/loopback_server.h"

#include <nlohmann/json.hpp>

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <mutex>
#include <optional>

namespace tesk::testing {

// A stand-in for the cloud account's hosted backend, strict to what the program may
// rely on: the authentication service ("/auth/v1": mailed one-time codes, passwords,
// access tokens that expire at a time the test sets, refresh tokens that rotate,
// sign-out of one session) and the table "user_sync" ("/rest/v1/user_sync": rows keyed
// by (user_id, scope), "updated_at" answered as "+00:00" with microseconds).
//
// Every request must carry the "apikey"; table calls and sign-out a Bearer token.
// What a correct client never does is refused and counted in `violations()` (each test
// ends with it at 0): a wrong or missing key, an expired or rotated-away token, a row
// or select of a user other than the token's. Selects take "user_id" and, optionally,
// "scope" as "eq." filters. Switches: offline (every connection cut), 500 on upserts or
// on the next selects, an override answer per path, rows injected as raw JSON.
class LoopbackBackend {
public:
    using Json = nlohmann::ordered_json;

    struct Row {
        QString userId;
        QString scope;
        Json payload;
        QString updatedAt; // as the backend answers it: "...+00:00", microseconds
    };

    explicit LoopbackBackend(QString anonKey = QStringLiteral("anon-key-for-tests"));

    LoopbackServer &server() { return m_server; }
    QString baseUrl() const { return m_server.baseUrl(); }
    QString anonKey() const { return m_anonKey; }

    // Accounts. The id of a user is "user-<n>".
    QString addUser(const QString &email, const QString &password = {});
    QString userId(const QString &email) const;
    // The last code mailed to `email`.
    std::optional<QString> mailboxCode(const QString &email) const;

    // The backend's clock (seconds since the epoch) and the lifetime of new access tokens.
    void setNow(qint64 seconds);
    void setTokenLifetime(qint64 seconds);
    // Every access token answers 401 from now on (a server-side revocation, not counted).
    void revokeAccessTokens();
    // Every refresh token is refused from now on (not counted).
    void revokeRefreshTokens();

    void setOffline(bool offline);
    void setFailUpserts(bool fail);
    // The next `count` selects of "user_sync" answer 500.
    void failSelects(int count);
    int selectCount() const;
    // The next requests to `path` get `reply` until cleared (std::nullopt).
    void setOverride(const QString &path, std::optional<Reply> reply);

    // A row as it would be stored, given as raw JSON members (scope and payload of any type).
    void injectRow(const QString &userId, Json scope, Json payload, QString updatedAt);

    std::optional<Row> row(const QString &userId, const QString &scope) const;
    QList<Row> rows(const QString &userId) const;
    // Every "updated_at" text accepted for (user, scope), in order, as the client sent it.
    QStringList acceptedTimes(const QString &userId, const QString &scope) const;
    int upsertCount() const;
    int upsertCount(const QString &scope) const;
    int refreshCount() const;
    int logoutCount() const;
    int violations() const;
    QStringList violationLog() const;
    // Tokens handed out so far (tests register them as secrets that no log may hold).
    QStringList issuedTokens() const;

    // "updated_at" parsing and the backend's own rendering of it.
    static std::optional<qint64> parseTimestampMicros(const QString &text);
    static QString formatTimestamp(qint64 micros);

private:
    struct AccessToken {
        QString userId;
        qint64 expiresAt = 0;
    };
    struct Account {
        QString id;
        QString email;
        QString password;
    };

    Reply handle(const RecordedRequest &request);
    Reply auth(const RecordedRequest &request, const Json &body);
    Reply table(const RecordedRequest &request);
    Reply sessionFor(const Account &account);
    // The token's user, or an answer refusing the request.
    std::optional<QString> bearerUser(const RecordedRequest &request, Reply &refusal);
    void violation(const QString &what);
    Account *accountByEmail(const QString &email);

    LoopbackServer m_server;
    QString m_anonKey;
    mutable std::mutex m_mutex;
    qint64 m_now = 0;
    qint64 m_lifetime = 3600;
    int m_counter = 0;
    bool m_offline = false;
    bool m_failUpserts = false;
    int m_failSelects = 0;
    int m_selects = 0;
    QHash<QString, Reply> m_overrides;
    QList<Account> m_accounts;
    QHash<QString, QString> m_mailbox;
    QHash<QString, AccessToken> m_accessTokens;
    QHash<QString, QString> m_refreshTokens; // live refresh token -> user
    QSet<QString> m_usedRefreshTokens;
    QStringList m_issued;
    QList<Row> m_rows;
    QHash<QString, QStringList> m_accepted; // user + "\n" + scope
    QHash<QString, int> m_upserts;
    int m_refreshes = 0;
    int m_logouts = 0;
    QStringList m_violations;
};

} // namespace tesk::testing
