#pragma once

#include "platform/json/json.h"

#include <optional>

namespace tesk {

// What a metadata service gave for one request: the answer object, or none. A none that
// came from a passing failure (no connection, a time-out, a TLS failure, 429 or a server
// error) is `transient`: it says nothing about the title, so nothing may be marked for it.
struct MetadataAnswer {
    std::optional<Json> object;
    bool transient = false;

    static MetadataAnswer none() { return {}; }
};

} // namespace tesk
