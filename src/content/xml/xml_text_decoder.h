#pragma once

#include "content/xml/utf8_repair.h"

#include <QByteArray>

#include <optional>
#include <string_view>
#include <vector>

namespace tesk {

// An XML document's bytes, arriving in chunks, as clean UTF-8 pieces for the event
// reader: read in the encoding its declaration names when that is a single-byte one
// (SingleByteEncoding: a byte that is not part of well-formed UTF-8 is read in it), as
// UTF-8 with malformed sequences repaired otherwise (no declaration, a byte order
// mark, UTF-8 declared, or a name not known here). The declaration may come split
// between chunks: the first bytes are held until it is whole.
class XmlTextDecoder {
public:
    // The pieces of `chunk` (and of those held before it), in order; they stay valid
    // until the next call. `last` ends the document.
    const std::vector<std::string_view> &next(std::string_view chunk, bool last);

private:
    std::optional<Utf8Repair> m_repair; // once the declaration was read
    QByteArray m_head;                  // the first bytes, until then
    std::vector<std::string_view> m_none;
};

} // namespace tesk
