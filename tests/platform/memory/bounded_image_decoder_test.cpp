/*
 * Tests a picture decoder that judges coded bytes by their header and structure, refuses those
 * with too many pixels, bytes or scans, and gives the others at a size fitted to the one asked.
 * The inputs are pictures run through Qt's writers and handmade or altered bytes whose headers can
 * claim far more than the data holds. The table tests look at the error text as well as the null
 * image, so that a picture which merely fails to decode does not pass for a refused one. The last
 * two tests measure the memory of one decode and compare ordinary pictures with what QImageReader
 * gives.
 */
#include "platform/memory/bounded_image_decoder.h"

#include "platform/memory/picture_structure.h"

#include "support/handmade_pictures.h"
#include "support/peak_memory.h"
#include "support/qt_printing.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace tesk {
namespace {

using testing::blankPng;
using testing::greyPng;
using testing::iconHolding;
using testing::oneDotGif;
using testing::withLastScanRepeated;

// A picture with detail in it (a gradient under noise), so that its coded data holds
// every kind of byte a coder writes.
QImage detailedPicture(QSize size, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(size, format);
    // The fixed seed gives the same noise on every run, so a failure can be repeated. The alpha of
    // 128 to 255 set below matters only for formats that keep one; a Format_RGB32 picture stays
    // opaque.
    QRandomGenerator random(7);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgba((x * 255) / size.width(), (y * 255) / size.height(),
                                       int(random.bounded(256)), 128 + int(random.bounded(128))));
    return image;
}

// One flat colour codes to few bytes even at 4,096 x 4,096, so a large picture can still be a
// small input.
QImage plainPicture(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(0xFF2E7D32);
    return image;
}

// `jpeg` with every component sampled at full resolution (as some cameras write): its
// frame header says so, whatever its coded data holds.
QByteArray withFullResolutionColour(QByteArray jpeg)
{
    // FF C2 opens the frame header of a progressive JPEG, so `jpeg` must be one: a baseline
    // picture uses another marker and has no such header to find. Counted from the marker, 2 bytes
    // of marker, 2 of length, 1 of precision and 4 of height and width put the number of
    // components at offset 9.
    const qsizetype frame = jpeg.indexOf(QByteArray("\xFF\xC2", 2));
    const int components = uchar(jpeg[frame + 9]);
    // Each component takes 3 bytes from offset 10, and its sampling byte is the middle one:
    // offsets 11, 14 and 17 for three components. 0x11 means 1 x 1, and with the same factors
    // everywhere no component is reduced against another.
    for (int i = 0; i < components; ++i)
        jpeg[frame + 10 + 3 * i + 1] = char(0x11);
    return jpeg;
}

QByteArray encoded(const QImage &image, const char *format, bool progressive = false)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setProgressiveScanWrite(progressive);
    // A fatal ASSERT returns without a value, which a function returning bytes cannot do, so a
    // failed write is recorded here and the caller goes on with whatever was written.
    EXPECT_TRUE(writer.write(image)) << qPrintable(writer.errorString());
    return bytes;
}

TEST(BoundedImageDecoder, TheHeaderSizeOfAGifIsItsScreenAtLeast)
{
    // The 35 bytes show that the claimed 5,700 x 5,700 costs the file nothing: the size has to
    // come from the screen fields, not from the amount of data or the single dot.
    EXPECT_EQ(oneDotGif(QSize(5'700, 5'700)).size(), 35);
    EXPECT_EQ(BoundedImageDecoder::headerSize(oneDotGif(QSize(5'700, 5'700))), QSize(5'700, 5'700));
    EXPECT_EQ(BoundedImageDecoder::headerSize(oneDotGif(QSize(300, 20))), QSize(300, 20));
    EXPECT_EQ(BoundedImageDecoder::headerSize(greyPng(QSize(40'000, 40'000), 4)), QSize(40'000, 40'000));
    EXPECT_EQ(BoundedImageDecoder::headerSize(QByteArray("not a picture")), std::nullopt);
}

TEST(BoundedImageDecoder, PicturesBeyondThePixelBoundAreRefusedFromTheirHeader)
{
    struct Case {
        const char *what;
        QByteArray bytes;
        bool shown;
    };
    // Two bounds are told apart here. 4,096 x 4,096 is 16,777,216 pixels and passes, while one
    // more column makes 16,781,312 and is refused. 9,000 x 8 is only 72,000 pixels, so it can be
    // refused only for its long side, where 8,192 still passes.
    const Case cases[] = {
        {"a dot on a 5,700 x 5,700 GIF screen", oneDotGif(QSize(5'700, 5'700)), false},
        {"a 40,000 x 40,000 PNG of a few rows", greyPng(QSize(40'000, 40'000), 4), false},
        {"a 5,000 x 5,000 PNG", greyPng(QSize(5'000, 5'000)), false},
        {"a 9,000 x 8 PNG", greyPng(QSize(9'000, 8)), false},
        {"an 8,192 x 8 PNG", greyPng(QSize(8'192, 8)), true},
        {"a 4,096 x 4,096 PNG", greyPng(QSize(4'096, 4'096)), true},
        {"a 4,097 x 4,096 PNG", greyPng(QSize(4'097, 4'096)), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QString error;
        const QImage image = BoundedImageDecoder::decode(c.bytes, QSize(64, 64), &error);
        EXPECT_EQ(!image.isNull(), c.shown) << qPrintable(error);
        // Just the longer side is compared, because the shown cases are not all square: 8,192 x 8
        // cannot fill 64 x 64 and keep its shape.
        if (c.shown)
            EXPECT_LE(qMax(image.width(), image.height()), 64);
        else
            EXPECT_TRUE(error.startsWith(QStringLiteral("picture too large"))) << "not refused from its header: "
                                                                              << qPrintable(error);
    }
}

// A picture the decoder shows at the asked (square) size, or refuses, before decoding
// it, with an error that says `refusal`.
struct Judged {
    const char *what;
    QByteArray bytes;
    bool shown;
};

// The exact size check holds only when both the picture and `asked` are square; another shape
// would be fitted inside `asked` and come out smaller on one side.
void expectShownOrRefused(const Judged &c, QSize asked, const QString &refusal)
{
    SCOPED_TRACE(c.what);
    QString error;
    const QImage image = BoundedImageDecoder::decode(c.bytes, asked, &error);
    EXPECT_EQ(!image.isNull(), c.shown) << qPrintable(error);
    if (c.shown)
        EXPECT_EQ(image.size(), asked);
    else
        EXPECT_TRUE(error.contains(refusal)) << "not refused before decoding: " << qPrintable(error);
}

TEST(BoundedImageDecoder, ScansAreCountedFromTheMarkers)
{
    const QImage picture = detailedPicture(QSize(96, 64));
    const QByteArray progressive = encoded(picture, "jpeg", true);
    const QByteArray baseline = encoded(picture, "jpeg");
    const int written = jpegStructure(progressive, 100'000).scans;
    // A progressive picture is written in several scans, each a pass over the picture.
    EXPECT_GT(written, 1);
    EXPECT_EQ(jpegStructure(baseline, 100'000).scans, 1);
    // Two bytes a sample held for the whole picture: a full-resolution brightness and
    // two colours at a quarter of it, or all three at full resolution; nothing held
    // whole for a picture in one scan.
    EXPECT_EQ(jpegStructure(progressive, 100'000).coefficientBytesPerPixel, 3);
    // Three components at full resolution make 3 x 2 = 6 bytes a pixel, against 2 x (1 + 1/4 +
    // 1/4) = 3 as written.
    EXPECT_EQ(jpegStructure(withFullResolutionColour(progressive), 100'000).coefficientBytesPerPixel, 6);
    EXPECT_EQ(jpegStructure(baseline, 100'000).coefficientBytesPerPixel, 0);
    // The count passed to withLastScanRepeated is of extra copies, so the original scan stays in
    // the sum.
    EXPECT_EQ(jpegStructure(withLastScanRepeated(progressive, 3), 100'000).scans, written + 3);
    EXPECT_EQ(jpegStructure(withLastScanRepeated(progressive, 10'000), 100'000).scans, written + 10'000);
    // Stray bytes between segments hide no scan: the decoder skips them the same way.
    QByteArray stray = progressive;
    // The stray bytes end in DA without an FF before it, just ahead of the real FF DA. A count
    // that looked for DA alone would find one scan too many, and one that gave up at the stray
    // bytes would find too few.
    stray.insert(stray.indexOf(QByteArray("\xFF\xDA", 2)), QByteArray("junk\xDA", 5));
    EXPECT_EQ(jpegStructure(stray, 100'000).scans, written);
    EXPECT_EQ(jpegStructure(encoded(picture, "png"), 100'000).scans, 0);
}

TEST(BoundedImageDecoder, AJpegOfThousandsOfScansIsRefusedByItsScanCountBeforeDecoding)
{
    // 1,024 x 1,024 is far below the sizes accepted elsewhere in these tests, so neither pixels
    // nor bytes can cause the refusal, and the error must speak of scans.
    const QByteArray real = encoded(plainPicture(QSize(1'024, 1'024)), "jpeg", true);
    const Judged cases[] = {
        {"a progressive JPEG as an encoder writes it", real, true},
        {"its last refinement scan repeated 5,000 times", withLastScanRepeated(real, 5'000), false},
        {"its last refinement scan repeated 10,000 times", withLastScanRepeated(real, 10'000), false},
    };
    for (const Judged &c : cases)
        expectShownOrRefused(c, QSize(64, 64), QStringLiteral("scans"));
}

TEST(BoundedImageDecoder, EachDecodeIsBoundedInBytesAtItsDecodedPixelSize)
{
    // A progressive JPEG is held whole as two bytes a sample until its last scan.
    const QByteArray progressiveJpeg = encoded(plainPicture(QSize(4'096, 4'096)), "jpeg", true);
    // All sizes here are within the pixel bound, so the refusals come from bytes. RGBA at 4,096 x
    // 4,096 takes 128 MiB with 16-bit samples and 64 MiB with 8-bit ones. The 16-bit grey PNG has
    // 2 bytes a pixel in the file, 32 MiB, yet is refused: the file's own sample size is not the
    // measure. The progressive JPEG holds 3 bytes a pixel, 48 MiB, and 96 MiB once its colour is
    // at full resolution.
    const Judged cases[] = {
        {"a 4,096 x 4,096 16-bit RGBA PNG", blankPng(QSize(4'096, 4'096), 16, 6), false},
        {"a 4,096 x 4,096 16-bit grey PNG", blankPng(QSize(4'096, 4'096), 16, 0), false},
        {"a 2,048 x 2,048 16-bit RGBA PNG", blankPng(QSize(2'048, 2'048), 16, 6), true},
        {"a 4,096 x 4,096 8-bit RGBA PNG", blankPng(QSize(4'096, 4'096), 8, 6), true},
        {"a 4,096 x 4,096 progressive JPEG", progressiveJpeg, true},
        {"a 4,096 x 4,096 progressive JPEG of full-resolution colour", withFullResolutionColour(progressiveJpeg), false},
    };
    for (const Judged &c : cases)
        expectShownOrRefused(c, QSize(64, 64), QStringLiteral("picture too large"));
    EXPECT_LT(blankPng(QSize(4'096, 4'096), 16, 6).size(), 200'000) << "the test's picture is not compact";
}

TEST(BoundedImageDecoder, AnIconIsJudgedByThePictureInside)
{
    const QByteArray small = encoded(detailedPicture(QSize(32, 32), QImage::Format_ARGB32), "png");
    struct Case {
        Judged icon;
        QSize inside;
    };
    // The listed size stays at 16 x 16 while the PNG inside breaks a different bound each time:
    // 4,090 x 4,090 is 16,728,100 pixels, within the pixel bound, but about 128 MiB at 8 bytes
    // each; 5,790 x 5,790 is 33,524,100 pixels, beyond it.
    const Case cases[] = {
        {{"16 x 16 listed, a 4,090 x 4,090 16-bit PNG inside", iconHolding(blankPng(QSize(4'090, 4'090), 16, 6), {16, 16}),
          false},
         QSize(4'090, 4'090)},
        {{"16 x 16 listed, a 5,790 x 5,790 PNG inside", iconHolding(blankPng(QSize(5'790, 5'790), 8, 6), {16, 16}), false},
         QSize(5'790, 5'790)},
        {{"32 x 32 listed, a 32 x 32 PNG inside", iconHolding(small, {32, 32}), true}, QSize(32, 32)},
        {{"an icon as an encoder writes it", encoded(detailedPicture(QSize(48, 48), QImage::Format_ARGB32), "ico"), true},
         QSize(48, 48)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(BoundedImageDecoder::headerSize(c.icon.bytes), c.inside) << c.icon.what;
        expectShownOrRefused(c.icon, QSize(16, 16), QStringLiteral("picture too large"));
    }
}

// Scaling a picture down to the asked size makes no second copy of it at full size:
// a 16-bit RGBA PNG of 2,048 x 2,048 decodes to 32 MiB, and its decode rises by that
// much, not twice as much.
TEST(BoundedImageDecoder, ScalingDownMakesNoSecondFullSizeCopy)
{
    const QByteArray bytes = blankPng(QSize(2'048, 2'048), 16, 6);
    testing::resetPeakMemory();
    // Taken after the input is built, so that the coded bytes do not count towards the rise.
    const double before = testing::residentMemoryMb();
    // A peak still well above the present use was not reset, and a decode rising below that old
    // peak would leave no trace in it.
    if (testing::peakMemoryMb() > before + 8.0)
        GTEST_SKIP() << "the system keeps the peak of earlier tests: the rise cannot be measured here";
    const QImage image = BoundedImageDecoder::decode(bytes, QSize(64, 64));
    const double rise = testing::peakMemoryMb() - before;
    ASSERT_EQ(image.size(), QSize(64, 64));
    // The limits stand around one copy of 32 MiB: 30 proves it was seen, and 48 lies halfway to
    // the 64 MiB of two.
    EXPECT_GT(rise, 30.0) << "the full-size picture was never held: the measure does not work";
    EXPECT_LT(rise, 48.0) << "a second full-size copy was made";
}

// What pictures of every day gave before, they give still: the decoder asks the reader
// for the fitted size as it always did.
TEST(BoundedImageDecoder, OrdinaryPicturesDecodeAsTheReaderGivesThem)
{
    const QImage opaque = detailedPicture(QSize(300, 200));
    const QImage translucent = detailedPicture(QSize(300, 200), QImage::Format_ARGB32);
    struct Case {
        const char *what;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"a JPEG", encoded(opaque, "jpeg")},
        {"a progressive JPEG", encoded(opaque, "jpeg", true)},
        {"an opaque PNG", encoded(opaque, "png")},
        {"a translucent PNG", encoded(translucent, "png")},
        {"a grey PNG", encoded(opaque.convertToFormat(QImage::Format_Grayscale8), "png")},
        {"a paletted PNG", encoded(opaque.convertToFormat(QImage::Format_Indexed8), "png")},
        {"a 16-bit PNG", encoded(translucent.convertToFormat(QImage::Format_RGBA64), "png")},
        {"a GIF", oneDotGif(QSize(300, 200))},
        {"an icon", encoded(translucent.scaled(64, 64), "ico")},
        {"a BMP", encoded(opaque, "bmp")},
    };
    // Besides a plain box, the sizes cover a zero width, an invalid size (-1 x -1) and a box
    // larger than the pictures, which are 300 x 200 or, for the icon, 64 x 64.
    for (const QSize asked : {QSize(64, 64), QSize(0, 50), QSize(), QSize(600, 600)}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.what) + " asked at " + std::to_string(asked.width()) + " x "
                         + std::to_string(asked.height()));
            ASSERT_FALSE(c.bytes.isEmpty());
            QBuffer buffer;
            buffer.setData(c.bytes);
            buffer.open(QIODevice::ReadOnly);
            QImageReader reader(&buffer);
            reader.setAutoTransform(true);
            // The expected picture takes its size from decodeSize too, so what is compared is the
            // reading and scaling, not the rule for fitting.
            const QSize fitted = BoundedImageDecoder::decodeSize(reader.size(), asked);
            if (fitted != reader.size())
                reader.setScaledSize(fitted);
            const QImage expected = reader.read();
            ASSERT_FALSE(expected.isNull());
            QString error;
            const QImage image = BoundedImageDecoder::decode(c.bytes, asked, &error);
            // Comparing the images already fails on another size or format; checking these first
            // tells which of them differs.
            EXPECT_EQ(image.size(), expected.size()) << qPrintable(error);
            EXPECT_EQ(image.format(), expected.format());
            EXPECT_TRUE(image == expected) << "the pixels differ";
        }
    }
}

} // namespace
} // namespace tesk
