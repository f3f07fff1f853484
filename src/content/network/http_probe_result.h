#pragma once

#include "platform/json/json.h"

#include <QString>

#include <optional>

namespace tesk {

// The change probe of a download: the status and the three validators of the
// response. Stored beside cached playlists and as the refresh baseline; decides
// whether a remote playlist is unchanged. Immutable value.
struct HttpProbeResult {
    int statusCode = 200; // 200 for a probe read back from JSON
    std::optional<qint64> contentLength;
    std::optional<QString> lastModified; // the "last-modified" value, unchanged
    std::optional<QString> etag;         // the "etag" value, unchanged (quotes and weak prefix kept)

    // {"contentLength", "lastModified", "etag"}, each only when present; the status is not stored.
    Json toJson() const;
    // Reads toJson()'s form with status 200; nullopt when a key holds another JSON type
    // (a fractional length is cut to a whole number).
    static std::optional<HttpProbeResult> fromJson(const Json &object);

    // Whether this fresh probe shows the same resource as the stored `other`. The first
    // validator both carry decides: entity tags, then lengths above 0, then modification
    // times. No common validator, or a stored probe that was not a success, never matches.
    bool matches(const std::optional<HttpProbeResult> &other) const;

    bool operator==(const HttpProbeResult &) const = default;
};

} // namespace tesk
