/*
 * Inflates a complete gzip body held in memory, growing the output by at most 256 KiB per pass.
 * Each pass feeds input if needed, inflates, trims the output to what was written, then stops,
 * goes on or starts a following member. Bytes are handed out only with the outcome Ok; in the
 * other cases the partial output is dropped.
 */
#include "core/network/gzip.h"

#include <zlib.h>

#include <algorithm>

namespace tesk {

bool Gzip::looksCompressed(const QByteArray &bytes)
{
    return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1f
        && static_cast<unsigned char>(bytes[1]) == 0x8b;
}

Gzip::Result Gzip::decompress(const QByteArray &compressed, qint64 maxBytes)
{
    Result result;
    if (!looksCompressed(compressed))
        return result;

    z_stream stream{};
    // 16 + MAX_WBITS: gzip framing only (header and CRC checked).
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        return result;

    const auto *input = reinterpret_cast<const Bytef *>(compressed.constData());
    qint64 remaining = compressed.size();
    QByteArray out;
    constexpr qint64 kChunk = 256 * 1024;
    bool ended = false;

    while (true) {
        if (stream.avail_in == 0 && remaining > 0) {
            // zlib counts its input in a uInt while the size here is 64-bit, so at most 1 GiB is
            // handed over at a time.
            const qint64 take = std::min<qint64>(remaining, 1 << 30);
            stream.next_in = const_cast<Bytef *>(input);
            stream.avail_in = uInt(take);
            input += take;
            remaining -= take;
        }
        const qint64 used = out.size();
        // Room for at most one byte past the limit: enough to see that it is exceeded.
        const qint64 room = std::max<qint64>(1, std::min<qint64>(kChunk, maxBytes + 1 - used));
        // With maxBytes 300000 and a full first pass of 262144 bytes, the second gets 300001 -
        // 262144 = 37857, so byte 300001 can still arrive and show the excess.
        out.resize(used + room);
        stream.next_out = reinterpret_cast<Bytef *>(out.data() + used);
        stream.avail_out = uInt(room);
        const int status = inflate(&stream, Z_NO_FLUSH);
        // Cuts off the room inflate left unused, so that out.size() is the count of bytes
        // produced; the limit test and the next write position rely on it.
        out.resize(used + (room - qint64(stream.avail_out)));
        if (out.size() > maxBytes) {
            inflateEnd(&stream);
            result.outcome = Outcome::TooLarge;
            return result;
        }
        if (status == Z_STREAM_END) {
            ended = true;
            // Another member may follow; anything else after the data is ignored.
            if (stream.avail_in == 0 && remaining == 0)
                break;
            const auto *next = stream.next_in;
            const bool anotherMember = stream.avail_in >= 2 ? (next[0] == 0x1f && next[1] == 0x8b) : false;
            if (!anotherMember)
                break;
            if (inflateReset(&stream) != Z_OK)
                break;
            // The new member counts as unfinished until its own end is reached, so a second member
            // cut short makes the whole result Invalid.
            ended = false;
            continue;
        }
        if (status == Z_BUF_ERROR && stream.avail_in == 0 && remaining == 0)
            break; // input ran out before the end of the member
        if (status != Z_OK && status != Z_BUF_ERROR)
            break; // corrupt data
    }
    inflateEnd(&stream);
    if (!ended)
        return result;
    result.outcome = Outcome::Ok;
    result.bytes = std::move(out);
    return result;
}

} // namespace tesk
