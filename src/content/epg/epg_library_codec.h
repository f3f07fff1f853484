#pragma once

#include "content/models/epg_library.h"
#include "platform/storage/safe_file.h"

#include <QByteArray>

#include <optional>
#include <string_view>

namespace tesk {

// The stored form of a guide, the JSON of EpgLibrary::toJson() written and read
// without building a JSON tree: a guide of hundreds of thousands of programmes is
// written straight into one buffer (or a piece at a time into a file) and read
// member by member (simdjson on-demand).
// Pure functions for worker threads.
class EpgLibraryCodec {
public:
    // Compact JSON, keys in the records' order, absent optionals left out.
    static QByteArray encode(const EpgLibrary &library);
    // The same text handed to `write` a piece at a time (a megabyte or so), for a file
    // written without the whole text in memory; false as soon as a write fails.
    static bool encodeTo(const EpgLibrary &library, const SafeFile::PieceWriter &write);
    // None for text that is not JSON or a record of the wrong shape.
    static std::optional<EpgLibrary> decode(std::string_view json);
    // The same over a file (read here, so the reading stays in the caller's worker).
    static std::optional<EpgLibrary> decodeFile(const QString &path);
};

} // namespace tesk
