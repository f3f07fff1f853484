#include "content/xml/utf8_repair.h"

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
    for (size_t back = 1; back <= 3 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(bytes[size - back]);
        if (isContinuation(byte))
            continue;
        const int length = sequenceLength(byte);
        return length > int(back) ? size - back : size;
    }
    return size;
}

// The length of the well-formed UTF-8 sequence `bytes` starts with (Unicode's table
// of well-formed byte sequences); 0 when it starts with none.
int wellFormedLength(std::string_view bytes)
{
    const auto at = [&bytes](size_t i, unsigned char low, unsigned char high) {
        return i < bytes.size() && static_cast<unsigned char>(bytes[i]) >= low
            && static_cast<unsigned char>(bytes[i]) <= high;
    };
    const auto lead = static_cast<unsigned char>(bytes[0]);
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return at(1, 0x80, 0xBF) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
        const unsigned char high = lead == 0xED ? 0x9F : 0xBF;
        return at(1, low, high) && at(2, 0x80, 0xBF) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
        const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
        return at(1, low, high) && at(2, 0x80, 0xBF) && at(3, 0x80, 0xBF) ? 4 : 0;
    }
    return 0;
}

void appendUtf8(QByteArray &out, char16_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Well-formed UTF-8 as it is; every other byte read in `encoding`.
QByteArray decodeMixed(std::string_view bytes, const SingleByteEncoding &encoding)
{
    QByteArray out;
    out.reserve(qsizetype(bytes.size() + bytes.size() / 2));
    size_t i = 0;
    while (i < bytes.size()) {
        size_t ascii = i;
        while (ascii < bytes.size() && static_cast<unsigned char>(bytes[ascii]) < 0x80)
            ++ascii;
        out.append(bytes.data() + i, qsizetype(ascii - i));
        i = ascii;
        if (i == bytes.size())
            break;
        const int length = wellFormedLength(bytes.substr(i));
        if (length > 0) {
            out.append(bytes.data() + i, length);
            i += size_t(length);
        } else {
            appendUtf8(out, encoding.character(static_cast<unsigned char>(bytes[i++])));
        }
    }
    return out;
}

} // namespace

std::string_view Utf8Repair::clean(std::string_view bytes, QByteArray &storage)
{
    if (simdjson::validate_utf8(bytes.data(), bytes.size()))
        return bytes;
    m_repaired = true;
    // `bytes` may lie in `storage`: the new text is made before it is replaced.
    if (m_fallback)
        storage = decodeMixed(bytes, *m_fallback);
    else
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
