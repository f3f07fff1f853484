#include "playlist/parser/text_sha1.h"

#include <QStringEncoder>

namespace tesk {

namespace {
// Units encoded per step: at most 3 bytes each, so the buffer stays at 192 KiB.
constexpr qsizetype kUnitsPerStep = 64 * 1024;
} // namespace

TextSha1::TextSha1() : m_hash(CryptoDigest::sha1()), m_buffer(3 * kUnitsPerStep, Qt::Uninitialized)
{
}

void TextSha1::addText(QStringView text)
{
    if (text.isEmpty())
        return;
    if (!m_heldHighSurrogate.isEmpty()) {
        // Encode the held unit with its partner, or alone when it has none.
        const qsizetype take = text.front().isLowSurrogate() ? 1 : 0;
        addEncoded(m_heldHighSurrogate + text.first(take).toString());
        m_heldHighSurrogate.clear();
        text = text.sliced(take);
    }
    if (!text.isEmpty() && text.back().isHighSurrogate()) {
        m_heldHighSurrogate = text.last(1).toString();
        text.chop(1);
    }
    addEncoded(text);
}

void TextSha1::addEncoded(QStringView text)
{
    while (!text.isEmpty()) {
        qsizetype take = qMin(kUnitsPerStep, text.size());
        if (take < text.size() && text.at(take - 1).isHighSurrogate())
            --take; // keep the pair in one step
        QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
        const char *end = encoder.appendToBuffer(m_buffer.data(), text.first(take));
        m_hash.add(QByteArrayView(m_buffer.constData(), end - m_buffer.constData()));
        text = text.sliced(take);
    }
}

QString TextSha1::hexDigest()
{
    if (!m_heldHighSurrogate.isEmpty()) {
        addEncoded(m_heldHighSurrogate);
        m_heldHighSurrogate.clear();
    }
    return QString::fromLatin1(m_hash.hexResult());
}

QString sha1Hex(QStringView text)
{
    TextSha1 sha1;
    sha1.addText(text);
    return sha1.hexDigest();
}

} // namespace tesk
