#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace tesk::testing {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// One request as the server received it.
struct RecordedRequest {
    int sequence = 0;  // order of arrival, from 1 (since the last clearRequests())
    QByteArray method; // "GET", "HEAD", "POST"...
    QString path;      // percent-decoded, without the query
    QByteArray target; // the request target as sent: path and query
    QByteArray rawQuery; // as sent, without the "?"
    // Decoded like a web server does ("+" is a space), in the order sent.
    QList<QPair<QString, QString>> queryItems;
    HeaderList headers; // sorted by name; repeated names in the order sent
    QByteArray body;
    // The client's port: requests on one connection share it.
    int remotePort = 0;

    // First value of a header, the name matched without regard to case; empty when absent.
    QByteArray header(QByteArrayView name) const;
    bool hasHeader(QByteArrayView name) const;
    // First value of a query item; empty when absent.
    QString queryValue(QStringView name) const;
    bool hasQueryItem(QStringView name) const;
};

// How the body goes on the wire.
enum class BodyEncoding {
    Identity,       // as given
    Gzip,           // gzip-compressed, "Content-Encoding: gzip"
    XGzip,          // gzip-compressed, "Content-Encoding: x-gzip"
    GzipUnlabelled, // gzip-compressed with no Content-Encoding, like a .gz file served as it is
    GzipLabelOnly,  // not compressed, yet labelled "Content-Encoding: gzip"
};

// A response of a route. The server never compresses on its own: what is set
// here is what goes on the wire. Content-Length is always sent (the full body
// size, even when the body stalls or is cut short), unless the body is chunked.
struct Reply {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "text/plain; charset=utf-8"; // empty: no Content-Type
    HeaderList headers;
    BodyEncoding encoding = BodyEncoding::Identity;
    // Wait before the status line and headers go out.
    std::chrono::milliseconds delayBeforeHeaders{0};
    // Throttle: the body goes out `sliceBytes` at a time, `sliceInterval` apart.
    qsizetype sliceBytes = 0;
    std::chrono::milliseconds sliceInterval{0};
    // Stall: after this many body bytes nothing more is sent, and the connection
    // stays open, until the server stops.
    std::optional<qsizetype> stallAfterBytes;
    // Cut short: after this many body bytes the connection is closed.
    std::optional<qsizetype> closeAfterBytes;
    // Sent in chunked transfer encoding, without a Content-Length.
    bool chunked = false;
    // Announced as the Content-Length instead of the body's size (at least that): the
    // body goes out, then the connection closes, or stalls when `stallAfterBytes` is set.
    std::optional<qint64> announcedLength;

    static Reply text(QByteArray body, int status = 200);
    static Reply json(QByteArray body, int status = 200);
    static Reply withBody(QByteArray body, QByteArray contentType, int status = 200);
    // An empty body.
    static Reply statusOnly(int status);
    // Closes the connection after it. Qt may still send the redirected request twice
    // now and then: count requests at the redirect's target.
    static Reply redirect(QByteArray location, int status = 302);
    // `body` as a web server sends a file: the whole of it, or from byte N on ("206",
    // "Content-Range") when `request` asks for "Range: bytes=N-", "416" when N is past
    // its end; "Accept-Ranges" always. Offsets of stalls and cuts count from the body's start.
    static Reply ranged(const RecordedRequest &request, const QByteArray &body, QByteArray contentType);

    Reply &header(QByteArray name, QByteArray value);
    Reply &encoded(BodyEncoding bodyEncoding);
    Reply &delayed(std::chrono::milliseconds delay);
    Reply &throttled(qsizetype bytes, std::chrono::milliseconds interval);
    Reply &stalled(qsizetype afterBytes = 0);
    Reply &cutShort(qsizetype afterBytes);
    Reply &withoutLength();
    Reply &announcing(qint64 length);
};

// An HTTP or HTTPS server on 127.0.0.1 with an ephemeral port, serving on its own
// threads from the moment it is made, for tests that talk to outside peers
// (playlist hosts, media servers, web services, streams). It records every
// request and answers from routes set by the test.
//
// Routes are matched by method and path: an exact path, or a prefix when the
// path ends with "*". HEAD uses the GET route when it has none of its own (same
// headers, no body). Unknown routes answer 404. Handlers run on server threads:
// they must not touch objects of the test's thread.
//
// Stopping (also on destruction) ends stalled and slow responses and closes every
// open connection, so it never waits for a client.
class LoopbackServer {
public:
    enum class Tls {
        None,      // plain HTTP
        Trusted,   // certificate signed by the test CA (see test_certificates.h)
        Untrusted, // self-signed certificate nobody trusts
    };
    using Handler = std::function<Reply(const RecordedRequest &)>;

    explicit LoopbackServer(Tls tls = Tls::None);
    // On `port`: a server brought back where an earlier one was, after an outage.
    LoopbackServer(Tls tls, quint16 port);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer &) = delete;
    LoopbackServer &operator=(const LoopbackServer &) = delete;

    quint16 port() const { return m_port; }
    // "http://127.0.0.1:<port>" or "https://...", without a trailing slash.
    QString baseUrl() const;
    // Base address plus `pathAndQuery` (which starts with "/").
    QUrl url(const QString &pathAndQuery = QStringLiteral("/")) const;

    // Replaces an earlier route of the same method and path. A request that already
    // arrived (that requests() shows) is answered by the route in force when it came.
    void on(QByteArray method, QString path, Reply reply);
    void on(QByteArray method, QString path, Handler handler);
    // Answers with the replies in turn; the last one repeats.
    void onSequence(QByteArray method, QString path, QList<Reply> replies);
    // Answers requests no route matches (404 by default).
    void setFallback(Handler handler);
    // Answers every request no route matches with a redirect of `status` to the same
    // path on `target`. The query stays behind: what a server writes into its Location
    // is its own doing, what the client carries on is the client's.
    void redirectEverythingTo(const LoopbackServer &target, int status);

    QList<RecordedRequest> requests() const;
    QList<RecordedRequest> requestsTo(const QString &path) const;
    int requestCount() const;
    // Whether any request recorded holds `text` in its target, a header or its body.
    bool anyRequestHolds(QByteArrayView text) const;
    void clearRequests();

    // Wait in real time, running the calling thread's Qt event loop meanwhile, so
    // that a client on that thread gets on with its work.
    bool waitForRequests(int count, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    std::optional<RecordedRequest> waitForRequest(const std::function<bool(const RecordedRequest &)> &match,
                                                  std::chrono::milliseconds timeout = std::chrono::seconds(5));

    // Idempotent.
    void stop();
    bool isStopped() const;

private:
    struct Route;
    // The handler that answers `request`; called with m_mutex held.
    Handler handlerFor(const RecordedRequest &request) const;
    // Sleeps for `duration` unless the server stops first; false when it stopped.
    bool pause(std::chrono::milliseconds duration);
    // Blocks until the server stops.
    void holdUntilStopped();
    void closeOpenConnections() const;

    Tls m_tls;
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    quint16 m_port = 0;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed; // a request arrived, or the server stops
    bool m_stopping = false;
    std::vector<std::shared_ptr<Route>> m_routes;
    Handler m_fallback;
    QList<RecordedRequest> m_requests;
};

} // namespace tesk::testing
