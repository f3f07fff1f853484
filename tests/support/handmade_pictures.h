#pragma once

#include <QByteArray>
#include <QSize>
#include <QtEndian>

#include <zlib.h>

namespace tesk::testing {

// Pictures written byte by byte, for the sizes a hostile server claims: no image
// library would make them, and they cost the test almost nothing.

// A GIF of one 1 x 1 frame on a logical screen of `screen` pixels (35 bytes): a
// decoder fills the whole screen, whatever the frame.
inline QByteArray oneDotGif(QSize screen)
{
    QByteArray gif("GIF89a");
    const auto word = [&gif](int value) {
        gif.append(char(value & 0xFF));
        gif.append(char((value >> 8) & 0xFF));
    };
    word(screen.width());
    word(screen.height());
    gif.append("\x80\x00\x00", 3);                 // a global colour table of two colours
    gif.append("\x00\x00\x00\xFF\xFF\xFF", 6);     // black, white
    gif.append('\x2C');                            // the frame: at 0,0, 1 x 1
    word(0);
    word(0);
    word(1);
    word(1);
    gif.append('\x00');
    gif.append("\x02\x02\x44\x01\x00", 5);         // LZW: clear, colour 0, end
    gif.append('\x3B');
    return gif;
}

// A PNG of `size` in colour type `colourType` (0 grey, 2 RGB, 4 grey and alpha, 6 RGBA)
// at `bitDepth` bits a sample, its data `rows` rows of zeros (all of them when -1),
// compressed a row at a time: a 4,096 x 4,096 picture of 16-bit RGBA is 128 MiB of
// pixels in about 130 KB, and the test never holds those pixels.
inline QByteArray blankPng(QSize size, int bitDepth, int colourType, int rows = -1)
{
    const auto chunk = [](const QByteArray &type, const QByteArray &data) {
        QByteArray out(4, '\0');
        qToBigEndian<quint32>(quint32(data.size()), out.data());
        const QByteArray body = type + data;
        out += body;
        QByteArray crc(4, '\0');
        qToBigEndian<quint32>(quint32(crc32(0, reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size()))),
                              crc.data());
        return out + crc;
    };
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(quint32(size.width()), header.data());
    qToBigEndian<quint32>(quint32(size.height()), header.data() + 4);
    header[8] = char(bitDepth);
    header[9] = char(colourType); // deflate, no filter, no interlace
    const int samples = colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
    const qsizetype rowBits = qsizetype(size.width()) * samples * bitDepth;
    QByteArray row(1 + (rowBits + 7) / 8, '\0'); // filter byte + pixels
    QByteArray compressed;
    z_stream stream{};
    deflateInit(&stream, Z_BEST_COMPRESSION);
    QByteArray out(64 * 1024, '\0');
    const int rowCount = rows < 0 ? size.height() : rows;
    for (int i = 0; i <= rowCount; ++i) {
        const bool last = i == rowCount;
        stream.next_in = reinterpret_cast<Bytef *>(row.data());
        stream.avail_in = last ? 0 : uInt(row.size());
        do {
            stream.next_out = reinterpret_cast<Bytef *>(out.data());
            stream.avail_out = uInt(out.size());
            deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            compressed.append(out.constData(), out.size() - qsizetype(stream.avail_out));
        } while (stream.avail_out == 0 || stream.avail_in > 0);
    }
    deflateEnd(&stream);
    return QByteArray("\x89PNG\r\n\x1A\n", 8) + chunk("IHDR", header) + chunk("IDAT", compressed)
            + chunk("IEND", QByteArray());
}

// A one-bit grey PNG whose header says `size`, its data `rows` rows of black (all of
// them when -1): a header of 40,000 x 40,000 needs only a few rows to look real.
inline QByteArray greyPng(QSize size, int rows = -1)
{
    return blankPng(size, 1, 0, rows);
}

// An icon file of one entry whose directory lists `listed` (at most 256 a side) and
// which holds `picture` (a PNG, or a bitmap without its file header).
inline QByteArray iconHolding(const QByteArray &picture, QSize listed)
{
    QByteArray icon("\x00\x00\x01\x00\x01\x00", 6); // reserved, an icon, one entry
    icon.append(char(listed.width() & 0xFF));       // 256 is written 0
    icon.append(char(listed.height() & 0xFF));
    icon.append("\x00\x00\x01\x00\x20\x00", 6); // no palette, reserved, one plane, 32 bits
    QByteArray numbers(8, '\0');
    qToLittleEndian<quint32>(quint32(picture.size()), numbers.data());
    qToLittleEndian<quint32>(quint32(6 + 16), numbers.data() + 4); // right after the directory
    return icon + numbers + picture;
}

// `jpeg` with its last scan (from its last start-of-scan marker up to the end marker)
// repeated until it has `extraScans` more: each repetition refines the picture again
// and costs the decoder a pass over the whole picture.
inline QByteArray withLastScanRepeated(const QByteArray &jpeg, int extraScans)
{
    const qsizetype lastScan = jpeg.lastIndexOf(QByteArray("\xFF\xDA", 2));
    const qsizetype end = jpeg.lastIndexOf(QByteArray("\xFF\xD9", 2));
    const QByteArray scan = jpeg.mid(lastScan, end - lastScan);
    return jpeg.left(end) + scan.repeated(extraScans) + jpeg.mid(end);
}

} // namespace tesk::testing
