#pragma once

#include <QByteArray>

#include <string_view>
#include <vector>

namespace tesk {

// Cleans a UTF-8 byte stream that arrives in chunks: malformed sequences become
// U+FFFD, and a sequence split between two chunks is joined, not replaced. Valid
// chunks pass through without a copy (checked by simdjson's validator).
class Utf8Repair {
public:
    // The clean pieces of `chunk`, in order; they stay valid until the next call.
    // `last` flushes a sequence left unfinished at the very end (it becomes U+FFFD).
    const std::vector<std::string_view> &next(std::string_view chunk, bool last);

    // Whether any replacement was made so far.
    bool repaired() const { return m_repaired; }

private:
    std::string_view clean(std::string_view bytes, QByteArray &storage);

    QByteArray m_carry;
    QByteArray m_carryStorage;
    QByteArray m_bodyStorage;
    std::vector<std::string_view> m_pieces;
    bool m_repaired = false;
};

} // namespace tesk
