#pragma once

#include "content/xml/single_byte_encoding.h"

#include <QByteArray>

#include <optional>
#include <string_view>
#include <vector>

namespace tesk {

// Cleans a UTF-8 byte stream that arrives in chunks: malformed sequences become
// U+FFFD, and a sequence split between two chunks is joined, not replaced. Valid
// chunks pass through without a copy (checked by simdjson's validator).
//
// With a single-byte encoding to fall back on (the one a document declares), a byte
// that is not part of well-formed UTF-8 is read in that encoding instead: a guide
// declared Latin-1 may hold Latin-1 bytes or, as many providers send it, UTF-8, and
// both read right. Well-formed UTF-8 of more than one byte is next to never real
// Latin-1 text ("Ã©" and the like).
class Utf8Repair {
public:
    explicit Utf8Repair(std::optional<SingleByteEncoding> fallback = std::nullopt) : m_fallback(fallback) {}

    // The clean pieces of `chunk`, in order; they stay valid until the next call.
    // `last` flushes a sequence left unfinished at the very end (it becomes U+FFFD, or
    // is read in the fallback encoding).
    const std::vector<std::string_view> &next(std::string_view chunk, bool last);

    // Whether any replacement was made so far.
    bool repaired() const { return m_repaired; }

private:
    std::string_view clean(std::string_view bytes, QByteArray &storage);

    std::optional<SingleByteEncoding> m_fallback;
    QByteArray m_carry;
    QByteArray m_carryStorage;
    QByteArray m_bodyStorage;
    std::vector<std::string_view> m_pieces;
    bool m_repaired = false;
};

} // namespace tesk
