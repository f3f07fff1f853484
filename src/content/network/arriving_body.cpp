#include "content/network/arriving_body.h"

#include "platform/async/worker_pool.h"
#include "platform/memory/large_pages.h"

#include <QIODevice>

#include <utility>

namespace tesk {

ArrivingBody::ArrivingBody(qint64 maxBytes) : m_maxBytes(maxBytes) {}

ArrivingBody::~ArrivingBody()
{
    stopMapping();
}

void ArrivingBody::expect(qint64 announcedBytes)
{
    m_announced = announcedBytes;
}

bool ArrivingBody::readFrom(QIODevice &source, qint64 bytes)
{
    const qint64 start = m_bytes.size();
    if (bytes > m_maxBytes - start)
        return false;
    if (m_bytes.capacity() - start < bytes)
        growFor(start + bytes);
    m_bytes.resize(start + bytes);
    const qint64 got = qMax<qint64>(source.read(m_bytes.data() + start, bytes), 0);
    m_bytes.resize(start + got);
    return true;
}

QByteArray ArrivingBody::take()
{
    stopMapping();
    // Without an announced length the last growth leaves room unused; a large block
    // gives its tail back where it lies.
    m_bytes.squeeze();
    return std::exchange(m_bytes, QByteArray());
}

void ArrivingBody::clear()
{
    stopMapping();
    m_bytes = QByteArray();
}

void ArrivingBody::growFor(qint64 needed)
{
    // Twice the room held (at the least the first room), never past the announced
    // length while the body keeps within it, nor past the bound.
    qint64 capacity = qMax(needed, qMax(2 * m_bytes.capacity(), kFirstRoomBytes));
    if (m_announced && *m_announced >= needed)
        capacity = qMin(capacity, *m_announced);
    capacity = qMin(capacity, m_maxBytes);
    stopMapping();
    m_bytes.reserve(capacity);
    if (m_bytes.capacity() - m_bytes.size() >= kMapAheadBytes) {
        // Large pages only for the last block: moving a block of them to grow it copies
        // them one by one (half a millisecond a mebibyte), where small pages move whole.
        if (m_announced && m_bytes.capacity() >= *m_announced)
            adviseLargePages(m_bytes.data(), m_bytes.capacity());
        mapInAhead();
    }
}

void ArrivingBody::mapInAhead()
{
    auto stop = std::make_shared<MappingStop>();
    char *room = m_bytes.data() + m_bytes.size();
    const qint64 bytes = m_bytes.capacity() - m_bytes.size();
    auto mapIn = [room, bytes, stop] { mapInPages(room, bytes, *stop); };
    m_mapping = std::move(stop);
    (void)startInWorker(std::move(mapIn));
}

void ArrivingBody::stopMapping()
{
    if (!m_mapping)
        return;
    m_mapping->stop();
    m_mapping.reset();
}

} // namespace tesk
