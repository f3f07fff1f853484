#pragma once

#include "metadata/metadata_answer.h"
#include "metadata/visual_metadata.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace tesk {

enum class OmdbContentType { movie, series };

// Looks a film or series up by title in OMDb, the fallback when TMDB found nothing.
// Every failure gives none; nothing is retried here.
class OmdbClient {
public:
    static std::optional<QString> apiKey();
    // The key without surrounding blanks when that is not empty, else the built-in key.
    static void setUserApiKey(const std::optional<QString> &key);
    static bool isConfigured();

    static QCoro::Task<MetadataAnswer> fetchByTitle(QString title, OmdbContentType type,
                                                    std::optional<int> year = std::nullopt);
    // The very same request as fetchByTitle.
    static QCoro::Task<MetadataAnswer> search(QString title, OmdbContentType type, std::optional<int> year);

    static constexpr qint64 kResponseTimeoutMs = 5'000;
};

// Turns an OMDb answer into a record. Throws MetadataMappingError for a rating that is
// not a number.
class OmdbMapper {
public:
    static VisualMetadata toVisualMetadata(const QString &contentId, const Json &answer);
};

} // namespace tesk
