#pragma once

#include <QMap>
#include <QString>

#include <QCoro/QCoroTask>

namespace tesk {

enum class ApiValidationStatus { missing, valid, invalid, rateLimited, networkError };

struct ApiValidationResult {
    ApiValidationStatus status = ApiValidationStatus::networkError;
    QString message; // English, shown as it is; never holds the key
};

// Tests a TMDB token or a fan-art key with one request each. Never throws; every
// outcome is a result with a message.
class MetadataApiValidator {
public:
    // A valid token becomes the one the enrichment uses until the next start or the next
    // stored token; any other outcome keeps the token in use.
    QCoro::Task<ApiValidationResult> validateTmdbKey(QString token);
    QCoro::Task<ApiValidationResult> validateFanartKey(QString key);

    static constexpr qint64 kConnectTimeoutMs = 15'000;
    static constexpr qint64 kResponseTimeoutMs = 15'000;

private:
    static QCoro::Task<ApiValidationResult> probe(QString address, QMap<QString, QString> headers, QString label,
                                                  bool rejectOn403, QString secret);
};

} // namespace tesk
