/*
 * Tries a credential against its service with one small request and turns whatever comes back into
 * a status and a translated message. Each public method trims its input, stops early when nothing
 * is left, and builds the address its service expects. Both then share probe(), which sorts out
 * transport failures first and reads the HTTP status only when there was an answer. A TMDB token
 * that passes is also put to use, while a fan-art key is only tested.
 */
#include "metadata/metadata_api_validator.h"

#include "platform/i18n/app_strings.h"
#include "metadata/metadata_endpoints.h"
#include "metadata/tmdb_client.h"
#include "content/network/http_request.h"
#include "content/network/url_encoding.h"
#include "content/security/credential_masker.h"

namespace tesk {

namespace {

// A translated outcome with the service's name and the answer's status filled in.
QString named(QString text, const QString &service, int status = 0)
{
    // A text without {code} passes through unchanged, which is why the time-out and TLS messages
    // can leave the status at its default of 0.
    text.replace(QStringLiteral("{service}"), service);
    return text.replace(QStringLiteral("{code}"), QString::number(status));
}

} // namespace

QCoro::Task<ApiValidationResult> MetadataApiValidator::validateTmdbKey(QString token)
{
    // Blanks around a pasted token are dropped, and the trimmed form is the one tested, masked and
    // stored. A token of blanks alone counts as missing and sends no request.
    const QString trimmed = token.trimmed();
    if (trimmed.isEmpty())
        co_return ApiValidationResult{ApiValidationStatus::missing, AppStrings::tr(QStringLiteral("No hay token de TMDB configurado."))};
    const QString address = TmdbClient::addressFor(
            trimmed, QStringLiteral("/3/search/movie"),
            {{QStringLiteral("query"), QStringLiteral("Avatar")}, {QStringLiteral("language"), QStringLiteral("en-US")}});
    QMap<QString, QString> headers = TmdbClient::headersFor(trimmed);
    // The false means that a 403 from TMDB is not held against the token; the token itself goes
    // along so that probe() can mask it in error texts.
    ApiValidationResult result = co_await probe(address, std::move(headers), QStringLiteral("TMDB"), false, trimmed);
    // Only a token the service accepted replaces the one in use.
    if (result.status == ApiValidationStatus::valid)
        TmdbClient::setUserToken(trimmed);
    co_return result;
}

QCoro::Task<ApiValidationResult> MetadataApiValidator::validateFanartKey(QString key)
{
    const QString trimmed = key.trimmed();
    if (trimmed.isEmpty())
        co_return ApiValidationResult{ApiValidationStatus::missing, AppStrings::tr(QStringLiteral("No hay API key de Fanart configurada."))};
    // The key travels in the address here, so it is form-encoded to keep characters such as "&"
    // from splitting the query.
    const QString address = MetadataEndpoints::current().fanartBase + QStringLiteral("/v3/movies/19995?") +
                            UrlEncoding::formQuery({{QStringLiteral("api_key"), trimmed}});
    QMap<QString, QString> headers{{QStringLiteral("Accept"), QStringLiteral("application/json")}};
    co_return co_await probe(address, std::move(headers), QStringLiteral("Fanart"), true, trimmed);
}

QCoro::Task<ApiValidationResult> MetadataApiValidator::probe(QString address, QMap<QString, QString> headers,
                                                             QString label, bool rejectOn403, QString secret)
{
    HttpRequest::Options options;
    options.timeouts = {kConnectTimeoutMs, kResponseTimeoutMs, std::nullopt};
    options.requireUtf8 = true; // the body is read as strict UTF-8 before the status counts
    const HttpRequest::Outcome outcome = co_await HttpRequest::get(address, headers, options);
    using S = ApiValidationStatus;
    // Settled before the status, which means something only when an answer arrived. All cases but
    // the first two return from here.
    switch (outcome.failure) {
    case HttpRequest::Failure::None:
    case HttpRequest::Failure::Cancelled: // only a piece receiver cancels, and this request has none
        break;
    case HttpRequest::Failure::TimedOut:
        co_return ApiValidationResult{S::networkError, named(AppStrings::tr(QStringLiteral("{service}: la petición tardó demasiado.")), label)};
    case HttpRequest::Failure::NoConnection: {
        // The network layer's words may quote the address: the key never goes out with them.
        QString reason = outcome.errorText.isEmpty() ? QStringLiteral("connection failed") : outcome.errorText;
        // The key is never empty here, as both callers return early on a blank one; replacing an
        // empty text would put the mask between all the characters.
        reason.replace(secret, CredentialMasker::mask());
        // A key with special characters appears in an address in its encoded form, which the plain
        // replacement misses: "a+b" stands there as "a%2Bb".
        reason.replace(UrlEncoding::formValue(secret), CredentialMasker::mask());
        co_return ApiValidationResult{S::networkError, AppStrings::tr(QStringLiteral("Sin conexión: {reason}.")).replace(QStringLiteral("{reason}"), reason)};
    }
    case HttpRequest::Failure::Tls:
        co_return ApiValidationResult{S::networkError, named(AppStrings::tr(QStringLiteral("Error SSL al conectar con {service}.")), label)};
    case HttpRequest::Failure::BadBody:
        // named() fills in only the service and the code, so {error} is replaced afterwards, with
        // a fixed word instead of the network layer's own text.
        co_return ApiValidationResult{S::networkError, named(AppStrings::tr(QStringLiteral("{service}: error inesperado: {error}.")), label).replace(QStringLiteral("{error}"), QStringLiteral("FormatException"))};
    case HttpRequest::Failure::BadAddress:
        co_return ApiValidationResult{S::networkError, named(AppStrings::tr(QStringLiteral("{service}: error inesperado: {error}.")), label).replace(QStringLiteral("{error}"), QStringLiteral("ArgumentError"))};
    }
    // Only 200 proves the key good. Another success status, such as 204, falls through to the last
    // return and is reported as a network error.
    switch (outcome.status) {
    case 200:
        co_return ApiValidationResult{S::valid, named(AppStrings::tr(QStringLiteral("La clave de {service} es válida (HTTP {code}).")), label, 200)};
    case 401:
        co_return ApiValidationResult{S::invalid, named(AppStrings::tr(QStringLiteral("La clave de {service} no es válida (HTTP {code}).")), label, 401)};
    case 429:
        co_return ApiValidationResult{S::rateLimited, named(AppStrings::tr(QStringLiteral("{service}: límite de peticiones alcanzado (HTTP {code}).")), label, 429)};
    default:
        break;
    }
    // The same 403 reads differently by service: for Fanart it makes the key invalid, for TMDB it
    // ends below as a network error that shows the code.
    if (outcome.status == 403 && rejectOn403)
        co_return ApiValidationResult{S::invalid, named(AppStrings::tr(QStringLiteral("La clave de {service} no es válida (HTTP {code}).")), label, 403)};
    // Whatever is left, a 500 for example, says nothing certain about the key, so it is not called
    // invalid.
    co_return ApiValidationResult{S::networkError,
                                  named(AppStrings::tr(QStringLiteral("{service} respondió HTTP {code}.")), label, outcome.status)};
}

} // namespace tesk
