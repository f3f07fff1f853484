#pragma once

#include "content/xml/xml_text_decoder.h"
#include "content/network/gzip.h"

#include <QByteArray>

#include <memory>
#include <string_view>
#include <vector>

namespace tesk {

// The text of a downloaded guide as clean UTF-8 pieces for the event reader, read in
// the encoding its declaration names (XmlTextDecoder): the body is inflated chunk by
// chunk when it is gzip, so the inflated document is never whole in memory. When
// inflation fails part-way the caller starts over with restartRaw().
class XmlTextSource {
public:
    enum class State {
        Pieces,       // `pieces()` holds the next clean pieces
        End,          // the whole text was given
        InflateFailed,// the gzip data is corrupt: restart with the raw bytes
        TooLarge,     // the inflated text passed the bound
    };

    static constexpr qint64 kChunkBytes = 512 * 1024;

    XmlTextSource(QByteArray body, bool gzip, qint64 maxInflatedBytes);

    State next();
    const std::vector<std::string_view> &pieces() const { return *m_pieces; }
    // Reads the body as it came, from its start.
    void restartRaw();
    bool inflating() const { return bool(m_inflate); }

private:
    QByteArray m_body;
    std::unique_ptr<GzipInflateStream> m_inflate;
    QByteArray m_chunk;
    qint64 m_rawOffset = 0;
    bool m_done = false;
    std::unique_ptr<XmlTextDecoder> m_decoder;
    const std::vector<std::string_view> *m_pieces = nullptr;
};

// Whether a guide body is gzip: the address ends in ".gz" in any letter case, or the
// body starts with the gzip magic number (a server's "Content-Encoding: gzip" body
// arrives still compressed).
bool isGzipGuide(const QString &address, const QByteArray &body);

} // namespace tesk
