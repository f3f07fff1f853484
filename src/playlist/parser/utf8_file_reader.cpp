#include "playlist/parser/utf8_file_reader.h"

#include "platform/memory/large_pages.h"

#include <QStringDecoder>

namespace tesk {

namespace {

const char kByteOrderMark[] = "\xEF\xBB\xBF";

// Bytes of the sequence a lead byte starts; 1 for ASCII and for bytes that can
// only be malformed (the decoder reports those).
qsizetype sequenceLength(uchar lead)
{
    if (lead >= 0xF0 && lead <= 0xF7)
        return 4;
    if (lead >= 0xE0)
        return lead <= 0xEF ? 3 : 1;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

bool isContinuation(uchar byte)
{
    return (byte & 0xC0) == 0x80;
}

// Length of the part of `bytes` that holds no sequence cut by its end.
qsizetype completePrefixLength(QByteArrayView bytes)
{
    const qsizetype size = bytes.size();
    for (qsizetype i = size - 1; i >= 0 && i >= size - 3; --i) {
        const auto byte = uchar(bytes[i]);
        if (isContinuation(byte))
            continue;
        return i + sequenceLength(byte) > size ? i : size;
    }
    return size;
}

void decodeComplete(QByteArrayView bytes, QString &out)
{
    if (bytes.isEmpty())
        return;
    // A fresh stateless decoder per call: no BOM is dropped at any block start, and
    // a sequence that is still incomplete here is an error (we cut blocks ourselves).
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const qsizetype start = out.size();
    out.resize(start + bytes.size()); // UTF-16 never needs more units than UTF-8 bytes
    QChar *end = decoder.appendToBuffer(out.data() + start, bytes);
    out.truncate(end - out.constData());
    if (decoder.hasError())
        throw PlaylistReadError("text is not valid UTF-8");
}

} // namespace

void StrictUtf8Decoder::decode(QByteArrayView bytes, QString &out)
{
    if (!m_partial.isEmpty()) {
        const qsizetype wanted = sequenceLength(uchar(m_partial.front())) - m_partial.size();
        const qsizetype taken = qMin(wanted, bytes.size());
        m_partial.append(bytes.first(taken));
        bytes = bytes.sliced(taken);
        if (taken < wanted)
            return; // a block shorter than the rest of the sequence
        decodeComplete(m_partial, out);
        m_partial.clear();
    }
    const qsizetype complete = completePrefixLength(bytes);
    decodeComplete(bytes.first(complete), out);
    m_partial = bytes.sliced(complete).toByteArray();
}

void StrictUtf8Decoder::finish()
{
    if (!m_partial.isEmpty())
        throw PlaylistReadError("text ends inside a UTF-8 sequence");
}

QByteArrayView withoutByteOrderMark(QByteArrayView utf8)
{
    return utf8.startsWith(kByteOrderMark) ? utf8.sliced(qsizetype(sizeof kByteOrderMark) - 1) : utf8;
}

Utf8FileReader::Utf8FileReader(const QString &path, qsizetype blockBytes)
    : m_file(path), m_block(qMax<qsizetype>(blockBytes, 1), Qt::Uninitialized)
{
    if (!m_file.open(QIODevice::ReadOnly))
        throw PlaylistReadError("cannot open " + path.toStdString() + ": " + m_file.errorString().toStdString());
    if (m_file.peek(3) == kByteOrderMark && !m_file.skip(3))
        throw PlaylistReadError("cannot read " + path.toStdString() + ": " + m_file.errorString().toStdString());
}

bool Utf8FileReader::readBlock(QString &out)
{
    if (m_ended)
        return false;
    const qint64 read = m_file.read(m_block.data(), m_block.size());
    if (read < 0)
        throw PlaylistReadError("cannot read " + m_file.fileName().toStdString() + ": "
                                + m_file.errorString().toStdString());
    if (read == 0) {
        m_ended = true;
        m_file.close();
        m_decoder.finish();
        return false;
    }
    m_decoder.decode(QByteArrayView(m_block.constData(), read), out);
    return true;
}

void Utf8FileReader::close()
{
    m_ended = true;
    m_file.close();
}

QString Utf8FileReader::readAll(const QString &path)
{
    Utf8FileReader reader(path);
    QString text;
    text.reserve(qsizetype(reader.size()));
    adviseLargePages(text.data(), text.capacity() * qsizetype(sizeof(QChar)));
    while (reader.readBlock(text)) {
    }
    return text;
}

} // namespace tesk
