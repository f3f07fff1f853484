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

// A one-bit grey PNG whose header says `size`, its data `rows` rows of black (all of
// them when -1): a header of 40,000 x 40,000 needs only a few rows to look real.
inline QByteArray greyPng(QSize size, int rows = -1)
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
    header[8] = 1; // bit depth; colour type 0 (grey), deflate, no filter, no interlace
    const qsizetype rowBytes = 1 + (qsizetype(size.width()) + 7) / 8; // filter byte + pixels
    const QByteArray raw(rowBytes * (rows < 0 ? size.height() : rows), '\0');
    const QByteArray zlibStream = qCompress(raw).mid(4); // qCompress puts the length first
    return QByteArray("\x89PNG\r\n\x1A\n", 8) + chunk("IHDR", header) + chunk("IDAT", zlibStream)
            + chunk("IEND", QByteArray());
}

} // namespace tesk::testing
