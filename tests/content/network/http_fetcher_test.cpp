// The fetcher against loopback servers: headers on the wire, statuses, bodies and
// their encodings, TLS, redirects, the size bound and the stage time-outs.
#include "content/network/http_fetcher.h"
#include "content/network/http_request.h"

#include "platform/async/clock.h"
#include "fetch_purposes.h"
#include "support/drip_responder.h"
#include "support/gzip_codec.h"
#include "support/loopback_server.h"
#include "support/test_certificates.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace std::chrono_literals;
using tesk::HttpFetcher;
using tesk::HttpProbeResult;
using tesk::Json;
using tesk::testing::BodyEncoding;
using tesk::testing::LoopbackServer;
using tesk::testing::RecordedRequest;
using tesk::testing::Reply;

namespace {

const QByteArray kUserAgent = "TeskPlayer/2.0 (Android TV)";

// Trusts the test CA through the fetcher's own setting (certificate checks stay on).
struct FetcherTest : ::testing::Test {
    HttpFetcher::Settings saved = HttpFetcher::settings();
    FetcherTest()
    {
        HttpFetcher::Settings settings = saved;
        settings.extraCaCertificates = {tesk::testing::testCaCertificate()};
        HttpFetcher::setSettings(settings);
    }
    ~FetcherTest() override { HttpFetcher::setSettings(saved); }

    static void setMaxBody(qint64 bytes)
    {
        HttpFetcher::Settings settings = HttpFetcher::settings();
        settings.maxBodyBytes = bytes;
        HttpFetcher::setSettings(settings);
    }
};

// A TCP port that completes connections in the kernel but never accepts or reads
// them: a TLS handshake gets no answer and a long upload fills the buffers and stops.
class SilentListener {
public:
    SilentListener()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(m_fd, 8);
        socklen_t length = sizeof address;
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    ~SilentListener() { ::close(m_fd); }
    quint16 port() const { return m_port; }

private:
    int m_fd = -1;
    quint16 m_port = 0;
};

// Answers every connection with fixed bytes once the request head is in, then closes:
// for responses the loopback server does not send (a body delimited by the close,
// without a length).
class RawResponder {
public:
    explicit RawResponder(QByteArray response) : m_response(std::move(response))
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    m_received += socket->readAll();
                    if (m_received.contains("\r\n\r\n")) {
                        socket->write(m_response);
                        socket->disconnectFromHost();
                    }
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString url(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path); }
    // Everything the clients sent, as it came off the wire.
    QByteArray received() const { return m_received; }

private:
    QTcpServer m_server;
    QByteArray m_response;
    QByteArray m_received;
};

QString address(const LoopbackServer &server, const char *path)
{
    return server.url(QString::fromUtf8(path)).toString();
}

} // namespace

TEST_F(FetcherTest, EveryOperationSendsItsExactHeaders)
{
    LoopbackServer server;
    server.on("GET", QStringLiteral("/list"), Reply::text("#EXTM3U"));
    server.on("GET", QStringLiteral("/json"), Reply::json(R"({"ok":true})"));
    server.on("POST", QStringLiteral("/login"), Reply::json(R"({"token":"t"})"));

    ASSERT_TRUE(tesk::testing::waitFor(HttpFetcher::fetch(address(server, "/list"))));
    ASSERT_TRUE(tesk::testing::waitFor(HttpFetcher::getJson(address(server, "/json"),
                                             {{QStringLiteral("User-Agent"), QStringLiteral("Custom/1")},
                                              {QStringLiteral("X-Emby-Token"), QStringLiteral("abc")}})));
    ASSERT_TRUE(tesk::testing::waitFor(HttpFetcher::probe(address(server, "/list"))));
    const Json body = {{"Username", "José"}, {"Pw", "é"}};
    ASSERT_TRUE(tesk::testing::waitFor(HttpFetcher::postJson(address(server, "/login"), body, {{QStringLiteral("Authorization"), QStringLiteral("Emby x")}})));

    const QList<RecordedRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 4);
    const RecordedRequest &get = requests[0];
    EXPECT_EQ(get.method, "GET");
    EXPECT_EQ(get.header("user-agent"), kUserAgent);
    EXPECT_EQ(get.header("accept"), "*/*");
    EXPECT_EQ(get.header("accept-encoding"), "gzip, identity");

    const RecordedRequest &json = requests[1];
    EXPECT_EQ(json.header("user-agent"), "Custom/1"); // the caller's header replaces the fixed one
    EXPECT_EQ(json.header("x-emby-token"), "abc");
    int agents = 0;
    for (const auto &[name, value] : json.headers)
        agents += name.compare("user-agent", Qt::CaseInsensitive) == 0;
    EXPECT_EQ(agents, 1);

    const RecordedRequest &head = requests[2];
    EXPECT_EQ(head.method, "HEAD");
    EXPECT_EQ(head.header("user-agent"), kUserAgent);
    EXPECT_EQ(head.header("accept"), "*/*");

    const RecordedRequest &post = requests[3];
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.header("content-type"), "application/json; charset=utf-8");
    EXPECT_EQ(post.header("accept"), "application/json");
    EXPECT_EQ(post.header("user-agent"), kUserAgent);
    EXPECT_EQ(post.header("authorization"), "Emby x");
    const QByteArray sent = tesk::json::dump(body);
    EXPECT_EQ(post.body, sent);
    // Two "é" make the byte count two more than the character count.
    EXPECT_EQ(post.header("content-length"), QByteArray::number(sent.size()));
    EXPECT_EQ(sent.size(), QString::fromUtf8(sent).size() + 2);
}

// The header lines of the first request head in `raw`, in the order sent, without the
// ones the network stack adds to every request on its own (Host, Connection and
// Accept-Language).
QList<QByteArray> headerLinesAsSent(const QByteArray &raw)
{
    QList<QByteArray> lines = raw.left(raw.indexOf("\r\n\r\n")).split('\n');
    lines.removeFirst(); // the request line
    QList<QByteArray> kept;
    for (QByteArray line : lines) {
        line = line.trimmed();
        const QByteArray name = line.left(line.indexOf(':')).toLower();
        if (name != "host" && name != "connection" && name != "accept-language")
            kept << line;
    }
    return kept;
}

TEST_F(FetcherTest, HeadersGoOutExactlyAndInTheirOrder)
{
    RawResponder get("HTTP/1.1 200 OK\r\nContent-Length: 1\r\nConnection: close\r\n\r\nx");
    ASSERT_TRUE(tesk::testing::waitFor(HttpFetcher::fetch(get.url(QStringLiteral("/list")))));
    EXPECT_EQ(headerLinesAsSent(get.received()),
              (QList<QByteArray>{"user-agent: TeskPlayer/2.0 (Android TV)", "accept: */*", "accept-encoding: gzip, identity"}));

    // The caller's header of the same name takes the fixed one's place.
    RawResponder json("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
    ASSERT_TRUE(tesk::testing::waitFor(HttpFetcher::getJson(json.url(QStringLiteral("/json")),
                                                            {{QStringLiteral("X-Emby-Token"), QStringLiteral("abc")},
                                                             {QStringLiteral("Accept"), QStringLiteral("application/json")}})));
    EXPECT_EQ(headerLinesAsSent(json.received()),
              (QList<QByteArray>{"user-agent: TeskPlayer/2.0 (Android TV)", "Accept: application/json",
                                 "accept-encoding: gzip, identity", "X-Emby-Token: abc"}));

    // HEAD asks for the encoding a download asks for, so a compressing server announces
    // the length the stored download probe holds.
    RawResponder head("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    ASSERT_TRUE(tesk::testing::waitFor(HttpFetcher::probe(head.url(QStringLiteral("/list")))));
    EXPECT_TRUE(head.received().startsWith("HEAD /list HTTP/1.1\r\n"));
    EXPECT_EQ(headerLinesAsSent(head.received()),
              (QList<QByteArray>{"user-agent: TeskPlayer/2.0 (Android TV)", "accept: */*", "accept-encoding: gzip, identity"}));

    // POST: its fixed headers, the caller's, and the byte length last. The answer is
    // read as it comes, so it is asked for uncompressed.
    RawResponder post("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
    const Json body = {{"Pw", "é"}};
    ASSERT_TRUE(tesk::testing::waitFor(HttpFetcher::postJson(post.url(QStringLiteral("/login")), body,
                                                             {{QStringLiteral("Authorization"), QStringLiteral("Emby x")}})));
    EXPECT_EQ(headerLinesAsSent(post.received()),
              (QList<QByteArray>{"content-type: application/json; charset=utf-8", "accept: application/json",
                                 "user-agent: TeskPlayer/2.0 (Android TV)", "accept-encoding: identity",
                                 "Authorization: Emby x",
                                 "content-length: " + QByteArray::number(tesk::json::dump(body).size())}));
}

TEST_F(FetcherTest, AddressesThatAreNotHttpNeverReachTheNetwork)
{
    LoopbackServer server;
    const QString port = QString::number(server.port());
    for (const QString &bad : {QStringLiteral("ftp://127.0.0.1:%1/list").arg(port), QStringLiteral("127.0.0.1:%1/list").arg(port),
                               QString(), QStringLiteral("   ")}) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_FALSE(tesk::testing::waitFor(HttpFetcher::fetch(bad)));
        EXPECT_FALSE(tesk::testing::waitFor(HttpFetcher::probe(bad)));
        EXPECT_FALSE(tesk::testing::waitFor(HttpFetcher::postJson(bad, Json::object())));
    }
    // Blanks around an address are fine.
    server.on("GET", QStringLiteral("/list"), Reply::text("x"));
    EXPECT_EQ(tesk::testing::waitFor(HttpFetcher::fetch(QStringLiteral("  ") + address(server, "/list") + QStringLiteral("\n"))), QStringLiteral("x"));
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(FetcherTest, StatusesAndEmptyBodies)
{
    LoopbackServer server;
    server.on("GET", QStringLiteral("/204"), Reply::statusOnly(204));
    server.on("GET", QStringLiteral("/empty"), Reply::text(""));
    server.on("GET", QStringLiteral("/404"), Reply::text("missing", 404));
    server.on("POST", QStringLiteral("/404"), Reply::json(R"({"error":1})", 404));
    for (const char *path : {"/204", "/empty", "/404"}) {
        SCOPED_TRACE(path);
        const QString url = address(server, path);
        EXPECT_FALSE(tesk::testing::waitFor(HttpFetcher::fetch(url)));
        EXPECT_FALSE(tesk::testing::waitFor(HttpFetcher::fetchBytes(url)));
        EXPECT_FALSE(tesk::testing::waitFor(HttpFetcher::getJson(url)));
        EXPECT_FALSE(tesk::testing::waitFor(HttpFetcher::fetchWithProbe(url)));
    }
    EXPECT_FALSE(tesk::testing::waitFor(HttpFetcher::postJson(address(server, "/404"), Json::object())));
    const auto probe = tesk::testing::waitFor(HttpFetcher::probe(address(server, "/404")));
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->statusCode, 404);
}

TEST_F(FetcherTest, GzipBodiesAreUnpackedWhenLabelledAndKeptWhenNot)
{
    const QByteArray text = "#EXTM3U\n#EXTINF:-1,Canal ñ\nhttp://s.test/1\n";
    LoopbackServer server;
    server.on("GET", QStringLiteral("/gzip"), Reply::text(text).encoded(BodyEncoding::Gzip));
    server.on("GET", QStringLiteral("/x-gzip"), Reply::text(text).encoded(BodyEncoding::XGzip));
    server.on("GET", QStringLiteral("/liar"), Reply::text(text).encoded(BodyEncoding::GzipLabelOnly));
    server.on("GET", QStringLiteral("/guide.xml.gz"), Reply::withBody("<tv/>", "application/gzip").encoded(BodyEncoding::Gzip));
    server.on("GET", QStringLiteral("/bad-utf8"), Reply::text("a\xff" "b"));

    for (const char *path : {"/gzip", "/x-gzip", "/liar"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(tesk::testing::waitFor(HttpFetcher::fetch(address(server, path))), QString::fromUtf8(text));
    }
    // The raw read never decodes.
    const auto bytes = tesk::testing::waitFor(HttpFetcher::fetchBytes(address(server, "/guide.xml.gz")));
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, tesk::testing::gzipCompress("<tv/>"));
    EXPECT_EQ(tesk::testing::waitFor(HttpFetcher::fetch(address(server, "/bad-utf8"))), QStringLiteral("a\uFFFDb"));
}

TEST_F(FetcherTest, JsonReadsKeepOnlyTheirShape)
{
    LoopbackServer server;
    server.on("GET", QStringLiteral("/array"), Reply::json("[1,2]"));
    server.on("GET", QStringLiteral("/object"), Reply::json("{}").encoded(BodyEncoding::Gzip));
    server.on("GET", QStringLiteral("/text"), Reply::text("<html>"));
    EXPECT_FALSE(tesk::testing::waitFor(HttpFetcher::getJson(address(server, "/array"))));
    EXPECT_EQ(tesk::testing::waitFor(HttpFetcher::getJsonList(address(server, "/array"))), Json::parse("[1,2]"));
    EXPECT_EQ(tesk::testing::waitFor(HttpFetcher::getJson(address(server, "/object"))), Json::object());
    EXPECT_FALSE(tesk::testing::waitFor(HttpFetcher::getJsonList(address(server, "/object"))));
    EXPECT_FALSE(tesk::testing::waitFor(HttpFetcher::getJson(address(server, "/text"))));
    EXPECT_FALSE(tesk::testing::waitFor(HttpFetcher::getJsonList(address(server, "/text"))));
}

TEST_F(FetcherTest, TheDownloadProbeTakesTheLengthHeaderElseTheUnpackedLength)
{
    // About 5,000 bytes that compress to about 1,000.
    QByteArray text;
    for (int i = 0; text.size() < 5000; ++i)
        text += QByteArray::number(i * 7919 % 10007) + ',';
    text.truncate(5000);
    const QByteArray packed = tesk::testing::gzipCompress(text);

    LoopbackServer server;
    server.on("GET", QStringLiteral("/list"),
              Reply::text(text).encoded(BodyEncoding::Gzip).header("ETag", "W/\"v1\"").header("Last-Modified", "Mon, 05 Jan 2026 10:00:00 GMT"));
    const auto withHeader = tesk::testing::waitFor(HttpFetcher::fetchWithProbe(address(server, "/list")));
    ASSERT_TRUE(withHeader);
    EXPECT_EQ(withHeader->body, QString::fromLatin1(text));
    EXPECT_EQ(withHeader->probe.contentLength, packed.size());
    EXPECT_EQ(withHeader->probe.etag, QStringLiteral("W/\"v1\""));
    EXPECT_EQ(withHeader->probe.lastModified, QStringLiteral("Mon, 05 Jan 2026 10:00:00 GMT"));
    EXPECT_EQ(withHeader->probe.statusCode, 200);

    RawResponder noLength("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nConnection: close\r\n\r\n" + packed);
    const auto withoutHeader = tesk::testing::waitFor(HttpFetcher::fetchWithProbe(noLength.url(QStringLiteral("/list"))));
    ASSERT_TRUE(withoutHeader);
    EXPECT_EQ(withoutHeader->probe.contentLength, 5000);
    EXPECT_FALSE(withoutHeader->probe.etag.has_value());
}

TEST_F(FetcherTest, TheDownloadsHashIsBegunOnlyWhenItsBytesAreTheUtf8OfItsText)
{
    // A caller goes on hashing the text after the body: what it gets must be the hash
    // of the text's UTF-8 form, never of bytes that decode to other text.
    const auto sha1Of = [](const QByteArray &bytes) {
        return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex();
    };
    struct Case {
        const char *what;
        QByteArray bytes;
        BodyEncoding encoding;
        bool hashed;
    } cases[] = {
        {"plain text", "#EXTM3U\n#EXTINF:-1,Uno\nhttp://a/1.ts\n", BodyEncoding::Identity, true},
        {"two-, three- and four-byte characters, a noncharacter and a NUL",
         QByteArray("#EXTM3U\n\xC3\xB1 \xE2\x82\xAC \xF0\x9F\x98\x80 \xEF\xBF\xBE \0 end\n", 28),
         BodyEncoding::Identity, true},
        {"a byte-order mark", "\xEF\xBB\xBF#EXTM3U\n", BodyEncoding::Identity, false},
        {"a malformed sequence", "#EXTM3U\n\xC3(\n", BodyEncoding::Identity, false},
        {"a sequence cut at the end", "#EXTM3U\n\xE2\x82", BodyEncoding::Identity, false},
        {"gzip", "#EXTM3U\n", BodyEncoding::Gzip, false},
        {"labelled gzip but plain", "#EXTM3U\n", BodyEncoding::GzipLabelOnly, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LoopbackServer server;
        server.on("GET", QStringLiteral("/list"), Reply::text(c.bytes).encoded(c.encoding));
        const auto fetched = tesk::testing::waitFor(HttpFetcher::fetchWithProbe(address(server, "/list")));
        ASSERT_TRUE(fetched);
        ASSERT_EQ(fetched->bodySha1.has_value(), c.hashed);
        if (!c.hashed)
            continue;
        tesk::CryptoDigest alone = *fetched->bodySha1;
        EXPECT_EQ(alone.hexResult(), sha1Of(fetched->body.toUtf8()));
        tesk::CryptoDigest followed = *fetched->bodySha1;
        followed.add("\n#EXTINF:-1,M\xC3\xA1s\n");
        EXPECT_EQ(followed.hexResult(), sha1Of((fetched->body + QStringLiteral("\n#EXTINF:-1,Más\n")).toUtf8()));
    }
}

TEST_F(FetcherTest, MatchingValidatorsSkipTheDownloadAndOtherAnswersDownloadOnce)
{
    LoopbackServer server;
    server.on("GET", QStringLiteral("/list"), Reply::text("#EXTM3U").header("ETag", "\"abc\""));
    server.on("HEAD", QStringLiteral("/refuses-head"), Reply::statusOnly(405));
    server.on("GET", QStringLiteral("/refuses-head"), Reply::text("#EXTM3U").header("ETag", "\"abc\""));
    const HttpProbeResult stored{200, std::nullopt, std::nullopt, QStringLiteral("\"abc\"")};

    const auto unchanged = tesk::testing::waitFor(HttpFetcher::fetchWithProbeUnlessUnchanged(address(server, "/list"), stored));
    ASSERT_TRUE(unchanged.unchanged);
    EXPECT_FALSE(unchanged.download);
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.requests()[0].method, "HEAD");

    server.clearRequests();
    const auto refused = tesk::testing::waitFor(HttpFetcher::fetchWithProbeUnlessUnchanged(address(server, "/refuses-head"), stored));
    EXPECT_FALSE(refused.unchanged);
    ASSERT_TRUE(refused.download);
    EXPECT_EQ(refused.download->body, QStringLiteral("#EXTM3U"));
    QList<QByteArray> methods;
    for (const RecordedRequest &request : server.requests())
        methods << request.method;
    EXPECT_EQ(methods, (QList<QByteArray>{"HEAD", "GET"}));

    // Without a stored probe there is nothing to compare: straight to the download.
    server.clearRequests();
    EXPECT_TRUE(tesk::testing::waitFor(HttpFetcher::fetchWithProbeUnlessUnchanged(address(server, "/list"), std::nullopt)).download);
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(FetcherTest, CertificatesAreVerifiedAndRedirectsNeverDropToPlainHttp)
{
    LoopbackServer trusted(LoopbackServer::Tls::Trusted);
    LoopbackServer untrusted(LoopbackServer::Tls::Untrusted);
    LoopbackServer plain;
    trusted.on("GET", QStringLiteral("/list"), Reply::text("secure"));
    untrusted.on("GET", QStringLiteral("/list"), Reply::text("forged"));
    plain.on("GET", QStringLiteral("/list"), Reply::text("plain"));
    trusted.on("GET", QStringLiteral("/down"), Reply::redirect(address(plain, "/list").toUtf8()));
    trusted.on("GET", QStringLiteral("/moved"), Reply::redirect("/list", 301));
    plain.on("GET", QStringLiteral("/up"), Reply::redirect(address(trusted, "/list").toUtf8()));

    EXPECT_EQ(tesk::testing::waitFor(HttpFetcher::fetch(address(trusted, "/list"))), QStringLiteral("secure"));
    EXPECT_FALSE(tesk::testing::waitFor(HttpFetcher::fetch(address(untrusted, "/list"))));
    EXPECT_FALSE(tesk::testing::waitFor(HttpFetcher::probe(address(untrusted, "/list"))));
    EXPECT_EQ(untrusted.requestCount(), 0);

    EXPECT_FALSE(tesk::testing::waitFor(HttpFetcher::fetch(address(trusted, "/down"))));
    EXPECT_EQ(plain.requestCount(), 0);
    EXPECT_EQ(tesk::testing::waitFor(HttpFetcher::fetch(address(trusted, "/moved"))), QStringLiteral("secure"));
    EXPECT_EQ(tesk::testing::waitFor(HttpFetcher::fetch(address(plain, "/up"))), QStringLiteral("secure"));
}

TEST_F(FetcherTest, BodiesOverTheBoundFailAsReceivedAndAsUnpacked)
{
    setMaxBody(64 * 1024);
    const QByteArray big(100 * 1024, 'x');
    LoopbackServer server;
    server.on("GET", QStringLiteral("/big"), Reply::text(big));
    server.on("GET", QStringLiteral("/bomb"), Reply::text(big).encoded(BodyEncoding::Gzip));
    server.on("GET", QStringLiteral("/fits"), Reply::text(QByteArray(60 * 1024, 'y')).encoded(BodyEncoding::Gzip));
    server.on("GET", QStringLiteral("/fits-as-text"), Reply::text(QByteArray(30 * 1024, 'y')).encoded(BodyEncoding::Gzip));

    EXPECT_FALSE(tesk::testing::waitFor(HttpFetcher::fetch(address(server, "/big"))));
    EXPECT_FALSE(tesk::testing::waitFor(HttpFetcher::fetchBytes(address(server, "/big"))));
    // A HEAD request reads no body: the length it announces is only reported.
    const auto probe = tesk::testing::waitFor(HttpFetcher::probe(address(server, "/big")));
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->contentLength, big.size());
    // A few hundred bytes on the wire that would unpack past the bound.
    EXPECT_FALSE(tesk::testing::waitFor(HttpFetcher::fetch(address(server, "/bomb"))));
    EXPECT_FALSE(tesk::testing::waitFor(HttpFetcher::getJson(address(server, "/bomb"))));
    const auto raw = tesk::testing::waitFor(HttpFetcher::fetchBytes(address(server, "/bomb")));
    ASSERT_TRUE(raw);
    EXPECT_LT(raw->size(), 1024);
    // Kept as its bytes, a body unpacks up to the bound; read as text (two bytes a
    // character), up to half of it.
    const auto list = tesk::testing::waitFor(HttpFetcher::fetchUtf8WithProbe(address(server, "/fits")));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->utf8.size(), 60 * 1024);
    EXPECT_EQ(tesk::testing::waitFor(HttpFetcher::fetch(address(server, "/fits-as-text")))->size(), 30 * 1024);
    EXPECT_FALSE(tesk::testing::waitFor(HttpFetcher::fetch(address(server, "/fits"))));
}

// A length announced over the bound fails at the head, without waiting for a body that
// never comes (the clock stands still); one announced longer than the body sent fails.
// A body read as text keeps its text (two bytes a character) within the bound: half a
// bound of malformed bytes, unpacked from a few hundred, took the bound again as text.
TEST_F(FetcherTest, ABodyReadAsTextKeepsItsTextWithinTheBound)
{
    setMaxBody(64 * 1024);
    LoopbackServer server;
    for (const char *path : {"/plain", "/packed"}) {
        const BodyEncoding encoding = QByteArray(path) == "/packed" ? BodyEncoding::Gzip : BodyEncoding::Identity;
        server.on("GET", QString::fromLatin1(path) + "/40k", Reply::text(QByteArray(40 * 1024, '\xFF')).encoded(encoding));
        server.on("GET", QString::fromLatin1(path) + "/30k", Reply::text(QByteArray(30 * 1024, '\xFF')).encoded(encoding));
    }
    for (const char *path : {"/plain", "/packed"}) {
        SCOPED_TRACE(path);
        const QString over = address(server, path) + "/40k";
        const QString within = address(server, path) + "/30k";
        EXPECT_FALSE(tesk::testing::waitFor(HttpFetcher::fetch(over)));
        EXPECT_FALSE(tesk::testing::waitFor(HttpFetcher::fetchWithProbe(over)));
        EXPECT_FALSE(tesk::testing::waitFor(HttpFetcher::fetchUtf8WithProbe(over)));
        EXPECT_EQ(tesk::testing::waitFor(HttpFetcher::fetch(within))->size(), 30 * 1024);
        EXPECT_EQ(tesk::testing::waitFor(HttpFetcher::fetchWithProbe(within))->body.size(), 30 * 1024);
        const auto list = tesk::testing::waitFor(HttpFetcher::fetchUtf8WithProbe(within));
        ASSERT_TRUE(list && list->text);
        EXPECT_EQ(*list->text, QString(30 * 1024, QChar(0xFFFD)));
    }
}

TEST_F(FetcherTest, AnAnnouncedLengthOverTheBoundFailsAtTheHead)
{
    tesk::ScopedManualClock clock;
    setMaxBody(64 * 1024);
    LoopbackServer server;
    server.on("GET", QStringLiteral("/huge"), Reply::text("abc").announcing(qint64(1) << 50).stalled(3));
    server.on("GET", QStringLiteral("/lying"), Reply::text("abc").announcing(48 * 1024));
    for (const char *path : {"/huge", "/lying"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(tesk::testing::waitFor(HttpFetcher::fetchBytes(address(server, path))));
        EXPECT_FALSE(tesk::testing::waitFor(HttpFetcher::fetch(address(server, path))));
    }
    server.stop();
}

TEST_F(FetcherTest, AStalledServerIsGivenUpAtEachStage)
{
    tesk::ScopedManualClock clock;
    // Runs the event loop until the fetcher's timer is due at `due`: the stage that
    // timer belongs to has begun. Each stage below is entered after virtual time has
    // moved on, so its timer is told apart from the one of the stage before.
    const auto waitForStageDueAt = [&](qint64 due) {
        QElapsedTimer waited;
        waited.start();
        while (clock->nextDueMs() != due && waited.elapsed() < 10'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return clock->nextDueMs() == due;
    };
    const auto expectGivenUpAt = [&](auto &task, qint64 due, const char *stage) {
        clock->advance(due - clock->monotonicMs() - 1);
        EXPECT_EQ(clock->nextDueMs(), due) << stage << " stage ended early";
        EXPECT_FALSE(task.isReady()) << stage << " stage ended early";
        clock->advance(1);
        EXPECT_FALSE(tesk::testing::waitFor(std::move(task), 5000)) << stage;
    };

    // Connecting: the TLS handshake is never answered.
    {
        SilentListener listener;
        const qint64 start = clock->monotonicMs();
        auto task = HttpFetcher::fetch(QStringLiteral("https://127.0.0.1:%1/list").arg(listener.port()));
        ASSERT_EQ(clock->nextDueMs(), start + 20'000);
        expectGivenUpAt(task, start + 20'000, "connect");
    }
    // Sending: the server stops reading a long upload. The connection comes up 5 s
    // into the connect stage; the send stage then has its own 20 s.
    {
        SilentListener listener;
        const Json huge = std::string(64 * 1024 * 1024, 'a');
        const qint64 start = clock->monotonicMs();
        auto task = HttpFetcher::postJson(QStringLiteral("http://127.0.0.1:%1/login").arg(listener.port()), huge);
        clock->advance(5'000);
        ASSERT_TRUE(waitForStageDueAt(start + 25'000)) << "the upload never started";
        expectGivenUpAt(task, start + 25'000, "send");
    }
    // The response head: the request is read and never answered.
    {
        LoopbackServer server;
        server.on("GET", QStringLiteral("/list"), Reply::text("late").delayed(1h));
        const qint64 start = clock->monotonicMs();
        auto task = HttpFetcher::fetch(address(server, "/list"));
        clock->advance(5'000);
        ASSERT_TRUE(server.waitForRequests(1));
        ASSERT_TRUE(waitForStageDueAt(start + 25'000)) << "the request was never sent";
        expectGivenUpAt(task, start + 25'000, "head");
    }
    // The body: its own 60 s, however long the head took.
    {
        LoopbackServer server;
        server.on("GET", QStringLiteral("/list"), Reply::text(QByteArray(4096, 'x')).delayed(400ms).stalled(1000));
        auto task = HttpFetcher::fetch(address(server, "/list"));
        ASSERT_TRUE(server.waitForRequests(1));
        clock->advance(20'000 - 1000);
        // The head and the first kilobyte arrive: the fetcher's only timer is then the
        // body's, due a full body time-out from now (the head's was due in 1 s).
        const auto bodyStageStarted = [&] {
            const auto due = clock->nextDueMs();
            return due && *due - clock->monotonicMs() > 20'000;
        };
        QElapsedTimer waited;
        waited.start();
        while (!bodyStageStarted() && waited.elapsed() < 10'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ASSERT_TRUE(bodyStageStarted()) << "the response head never arrived";
        const qint64 bodyDue = *clock->nextDueMs();
        EXPECT_EQ(bodyDue - clock->monotonicMs(), 60'000);
        expectGivenUpAt(task, bodyDue, "body");
    }
}

// A body that keeps a slow line's pace is never cut, however long it takes in all: each
// 60 s of it need only bring its share (here 256 KiB every 40 s, 6.4 KiB a second).
TEST_F(FetcherTest, ASlowBodyThatKeepsItsPaceIsNotGivenUp)
{
    tesk::ScopedManualClock clock;
    LoopbackServer server;
    const QByteArray body(2 * 1024 * 1024, 'y');
    server.on("GET", QStringLiteral("/slow"), Reply::text(body).throttled(256 * 1024, 50ms));
    auto task = HttpFetcher::fetch(address(server, "/slow"));
    qint64 advanced = 0;
    std::optional<qint64> lastDue = clock->nextDueMs();
    QElapsedTimer waited;
    waited.start();
    while (!task.isReady() && waited.elapsed() < 20'000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // A share in starts the body's timer again: 40 s more never reach its 60 s.
        if (clock->nextDueMs() && clock->nextDueMs() != lastDue) {
            clock->advance(40'000);
            advanced += 40'000;
            lastDue = clock->nextDueMs();
        }
    }
    ASSERT_TRUE(task.isReady());
    EXPECT_GT(advanced, 60'000) << "the body arrived within one time-out: nothing was shown";
    const std::optional<QString> got = tesk::testing::waitFor(std::move(task));
    ASSERT_TRUE(got.has_value()) << "a body keeping its pace was given up";
    EXPECT_EQ(got->size(), body.size());
}

// A server that announces a large body and sends a byte every few seconds is given up
// 60 s after its head, as one that sends nothing: for every purpose of the fetcher.
TEST_F(FetcherTest, AServerThatDripsIsGivenUpLikeOneThatStalls)
{
    tesk::ScopedManualClock clock;
    struct Case {
        const char *purpose;
        QCoro::Task<bool> (*load)(QString url);
    };
    using namespace tesk::testing::fetch_purposes;
    const Case cases[] = {{"list", fetchesList}, {"guide", fetchesGuide}, {"picture", fetchesPicture}, {"JSON", fetchesJson}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.purpose);
        tesk::testing::DripResponder server(100'000);
        QCoro::Task<bool> task = c.load(server.url(QStringLiteral("/drip")));
        // The head and the first byte are in once the body's 60 s run.
        ASSERT_TRUE(tesk::testing::pumpUntil([&] {
            return clock->nextDueMs() && *clock->nextDueMs() - clock->monotonicMs() == 60'000;
        })) << "the head never arrived";
        const qint64 headAt = clock->monotonicMs();
        while (clock->monotonicMs() + 5'000 < headAt + 60'000) {
            ASSERT_TRUE(server.drip());
            ASSERT_TRUE(tesk::testing::deliverPostedEvents());
            clock->advance(5'000);
            ASSERT_FALSE(task.isReady()) << "given up early";
        }
        clock->advance(headAt + 60'000 - 1 - clock->monotonicMs());
        ASSERT_TRUE(server.drip());
        ASSERT_TRUE(tesk::testing::deliverPostedEvents());
        EXPECT_FALSE(task.isReady()) << "given up early";
        clock->advance(1);
        EXPECT_FALSE(tesk::testing::waitFor(std::move(task), 5000));
    }
}

TEST_F(FetcherTest, ARequestWithAHeadBoundGivesTheHeadAndTheBodyTheirOwnTimes)
{
    tesk::ScopedManualClock clock;
    tesk::HttpRequest::Options options;
    options.timeouts.connectMs = 8'000;
    options.timeouts.headMs = 10'000;
    options.timeouts.responseMs = 10'000;
    const auto waitUntil = [](const auto &done) {
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < 10'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return done();
    };

    // The request is read and never answered: given up 10 s after it went out.
    {
        LoopbackServer server;
        server.on("GET", QStringLiteral("/slow-head"), Reply::text("late").delayed(1h));
        const qint64 start = clock->monotonicMs();
        auto task = tesk::HttpRequest::get(address(server, "/slow-head"), {}, options);
        // The connection comes up 3 s into the connect stage; the head then has its own 10 s.
        clock->advance(3'000);
        ASSERT_TRUE(server.waitForRequests(1));
        ASSERT_TRUE(waitUntil([&] { return clock->nextDueMs() == start + 13'000; })) << "the request was never sent";
        clock->advance(10'000 - 1);
        EXPECT_FALSE(task.isReady());
        clock->advance(1);
        EXPECT_EQ(tesk::testing::waitFor(std::move(task), 5000).failure, tesk::HttpRequest::Failure::TimedOut);
    }
    // The head arrives after 9 s; the body then has 10 s of its own.
    {
        // The head is held until the clock has moved: it must reach the client 9 s in.
        std::mutex headMutex;
        std::condition_variable headReleased;
        bool headMayGo = false;
        LoopbackServer server;
        server.on("GET", QStringLiteral("/slow-body"), [&](const RecordedRequest &) {
            std::unique_lock lock(headMutex);
            headReleased.wait_for(lock, 10s, [&headMayGo] { return headMayGo; });
            return Reply::text(QByteArray(4096, 'x')).stalled(1000);
        });
        const qint64 start = clock->monotonicMs();
        auto task = tesk::HttpRequest::get(address(server, "/slow-body"), {}, options);
        ASSERT_TRUE(server.waitForRequests(1));
        // The server can read the request before the client has heard that it went out;
        // moving the clock then would end the connect stage's 8 s instead.
        ASSERT_TRUE(waitUntil([&] { return clock->nextDueMs() == start + 10'000; })) << "the request was never sent";
        clock->advance(9'000);
        const qint64 headAt = clock->monotonicMs();
        {
            std::lock_guard lock(headMutex);
            headMayGo = true;
        }
        headReleased.notify_all();
        ASSERT_TRUE(waitUntil([&] { return clock->nextDueMs() && *clock->nextDueMs() == headAt + 10'000; }))
                << "the body's own time never started";
        clock->advance(10'000 - 1);
        EXPECT_FALSE(task.isReady());
        clock->advance(1);
        EXPECT_EQ(tesk::testing::waitFor(std::move(task), 5000).failure, tesk::HttpRequest::Failure::TimedOut);
    }
}

TEST_F(FetcherTest, LargeBodiesArriveWholeWithAndWithoutAnAnnouncedLength)
{
    // Several mebibytes, so the body is read in many slices and joined off the thread.
    QByteArray body;
    for (int i = 0; body.size() < 6 * 1024 * 1024; ++i)
        body += "#EXTINF:-1,Canal " + QByteArray::number(i) + " ñ\nhttp://s.test/" + QByteArray::number(i) + "\n";
    // A type the server library does not compress on its own when sending chunks.
    const QByteArray type = "application/octet-stream";
    LoopbackServer server;
    server.on("GET", QStringLiteral("/length"), Reply::withBody(body, type));
    server.on("GET", QStringLiteral("/chunked"), Reply::withBody(body, type).withoutLength());
    server.on("GET", QStringLiteral("/small"), Reply::withBody("#EXTM3U\n", type).withoutLength());
    for (const char *path : {"/length", "/chunked"}) {
        SCOPED_TRACE(path);
        const auto bytes = tesk::testing::waitFor(HttpFetcher::fetchBytes(address(server, path)));
        ASSERT_TRUE(bytes);
        EXPECT_TRUE(*bytes == body);
        const auto text = tesk::testing::waitFor(HttpFetcher::fetch(address(server, path)));
        ASSERT_TRUE(text);
        EXPECT_TRUE(*text == QString::fromUtf8(body));
    }
    EXPECT_EQ(tesk::testing::waitFor(HttpFetcher::fetchBytes(address(server, "/small"))), QByteArray("#EXTM3U\n"));
}

TEST_F(FetcherTest, CallsShareConnectionsButNeverHeadersOrCredentials)
{
    LoopbackServer server(LoopbackServer::Tls::Trusted);
    server.on("GET", QStringLiteral("/list"), Reply::text("list"));
    // Answers only a request that proves alice's password.
    server.on("GET", QStringLiteral("/private"), [](const RecordedRequest &request) {
        if (request.header("Authorization") == "Basic " + QByteArray("alice:pw").toBase64())
            return Reply::text("private");
        return Reply::text("who are you", 401).header("WWW-Authenticate", "Basic realm=\"tesk\"");
    });

    EXPECT_TRUE(tesk::testing::waitFor(HttpFetcher::fetchWithHeaders(
            address(server, "/list"), {{QStringLiteral("Authorization"), QStringLiteral("Bearer token-1")}})));
    EXPECT_TRUE(tesk::testing::waitFor(HttpFetcher::fetch(address(server, "/list"))));
    const QList<RecordedRequest> lists = server.requestsTo(QStringLiteral("/list"));
    ASSERT_EQ(lists.size(), 2);
    EXPECT_EQ(lists[1].remotePort, lists[0].remotePort) << "the second call opened a new connection";
    EXPECT_FALSE(lists[1].hasHeader("Authorization"));

    // Credentials in one address never go out with another call to the same host.
    QString withUser = address(server, "/private");
    withUser.replace(QStringLiteral("https://"), QStringLiteral("https://alice:pw@"));
    EXPECT_EQ(tesk::testing::waitFor(HttpFetcher::fetch(withUser)), QStringLiteral("private"));
    server.clearRequests();
    EXPECT_FALSE(tesk::testing::waitFor(HttpFetcher::fetch(address(server, "/private"))));
    ASSERT_TRUE(server.waitForRequests(1));
    for (const RecordedRequest &request : server.requests())
        EXPECT_FALSE(request.hasHeader("Authorization"));
}

TEST_F(FetcherTest, ATrustChangeNeverReusesAConnectionVerifiedBeforeIt)
{
    LoopbackServer server(LoopbackServer::Tls::Trusted);
    server.on("GET", QStringLiteral("/list"), Reply::text("list"));
    EXPECT_TRUE(tesk::testing::waitFor(HttpFetcher::fetch(address(server, "/list"))));

    HttpFetcher::Settings untrusting = HttpFetcher::settings();
    untrusting.extraCaCertificates.clear();
    HttpFetcher::setSettings(untrusting);
    EXPECT_FALSE(tesk::testing::waitFor(HttpFetcher::fetch(address(server, "/list"))));
    EXPECT_FALSE(tesk::testing::waitFor(tesk::HttpRequest::get(address(server, "/list"), {}, {})).isSuccess());
    EXPECT_EQ(server.requestCount(), 1);
}
