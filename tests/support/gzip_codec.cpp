/*
 * Turns bytes into one gzip stream and back with zlib, holding everything in memory. Compression
 * makes a single pass into a buffer sized beforehand; decompression cannot know its size, so it
 * loops over a fixed buffer. A zlib failure comes back as an empty array or as nothing.
 */
#include "support/gzip_codec.h"

#include <zlib.h>

namespace tesk::testing {

namespace {
constexpr int kGzipWindowBits = 15 + 16; // zlib's way of asking for a gzip header and trailer
}

QByteArray gzipCompress(QByteArrayView data)
{
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // The bound leaves room for the whole result: one deflate call must reach Z_STREAM_END, as
    // there is no loop to go on with a full buffer.
    QByteArray out(qsizetype(deflateBound(&stream, uLong(data.size()))) + 32, Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return result == Z_STREAM_END ? out : QByteArray();
}

std::optional<QByteArray> gzipDecompress(QByteArrayView data)
{
    z_stream stream{};
    if (inflateInit2(&stream, kGzipWindowBits) != Z_OK)
        return std::nullopt;
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    stream.avail_in = uInt(data.size());
    QByteArray out;
    char buffer[16384];
    int result = Z_OK;
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef *>(buffer);
        stream.avail_out = sizeof buffer;
        result = inflate(&stream, Z_NO_FLUSH);
        out.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
    }
    // Input cut short ends the loop with an error code, and bytes after the trailer stay in
    // avail_in; both are refused.
    const bool complete = result == Z_STREAM_END && stream.avail_in == 0;
    inflateEnd(&stream);
    return complete ? std::optional<QByteArray>(out) : std::nullopt;
}

} // namespace tesk::testing
