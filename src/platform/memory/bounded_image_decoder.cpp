#include "platform/memory/bounded_image_decoder.h"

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

std::optional<QSize> claimedSize(QImageReader &reader, const QByteArray &bytes)
{
    QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return std::nullopt;
    if (const std::optional<QSize> screen = gifScreenSize(bytes))
        size = size.expandedTo(*screen);
    return size;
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

} // namespace

QImage BoundedImageDecoder::decode(const QByteArray &bytes, const QSize &requestedSize, QString *error, int maxSide)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const std::optional<QSize> header = claimedSize(reader, bytes);
    if (!header)
        return refused(error, QStringLiteral("the picture says no size"));
    if (!withinBound(*header, maxSide))
        return refused(error, QStringLiteral("picture too large: ") + sizeText(*header));
    // Only a decoder that fills the size it announced is asked for a scaled image; a
    // GIF's frame smaller than its screen is scaled after the read, never enlarged.
    const QSize target = decodeSize(*header, requestedSize);
    if (target != *header && reader.size() == *header)
        reader.setScaledSize(target);
    QImage image = reader.read();
    if (image.isNull())
        return refused(error, QStringLiteral("cannot decode the image: ") + reader.errorString());
    // What the read gave is checked again: a decoder may make more than its header said.
    if (!withinBound(image.size(), maxSide))
        return refused(error, QStringLiteral("picture decoded too large: ") + sizeText(image.size()));
    const QSize fitted = decodeSize(image.size(), requestedSize);
    if (fitted != image.size())
        image = image.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

std::optional<QSize> BoundedImageDecoder::headerSize(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return claimedSize(reader, bytes);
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
