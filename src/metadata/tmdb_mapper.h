#pragma once

#include "metadata/visual_metadata.h"

#include <optional>
#include <stdexcept>

namespace tesk {

// A field of an answer had the wrong JSON type: the title counts as not found.
class MetadataMappingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Turns a TMDB film or series answer into a record. The details answer is the source
// when there is one, else the search result it was found through (title and id fall
// back to the search result). Throws MetadataMappingError on a field of the wrong type.
class TmdbMapper {
public:
    static VisualMetadata movieToVisualMetadata(const QString &contentId, const std::optional<Json> &details,
                                                const Json &searchResult);
    static VisualMetadata tvToVisualMetadata(const QString &contentId, const std::optional<Json> &details,
                                             const Json &searchResult);
};

} // namespace tesk
