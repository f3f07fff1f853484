#pragma once

// The generated playlist's pictures served from this machine: a loopback server answers
// every picture address with a one-colour picture, so a benchmark's views load, decode
// and draw their pictures as the application does without going to the network.

#include "support/loopback_server.h"

#include <QBuffer>
#include <QColor>
#include <QCryptographicHash>
#include <QImage>
#include <QString>

#include <array>

namespace tesk::bench {

class LocalPictures {
public:
    LocalPictures()
    {
        // A poster's proportions; one colour compresses to a few hundred bytes, but is
        // decoded at its full size as a real poster is.
        for (size_t i = 0; i < m_pictures.size(); ++i) {
            QImage image(300, 450, QImage::Format_RGB32);
            image.fill(QColor::fromHsv(int(i * 360 / m_pictures.size()), 200, 200));
            QBuffer buffer(&m_pictures[i]);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
        }
        // Runs on the server's threads: it only reads the pictures made above.
        m_server.setFallback([this](const testing::RecordedRequest &request) {
            const bool picture = request.path.endsWith(QLatin1String(".jpg")) ||
                                 request.path.endsWith(QLatin1String(".png"));
            if (!picture)
                return testing::Reply::statusOnly(404);
            const QByteArray digest = QCryptographicHash::hash(request.path.toUtf8(), QCryptographicHash::Sha1);
            return testing::Reply::withBody(m_pictures[quint8(digest[0]) % m_pictures.size()], "image/png");
        });
    }

    // `body` with the generated playlist's picture hosts replaced by this server.
    QString localised(QString body) const
    {
        const QString base = m_server.baseUrl();
        body.replace(QLatin1String("https://image.tmdb.org/"), base + QLatin1Char('/'));
        body.replace(QLatin1String("http://logos.megaplus-tv.example/"), base + QLatin1Char('/'));
        return body;
    }

    // The requests answered so far.
    int served() const { return m_server.requestCount(); }

    // "http://127.0.0.1:<port>", for the metadata services' addresses too.
    QString baseUrl() const { return m_server.baseUrl(); }

private:
    std::array<QByteArray, 12> m_pictures;
    testing::LoopbackServer m_server;
};

} // namespace tesk::bench
