#pragma once

#include "metadata/metadata_answer.h"

#include <QMap>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace tesk {

// The one client of the TMDB web service (API version 3): title search, details with
// credits, videos and external ids, and the episodes of one season. Its only state is
// the user's token; the language is read from the interface language at each request,
// so changes apply to the next request. Every failure gives none (never throws).
class TmdbClient {
public:
    static std::optional<QString> userToken();
    static void setUserToken(std::optional<QString> token);

    // The user's token when set and not empty, else the built-in one (empty unless the
    // program was built with one).
    static QString token();
    static bool isConfigured() { return !token().isEmpty(); }
    // "es-US", "pt-BR", "fr-FR" or "en-US".
    static QString language();

    static QCoro::Task<MetadataAnswer> searchMovie(QString query, std::optional<int> year = std::nullopt);
    static QCoro::Task<MetadataAnswer> searchTv(QString query, std::optional<int> year = std::nullopt);
    static QCoro::Task<MetadataAnswer> movieDetails(qint64 id);
    static QCoro::Task<MetadataAnswer> tvDetails(qint64 id);
    static QCoro::Task<MetadataAnswer> tvSeason(int season, QString tvId);

    // The first element of "results" when that is a non-empty list.
    static std::optional<Json> bestResult(const std::optional<Json> &answer);

    // How a token travels: exactly 32 UTF-16 units is a version-3 key (query "api_key",
    // only "Accept"); anything else is a read-access token (Bearer).
    static bool isV3Key(const QString &token) { return token.size() == 32; }
    static QMap<QString, QString> headersFor(const QString &token);
    // base + path + "?" + the query, with "api_key" first for a version-3 key.
    static QString addressFor(const QString &token, const QString &path, QList<QPair<QString, QString>> query);
};

// Full TMDB image addresses from the paths of its answers.
class TmdbImageUrlBuilder {
public:
    static QString base(); // the image host + "/t/p"
    static std::optional<QString> poster(const std::optional<QString> &path);   // "/w500"
    static std::optional<QString> backdrop(const std::optional<QString> &path); // "/w1280"
    static std::optional<QString> still(const std::optional<QString> &path);    // "/w300"
};

} // namespace tesk
