/*
 * Checks what the user typed, calls the backend and turns each result into a text to show, with
 * none meaning success. A successful code or password answer must also carry a complete session,
 * which is handed to the SupabaseClient; that client holds the signed-in state, and this service
 * has no fields of its own. The client is fetched again for each operation and kept in a QPointer,
 * because it may be destroyed while a request is awaited. Sign-out follows a strict order: pending
 * steps, local removal, then the backend.
 */
#include "profiles/cloud/cloud_auth_service.h"

#include "profiles/cloud/supabase_client.h"
#include "profiles/cloud/supabase_client_holder.h"
#include "platform/async/clock.h"
#include "platform/regex/ecma_regex.h"

#include <QPointer>

namespace tesk {

namespace {

const QString kInvalidEmail = QStringLiteral("Ingresa un email válido.");

// What a failed sign-in answer says to the user: the backend's own words for a
// refusal, else the operation's connection text.
QString failureText(const BackendAnswer &answer, const QString &connectionText)
{
    const QString message = answer.refusalMessage();
    return message.isEmpty() ? connectionText : message;
}

// Takes the session an answer carries; false when it carries none.
QCoro::Task<bool> adoptAnswerSession(QPointer<SupabaseClient> client, BackendAnswer answer)
{
    const std::optional<Json> body = answer.json();
    // The clock gives milliseconds while fromAnswer counts in seconds, hence the division.
    std::optional<CloudSession> session =
            body ? CloudSession::fromAnswer(*body, Clock::instance().nowMs() / 1000) : std::nullopt;
    // The client may have been destroyed while the request ran, and then there is nowhere to keep
    // the session. The caller reports this like an answer without one.
    if (!session || !client)
        co_return false;
    co_await client->adoptSession(std::move(*session));
    co_return true;
}

} // namespace

CloudAuthService &CloudAuthService::instance()
{
    static CloudAuthService service;
    return service;
}

QString CloudAuthService::notConfiguredText()
{
    return QStringLiteral("La cuenta en la nube no está configurada en esta versión.");
}

QString CloudAuthService::normalizeEmail(const QString &email)
{
    return email.trimmed().toLower();
}

bool CloudAuthService::isValidEmail(const QString &normalizedEmail)
{
    // Compiled once, on the first call. A text passes with exactly one "@", no whitespace, and a
    // dot inside the part after the "@" with something on both sides of it; an empty text fails.
    static const QRegularExpression pattern = EcmaRegex::compile(QStringLiteral(R"(^[^@\s]+@[^@\s]+\.[^@\s]+$)"));
    return pattern.match(normalizedEmail).hasMatch();
}

bool CloudAuthService::available() const
{
    return SupabaseClientHolder::clientOrNull() != nullptr;
}

std::optional<QString> CloudAuthService::currentEmail() const
{
    SupabaseClient *client = SupabaseClientHolder::clientOrNull();
    if (!client || !client->session())
        return std::nullopt;
    // May be an empty string for a session without an address. That still counts as signed in,
    // because isLoggedIn only asks whether there is a value.
    return client->session()->email;
}

QCoro::Task<std::optional<QString>> CloudAuthService::sendOtp(QString email)
{
    QPointer<SupabaseClient> client = SupabaseClientHolder::clientOrNull();
    if (!client)
        co_return notConfiguredText();
    const QString address = normalizeEmail(email);
    if (!isValidEmail(address))
        co_return kInvalidEmail;
    // The checks above come first, so a malformed address costs no request and gets its own text
    // instead of the connection one.
    const BackendAnswer answer = co_await client->backend().sendOtp(address);
    if (answer.isSuccess())
        co_return std::nullopt;
    co_return failureText(answer, QStringLiteral("No se pudo enviar el código. Revisa tu conexión."));
}

QCoro::Task<std::optional<QString>> CloudAuthService::verifyOtp(QString email, QString code)
{
    QPointer<SupabaseClient> client = SupabaseClientHolder::clientOrNull();
    if (!client)
        co_return notConfiguredText();
    // Normalised the same way as in sendOtp, so the code is checked against the very address it
    // was requested for.
    const QString address = normalizeEmail(email);
    const QString trimmedCode = code.trimmed();
    if (trimmedCode.isEmpty())
        co_return QStringLiteral("Ingresa el código que recibiste por email.");
    const BackendAnswer answer = co_await client->backend().verifyOtp(address, trimmedCode);
    if (answer.isSuccess()) {
        const bool signedIn = co_await adoptAnswerSession(client, answer);
        // A success status alone is not enough: without both tokens and a user id there is no
        // session to keep, so the user is told the code failed.
        if (!signedIn)
            co_return QStringLiteral("Código inválido o expirado.");
        co_return std::nullopt;
    }
    co_return failureText(answer, QStringLiteral("No se pudo verificar el código."));
}

QCoro::Task<std::optional<QString>> CloudAuthService::signInWithPassword(QString email, QString password)
{
    QPointer<SupabaseClient> client = SupabaseClientHolder::clientOrNull();
    if (!client)
        co_return notConfiguredText();
    const QString address = normalizeEmail(email);
    if (!isValidEmail(address))
        co_return kInvalidEmail;
    // The password is neither trimmed nor changed in any way, since spaces may belong to it. Only
    // an empty one is stopped here.
    if (password.isEmpty())
        co_return QStringLiteral("Ingresa tu contraseña.");
    const BackendAnswer answer = co_await client->backend().signInWithPassword(address, password);
    if (answer.isSuccess()) {
        const bool signedIn = co_await adoptAnswerSession(client, answer);
        if (!signedIn)
            co_return QStringLiteral("Email o contraseña incorrectos.");
        co_return std::nullopt;
    }
    co_return failureText(answer, QStringLiteral("No se pudo iniciar sesión. Revisa tu conexión."));
}

QCoro::Task<> CloudAuthService::signOut()
{
    QPointer<SupabaseClient> client = SupabaseClientHolder::clientOrNull();
    if (!client || !client->session())
        co_return;
    // What this account changed lately goes up to it while its session still holds.
    co_await CloudAuthEvents::instance().runSignOutSteps();
    // Checked again because the steps above suspend: the session may have ended or the client gone
    // in the meantime.
    if (!client || !client->session())
        co_return;
    // Token and expiry are copied now, because clearSession removes the session they are read
    // from.
    const QString accessToken = client->session()->accessToken;
    // The comparison is strict: with expiresAt 1000, a token is valid at second 999 and no longer
    // at 1000.
    const bool tokenValid = Clock::instance().nowMs() / 1000 < client->session()->expiresAt;
    // Forgotten here first: the record goes even when the backend cannot be told.
    co_await client->clearSession();
    // An expired token would only be refused; the backend lets it lapse.
    if (!client || !tokenValid)
        co_return;
    // The outcome changes nothing, as the session is already forgotten on this device.
    const BackendAnswer ignored = co_await client->backend().logout(accessToken);
    Q_UNUSED(ignored);
}

} // namespace tesk
