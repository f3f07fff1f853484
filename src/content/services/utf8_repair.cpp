/*
 * Turns a chunked byte stream into valid UTF-8 pieces. A call to next first completes the sequence
 * held in m_carry, then sets aside a new unfinished tail, and passes what is left through clean.
 * Chunks must arrive in order, since the carried bytes link one call to the next.
 */
#include "content/services/utf8_repair.h"

#include <QString>

#include <simdjson.h>

namespace tesk {

namespace {

bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// The length a lead byte announces; 0 for a byte that cannot start a sequence.
int sequenceLength(unsigned char byte)
{
    if (byte < 0x80)
        return 1;
    // 0xC0 and 0xC1 could only begin overlong forms, so they fall through to 0.
    if (byte >= 0xC2 && byte <= 0xDF)
        return 2;
    if (byte >= 0xE0 && byte <= 0xEF)
        return 3;
    if (byte >= 0xF0 && byte <= 0xF4)
        return 4;
    return 0;
}

// Where a sequence left unfinished at the end of `bytes` starts; size() when none.
size_t unfinishedTail(std::string_view bytes)
{
    const size_t size = bytes.size();
    // Three bytes back suffice: an unfinished sequence has at most three of its four bytes. E2 82
    // at the end gives length 3 > back 2, so the tail starts at size - 2.
    for (size_t back = 1; back <= 3 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(bytes[size - back]);
        if (isContinuation(byte))
            continue;
        const int length = sequenceLength(byte);
        return length > int(back) ? size - back : size;
    }
    return size;
}

} // namespace

std::string_view Utf8Repair::clean(std::string_view bytes, QByteArray &storage)
{
    // A valid piece views the memory passed in, which must outlive its use.
    if (simdjson::validate_utf8(bytes.data(), bytes.size()))
        return bytes;
    m_repaired = true;
    // `bytes` may view `storage` itself; the new array is built before the assignment replaces the
    // old one.
    storage = QString::fromUtf8(bytes.data(), qsizetype(bytes.size())).toUtf8();
    return std::string_view(storage.constData(), size_t(storage.size()));
}

const std::vector<std::string_view> &Utf8Repair::next(std::string_view chunk, bool last)
{
    m_pieces.clear();
    if (!m_carry.isEmpty()) {
        // Finish the sequence the previous chunk ended inside.
        const int wanted = sequenceLength(static_cast<unsigned char>(m_carry[0]));
        size_t taken = 0;
        while (m_carry.size() < wanted && taken < chunk.size() && isContinuation(static_cast<unsigned char>(chunk[taken])))
            m_carry.append(chunk[taken++]);
        chunk.remove_prefix(taken);
        const bool complete = m_carry.size() == wanted;
        if (complete || !chunk.empty() || last) {
            // The piece needs bytes that survive m_carry being refilled below.
            m_carryStorage = m_carry;
            m_carry.clear();
            m_pieces.push_back(clean(std::string_view(m_carryStorage.constData(), size_t(m_carryStorage.size())),
                                     m_carryStorage));
        } else {
            return m_pieces; // still unfinished: wait for more bytes
        }
    }
    if (!last) {
        const size_t tail = unfinishedTail(chunk);
        m_carry = QByteArray(chunk.data() + tail, qsizetype(chunk.size() - tail));
        chunk = chunk.substr(0, tail);
    }
    if (!chunk.empty())
        m_pieces.push_back(clean(chunk, m_bodyStorage));
    return m_pieces;
}

} // namespace tesk
