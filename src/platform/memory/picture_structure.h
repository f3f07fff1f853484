#pragma once

#include <QByteArray>
#include <QSize>

#include <optional>

namespace tesk {

// What a picture's bytes say about the cost of decoding it, read from its structure
// before any pixel is decoded, for the costs that are not its pixel count.

// What a JPEG's markers say, read in one pass.
struct JpegStructure {
    // The number of scans (the count stops once it passes the `stopAfter` asked for):
    // a progressive picture's decoder goes over the whole picture once a scan, so a
    // picture of the same pixels costs as many times more. Zero when not a JPEG.
    int scans = 0;
    // The bytes a pixel takes in the coefficients a decoder holds for the whole
    // picture when it comes in more than one scan (two a coefficient, as many
    // coefficients as samples: 3 for the usual colour subsampling, 6 for none); zero
    // when it comes in one scan, decoded a band at a time.
    int coefficientBytesPerPixel = 0;
};
JpegStructure jpegStructure(const QByteArray &bytes, int stopAfter);

// The first picture of an ICO or CUR file (the one a reader decodes): its size as the
// directory lists it and its own bytes, a PNG or a bitmap without its file header.
struct IconEntry {
    QSize listedSize;
    QByteArray picture;
};
// None when the bytes are not an icon file or its first entry lies outside them.
std::optional<IconEntry> firstIconEntry(const QByteArray &bytes);

// Whether the bytes begin as a PNG file.
bool isPng(const QByteArray &bytes);

// The size a bitmap's own header (as held in an icon) gives, its height halved: the
// header counts the transparency mask's rows too. None when there is no header.
std::optional<QSize> iconBitmapSize(const QByteArray &picture);

} // namespace tesk
