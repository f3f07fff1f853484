// The loopback server kit of the tests, driven by a real Qt network client.
#include "support/gzip_codec.h"
#include "support/loopback_server.h"
#include "support/test_certificates.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslError>

#include <QCoro/QCoroNetworkReply>

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;
using tesk::testing::BodyEncoding;
using tesk::testing::LoopbackServer;
using tesk::testing::RecordedRequest;
using tesk::testing::Reply;

namespace {

// What is left of a reply once fetch() has destroyed it. The status stays 0 when no HTTP response
// came, as after a failed TLS handshake.
struct Fetched {
    // False when the wait in fetch() ran out; the other fields then describe a reply still under
    // way.
    bool finished = false;
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QList<QSslError::SslError> sslErrors;
    QList<QNetworkReply::RawHeaderPair> headers;
    QByteArray body;
    // Counts the readyRead signals, which shows whether a body came in pieces. The last read in
    // fetch() is not counted.
    int readyReads = 0;
    qint64 elapsedMs = 0;

    // Gives the first header of that name in any letter case. A missing header and an empty one
    // both give an empty array; hasHeader() tells them apart.
    QByteArray header(const QByteArray &name) const
    {
        for (const auto &[key, value] : headers)
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        return {};
    }
    bool hasHeader(const QByteArray &name) const
    {
        for (const auto &entry : headers)
            if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }
};

// The default of 10 s without any transfer lies below the 20 s that fetch() waits, so a silent
// server ends as a network error on a finished reply rather than as an unfinished one.
QNetworkRequest requestFor(const QUrl &url, int transferTimeoutMs = 10000)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(transferTimeoutMs);
    return request;
}

// Sends one request and waits up to 20 s for its end, with the event loop running meanwhile so
// that the signals below are delivered. The body is sent for methods other than GET and HEAD; with
// those two it is ignored.
Fetched fetch(QNetworkAccessManager &network, const QNetworkRequest &request, const QByteArray &method = "GET",
              const QByteArray &body = {})
{
    Fetched out;
    QElapsedTimer clock;
    clock.start();
    // The caller of QNetworkAccessManager owns the reply. It is declared after out, so it is
    // destroyed first, and the lambdas that write into out go with it.
    std::unique_ptr<QNetworkReply> reply(method == "HEAD"  ? network.head(request)
                                         : method == "GET" ? network.get(request)
                                                           : network.sendCustomRequest(request, method, body));
    // The errors are noted but not ignored, so Qt still fails the handshake and the tests can
    // check both the cause and the outcome.
    QObject::connect(reply.get(), &QNetworkReply::sslErrors, reply.get(), [&out](const QList<QSslError> &errors) {
        for (const QSslError &error : errors)
            out.sslErrors << error.error();
    });
    // Collected as it comes: an aborted reply can no longer be read.
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [&out, device = reply.get()] {
        ++out.readyReads;
        out.body += device->readAll();
    });
    out.finished = QCoro::waitFor(qCoro(reply.get()).waitForFinished(20s));
    out.elapsedMs = clock.elapsed();
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.error = reply->error();
    out.headers = reply->rawHeaderPairs();
    // Adds what came after the last readyRead. An aborted reply is already closed, so reading from
    // it is left out.
    if (reply->isOpen())
        out.body += reply->readAll();
    return out;
}

// Each entry takes two text lines after the header line, so playlistText(400) has 801. The entries
// are nearly alike, which lets the gzip test expect a smaller body.
QByteArray playlistText(int lines)
{
    QByteArray text = "#EXTM3U\n";
    for (int i = 0; i < lines; ++i)
        text += "#EXTINF:-1 group-title=\"Noticias\",Canal " + QByteArray::number(i) + "\nhttp://127.0.0.1/live/" +
                QByteArray::number(i) + ".ts\n";
    return text;
}

} // namespace

TEST(LoopbackServer, RecordsRequestsAndAnswersFromRoutes)
{
    LoopbackServer server;
    server.on("POST", QStringLiteral("/api/items"), Reply::json(R"({"id":7})", 201).header("X-Request-Id", "r-1"));
    QNetworkAccessManager network;

    // The query puts the hard cases together: a space written as %20 and as a plus sign, a
    // repeated name, and a name without a value.
    QNetworkRequest request = requestFor(server.url(QStringLiteral("/api/items?q=a%20b&tag=x+y&tag=z&flag")));
    request.setRawHeader("X-Token", "abc");
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    const Fetched created = fetch(network, request, "POST", R"({"name":"Noticias"})");
    ASSERT_TRUE(created.finished);
    EXPECT_EQ(created.status, 201);
    EXPECT_EQ(created.body, R"({"id":7})");
    EXPECT_EQ(created.header("X-Request-Id"), "r-1");
    EXPECT_EQ(created.header("Content-Type"), "application/json");

    // No route covers this path and no fallback is set, so the answer is 404. The request is
    // logged all the same, which makes the log two entries long.
    const Fetched missing = fetch(network, requestFor(server.url(QStringLiteral("/files/a%20b.m3u"))));
    EXPECT_EQ(missing.status, 404);

    const QList<RecordedRequest> log = server.requests();
    ASSERT_EQ(log.size(), 2);
    // Refers into the local list, so clearing the server's log further down does not affect it.
    const RecordedRequest &post = log[0];
    EXPECT_EQ(post.sequence, 1);
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.path, QStringLiteral("/api/items"));
    // The raw query keeps its escapes, while queryItems below holds decoded pairs in the order
    // sent, with the repeated tag kept twice.
    EXPECT_EQ(post.rawQuery, "q=a%20b&tag=x+y&tag=z&flag");
    const QList<QPair<QString, QString>> expectedItems{{QStringLiteral("q"), QStringLiteral("a b")},
                                                       {QStringLiteral("tag"), QStringLiteral("x y")},
                                                       {QStringLiteral("tag"), QStringLiteral("z")},
                                                       {QStringLiteral("flag"), QString()}};
    EXPECT_EQ(post.queryItems, expectedItems);
    // Of the two tag values the first is given, "x y" and not "z".
    EXPECT_EQ(post.queryValue(u"tag"), QStringLiteral("x y"));
    // An item without a value is still present; its value alone would not tell it from an absent
    // one.
    EXPECT_TRUE(post.hasQueryItem(u"flag"));
    EXPECT_FALSE(post.hasQueryItem(u"absent"));
    EXPECT_EQ(post.header("x-token"), "abc");
    EXPECT_FALSE(post.hasHeader("REMOTE_ADDR"));
    EXPECT_EQ(post.body, R"({"name":"Noticias"})");

    EXPECT_EQ(log[1].method, "GET");
    EXPECT_EQ(log[1].path, QStringLiteral("/files/a b.m3u")); // decoded
    EXPECT_EQ(log[1].target, "/files/a%20b.m3u");
    // The path is matched without its query, so the request sent with ?q=… counts here.
    EXPECT_EQ(server.requestsTo(QStringLiteral("/api/items")).size(), 1);

    server.clearRequests();
    EXPECT_EQ(server.requestCount(), 0);
}

TEST(LoopbackServer, ServesPrefixesSequencesHandlersAndFallback)
{
    LoopbackServer server;
    // The prefix /files/ has 7 characters, so mid(7) leaves "a.m3u" of /files/a.m3u.
    server.on("GET", QStringLiteral("/files/*"), [](const RecordedRequest &request) {
        return Reply::text(("file " + request.path.mid(7)).toUtf8());
    });
    // The prefix route above matches this path as well; the exact route has to answer.
    server.on("GET", QStringLiteral("/files/special"), Reply::text("exact wins"));
    server.onSequence("GET", QStringLiteral("/flaky"),
                      {Reply::statusOnly(503), Reply::text("busy", 429), Reply::text("ok")});
    // Takes the place of the plain 404 for requests that no route matches.
    server.setFallback([](const RecordedRequest &request) { return Reply::text("gone: " + request.method, 410); });
    QNetworkAccessManager network;

    const struct {
        const char *path;
        int status;
        QByteArray body;
    } cases[] = {
        {"/files/a.m3u", 200, "file a.m3u"},
        {"/files/special", 200, "exact wins"},
        {"/flaky", 503, ""},
        {"/flaky", 429, "busy"},
        {"/flaky", 200, "ok"},
        {"/flaky", 200, "ok"}, // the last reply repeats
        {"/elsewhere", 410, "gone: GET"},
    };
    // The order of the rows matters: every /flaky request moves the sequence on by one, so the
    // rows expect 503, 429, 200 and then 200 again.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        const Fetched fetched = fetch(network, requestFor(server.url(QString::fromLatin1(c.path))));
        EXPECT_EQ(fetched.status, c.status);
        EXPECT_EQ(fetched.body, c.body);
    }
}

// A ranged file answers each "bytes=N-" with exactly the bytes from N on, and says so,
// whatever part of the file N falls in (a player reads a film's index at its end).
TEST(LoopbackServer, ARangedFileGivesTheAskedPartOnce)
{
    // The byte at position i is the digit i % 10. An offset wrong by a multiple of ten would give
    // the same digits, but then the length differs, and the comparison of whole bodies catches
    // both.
    QByteArray file;
    for (int i = 0; i < 4000; ++i)
        file += QByteArray::number(i % 10);
    // Smaller than the file, so the whole file goes out in four slices, three of 1024 bytes and
    // one of 928. The offset 2500 falls inside the third slice and 3999 is the very last byte.
    const qsizetype throttledSlice = 1024;
    LoopbackServer server;
    // The handler keeps a reference to file, which is declared before the server and so outlives
    // it.
    server.on("GET", QStringLiteral("/film.mkv"), [&file](const RecordedRequest &request) {
        return Reply::ranged(request, file, "video/x-matroska").throttled(throttledSlice, 1ms);
    });
    QNetworkAccessManager network;

    const struct {
        QByteArray range;
        int status;
        qsizetype from; // -1: no body
        QByteArray contentRange;
    } cases[] = {
        {"", 200, 0, ""},
        {"bytes=0-", 206, 0, "bytes 0-3999/4000"},
        {"bytes=719-", 206, 719, "bytes 719-3999/4000"},
        {"bytes=2500-", 206, 2500, "bytes 2500-3999/4000"},
        {"bytes=3999-", 206, 3999, "bytes 3999-3999/4000"},
        {"bytes=4000-", 416, -1, "bytes */4000"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.range.toStdString());
        QNetworkRequest request = requestFor(server.url(QStringLiteral("/film.mkv")));
        // Without the header the whole file is expected with status 200 and no Content-Range; an
        // empty Range header would be a different request.
        if (!c.range.isEmpty())
            request.setRawHeader("Range", c.range);
        const Fetched fetched = fetch(network, request);
        ASSERT_TRUE(fetched.finished);
        EXPECT_EQ(fetched.status, c.status);
        // For "bytes=4000-", one past the last byte 3999, the row holds -1 and the body has to be
        // empty.
        EXPECT_EQ(fetched.body, c.from < 0 ? QByteArray() : file.mid(c.from));
        EXPECT_EQ(fetched.header("Content-Range"), c.contentRange);
        EXPECT_EQ(fetched.header("Accept-Ranges"), "bytes");
    }
}

TEST(LoopbackServer, HttpsIsTrustedOnlyThroughTheTestCa)
{
    // tls sets which certificate the server shows, trustTestCa whether the client accepts the test
    // CA. The two vary separately, so a refusal can be put down to one side.
    const struct {
        const char *name;
        LoopbackServer::Tls tls;
        QString host;
        bool trustTestCa;
        bool succeeds;
        QSslError::SslError expectedError;
    } cases[] = {
        {"test CA, address", LoopbackServer::Tls::Trusted, QStringLiteral("127.0.0.1"), true, true, QSslError::NoError},
        {"test CA, host name", LoopbackServer::Tls::Trusted, QStringLiteral("localhost"), true, true, QSslError::NoError},
        {"system CAs only", LoopbackServer::Tls::Trusted, QStringLiteral("127.0.0.1"), false, false,
         QSslError::UnableToGetLocalIssuerCertificate},
        {"self-signed", LoopbackServer::Tls::Untrusted, QStringLiteral("127.0.0.1"), true, false,
         QSslError::SelfSignedCertificate},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Server and client are new for every row, so no connection or TLS session of an earlier
        // row can spare the handshake being tested.
        LoopbackServer server(c.tls);
        server.on("GET", QStringLiteral("/secure"), Reply::text("over tls"));
        QNetworkAccessManager network;
        QUrl url = server.url(QStringLiteral("/secure"));
        ASSERT_EQ(url.scheme(), QStringLiteral("https"));
        // Changes the host and keeps the port, so the same server is reached by address or by name
        // and its certificate has to match both.
        url.setHost(c.host);
        QNetworkRequest request = requestFor(url);
        if (c.trustTestCa)
            request.setSslConfiguration(tesk::testing::sslConfigurationTrustingTestCa());

        const Fetched fetched = fetch(network, request);
        ASSERT_TRUE(fetched.finished);
        if (c.succeeds) {
            EXPECT_EQ(fetched.error, QNetworkReply::NoError);
            EXPECT_TRUE(fetched.sslErrors.isEmpty());
            EXPECT_EQ(fetched.body, "over tls");
            EXPECT_EQ(server.requestsTo(QStringLiteral("/secure")).size(), 1);
        } else {
            EXPECT_EQ(fetched.error, QNetworkReply::SslHandshakeFailedError);
            EXPECT_TRUE(fetched.sslErrors.contains(c.expectedError));
            // HTTP data follows a completed handshake, so a refused certificate means the server
            // sees no request at all.
            EXPECT_EQ(server.requestCount(), 0);
        }
    }
}

TEST(LoopbackServer, ScopedTestCaTrustCoversRequestsWithoutOwnConfiguration)
{
    LoopbackServer server(LoopbackServer::Tls::Trusted);
    server.on("GET", QStringLiteral("/"), Reply::text("trusted"));
    QNetworkAccessManager network;
    {
        // The trust lasts for this block. The requests carry no TLS configuration of their own, so
        // the first fetch depends on it and the second has to fail without it.
        tesk::testing::ScopedTestCaTrust trust;
        EXPECT_EQ(fetch(network, requestFor(server.url())).body, "trusted");
    }
    // The connection opened under the trust could still be alive. Reusing it would skip the
    // handshake, and the fetch below would succeed.
    network.clearConnectionCache();
    EXPECT_EQ(fetch(network, requestFor(server.url())).error, QNetworkReply::SslHandshakeFailedError);
}

TEST(LoopbackServer, SendsBodiesGzippedExactlyAsAsked)
{
    const QByteArray text = playlistText(400);
    const struct {
        BodyEncoding encoding;
        QByteArray contentEncoding; // empty: no header
        bool gzipOnTheWire;
    } cases[] = {
        {BodyEncoding::Identity, "", false}, // never compressed behind the test's back
        {BodyEncoding::Gzip, "gzip", true},
        {BodyEncoding::XGzip, "x-gzip", true},
        {BodyEncoding::GzipUnlabelled, "", true},
        {BodyEncoding::GzipLabelOnly, "gzip", false},
    };
    LoopbackServer server;
    QNetworkAccessManager network;
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.encoding));
        // Registers the same path anew for each row, and the latest reply has to be the one
        // served.
        server.on("GET", QStringLiteral("/list.m3u"), Reply::withBody(text, "audio/x-mpegurl").encoded(c.encoding));
        // Asking for gzip ourselves makes Qt hand over the bytes as they came.
        QNetworkRequest request = requestFor(server.url(QStringLiteral("/list.m3u")));
        request.setRawHeader("Accept-Encoding", "gzip");
        const Fetched fetched = fetch(network, request);
        ASSERT_EQ(fetched.status, 200);
        // Checked apart from the value, because header() gives an empty array for a missing header
        // as well.
        EXPECT_EQ(fetched.hasHeader("Content-Encoding"), !c.contentEncoding.isEmpty());
        EXPECT_EQ(fetched.header("Content-Encoding"), c.contentEncoding);
        // The length has to be that of the bytes sent, so for a compressed body the compressed
        // size and not the size of the text.
        EXPECT_EQ(fetched.header("Content-Length").toLongLong(), fetched.body.size());
        if (c.gzipOnTheWire) {
            EXPECT_LT(fetched.body.size(), text.size());
            // The smaller size alone could also come from a cut body; unpacking it to the full
            // text rules that out.
            EXPECT_EQ(tesk::testing::gzipDecompress(fetched.body), text);
        } else {
            EXPECT_EQ(fetched.body, text);
        }
    }

    // A client that asks on its own (Qt's default) gets the text back.
    server.on("GET", QStringLiteral("/guide.json"), Reply::json(text).encoded(BodyEncoding::Gzip));
    EXPECT_EQ(fetch(network, requestFor(server.url(QStringLiteral("/guide.json")))).body, text);
}

TEST(LoopbackServer, AnswersHeadWithValidatorsOrRefusesItOnDemand)
{
    LoopbackServer server;
    const QByteArray video(5000, '\x47');
    server.on("GET", QStringLiteral("/movie.ts"),
              Reply::withBody(video, "video/mp2t").header("ETag", "\"v1\"").header("Last-Modified", "Thu, 01 Jan 2026 10:00:00 GMT"));
    QNetworkAccessManager network;

    // Only a GET route exists so far, and it answers HEAD too: the same headers, with a
    // Content-Length of 5000, but no body.
    const Fetched head = fetch(network, requestFor(server.url(QStringLiteral("/movie.ts"))), "HEAD");
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.header("Content-Length"), "5000");
    EXPECT_EQ(head.header("ETag"), "\"v1\"");
    EXPECT_EQ(head.header("Last-Modified"), "Thu, 01 Jan 2026 10:00:00 GMT");
    EXPECT_TRUE(head.body.isEmpty());

    // A route for HEAD itself now takes over from the GET route, while GET on the same path goes
    // on as before.
    server.on("HEAD", QStringLiteral("/movie.ts"), Reply::statusOnly(405));
    EXPECT_EQ(fetch(network, requestFor(server.url(QStringLiteral("/movie.ts"))), "HEAD").status, 405);
    const Fetched get = fetch(network, requestFor(server.url(QStringLiteral("/movie.ts"))));
    EXPECT_EQ(get.status, 200);
    EXPECT_EQ(get.body, video);

    QList<QByteArray> methods;
    for (const RecordedRequest &request : server.requests())
        methods << request.method;
    // HEAD requests are logged under their own method, even the one answered by the GET route.
    EXPECT_EQ(methods, (QList<QByteArray>{"HEAD", "HEAD", "GET"}));
}

TEST(LoopbackServer, RedirectsAcrossPathsAndServers)
{
    LoopbackServer origin;
    LoopbackServer mirror;
    // The first hop gives a bare path, to be resolved against the same server; the second gives a
    // full URL, because the mirror listens at another address.
    origin.on("GET", QStringLiteral("/old.m3u"), Reply::redirect("/new.m3u", 301));
    origin.on("GET", QStringLiteral("/new.m3u"), Reply::redirect(mirror.url(QStringLiteral("/final.m3u")).toEncoded()));
    mirror.on("GET", QStringLiteral("/final.m3u"), Reply::text("#EXTM3U\n"));
    QNetworkAccessManager network;

    const Fetched fetched = fetch(network, requestFor(origin.url(QStringLiteral("/old.m3u"))));
    EXPECT_EQ(fetched.status, 200);
    EXPECT_EQ(fetched.body, "#EXTM3U\n");
    // Qt may send a request that got a redirect twice (see Reply::redirect), so
    // the hops are checked by path, and counted only at the end of the chain.
    QStringList hops;
    for (const RecordedRequest &request : origin.requests())
        if (!hops.contains(request.path))
            hops << request.path;
    EXPECT_EQ(hops, (QStringList{QStringLiteral("/old.m3u"), QStringLiteral("/new.m3u")}));
    EXPECT_EQ(mirror.requestCount(), 1);
}

TEST(LoopbackServer, DelaysThrottlesAndCutsResponses)
{
    LoopbackServer server;
    const QByteArray body(1000, 'x');
    server.on("GET", QStringLiteral("/late"), Reply::text("finally").delayed(300ms));
    server.on("GET", QStringLiteral("/slow"), Reply::text(body).throttled(100, 30ms));
    server.on("GET", QStringLiteral("/cut"), Reply::text(body).cutShort(100));
    QNetworkAccessManager network;

    const Fetched late = fetch(network, requestFor(server.url(QStringLiteral("/late"))));
    EXPECT_EQ(late.body, "finally");
    // The clock in fetch() starts before the request is sent, so the measured time includes the
    // whole delay.
    EXPECT_GE(late.elapsedMs, 300);

    const Fetched slow = fetch(network, requestFor(server.url(QStringLiteral("/slow"))));
    EXPECT_EQ(slow.body, body);
    // 1000 bytes in slices of 100 make 10 slices with 9 pauses between them, so at least 270 ms.
    EXPECT_GE(slow.elapsedMs, 9 * 30);
    // Far fewer than the 10 slices sent, since Qt may report several of them with one signal.
    EXPECT_GE(slow.readyReads, 3); // the body came in pieces

    const Fetched cut = fetch(network, requestFor(server.url(QStringLiteral("/cut"))));
    // The status line and the first 100 bytes arrive before the cut, so the status looks like
    // success and the error alone tells that the body is incomplete.
    EXPECT_EQ(cut.status, 200);
    EXPECT_EQ(cut.error, QNetworkReply::RemoteHostClosedError);
    EXPECT_EQ(cut.body, body.left(100));
}

TEST(LoopbackServer, StalledResponseTimesOutTheClientAndStopNeverWaits)
{
    LoopbackServer server;
    server.on("GET", QStringLiteral("/ok"), Reply::text("fine"));
    server.on("GET", QStringLiteral("/live.ts"), Reply::withBody(QByteArray(4096, '\x47'), "video/mp2t").stalled(188));
    QNetworkAccessManager network;

    // A client with a transfer time-out gives up on the stalled body.
    const Fetched timedOut = fetch(network, requestFor(server.url(QStringLiteral("/live.ts")), 1000));
    EXPECT_EQ(timedOut.status, 200); // the headers came
    // Qt reports its own transfer time-out as a cancelled operation. The 188 bytes survive the
    // abort because fetch() collects them as they come.
    EXPECT_EQ(timedOut.error, QNetworkReply::OperationCanceledError);
    EXPECT_EQ(timedOut.body.size(), 188);

    // An idle keep-alive connection (its own client, so that the stalled request
    // below cannot reuse it) and a client still waiting on a stalled body.
    QNetworkAccessManager idleClient;
    EXPECT_EQ(fetch(idleClient, requestFor(server.url(QStringLiteral("/ok")))).body, "fine");
    // Made without requestFor(), so no transfer time-out is set and the reply is still waiting
    // when the server stops.
    std::unique_ptr<QNetworkReply> waiting(network.get(QNetworkRequest(server.url(QStringLiteral("/live.ts")))));
    // The third request of this test, after the timed-out one and the one for /ok.
    ASSERT_TRUE(server.waitForRequests(3));
    QElapsedTimer clock;
    clock.start();
    // Runs the event loop until the first 188 bytes are in, for 5 s at most. Stopping the server
    // earlier would test a client that had received no body yet.
    while (waiting->bytesAvailable() < 188 && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(waiting->bytesAvailable(), 188);

    // Restarted so that the time spent waiting for the bytes does not count towards the stop.
    clock.restart();
    server.stop();
    EXPECT_LT(clock.elapsed(), 2000); // the library alone would wait out its 5 s keep-alive
    EXPECT_TRUE(server.isStopped());
    ASSERT_TRUE(QCoro::waitFor(qCoro(waiting.get()).waitForFinished(5s)));
    // Released with what it had. Qt 6.4 sometimes reports a reply whose server went
    // away mid-body as a success, so the byte count is what shows the cut.
    EXPECT_EQ(waiting->bytesAvailable(), 188);
    // The promised length is still 4096, so the 188 bytes above show that the body was cut.
    EXPECT_EQ(waiting->header(QNetworkRequest::ContentLengthHeader).toLongLong(), 4096);
}

TEST(LoopbackServer, WaitsForRequestsWhileTheClientRuns)
{
    LoopbackServer server;
    server.on("GET", QStringLiteral("/epg.xml"), Reply::withBody("<tv/>", "application/xml"));
    // No client exists yet, so the wait has to run out and say so instead of blocking.
    EXPECT_FALSE(server.waitForRequests(1, 50ms));

    QNetworkAccessManager network;
    // Nothing waits on the reply: the request only goes out while the server waits.
    std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(server.url(QStringLiteral("/epg.xml?day=2")))));
    // Gives back the first request the condition accepts, here chosen by its query value rather
    // than by its place in the log.
    const std::optional<RecordedRequest> seen =
        server.waitForRequest([](const RecordedRequest &request) { return request.queryValue(u"day") == QStringLiteral("2"); });
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->path, QStringLiteral("/epg.xml"));
    // The one request made was a GET, so this condition finds nothing and the result is empty
    // after 50 ms.
    EXPECT_FALSE(server.waitForRequest([](const RecordedRequest &request) { return request.method == "POST"; }, 50ms));
}

TEST(GzipCodec, RoundTripsAndRejectsDamagedStreams)
{
    const QByteArray text = playlistText(50);
    const QByteArray packed = tesk::testing::gzipCompress(text);
    // A gzip stream has a 10-byte header and an 8-byte trailer, so anything shorter than 18 bytes
    // cannot be one.
    ASSERT_GE(packed.size(), 18);
    EXPECT_EQ(packed.left(2), QByteArray("\x1f\x8b"));
    EXPECT_EQ(tesk::testing::gzipDecompress(packed), text);
    // Empty input has to come back as an empty array, not as nullopt, which would mean a damaged
    // stream.
    EXPECT_EQ(tesk::testing::gzipDecompress(tesk::testing::gzipCompress(QByteArray())), QByteArray());
    // Cuts the length field off the end of the trailer. The packed data itself is whole, so this
    // passes only if the trailer is required as well.
    EXPECT_FALSE(tesk::testing::gzipDecompress(packed.left(packed.size() - 4)).has_value());
    // Plain text lacks the two leading bytes checked above and has to be refused, not handed back
    // unchanged.
    EXPECT_FALSE(tesk::testing::gzipDecompress(text).has_value());
}
