#include "platform/memory/bounded_image_decoder.h"

#include "support/handmade_pictures.h"
#include "support/qt_printing.h"

#include <gtest/gtest.h>

namespace tesk {
namespace {

using testing::greyPng;
using testing::oneDotGif;

TEST(BoundedImageDecoder, TheHeaderSizeOfAGifIsItsScreenAtLeast)
{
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
        if (c.shown)
            EXPECT_LE(qMax(image.width(), image.height()), 64);
        else
            EXPECT_TRUE(error.startsWith(QStringLiteral("picture too large"))) << "not refused from its header: "
                                                                              << qPrintable(error);
    }
}

} // namespace
} // namespace tesk
