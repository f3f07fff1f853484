#pragma once

#include <QByteArray>

#include <memory>
#include <optional>

class QIODevice;

namespace tesk {

class MappingStop;

// A response body collected as it arrives, in one buffer whose memory follows the
// bytes received. The buffer grows by doubling, so a body of unknown length is never
// copied again at every step (a large block grows where it lies, the system moving its
// pages) and a peer sending a byte per packet costs no more than its bytes. A length
// announced by the head only caps the growth: a peer announcing half a gigabyte and
// sending a trickle holds no more than twice what it sent. The buffer never grows past
// the body's bound, so the bound counts the memory held, not only the bytes.
//
// Once the room of a growth reaches a mebibyte, a worker maps its pages in ahead of
// the reads (`mapInPages`): on some virtual machines mapping fresh memory costs the
// reading thread more than filling it. The mapping stops before the buffer moves,
// shrinks or goes. Large pages are asked for the last block only, the one that holds
// the announced length: a block of them moved to grow copies them page by page.
class ArrivingBody {
public:
    // The smallest room the buffer takes: a small answer grows no further.
    static constexpr qint64 kFirstRoomBytes = 64 * 1024;
    // Room of a growth from which its pages are mapped in ahead.
    static constexpr qint64 kMapAheadBytes = 1024 * 1024;

    explicit ArrivingBody(qint64 maxBytes);
    ~ArrivingBody();
    ArrivingBody(const ArrivingBody &) = delete;
    ArrivingBody &operator=(const ArrivingBody &) = delete;

    // The length the head announced: the buffer never grows past it while the body keeps
    // within it.
    void expect(qint64 announcedBytes);
    // Reads `bytes` that `source` holds onto the end of the body; false, reading
    // nothing, when they would take the body past its bound.
    bool readFrom(QIODevice &source, qint64 bytes);

    qint64 size() const { return m_bytes.size(); }
    // The memory the body holds: its buffer, filled or not.
    qint64 heldBytes() const { return m_bytes.capacity(); }

    // The body, its buffer cut to its size; the body is empty after it.
    QByteArray take();
    void clear();

private:
    void growFor(qint64 needed);
    void mapInAhead();
    void stopMapping();

    qint64 m_maxBytes;
    std::optional<qint64> m_announced;
    QByteArray m_bytes;
    std::shared_ptr<MappingStop> m_mapping; // the mapping in under way, if any
};

} // namespace tesk
