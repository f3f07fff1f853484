#pragma once

// Pictures that cost the decoder more than their pixels, beside ordinary ones of the
// same kind, served by a loopback server and asked for through the image provider as
// the views ask for them (downloaded, decoded at the asked size).

#include "shell/ui/image_provider.h"
#include "support/handmade_pictures.h"
#include "support/loopback_server.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QImageWriter>
#include <QQuickImageResponse>
#include <QSignalSpy>

#include <memory>
#include <vector>

namespace tesk::bench {

enum class PictureKind {
    ProgressiveJpeg,   // 4,096 x 4,096 progressive, as an encoder writes it (10 scans)
    RepeatedScansJpeg, // the same, its last refinement scan repeated (10,000 times by default)
    EightBitPng,       // 4,096 x 4,096 8-bit RGBA
    SixteenBitPng,     // 4,096 x 4,096 16-bit RGBA
    SmallIcon,         // an icon listing 16 x 16 that holds a 16 x 16 PNG
    LyingIcon,         // an icon listing 16 x 16 that holds a 4,090 x 4,090 16-bit PNG
};

inline const char *kindName(PictureKind kind)
{
    switch (kind) {
    case PictureKind::ProgressiveJpeg:
        return "progressive_jpeg";
    case PictureKind::RepeatedScansJpeg:
        return "repeated_scans_jpeg";
    case PictureKind::EightBitPng:
        return "png_8bit";
    case PictureKind::SixteenBitPng:
        return "png_16bit";
    case PictureKind::SmallIcon:
        return "icon";
    case PictureKind::LyingIcon:
        return "icon_holding_16bit_4090";
    }
    return "";
}

inline QByteArray progressiveJpeg(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(0xFF2E7D32);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    writer.write(image);
    return bytes;
}

// TESK_BENCH_EXTRA_SCANS sets the repetitions of the repeated-scans JPEG (a decoder
// without a scan bound takes about 11 ms a scan of a 4,096² picture).
inline QByteArray pictureOf(PictureKind kind)
{
    switch (kind) {
    case PictureKind::ProgressiveJpeg:
        return progressiveJpeg(QSize(4'096, 4'096));
    case PictureKind::RepeatedScansJpeg: {
        const int extra = qEnvironmentVariableIsSet("TESK_BENCH_EXTRA_SCANS")
                ? qEnvironmentVariableIntValue("TESK_BENCH_EXTRA_SCANS")
                : 10'000;
        return testing::withLastScanRepeated(progressiveJpeg(QSize(4'096, 4'096)), extra);
    }
    case PictureKind::EightBitPng:
        return testing::blankPng(QSize(4'096, 4'096), 8, 6);
    case PictureKind::SixteenBitPng:
        return testing::blankPng(QSize(4'096, 4'096), 16, 6);
    case PictureKind::SmallIcon:
        return testing::iconHolding(testing::blankPng(QSize(16, 16), 8, 6), QSize(16, 16));
    case PictureKind::LyingIcon:
        return testing::iconHolding(testing::blankPng(QSize(4'090, 4'090), 16, 6), QSize(16, 16));
    }
    return {};
}

// A loopback server answering "/picture/<anything>" with one picture, so that each
// address is a picture of its own to the memory cache.
class PictureServer {
public:
    explicit PictureServer(const QByteArray &picture)
    {
        testing::Reply reply;
        reply.body = picture;
        reply.contentType = "application/octet-stream";
        m_server.on("GET", QStringLiteral("/picture/*"), reply);
    }
    QString address(int n) const
    {
        return m_server.url(QStringLiteral("/picture/") + QString::number(n)).toString();
    }

private:
    testing::LoopbackServer m_server;
};

// Pictures asked for through the provider at `size`, `count` of them, each under an
// address of its own; the answers are waited for with waitForAll().
class AskedPictures {
public:
    AskedPictures(ImageProvider &provider, const PictureServer &server, int count, QSize size, int first = 0)
    {
        for (int i = first; i < first + count; ++i) {
            const QString id = ImageProvider::sourceFor(server.address(i)).mid(QStringLiteral("image://tesk/").size());
            m_responses.emplace_back(provider.requestImageResponse(id, size));
            m_finished.push_back(std::make_unique<QSignalSpy>(m_responses.back().get(), &QQuickImageResponse::finished));
        }
    }
    // Waits for every answer; the number that came without a picture.
    int waitForAll()
    {
        int refused = 0;
        for (std::size_t i = 0; i < m_responses.size(); ++i) {
            while (m_finished[i]->count() == 0)
                m_finished[i]->wait(60'000);
            if (!m_responses[i]->errorString().isEmpty())
                ++refused;
        }
        return refused;
    }

private:
    std::vector<std::unique_ptr<QQuickImageResponse>> m_responses;
    std::vector<std::unique_ptr<QSignalSpy>> m_finished;
};

} // namespace tesk::bench
