#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

namespace tesk {

// Decodes the pictures that come from outside (logos, posters, backdrops: downloaded,
// inline in a playlist, read back from a disk store) within a pixel, byte and cost
// bound, so that no picture can take more memory or processor time than a large
// backdrop.
//
// Everything is judged from the picture's structure before any pixel is decoded: its
// own size, for a GIF also its logical screen, which the decoder fills whole however
// small its first frame (a 1 x 1 frame on a 5,700 x 5,700 screen decodes to 130 MB),
// for an icon the size of the picture inside (the directory's own is not what gets
// decoded); the bytes a pixel decodes to (a 16-bit PNG takes 8); and for a JPEG its
// number of scans (a progressive decoder goes over the whole picture once a scan).
// A picture whose header gives no size is not decoded. The picture is decoded at the
// asked size (aspect kept, never enlarged); the result is checked again after the
// read, refused when it is beyond the bound and scaled down when it is larger than
// asked, without a second full-size copy.
class BoundedImageDecoder {
public:
    // At most this many pixels a side and in all: an 8K backdrop fits in each
    // direction, and a decode never holds more than 64 MiB of 32-bit pixels.
    static constexpr int kMaxSide = 8'192;
    static constexpr qint64 kMaxPixels = 16'777'216;
    // At most this many bytes a decode, counted at the decoded form's bytes a pixel
    // (at least the 4 of a shown pixel): the pixel bound's 64 MiB for every form.
    static constexpr qint64 kMaxBytes = kMaxPixels * 4;
    // At most this many scans a JPEG: encoders write about 10 for a progressive
    // picture and one to four for any other; the bound leaves room for unusual
    // scripts while a scan of a picture within the bound costs about 11 ms.
    static constexpr int kMaxJpegScans = 64;

    // `bytes` decoded at `requestedSize` (a zero or negative side leaves that side
    // free); a null image and `error` when the picture is beyond the bound (or beyond
    // `maxSide` a side, when that is smaller), says no size, or does not decode.
    static QImage decode(const QByteArray &bytes, const QSize &requestedSize, QString *error = nullptr,
                         int maxSide = kMaxSide);

    // The size the picture's header claims (for a GIF each side the larger of its
    // logical screen's and its first frame's), or none when the header says none.
    static std::optional<QSize> headerSize(const QByteArray &bytes);

    // Whether a picture of `size` is within the bound (and `maxSide` a side).
    static bool withinBound(const QSize &size, int maxSide = kMaxSide);

    // The decode size of an image of `original` size asked for at `requested`
    // (a zero or negative side leaves that side free): the aspect kept, never enlarged.
    static QSize decodeSize(const QSize &original, const QSize &requested);
};

} // namespace tesk
