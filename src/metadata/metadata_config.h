#pragma once

#include <QString>

#include <QCoro/QCoroTask>

namespace tesk {

// The user's service keys: the TMDB token, the fan-art key and the OMDb key. They live
// in the secure store under "tmdb_read_token", "fanart_api_key" and "omdb_api_key",
// never in the preference store; `init` moves a plain preference of those names there.
// With no secure store the keys read empty and the setters report failure.
class MetadataConfig {
public:
    static const QString kTmdbTokenKey;
    static const QString kFanartKey;
    static const QString kOmdbKey;

    // Hands the stored TMDB token and OMDb key to their clients (the built-in ones when
    // none is stored). Awaited at start before the other services come up.
    static QCoro::Task<> init();
    static QCoro::Task<QString> getTmdbToken();
    static QCoro::Task<QString> getFanartKey();
    // The empty text removes the stored key. False when the secure store failed; the
    // token in use changes only when it was stored.
    static QCoro::Task<bool> setTmdbToken(QString token);
    static QCoro::Task<bool> setFanartKey(QString key);
};

} // namespace tesk
