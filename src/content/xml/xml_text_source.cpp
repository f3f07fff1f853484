/*
 * Cuts a guide body into chunks, inflated or taken raw from m_body at m_rawOffset, and runs them
 * through one decoder whose result m_pieces points at. Callers loop on next() and use pieces()
 * before calling it again. After InflateFailed, restartRaw() switches the same object to the raw
 * path from offset 0.
 */
#include "content/xml/xml_text_source.h"

#include <QString>

namespace tesk {

XmlTextSource::XmlTextSource(QByteArray body, bool gzip, qint64 maxInflatedBytes)
    : m_body(std::move(body)), m_decoder(std::make_unique<XmlTextDecoder>())
{
    if (gzip)
        m_inflate = std::make_unique<GzipInflateStream>(m_body, maxInflatedBytes, kChunkBytes);
}

void XmlTextSource::restartRaw()
{
    m_inflate.reset();
    m_rawOffset = 0;
    m_done = false;
    // The old decoder may hold inflated bytes or have settled on an encoding from them, so it
    // can't be reused.
    m_decoder = std::make_unique<XmlTextDecoder>();
    m_pieces = nullptr;
}

XmlTextSource::State XmlTextSource::next()
{
    if (m_done)
        return State::End;
    if (m_inflate) {
        switch (m_inflate->next(m_chunk)) {
        case GzipInflateStream::State::Data:
            m_pieces = &m_decoder->next(std::string_view(m_chunk.constData(), size_t(m_chunk.size())), false);
            return State::Pieces;
        case GzipInflateStream::State::End:
            m_done = true;
            // The empty last chunk makes the decoder release bytes held for an unfinished
            // declaration.
            m_pieces = &m_decoder->next(std::string_view(), true);
            return State::Pieces;
        case GzipInflateStream::State::Invalid:
            return State::InflateFailed;
        case GzipInflateStream::State::TooLarge:
            return State::TooLarge;
        }
    }
    const qint64 take = std::min<qint64>(kChunkBytes, m_body.size() - m_rawOffset);
    // An empty body still gives one Pieces round (0 + 0 >= 0), then End.
    const bool last = m_rawOffset + take >= m_body.size();
    m_pieces = &m_decoder->next(std::string_view(m_body.constData() + m_rawOffset, size_t(take)), last);
    m_rawOffset += take;
    m_done = last;
    return State::Pieces;
}

bool isGzipGuide(const QString &address, const QByteArray &body)
{
    return address.endsWith(QStringLiteral(".gz"), Qt::CaseInsensitive) || Gzip::looksCompressed(body);
}

} // namespace tesk
