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
// blocks is completed by the next block. A byte-order mark is kept as text: the
// blocks may come from the middle of a body (the body's own leading mark is dropped
// by whoever starts at its beginning, see withoutByteOrderMark).
class StrictUtf8Decoder {
public:
    // Appends the text of `bytes` to `out`; throws PlaylistReadError on malformed input.
    void decode(QByteArrayView bytes, QString &out);
    // The input has ended; throws PlaylistReadError when it ended inside a sequence.
    void finish();

private:
    QByteArray m_partial; // the start of a sequence cut by the end of the last block
};

// The bytes after a leading UTF-8 byte-order mark (all of them when there is none). The
// mark is no part of a list's text: Qt's decoders drop it from a downloaded body, and
// the bytes read here must give the same text, entries and content hash.
QByteArrayView withoutByteOrderMark(QByteArrayView utf8);

// Reads a UTF-8 text file as a stream of blocks, never holding more than one block
// of bytes; a leading byte-order mark is dropped. Throws PlaylistReadError when the
// file cannot be opened or read or its bytes are not valid UTF-8.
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
