#include "platform/memory/picture_structure.h"

#include <QtEndian>

#include <climits>
#include <cstring>

namespace tesk {

namespace {

bool isRestartMarker(uchar marker)
{
    return marker >= 0xD0 && marker <= 0xD7;
}

// Markers that stand alone, without a length: the start and restart markers, TEM.
bool standsAlone(uchar marker)
{
    return marker == 0x01 || marker == 0xD8 || isRestartMarker(marker);
}

// Where the next 0xFF is at or after `from`, or `size` when none.
qsizetype nextFF(const uchar *data, qsizetype size, qsizetype from)
{
    if (from >= size)
        return size;
    const void *found = std::memchr(data + from, 0xFF, size_t(size - from));
    return found ? static_cast<const uchar *>(found) - data : size;
}

// The end of a scan's coded data starting at `from`: the first 0xFF that begins a
// marker (a 0xFF in the data is followed by a stuffed zero, a restart marker belongs
// to the scan).
qsizetype scanDataEnd(const uchar *data, qsizetype size, qsizetype from)
{
    qsizetype at = nextFF(data, size, from);
    while (at + 1 < size) {
        const uchar next = data[at + 1];
        if (next != 0x00 && next != 0xFF && !isRestartMarker(next))
            return at;
        at = nextFF(data, size, at + 1);
    }
    return size;
}

// A start-of-frame marker: C0 to CF but for the table markers C4, C8 and CC.
bool isFrameMarker(uchar marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

bool isProgressiveFrame(uchar marker)
{
    return marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
}

// Two bytes a coefficient, as many coefficients as samples: a component sampled at
// h x v of the largest factors has h x v / (hMax x vMax) samples a pixel.
int coefficientBytesPerPixel(const uchar *frame, qsizetype length)
{
    // Precision, height, width, component count, then three bytes a component.
    if (length < 6)
        return 0;
    const int components = frame[5];
    if (length < 6 + 3 * qsizetype(components) || components == 0)
        return 0;
    int hMax = 1;
    int vMax = 1;
    int sampled = 0;
    for (int i = 0; i < components; ++i) {
        const int h = qMax(1, frame[6 + 3 * i + 1] >> 4);
        const int v = qMax(1, frame[6 + 3 * i + 1] & 0x0F);
        hMax = qMax(hMax, h);
        vMax = qMax(vMax, v);
        sampled += h * v;
    }
    return (2 * sampled + hMax * vMax - 1) / (hMax * vMax);
}

} // namespace

JpegStructure jpegStructure(const QByteArray &bytes, int stopAfter)
{
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype size = bytes.size();
    JpegStructure structure;
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return structure;
    bool progressive = false;
    int coefficientBytes = 0;
    qsizetype at = 2;
    while (at < size) {
        // What lies between segments is skipped up to the next marker, as the decoder
        // itself does, so that no scan can hide from the count behind stray bytes.
        at = nextFF(data, size, at);
        while (at < size && data[at] == 0xFF)
            ++at;
        if (at >= size)
            break;
        const uchar marker = data[at++];
        if (marker == 0xD9) // end of picture
            break;
        if (standsAlone(marker))
            continue;
        if (at + 2 > size)
            break;
        const qsizetype length = qFromBigEndian<quint16>(data + at);
        const qsizetype end = at + length;
        if (isFrameMarker(marker)) {
            progressive = isProgressiveFrame(marker);
            coefficientBytes = coefficientBytesPerPixel(data + at + 2, qMin(length, size - at) - 2);
        }
        if (marker != 0xDA) {
            at = end;
            continue;
        }
        if (++structure.scans > stopAfter)
            break;
        at = scanDataEnd(data, size, end);
    }
    if (progressive || structure.scans > 1)
        structure.coefficientBytesPerPixel = coefficientBytes;
    return structure;
}

std::optional<IconEntry> firstIconEntry(const QByteArray &bytes)
{
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype size = bytes.size();
    constexpr qsizetype kDirectoryHeader = 6;
    constexpr qsizetype kEntry = 16;
    if (size < kDirectoryHeader + kEntry)
        return std::nullopt;
    const quint16 reserved = qFromLittleEndian<quint16>(data);
    const quint16 type = qFromLittleEndian<quint16>(data + 2); // 1 an icon, 2 a cursor
    const quint16 count = qFromLittleEndian<quint16>(data + 4);
    if (reserved != 0 || (type != 1 && type != 2) || count == 0)
        return std::nullopt;
    const uchar *entry = data + kDirectoryHeader;
    // A side of 0 in the directory stands for 256.
    const QSize listed(entry[0] == 0 ? 256 : entry[0], entry[1] == 0 ? 256 : entry[1]);
    const quint32 length = qFromLittleEndian<quint32>(entry + 8);
    const quint32 offset = qFromLittleEndian<quint32>(entry + 12);
    if (offset >= quint64(size))
        return std::nullopt;
    return IconEntry{listed, bytes.mid(qsizetype(offset), qsizetype(qMin<quint64>(length, quint64(size) - offset)))};
}

bool isPng(const QByteArray &bytes)
{
    return bytes.startsWith(QByteArrayLiteral("\x89PNG\r\n\x1A\n"));
}

std::optional<QSize> iconBitmapSize(const QByteArray &picture)
{
    const auto *data = reinterpret_cast<const uchar *>(picture.constData());
    if (picture.size() < 12)
        return std::nullopt;
    const quint32 headerSize = qFromLittleEndian<quint32>(data);
    if (headerSize == 12) // the old OS/2 header: sides of 16 bits
        return QSize(qFromLittleEndian<quint16>(data + 4), qFromLittleEndian<quint16>(data + 6) / 2);
    if (headerSize < 40 || picture.size() < 40)
        return std::nullopt;
    const qint64 width = qAbs(qint64(qFromLittleEndian<qint32>(data + 4)));
    const qint64 height = qAbs(qint64(qFromLittleEndian<qint32>(data + 8))) / 2;
    return QSize(int(qMin<qint64>(width, INT_MAX)), int(qMin<qint64>(height, INT_MAX)));
}

} // namespace tesk
