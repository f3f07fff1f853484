#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QSize>

namespace tesk::testing {

// A picture of `size` in one colour, as a PNG file's bytes: what a test's picture server
// answers, so the colour read back from a window tells which picture is shown.
inline QByteArray oneColourPng(QSize size, QRgb colour, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(size, format);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace tesk::testing
