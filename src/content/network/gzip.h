#pragma once

#include <QByteArray>

#include <memory>

namespace tesk {

// Inflates gzip data (RFC 1952; several members in a row are read as one stream)
// with a bound on the inflated size, so a small hostile body cannot fill the memory.
class Gzip {
public:
    enum class Outcome {
        Ok,       // `bytes` holds the inflated data
        Invalid,  // not gzip, corrupt or cut short
        TooLarge, // would inflate to more than the allowed size
    };
    struct Result {
        Outcome outcome = Outcome::Invalid;
        QByteArray bytes;
    };

    static Result decompress(const QByteArray &compressed, qint64 maxBytes);
    // Whether `bytes` start with the gzip magic number.
    static bool looksCompressed(const QByteArray &bytes);
};

// The same inflation a chunk at a time, so that a large body is never whole in memory
// once inflated. Keeps a reference to the compressed bytes.
class GzipInflateStream {
public:
    enum class State {
        Data,     // `chunk` holds the next inflated bytes
        End,      // every member read
        Invalid,  // not gzip, corrupt or cut short (chunks already given stay given)
        TooLarge, // the inflated total passed the bound
    };

    GzipInflateStream(QByteArray compressed, qint64 maxBytes, qint64 chunkBytes = 256 * 1024);
    ~GzipInflateStream();
    GzipInflateStream(const GzipInflateStream &) = delete;
    GzipInflateStream &operator=(const GzipInflateStream &) = delete;

    // The next chunk; `chunk` stays valid until the next call.
    State next(QByteArray &chunk);
    qint64 inflatedBytes() const { return m_total; }

private:
    struct Inflater;
    std::unique_ptr<Inflater> m_inflater;
    QByteArray m_compressed;
    qint64 m_maxBytes;
    qint64 m_chunkBytes;
    qint64 m_total = 0;
    qint64 m_consumed = 0;
    State m_finished = State::Data; // Data while more may come
};

} // namespace tesk
