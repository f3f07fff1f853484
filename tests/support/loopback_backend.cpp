/*
 * Answers sign-in and "user_sync" requests from accounts, tokens and rows held in memory. Requests
 * arrive on the loopback server's worker threads through the fallback set in the constructor;
 * handle() locks m_mutex once, checks the key and passes on to auth() or table(). Those two share
 * bearerUser(), which looks up the tokens that sessionFor() minted. The private helpers count on
 * that lock being held, while the public setters and getters take it themselves, so a helper that
 * called one of them would lock the same mutex twice. Time is m_now, which stands still until
 * setNow() moves it.
 */
#include "support/loopback_backend.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>

namespace tesk::testing {

namespace {

using Json = LoopbackBackend::Json;

Reply jsonReply(const Json &body, int status = 200)
{
    return Reply::json(QByteArray::fromStdString(body.dump()), status);
}

// The text goes under the member name the caller picks: the sign-in answers use "msg" or
// "error_description", the table and the key check "message". The status is repeated in the body
// as "code".
Reply refusal(int status, const char *key, const QString &message)
{
    Json body = Json::object();
    body["code"] = status;
    body[key] = message.toStdString();
    return jsonReply(body, status);
}

// A missing member and one that is not a string both come back empty, so callers refuse the two
// alike with a single isEmpty() or comparison.
QString text(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>());
}

} // namespace

LoopbackBackend::LoopbackBackend(QString anonKey) : m_anonKey(std::move(anonKey))
{
    // The clock is read once here and then frozen, so tokens do not run out during a slow test.
    m_now = QDateTime::currentSecsSinceEpoch();
    // As this is the fallback, a route that a test sets on server() wins over it and skips the
    // lock, the checks and the counters here.
    m_server.setFallback([this](const RecordedRequest &request) { return handle(request); });
}

// A known email keeps its id and gets the new password, even an empty one. Ids come from the
// list's size, which is enough to keep them unique because accounts are not removed: the third
// account is "user-3".
QString LoopbackBackend::addUser(const QString &email, const QString &password)
{
    std::lock_guard lock(m_mutex);
    if (Account *existing = accountByEmail(email)) {
        existing->password = password;
        return existing->id;
    }
    Account account{QStringLiteral("user-%1").arg(m_accounts.size() + 1), email, password};
    m_accounts << account;
    return account.id;
}

// Needs m_mutex held. The pointer leads into m_accounts, so appending an account may leave it
// dangling; use it before the list grows. The comparison is exact, upper and lower case included.
LoopbackBackend::Account *LoopbackBackend::accountByEmail(const QString &email)
{
    for (Account &account : m_accounts)
        if (account.email == email)
            return &account;
    return nullptr;
}

QString LoopbackBackend::userId(const QString &email) const
{
    std::lock_guard lock(m_mutex);
    for (const Account &account : m_accounts)
        if (account.email == email)
            return account.id;
    return {};
}

// Reading the code does not use it up; a successful verify does, and after that this returns
// std::nullopt again.
std::optional<QString> LoopbackBackend::mailboxCode(const QString &email) const
{
    std::lock_guard lock(m_mutex);
    if (!m_mailbox.contains(email))
        return std::nullopt;
    return m_mailbox.value(email);
}

void LoopbackBackend::setNow(qint64 seconds)
{
    std::lock_guard lock(m_mutex);
    m_now = seconds;
}

// Touches new tokens only: the expiry is worked out when a token is issued and stored with it.
void LoopbackBackend::setTokenLifetime(qint64 seconds)
{
    std::lock_guard lock(m_mutex);
    m_lifetime = seconds;
}

// The tokens stay in m_issued, which is how bearerUser() tells a revoked token from one that was
// never handed out and leaves the violation count alone.
void LoopbackBackend::revokeAccessTokens()
{
    std::lock_guard lock(m_mutex);
    m_accessTokens.clear();
}

// The cleared tokens do not enter m_usedRefreshTokens, so sending one afterwards is refused
// without counting as the reuse of a rotated token.
void LoopbackBackend::revokeRefreshTokens()
{
    std::lock_guard lock(m_mutex);
    m_refreshTokens.clear();
}

void LoopbackBackend::setOffline(bool offline)
{
    std::lock_guard lock(m_mutex);
    m_offline = offline;
}

void LoopbackBackend::setFailUpserts(bool fail)
{
    std::lock_guard lock(m_mutex);
    m_failUpserts = fail;
}

// handle() looks at overrides before the key check, so an overridden path is answered without
// checks, counters or violations. Offline still comes first.
void LoopbackBackend::setOverride(const QString &path, std::optional<Reply> reply)
{
    std::lock_guard lock(m_mutex);
    if (reply)
        m_overrides.insert(path, *reply);
    else
        m_overrides.remove(path);
}

// Sets the number left rather than adding to it; 0 ends the failures. A failed select still counts
// in selectCount().
void LoopbackBackend::failSelects(int count)
{
    std::lock_guard lock(m_mutex);
    m_failSelects = count;
}

int LoopbackBackend::selectCount() const
{
    std::lock_guard lock(m_mutex);
    return m_selects;
}

void LoopbackBackend::injectRow(const QString &userId, Json scope, Json payload, QString updatedAt)
{
    std::lock_guard lock(m_mutex);
    // A raw row: its scope may be anything, as a broken client could have written it.
    Row row{userId, scope.is_string() ? QString::fromStdString(scope.get<std::string>()) : QString(),
            std::move(payload), std::move(updatedAt)};
    for (Row &existing : m_rows) {
        // A text scope replaces the user's row of that scope, keeping (user, scope) unique as the
        // upsert does. Rows with another kind of scope are not matched and pile up.
        if (scope.is_string() && existing.userId == userId && existing.scope == row.scope) {
            existing = row;
            return;
        }
    }
    if (!scope.is_string()) {
        // Kept with its odd scope in the payload's place so that the select returns it raw.
        Json raw = Json::object();
        raw["scope"] = scope;
        raw["payload"] = row.payload;
        row.payload = raw;
        // The marker tells table() to unpack both members from the payload. row() finds such a row
        // only under this marker, and rows() returns it with the wrapped payload.
        row.scope = QStringLiteral("\x01raw");
    }
    m_rows << row;
}

std::optional<LoopbackBackend::Row> LoopbackBackend::row(const QString &userId, const QString &scope) const
{
    std::lock_guard lock(m_mutex);
    for (const Row &row : m_rows)
        if (row.userId == userId && row.scope == scope)
            return row;
    return std::nullopt;
}

QList<LoopbackBackend::Row> LoopbackBackend::rows(const QString &userId) const
{
    std::lock_guard lock(m_mutex);
    QList<Row> found;
    for (const Row &row : m_rows)
        if (row.userId == userId)
            found << row;
    return found;
}

// The key joins the two parts with a newline, the same way table() builds it; both places must
// change together. Injected rows leave no entry here.
QStringList LoopbackBackend::acceptedTimes(const QString &userId, const QString &scope) const
{
    std::lock_guard lock(m_mutex);
    return m_accepted.value(userId + QLatin1Char('\n') + scope);
}

// Counts stored rows, not requests: one POST with three rows adds 3.
int LoopbackBackend::upsertCount() const
{
    std::lock_guard lock(m_mutex);
    int total = 0;
    for (int count : m_upserts)
        total += count;
    return total;
}

// Adds up over all users, since m_upserts is keyed by scope alone.
int LoopbackBackend::upsertCount(const QString &scope) const
{
    std::lock_guard lock(m_mutex);
    return m_upserts.value(scope);
}

// Counts the refresh attempts that reached the token endpoint, refused ones included, because the
// counter goes up before the token is looked at.
int LoopbackBackend::refreshCount() const
{
    std::lock_guard lock(m_mutex);
    return m_refreshes;
}

int LoopbackBackend::logoutCount() const
{
    std::lock_guard lock(m_mutex);
    return m_logouts;
}

int LoopbackBackend::violations() const
{
    std::lock_guard lock(m_mutex);
    return int(m_violations.size());
}

QStringList LoopbackBackend::violationLog() const
{
    std::lock_guard lock(m_mutex);
    return m_violations;
}

QStringList LoopbackBackend::issuedTokens() const
{
    std::lock_guard lock(m_mutex);
    return m_issued;
}

// Needs m_mutex held, as the callers run inside handle().
void LoopbackBackend::violation(const QString &what)
{
    m_violations << what;
}

// Turns a timestamp into microseconds since the epoch in UTC, or std::nullopt if the shape or the
// calendar is wrong. "1970-01-01T01:00:00.5+01:00" gives 3,600,000,000 for the clock time, plus
// 500,000 for the fraction, minus 3,600,000,000 for the zone: 500,000.
std::optional<qint64> LoopbackBackend::parseTimestampMicros(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(
            R"(^(\d{4})-(\d{2})-(\d{2})[T ](\d{2}):(\d{2}):(\d{2})(?:\.(\d{1,6}))?(Z|[+-]\d{2}:?\d{2})$)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt());
    // The pattern checks digits only, so a date such as 2023-02-30 gets this far and is stopped
    // here.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    qint64 micros = QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch() * 1000;
    // Padding on the right gives the digits their decimal weight: "5" becomes 500000 and "05"
    // becomes 050000. No fraction at all becomes 000000.
    const QString fraction = match.captured(7).leftJustified(6, QLatin1Char('0'));
    micros += fraction.toLongLong();
    const QString zone = match.captured(8);
    if (zone != QLatin1String("Z")) {
        QString digits = zone.mid(1);
        digits.remove(QLatin1Char(':'));
        const qint64 offsetMinutes = digits.left(2).toInt() * 60 + digits.mid(2).toInt();
        // The zone says how far the written time is ahead of UTC, so a plus is subtracted and a
        // minus added: "-05:30" is 330 minutes, which are added.
        micros -= (zone.startsWith(QLatin1Char('-')) ? -1 : 1) * offsetMinutes * 60 * 1'000'000;
    }
    return micros;
}

QString LoopbackBackend::formatTimestamp(qint64 micros)
{
    const qint64 millis = micros >= 0 ? micros / 1000 : (micros - 999) / 1000;
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(millis, Qt::UTC);
    // QDateTime holds milliseconds, so the six digits are taken from the microseconds themselves
    // and padded on the left: 1,000,042 ends in "01.000042+00:00".
    return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('.') +
           QStringLiteral("%1").arg(micros - (micros / 1'000'000) * 1'000'000, 6, 10, QLatin1Char('0')) +
           QStringLiteral("+00:00");
}

Reply LoopbackBackend::handle(const RecordedRequest &request)
{
    std::lock_guard lock(m_mutex);
    if (m_offline)
        return Reply::text(QByteArray(64, 'x')).cutShort(0);
    if (m_overrides.contains(request.path))
        return m_overrides.value(request.path);
    // Stands before the choice of service, so a bad key is counted on unknown paths too.
    if (request.header("apikey") != m_anonKey.toUtf8()) {
        violation(QStringLiteral("apikey missing or wrong on ") + request.path);
        return refusal(401, "message", QStringLiteral("Invalid API key"));
    }
    if (request.path.startsWith(QLatin1String("/auth/v1/"))) {
        if (request.method != "POST")
            return refusal(405, "msg", QStringLiteral("method not allowed"));
        // Parsing without exceptions gives a discarded value for bad JSON, which the next check
        // turns into a 400.
        const Json body = Json::parse(request.body.toStdString(), nullptr, false);
        if (body.is_discarded() || !body.is_object())
            return refusal(400, "msg", QStringLiteral("Could not read the request body"));
        return auth(request, body);
    }
    if (request.path == QLatin1String("/rest/v1/user_sync"))
        return table(request);
    return refusal(404, "message", QStringLiteral("not found"));
}

// Needs m_mutex held. One counter numbers both tokens and also feeds the mailed codes, so no token
// text repeats: from 0, the first session of user-1 gets "at-user-1-1" and "rt-user-1-2". Earlier
// sessions of the account stay valid.
Reply LoopbackBackend::sessionFor(const Account &account)
{
    const QString access = QStringLiteral("at-%1-%2").arg(account.id).arg(++m_counter);
    const QString refresh = QStringLiteral("rt-%1-%2").arg(account.id).arg(++m_counter);
    m_accessTokens.insert(access, {account.id, m_now + m_lifetime});
    m_refreshTokens.insert(refresh, account.id);
    m_issued << access << refresh;
    Json user = Json::object();
    user["id"] = account.id.toStdString();
    user["aud"] = "authenticated";
    user["email"] = account.email.toStdString();
    Json body = Json::object();
    body["access_token"] = access.toStdString();
    body["token_type"] = "bearer";
    body["expires_in"] = m_lifetime;
    body["expires_at"] = m_now + m_lifetime;
    body["refresh_token"] = refresh.toStdString();
    body["user"] = user;
    return jsonReply(body);
}

Reply LoopbackBackend::auth(const RecordedRequest &request, const Json &body)
{
    const QString path = request.path;
    if (path == QLatin1String("/auth/v1/otp")) {
        const QString email = text(body, "email");
        if (email.isEmpty())
            return refusal(400, "msg", QStringLiteral("An email address is required"));
        if (!accountByEmail(email)) {
            const auto create = body.find("create_user");
            // Only a real JSON true creates the account; the text "true" or a missing member is
            // refused with 422.
            if (create == body.end() || !create->is_boolean() || !create->get<bool>())
                return refusal(422, "msg", QStringLiteral("Signups not allowed for otp"));
            // The empty password shuts out password sign-in for this account until addUser() sets
            // one.
            m_accounts << Account{QStringLiteral("user-%1").arg(m_accounts.size() + 1), email, {}};
        }
        // The remainder lies in 0 to 899999, so the code has six digits: a counter of 1 gives
        // 107919. A newer code replaces the one still waiting.
        m_mailbox.insert(email, QString::number(100000 + (++m_counter * 7919) % 900000));
        return jsonReply(Json::object());
    }
    if (path == QLatin1String("/auth/v1/verify")) {
        const QString email = text(body, "email");
        Account *account = accountByEmail(email);
        if (text(body, "type") != QLatin1String("email") || !account || !m_mailbox.contains(email) ||
            m_mailbox.value(email) != text(body, "token"))
            return refusal(403, "msg", QStringLiteral("Token has expired or is invalid"));
        // A code works once. A wrong guess is refused above and leaves the code in the mailbox.
        m_mailbox.remove(email);
        return sessionFor(*account);
    }
    if (path == QLatin1String("/auth/v1/token")) {
        const QString grant = request.queryValue(u"grant_type");
        if (grant == QLatin1String("password")) {
            Account *account = accountByEmail(text(body, "email"));
            // The check for an empty stored password is needed because text() returns an empty
            // string for a missing member, which would otherwise match it.
            if (!account || account->password.isEmpty() || account->password != text(body, "password"))
                return refusal(400, "error_description", QStringLiteral("Invalid login credentials"));
            return sessionFor(*account);
        }
        if (grant == QLatin1String("refresh_token")) {
            ++m_refreshes;
            const QString token = text(body, "refresh_token");
            // A rotated-away token is counted here and then refused below, since take() removed it
            // from the live ones.
            if (m_usedRefreshTokens.contains(token))
                violation(QStringLiteral("a rotated-away refresh token was sent"));
            if (!m_refreshTokens.contains(token))
                return refusal(400, "error_description", QStringLiteral("Invalid Refresh Token: Refresh Token Not Found"));
            // The old token is gone before the new pair is made, so each refresh token buys one
            // new session.
            const QString user = m_refreshTokens.take(token);
            m_usedRefreshTokens.insert(token);
            for (const Account &account : m_accounts)
                if (account.id == user)
                    return sessionFor(account);
        }
        return refusal(400, "error_description", QStringLiteral("unsupported grant type"));
    }
    if (path == QLatin1String("/auth/v1/logout")) {
        Reply denied;
        const std::optional<QString> user = bearerUser(request, denied);
        if (!user)
            return denied;
        // A wider sign-out is counted but still carried out, and it ends just the token that was
        // sent.
        if (request.queryValue(u"scope") != QLatin1String("local"))
            violation(QStringLiteral("a sign-out not limited to this device"));
        ++m_logouts;
        // Skips the seven characters of "Bearer ", which bearerUser() has already checked.
        const QString token = QString::fromUtf8(request.header("authorization").mid(7));
        m_accessTokens.remove(token);
        return Reply::statusOnly(204);
    }
    return refusal(404, "msg", QStringLiteral("not found"));
}

// Returns the token's user, or std::nullopt with `denied` filled in. On success `denied` is left
// untouched, so callers must look at the result first.
std::optional<QString> LoopbackBackend::bearerUser(const RecordedRequest &request, Reply &denied)
{
    const QByteArray header = request.header("authorization");
    if (!header.startsWith("Bearer ")) {
        violation(QStringLiteral("no bearer token on ") + request.path);
        denied = refusal(401, "message", QStringLiteral("no authorization"));
        return std::nullopt;
    }
    const QString token = QString::fromUtf8(header.mid(7));
    if (!m_accessTokens.contains(token)) {
        // A token once issued but no longer live was revoked or signed out, which a client cannot
        // know beforehand; it gets a 401 without a violation.
        if (!m_issued.contains(token))
            violation(QStringLiteral("an unknown token on ") + request.path);
        denied = refusal(401, "message", QStringLiteral("invalid JWT"));
        return std::nullopt;
    }
    const AccessToken access = m_accessTokens.value(token);
    // The second of expiry already counts as expired: issued at 1000 with a lifetime of 3600, a
    // token works at 4599 and not at 4600. It stays in the map, so sending it again counts again.
    if (access.expiresAt <= m_now) {
        violation(QStringLiteral("an expired token on ") + request.path);
        denied = refusal(401, "message", QStringLiteral("JWT expired"));
        return std::nullopt;
    }
    return access.userId;
}

Reply LoopbackBackend::table(const RecordedRequest &request)
{
    Reply denied;
    const std::optional<QString> user = bearerUser(request, denied);
    if (!user)
        return denied;
    if (request.method == "GET") {
        const QString filter = request.queryValue(u"user_id");
        // Asking for other rows, or leaving out the filter, gives an empty list rather than an
        // error, and is not counted as a select.
        if (filter != QStringLiteral("eq.") + *user) {
            violation(QStringLiteral("a select of another user's rows"));
            return jsonReply(Json::array());
        }
        ++m_selects;
        if (m_failSelects > 0) {
            --m_failSelects;
            return refusal(500, "message", QStringLiteral("internal error"));
        }
        // Presence is asked for separately because queryValue() gives the same empty text for no
        // filter, which means all scopes, and for an empty one, which is refused.
        const bool oneScope = request.hasQueryItem(u"scope");
        const QString scopeFilter = request.queryValue(u"scope");
        if (oneScope && !scopeFilter.startsWith(QLatin1String("eq.")))
            return refusal(400, "message", QStringLiteral("unknown filter"));
        Json rows = Json::array();
        for (const Row &row : m_rows) {
            if (row.userId != *user)
                continue;
            if (oneScope && row.scope != scopeFilter.mid(3))
                continue;
            Json out = Json::object();
            // Reading a missing key of a const JSON object is undefined, so this depends on
            // injectRow() having put both members into each marked row.
            if (row.scope == QLatin1String("\x01raw")) {
                out["scope"] = row.payload["scope"];
                out["payload"] = row.payload["payload"];
            } else {
                out["scope"] = row.scope.toStdString();
                out["payload"] = row.payload;
            }
            out["updated_at"] = row.updatedAt.toStdString();
            rows.push_back(out);
        }
        return jsonReply(rows);
    }
    if (request.method != "POST")
        return refusal(405, "message", QStringLiteral("method not allowed"));
    // Both the conflict target and the merge preference are required, even when no such row exists
    // yet.
    if (request.queryValue(u"on_conflict") != QLatin1String("user_id,scope") ||
        !request.header("prefer").contains("resolution=merge-duplicates"))
        return refusal(409, "message", QStringLiteral("duplicate key value violates unique constraint"));
    if (m_failUpserts)
        return refusal(500, "message", QStringLiteral("internal error"));
    const Json body = Json::parse(request.body.toStdString(), nullptr, false);
    // A single object is treated as a list of one. A body that failed to parse also lands in such
    // a list and is refused as malformed.
    const Json list = body.is_array() ? body : Json::array({body});
    // The whole list is checked before anything is stored, so one bad row refuses the batch and
    // leaves the table as it was.
    for (const Json &item : list) {
        if (!item.is_object() || text(item, "scope").isEmpty() || !item.contains("payload"))
            return refusal(400, "message", QStringLiteral("malformed row"));
        if (text(item, "user_id") != *user) {
            violation(QStringLiteral("a row of another user"));
            return refusal(403, "message", QStringLiteral("new row violates row-level security policy"));
        }
        const std::optional<qint64> micros = parseTimestampMicros(text(item, "updated_at"));
        if (!micros)
            return refusal(400, "message", QStringLiteral("invalid input syntax for type timestamp"));
    }
    for (const Json &item : list) {
        const QString scope = text(item, "scope");
        const QString sent = text(item, "updated_at");
        // Both the member access and the dereference rely on the first loop having checked this
        // item. The time is stored in the backend's own form: "2024-01-01T00:00:00Z" becomes
        // "2024-01-01T00:00:00.000000+00:00".
        Row stored{*user, scope, item["payload"], formatTimestamp(*parseTimestampMicros(sent))};
        bool replaced = false;
        for (Row &existing : m_rows) {
            if (existing.userId == *user && existing.scope == scope) {
                // The last write wins without comparing times, so an older "updated_at" replaces a
                // newer one.
                existing = stored;
                replaced = true;
            }
        }
        if (!replaced)
            m_rows << stored;
        m_accepted[*user + QLatin1Char('\n') + scope] << sent;
        ++m_upserts[scope];
    }
    return Reply::statusOnly(201);
}

} // namespace tesk::testing
