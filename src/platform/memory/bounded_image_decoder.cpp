#include "platform/memory/bounded_image_decoder.h"

#include "platform/memory/picture_structure.h"

#include <QBuffer>
#include <QImageReader>

#include <climits>

namespace tesk {

namespace {

// A GIF's logical screen: the decoder paints every frame onto an image of that size.
std::optional<QSize> gifScreenSize(const QByteArray &bytes)
{
    if (bytes.size() < 10 || !(bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a")))
        return std::nullopt;
    const auto word = [&bytes](int at) { return int(uchar(bytes[at])) | (int(uchar(bytes[at + 1])) << 8); };
    return QSize(word(6), word(8));
}

int bitsPerPixel(QImage::Format format)
{
    return QImage::toPixelFormat(format).bitsPerPixel();
}

// The format smooth scaling works in: the decoded image is converted to it first.
QImage::Format smoothScalingFormat(QImage::Format format)
{
    switch (format) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888_Premultiplied:
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64_Premultiplied:
        return format;
    case QImage::Format_RGBA64:
    case QImage::Format_Grayscale16:
        return QImage::Format_RGBA64_Premultiplied;
    default:
        return QImage::toPixelFormat(format).alphaUsage() == QPixelFormat::UsesAlpha
                ? QImage::Format_ARGB32_Premultiplied
                : QImage::Format_RGB32;
    }
}

// The bytes a pixel of a picture decoded to `format` takes at most on its way to the
// shown image: in the decoded form or in the form it is scaled in, and never counted
// below the 4 bytes of a shown pixel (a reader that cannot say its format counts so).
int bytesPerPixel(QImage::Format format)
{
    if (format == QImage::Format_Invalid)
        return 4;
    const int bits = qMax(bitsPerPixel(format), bitsPerPixel(smoothScalingFormat(format)));
    return qMax(4, bits / 8);
}

// What a picture's structure claims: its size, the bytes a pixel decodes to, and for
// a JPEG its scans.
struct Claim {
    QSize size;
    int bytesPerPixel = 4;
    int scans = 0;
};

std::optional<Claim> claimOf(const QByteArray &bytes);

// An icon is judged by the picture it holds, not by its directory: a reader decodes a
// PNG inside whole whatever size the directory lists.
std::optional<Claim> iconClaim(const IconEntry &entry)
{
    if (isPng(entry.picture))
        return claimOf(entry.picture);
    const std::optional<QSize> bitmap = iconBitmapSize(entry.picture);
    if (!bitmap || bitmap->isEmpty())
        return std::nullopt;
    return Claim{entry.listedSize.expandedTo(*bitmap), 4};
}

std::optional<Claim> claimOf(QImageReader &reader, const QByteArray &bytes)
{
    if (const std::optional<IconEntry> icon = firstIconEntry(bytes))
        return iconClaim(*icon);
    QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return std::nullopt;
    if (const std::optional<QSize> screen = gifScreenSize(bytes))
        size = size.expandedTo(*screen);
    // A JPEG in several scans is held whole as its coefficients until the last one.
    const JpegStructure jpeg = jpegStructure(bytes, BoundedImageDecoder::kMaxJpegScans);
    return Claim{size, qMax(bytesPerPixel(reader.imageFormat()), jpeg.coefficientBytesPerPixel), jpeg.scans};
}

std::optional<Claim> claimOf(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return claimOf(reader, bytes);
}

QImage refused(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return {};
}

QString sizeText(const QSize &size)
{
    return QString::number(size.width()) + QStringLiteral(" x ") + QString::number(size.height());
}

bool withinBytes(const QSize &size, int bytesPerPixel)
{
    return qint64(size.width()) * size.height() * bytesPerPixel <= BoundedImageDecoder::kMaxBytes;
}

// Qt's own check of each image a reader allocates, as the last guard behind the
// header's: it holds for every reader of the process (Qt keeps one limit for all),
// which is the bound of a picture too.
void limitReaderAllocations()
{
    static const bool limited = [] {
        QImageReader::setAllocationLimit(int(BoundedImageDecoder::kMaxBytes >> 20));
        return true;
    }();
    Q_UNUSED(limited);
}

// Scaled down without a second full-size copy: the image is brought to the format
// smooth scaling works in while it is the only holder of its pixels (in place when
// the pixel size stays), so the scaling itself copies nothing but its result. The
// result is given in `format`.
QImage scaledDown(QImage image, const QSize &size, QImage::Format format)
{
    image.convertTo(smoothScalingFormat(image.format()));
    image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    image.convertTo(format);
    return image;
}

} // namespace

QImage BoundedImageDecoder::decode(const QByteArray &bytes, const QSize &requestedSize, QString *error, int maxSide)
{
    limitReaderAllocations();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const std::optional<Claim> claim = claimOf(reader, bytes);
    if (!claim)
        return refused(error, QStringLiteral("the picture says no size"));
    const QSize header = claim->size;
    if (!withinBound(header, maxSide))
        return refused(error, QStringLiteral("picture too large: ") + sizeText(header));
    if (!withinBytes(header, claim->bytesPerPixel))
        return refused(error, QStringLiteral("picture too large: ") + sizeText(header) + QStringLiteral(" at ")
                               + QString::number(claim->bytesPerPixel) + QStringLiteral(" bytes a pixel"));
    // The decoder goes over the whole picture once a scan.
    if (claim->scans > kMaxJpegScans)
        return refused(error, QStringLiteral("picture too costly: more than ") + QString::number(kMaxJpegScans)
                               + QStringLiteral(" scans"));
    // The reader is asked for a scaled image only when its decoder scales and fills
    // the size it announced, and decodes to no more than 32 bits a pixel: the reader
    // scales any other after the read, while it still holds the full-size image, and
    // a 64-bit one through a converted full-size copy. A GIF's frame smaller than its
    // screen is scaled after the read, never enlarged.
    const QSize target = decodeSize(header, requestedSize);
    const bool readerScales = reader.supportsOption(QImageIOHandler::ScaledSize);
    if (target != header && reader.size() == header && readerScales && bitsPerPixel(reader.imageFormat()) <= 32)
        reader.setScaledSize(target);
    QImage image = reader.read();
    if (image.isNull())
        return refused(error, QStringLiteral("cannot decode the image: ") + reader.errorString());
    // What the read gave is checked again: a decoder may make more than its header said.
    if (!withinBound(image.size(), maxSide) || !withinBytes(image.size(), bytesPerPixel(image.format())))
        return refused(error, QStringLiteral("picture decoded too large: ") + sizeText(image.size()));
    const QSize fitted = decodeSize(image.size(), requestedSize);
    if (fitted != image.size()) {
        // A reader that scales gives its picture in the format it decodes to; where the
        // reader itself scales after the read, in the format of the scaling.
        const QImage::Format format = readerScales ? image.format() : smoothScalingFormat(image.format());
        image = scaledDown(std::move(image), fitted, format);
    }
    return image;
}

std::optional<QSize> BoundedImageDecoder::headerSize(const QByteArray &bytes)
{
    const std::optional<Claim> claim = claimOf(bytes);
    return claim ? std::optional<QSize>(claim->size) : std::nullopt;
}

bool BoundedImageDecoder::withinBound(const QSize &size, int maxSide)
{
    const int side = qMin(maxSide, kMaxSide);
    return size.width() > 0 && size.height() > 0 && size.width() <= side && size.height() <= side
            && qint64(size.width()) * size.height() <= kMaxPixels;
}

QSize BoundedImageDecoder::decodeSize(const QSize &original, const QSize &requested)
{
    if (original.isEmpty())
        return original;
    const int w = requested.width() > 0 ? requested.width() : 0;
    const int h = requested.height() > 0 ? requested.height() : 0;
    if (w == 0 && h == 0)
        return original;
    QSize bound(w > 0 ? w : original.width(), h > 0 ? h : original.height());
    if (w == 0)
        bound.setWidth(INT_MAX / 2);
    if (h == 0)
        bound.setHeight(INT_MAX / 2);
    if (original.width() <= bound.width() && original.height() <= bound.height())
        return original;
    QSize scaled = original.scaled(bound, Qt::KeepAspectRatio);
    return scaled.expandedTo(QSize(1, 1));
}

} // namespace tesk
