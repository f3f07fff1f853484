#pragma once

#include "content/models/epg_library.h"

#include <QByteArray>

#include <optional>
#include <string_view>

namespace tesk {

// The stored form of a guide, the JSON of EpgLibrary::toJson() written and read
// without building a JSON tree: a guide of hundreds of thousands of programmes is
// written straight into one buffer and read member by member (simdjson on-demand).
// Pure functions for worker threads.
class EpgLibraryCodec {
public:
    // Compact JSON, keys in the records' order, absent optionals left out.
    static QByteArray encode(const EpgLibrary &library);
    // None for text that is not JSON or a record of the wrong shape.
    static std::optional<EpgLibrary> decode(std::string_view json);
    // The same over a file (read here, so the reading stays in the caller's worker).
    static std::optional<EpgLibrary> decodeFile(const QString &path);
};

} // namespace tesk
