/*
 * Writes a probe's validators to JSON, reads them back and weighs a stored probe against a fresh
 * one. As the status is lost on the way, a probe read back passes the success test in matches()
 * whatever its status was when written.
 */
#include "content/network/http_probe_result.h"

#include <cmath>

namespace tesk {

Json HttpProbeResult::toJson() const
{
    Json out = Json::object();
    if (contentLength)
        out["contentLength"] = *contentLength;
    if (lastModified)
        out["lastModified"] = json::str(*lastModified);
    if (etag)
        out["etag"] = json::str(*etag);
    return out;
}

std::optional<HttpProbeResult> HttpProbeResult::fromJson(const Json &object)
{
    if (!object.is_object())
        return std::nullopt;
    HttpProbeResult probe;
    if (auto it = object.find("contentLength"); it != object.end() && !it->is_null()) {
        if (it->is_number_integer()) {
            probe.contentLength = it->get<qint64>();
        } else if (it->is_number_float()) {
            const double value = it->get<double>();
            // Keeps the cast below defined: 9.2e18 lies just under the qint64 limit of 2^63. A
            // length of 1234.9 becomes 1234.
            if (!std::isfinite(value) || std::fabs(value) >= 9.2e18)
                return std::nullopt;
            probe.contentLength = qint64(std::trunc(value));
        } else {
            return std::nullopt;
        }
    }
    // The pairs hold pointers into `probe`, so writing through `field` fills its members.
    for (const auto &[key, field] : {std::pair{"lastModified", &probe.lastModified}, std::pair{"etag", &probe.etag}}) {
        auto it = object.find(key);
        if (it == object.end() || it->is_null())
            continue;
        if (!it->is_string())
            return std::nullopt;
        *field = json::qstr(it->get<std::string>());
    }
    return probe;
}

bool HttpProbeResult::matches(const std::optional<HttpProbeResult> &other) const
{
    // Only the stored status is tested here, not this probe's own.
    if (!other || other->statusCode < 200 || other->statusCode > 299)
        return false;
    // Differing tags end the check, even when the lengths agree; an empty tag counts as absent.
    if (etag && other->etag && !etag->isEmpty() && !other->etag->isEmpty())
        return *etag == *other->etag;
    if (contentLength && other->contentLength && *contentLength > 0 && *other->contentLength > 0)
        return *contentLength == *other->contentLength;
    if (lastModified && other->lastModified && !lastModified->isEmpty() && !other->lastModified->isEmpty())
        return *lastModified == *other->lastModified;
    return false;
}

} // namespace tesk
