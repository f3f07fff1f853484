#include "content/network/gzip.h"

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
    GzipInflateStream stream(compressed, maxBytes);
    QByteArray out;
    QByteArray chunk;
    while (true) {
        switch (stream.next(chunk)) {
        case GzipInflateStream::State::Data:
            // Room by doubling, never past the bound. reserve() grows a large block
            // where it lies (the heap moves its pages); append() alone copies it into a
            // new block twice its size at every step, the old one still held: near the
            // bound that took three times the bound.
            if (out.capacity() - out.size() < chunk.size())
                out.reserve(std::min<qint64>(maxBytes, std::max<qint64>(out.size() + chunk.size(), 2 * out.capacity())));
            out.append(chunk);
            continue;
        case GzipInflateStream::State::End:
            result.outcome = Outcome::Ok;
            result.bytes = std::move(out);
            return result;
        case GzipInflateStream::State::Invalid:
            return result;
        case GzipInflateStream::State::TooLarge:
            result.outcome = Outcome::TooLarge;
            return result;
        }
    }
}

struct GzipInflateStream::Inflater {
    z_stream stream{};
    bool ready = false;
    ~Inflater()
    {
        if (ready)
            inflateEnd(&stream);
    }
};

GzipInflateStream::GzipInflateStream(QByteArray compressed, qint64 maxBytes, qint64 chunkBytes)
    : m_inflater(std::make_unique<Inflater>()), m_compressed(std::move(compressed)), m_maxBytes(maxBytes),
      m_chunkBytes(std::max<qint64>(1, chunkBytes))
{
    if (!Gzip::looksCompressed(m_compressed)) {
        m_finished = State::Invalid;
        return;
    }
    // 16 + MAX_WBITS: gzip framing only (header and CRC checked).
    m_inflater->ready = inflateInit2(&m_inflater->stream, 16 + MAX_WBITS) == Z_OK;
    if (!m_inflater->ready)
        m_finished = State::Invalid;
}

GzipInflateStream::~GzipInflateStream() = default;

GzipInflateStream::State GzipInflateStream::next(QByteArray &chunk)
{
    chunk.clear();
    if (m_finished != State::Data)
        return m_finished;
    z_stream &stream = m_inflater->stream;
    const auto *base = reinterpret_cast<const Bytef *>(m_compressed.constData());
    const qint64 size = m_compressed.size();
    // Room for at most one byte past the limit: enough to see that it is exceeded.
    const qint64 room = std::max<qint64>(1, std::min<qint64>(m_chunkBytes, m_maxBytes + 1 - m_total));
    chunk.resize(room);
    qint64 filled = 0;
    while (filled < room) {
        if (stream.avail_in == 0 && m_consumed < size) {
            const qint64 take = std::min<qint64>(size - m_consumed, 1 << 30);
            stream.next_in = const_cast<Bytef *>(base + m_consumed);
            stream.avail_in = uInt(take);
            m_consumed += take;
        }
        stream.next_out = reinterpret_cast<Bytef *>(chunk.data() + filled);
        stream.avail_out = uInt(room - filled);
        const int status = inflate(&stream, Z_NO_FLUSH);
        filled = room - qint64(stream.avail_out);
        if (status == Z_STREAM_END) {
            // Another member may follow; anything else after the data is ignored.
            const bool anotherMember = stream.avail_in >= 2 && stream.next_in[0] == 0x1f && stream.next_in[1] == 0x8b;
            if (!anotherMember || inflateReset(&stream) != Z_OK) {
                m_finished = State::End;
                break;
            }
            continue;
        }
        if (status == Z_BUF_ERROR && stream.avail_in == 0 && m_consumed == size) {
            m_finished = State::Invalid; // input ran out before the end of the member
            break;
        }
        if (status != Z_OK && status != Z_BUF_ERROR) {
            m_finished = State::Invalid; // corrupt data
            break;
        }
    }
    chunk.resize(filled);
    m_total += filled;
    if (m_total > m_maxBytes) {
        m_finished = State::TooLarge;
        chunk.clear();
        return m_finished;
    }
    if (m_finished == State::Invalid) {
        chunk.clear();
        return m_finished;
    }
    if (filled > 0)
        return State::Data;
    return m_finished == State::Data ? next(chunk) : m_finished;
}

} // namespace tesk
