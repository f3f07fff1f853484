/*
 * Rewrites a playlist fixture so that its logos and streams point at a loopback server,
 * registering a reply for each address as it goes. The list itself is returned, not served.
 */
#include "support/window/films_series_list.h"

#include "support/loopback_server.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace tesk::testing {

// A missing fixture records a test failure and returns an empty string.
QString serveFilmsSeriesList(LoopbackServer &server, const QByteArray &media)
{
    QFile fixture(QStringLiteral(TESK_TEST_FIXTURES "/vod/films_series.m3u8"));
    if (!fixture.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "missing fixture films_series.m3u8";
        return {};
    }
    QString body = QString::fromUtf8(fixture.readAll());
    // Drops the trailing slash, because the paths added to it start with one.
    const QString base = server.url(QStringLiteral("/")).toString().chopped(1);
    static const QRegularExpression inlineLogo(QStringLiteral("data:image/png;base64,([A-Za-z0-9+/=]+)"));
    int logo = 0;
    // Searches afresh after each replacement, since the new address has a different length and
    // would shift later offsets. It ends because each pass removes one inline image.
    for (QRegularExpressionMatch match = inlineLogo.match(body); match.hasMatch(); match = inlineLogo.match(body)) {
        const QString path = QStringLiteral("/logo/%1.png").arg(logo++);
        server.on("GET", path, Reply::withBody(QByteArray::fromBase64(match.captured(1).toLatin1()), "image/png"));
        body.replace(match.capturedStart(), match.capturedLength(), base + path);
    }
    body.replace(QStringLiteral("http://127.0.0.1:9"), base);
    static const QRegularExpression streamPath(QStringLiteral("^http://[^/]+(/(?:movie|series)/\\S+)$"),
                                               QRegularExpression::MultilineOption);
    for (QRegularExpressionMatchIterator it = streamPath.globalMatch(body); it.hasNext();)
        server.on("GET", it.next().captured(1), Reply::withBody(media, "video/x-matroska"));
    return body;
}

} // namespace tesk::testing
