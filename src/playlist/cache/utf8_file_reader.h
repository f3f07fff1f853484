#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>

#include <stdexcept>

namespace tesk {

// A stored playlist file that cannot be opened or read, or is not valid UTF-8.
class PlaylistReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Decodes UTF-8 that arrives in blocks. Strict: a malformed sequence (stray or
// missing continuation bytes, overlong forms, encoded surrogates, code points
// above U+10FFFF) fails instead of turning into U+FFFD, because a body that does
// not decode as it was hashed must not be indexed. A sequence split between two
// blocks is completed by the next block. A byte-order mark is kept as text.
class StrictUtf8Decoder {
public:
    // Appends the text of `bytes` to `out`; throws PlaylistReadError on malformed input.
    void decode(QByteArrayView bytes, QString &out);
    // The input has ended; throws PlaylistReadError when it ended inside a sequence.
    void finish();

private:
    QByteArray m_partial; // the start of a sequence cut by the end of the last block
};

// Reads a UTF-8 text file as a stream of blocks, never holding more than one block
// of bytes. Throws PlaylistReadError when the file cannot be opened or read or its
// bytes are not valid UTF-8.
class Utf8FileReader {
public:
    static constexpr qsizetype kDefaultBlockBytes = 1 << 20;

    explicit Utf8FileReader(const QString &path, qsizetype blockBytes = kDefaultBlockBytes);

    // Appends the text of the next block to `out`; false (nothing appended) at the end.
    bool readBlock(QString &out);
    // Closes the file at once (a failed read is not followed by more); later reads
    // give false.
    void close();
    qint64 size() const { return m_file.size(); }

    // The whole file as text, read block by block into one buffer.
    static QString readAll(const QString &path);

private:
    QFile m_file;
    QByteArray m_block;
    StrictUtf8Decoder m_decoder;
    bool m_ended = false;
};

} // namespace tesk
