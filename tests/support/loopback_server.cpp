#include "support/loopback_server.h"

#include "support/gzip_codec.h"
#include "support/test_certificates.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <httplib.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <stdexcept>

namespace tesk::testing {

namespace {

// Headers the HTTP library adds to a request itself; the client never sent them.
bool isAddedByServer(const std::string &name)
{
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

QString decodeQueryPart(QByteArray part)
{
    // The plus signs go first, because decoding may produce new ones that must stay: "a+b%2Bc"
    // becomes "a b+c".
    part.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(part));
}

// Keeps order and repeated names, and splits at the first equals sign: "a=1&&b&c=x=y" gives a with
// "1", b with an empty value and c with "x=y".
QList<QPair<QString, QString>> parseQuery(const QByteArray &rawQuery)
{
    QList<QPair<QString, QString>> items;
    for (const QByteArray &part : rawQuery.split('&')) {
        // Splitting an empty query still yields one empty part, which must not become an item.
        if (part.isEmpty())
            continue;
        const qsizetype equals = part.indexOf('=');
        if (equals < 0)
            items.append({decodeQueryPart(part), QString()});
        else
            items.append({decodeQueryPart(part.left(equals)), decodeQueryPart(part.mid(equals + 1))});
    }
    return items;
}

// Copies everything out of the library's request, so the record outlives the connection. The
// sequence number is missing here; the caller sets it under the lock.
RecordedRequest recordOf(const httplib::Request &request)
{
    RecordedRequest recorded;
    recorded.method = QByteArray::fromStdString(request.method);
    recorded.path = QString::fromStdString(request.path);
    recorded.target = QByteArray::fromStdString(request.target);
    const qsizetype question = recorded.target.indexOf('?');
    if (question >= 0)
        recorded.rawQuery = recorded.target.mid(question + 1);
    recorded.queryItems = parseQuery(recorded.rawQuery);
    for (const auto &[name, value] : request.headers)
        if (!isAddedByServer(name))
            recorded.headers.append({QByteArray::fromStdString(name), QByteArray::fromStdString(value)});
    recorded.body = QByteArray::fromStdString(request.body);
    recorded.remotePort = request.remote_port;
    return recorded;
}

bool sameName(QByteArrayView a, QByteArrayView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

void ignoreBrokenPipes()
{
    // Writing to a connection the client already closed must fail, not end the test process.
    static const bool done = [] {
        std::signal(SIGPIPE, SIG_IGN);
        return true;
    }();
    Q_UNUSED(done);
}

// Runs the handler on a worker thread, where a test cannot catch what it throws. The exception's
// text becomes the body of a 500, so the test sees the cause in the answer.
Reply replyOf(const LoopbackServer::Handler &handler, const RecordedRequest &request)
{
    try {
        return handler(request);
    } catch (const std::exception &error) {
        return Reply::text(QByteArray("handler failed: ") + error.what(), 500);
    }
}

} // namespace

// --- RecordedRequest --------------------------------------------------------------

QByteArray RecordedRequest::header(QByteArrayView name) const
{
    // The first match wins. A missing header and an empty one look the same here; hasHeader()
    // tells them apart.
    for (const auto &[key, value] : headers)
        if (sameName(key, name))
            return value;
    return {};
}

bool RecordedRequest::hasHeader(QByteArrayView name) const
{
    for (const auto &entry : headers)
        if (sameName(entry.first, name))
            return true;
    return false;
}

QString RecordedRequest::queryValue(QStringView name) const
{
    // The first of several items with this name wins, and names are compared exactly, unlike
    // header names. Use hasQueryItem() to tell an absent item from an empty value.
    for (const auto &[key, value] : queryItems)
        if (key == name)
            return value;
    return {};
}

bool RecordedRequest::hasQueryItem(QStringView name) const
{
    for (const auto &entry : queryItems)
        if (entry.first == name)
            return true;
    return false;
}

// --- Reply --------------------------------------------------------------------------

Reply Reply::text(QByteArray body, int status)
{
    return withBody(std::move(body), "text/plain; charset=utf-8", status);
}

Reply Reply::json(QByteArray body, int status)
{
    return withBody(std::move(body), "application/json", status);
}

Reply Reply::withBody(QByteArray body, QByteArray contentType, int status)
{
    Reply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.contentType = std::move(contentType);
    return reply;
}

Reply Reply::statusOnly(int status)
{
    Reply reply;
    reply.status = status;
    // An empty type makes the server leave out "Content-Type" altogether.
    reply.contentType.clear();
    return reply;
}

Reply Reply::redirect(QByteArray location, int status)
{
    Reply reply = statusOnly(status);
    reply.headers.append({"Location", std::move(location)});
    // Qt 6.4 now and then sends the request that got a redirect a second time,
    // about every other time when the redirect comes over a kept-alive connection
    // and rarely when the connection closes after it. Tests that count requests
    // behind a redirect count them at the redirect's target.
    reply.headers.append({QByteArray("Connection"), QByteArray("close")});
    return reply;
}

Reply Reply::ranged(const RecordedRequest &request, const QByteArray &body, QByteArray contentType)
{
    // The HTTP library cuts the asked range out of the body it is given and writes its
    // "Content-Range" itself: the reply carries the whole body. Cut here as well, the
    // range was applied twice, so a part from N on started at 2N, and a part past the
    // middle came out empty (a film's index at its end could never be read).
    const QByteArray range = request.header("Range");
    const bool asksRange = range.startsWith("bytes=");
    // Only the start is read, to choose between 206 and 416: "bytes=100-199" gives 100. A suffix
    // range such as "bytes=-500" has nothing before the dash, so it gives 0 and passes.
    const qsizetype from = asksRange ? range.mid(6, range.indexOf('-') - 6).toLongLong() : 0;
    Reply reply;
    if (asksRange && (from < 0 || from >= body.size())) {
        reply = statusOnly(416);
        reply.header("Content-Range", "bytes */" + QByteArray::number(body.size()));
    } else {
        reply = withBody(body, std::move(contentType), asksRange ? 206 : 200);
    }
    reply.header("Accept-Ranges", "bytes");
    return reply;
}

Reply &Reply::header(QByteArray name, QByteArray value)
{
    // Appends without replacing, so a name given twice is sent twice. The server treats
    // "Content-Length" and "Content-Type" specially.
    headers.append({std::move(name), std::move(value)});
    return *this;
}

Reply &Reply::encoded(BodyEncoding bodyEncoding)
{
    encoding = bodyEncoding;
    return *this;
}

Reply &Reply::delayed(std::chrono::milliseconds delay)
{
    delayBeforeHeaders = delay;
    return *this;
}

Reply &Reply::throttled(qsizetype bytes, std::chrono::milliseconds interval)
{
    // The pause falls between slices, not before the first: 10,000 bytes in slices of 4,000 go out
    // as 4,000, 4,000 and 2,000 with two pauses. The sizes count bytes after any compression.
    sliceBytes = bytes;
    sliceInterval = interval;
    return *this;
}

Reply &Reply::stalled(qsizetype afterBytes)
{
    // 0 is a valid position and means the body stalls before its first byte; an unset value means
    // no stall. The connection is then held until the server stops.
    stallAfterBytes = afterBytes;
    return *this;
}

Reply &Reply::cutShort(qsizetype afterBytes)
{
    // As with stalled(), 0 cuts before the first byte. It needs a body that is not empty, since an
    // empty one is answered as complete.
    closeAfterBytes = afterBytes;
    return *this;
}

Reply &Reply::withoutLength()
{
    // Sends the body in chunks without a length. Of the pacing and fault settings, only the slice
    // size is used on this path.
    chunked = true;
    return *this;
}

Reply &Reply::announcing(qint64 length)
{
    // Takes precedence over chunked sending, throttling and cutShort(). With a length beyond the
    // body, the client gets the whole body and then waits for the rest or loses the connection,
    // depending on stalled().
    announcedLength = length;
    return *this;
}

// --- LoopbackServer -----------------------------------------------------------------

struct LoopbackServer::Route {
    QByteArray method;
    QString path; // without the trailing "*" of a prefix
    bool prefix = false;
    Handler handler;

    bool matches(const QByteArray &requestMethod, const QString &requestPath) const
    {
        // Methods must be equal here; the use of a GET route for HEAD is decided in handlerFor().
        if (method != requestMethod)
            return false;
        return prefix ? requestPath.startsWith(path) : requestPath == path;
    }
};

LoopbackServer::LoopbackServer(Tls tls)
    : LoopbackServer(tls, 0)
{
}

LoopbackServer::LoopbackServer(Tls tls, quint16 port)
    : m_tls(tls)
{
    ignoreBrokenPipes();
    if (tls == Tls::None) {
        m_server = std::make_unique<httplib::Server>();
    } else {
        const TestCertificates &certificates = TestCertificates::instance();
        m_server = tls == Tls::Trusted
                       ? std::make_unique<httplib::SSLServer>(certificates.serverCertificate, certificates.serverKey)
                       : std::make_unique<httplib::SSLServer>(certificates.untrustedCertificate, certificates.untrustedKey);
    }
    // A certificate or key that cannot be loaded shows up here rather than as failed handshakes
    // later.
    if (!m_server->is_valid())
        throw std::runtime_error("loopback server: TLS setup failed");

    // Head and body go out as separate writes: without this the body waits for the
    // client's delayed acknowledgement (up to 40 ms), which real servers avoid too.
    m_server->set_tcp_nodelay(true);
    // Stalled and slow responses each hold a thread; leave room for many at once.
    m_server->new_task_queue = [] { return new httplib::ThreadPool(32); };

    // Runs on one of the pool's threads, several at a time. Whatever it shares with other requests
    // is reached under m_mutex; the rest is local or captured by value.
    const httplib::Server::Handler entry = [this](const httplib::Request &request, httplib::Response &response) {
        RecordedRequest recorded = recordOf(request);
        Handler answer;
        {
            std::lock_guard lock(m_mutex);
            // Numbering, recording and choosing the handler happen under one lock, so the numbers
            // follow the order of the list. They start again at 1 after clearRequests().
            recorded.sequence = int(m_requests.size()) + 1;
            m_requests.append(recorded);
            // The answer is the one in force when the request arrived: a test that saw
            // the request and then set a new route must not have the new route answer it.
            answer = handlerFor(recorded);
        }
        m_changed.notify_all();

        // The lock is released by now, so a handler may ask this server for its requests, take
        // locks of its own or take long without blocking other requests.
        Reply reply = replyOf(answer, recorded);
        // pause() returns false when the server is stopping; the 503 then ends the request without
        // playing the reply.
        if (reply.delayBeforeHeaders.count() > 0 && !pause(reply.delayBeforeHeaders)) {
            response.status = 503;
            return;
        }

        response.status = reply.status;
        // Compression and label are separate so they can disagree: GzipUnlabelled sends compressed
        // bytes without a label, GzipLabelOnly plain bytes with one.
        const bool compressed = reply.encoding == BodyEncoding::Gzip || reply.encoding == BodyEncoding::XGzip ||
                                reply.encoding == BodyEncoding::GzipUnlabelled;
        // The library calls the providers below after this handler has returned and `reply` is
        // gone, so they share ownership of the bytes.
        auto wire = std::make_shared<const QByteArray>(compressed ? gzipCompress(reply.body) : reply.body);
        if (reply.encoding == BodyEncoding::Gzip || reply.encoding == BodyEncoding::GzipLabelOnly)
            response.set_header("Content-Encoding", "gzip");
        else if (reply.encoding == BodyEncoding::XGzip)
            response.set_header("Content-Encoding", "x-gzip");

        std::string contentType = reply.contentType.toStdString();
        for (const auto &[name, value] : reply.headers) {
            if (sameName(name, "Content-Length"))
                continue; // always the real size
            // Replaces the reply's own type instead of adding a second header; an empty value
            // removes the type.
            if (sameName(name, "Content-Type"))
                contentType = value.toStdString();
            else
                response.set_header(name.toStdString(), value.toStdString());
        }

        if (reply.announcedLength) {
            const auto stallAt = reply.stallAfterBytes;
            response.set_content_provider(
                size_t(*reply.announcedLength), contentType,
                [this, wire, stallAt](size_t offset, size_t, httplib::DataSink &sink) {
                    // The first call sends the whole body. The library calls again because the
                    // announced length is not reached, and the offset is then past the end: with
                    // 100 announced and 40 present, the second call comes at 40.
                    if (qsizetype(offset) < wire->size())
                        return sink.write(wire->constData() + offset, size_t(wire->size() - qsizetype(offset)));
                    if (stallAt)
                        holdUntilStopped();
                    // Returning false makes the library give up the response, so the client sees
                    // the connection end before the announced length.
                    return false;
                });
            return;
        }
        // Without bytes there is nothing for a provider to send, so stall, cut, throttle and
        // chunked settings have no effect from here on.
        if (wire->isEmpty()) {
            if (!contentType.empty())
                response.set_header("Content-Type", contentType);
            return;
        }
        // A content provider with a known length also keeps the HTTP library from
        // compressing text bodies on its own when the client accepts gzip.
        const qsizetype sliceBytes = reply.sliceBytes;
        const auto sliceInterval = reply.sliceInterval;
        const auto stallAt = reply.stallAfterBytes;
        const auto closeAt = reply.closeAfterBytes;
        if (reply.chunked) {
            response.set_chunked_content_provider(
                contentType, [wire, sliceBytes](size_t offset, httplib::DataSink &sink) {
                    if (qsizetype(offset) >= wire->size()) {
                        // Marks the regular end of a chunked body; without it the client would
                        // keep waiting for the last chunk.
                        sink.done();
                        return true;
                    }
                    const qsizetype slice = sliceBytes > 0 ? sliceBytes : qsizetype(65536);
                    const qsizetype count = std::min(wire->size() - qsizetype(offset), slice);
                    return sink.write(wire->constData() + offset, size_t(count));
                });
        } else {
            response.set_content_provider(
                size_t(wire->size()), contentType,
                [this, wire, sliceBytes, sliceInterval, stallAt, closeAt](size_t offset, size_t length, httplib::DataSink &sink) {
                    // A range the library took from the request never reads past the body.
                    if (qsizetype(offset) >= wire->size())
                        return false;
                    // Called again for each piece until the length is reached. Offsets count from
                    // the start of the whole body, also for a range, so a stall at 40 is past at
                    // once for a range starting at 50. Where stall and cut are both due, the stall
                    // wins.
                    if (stallAt && qsizetype(offset) >= *stallAt) {
                        holdUntilStopped();
                        return false;
                    }
                    if (closeAt && qsizetype(offset) >= *closeAt)
                        return false;
                    qsizetype count = qsizetype(length);
                    if (sliceBytes > 0)
                        count = std::min(count, sliceBytes);
                    // Shortens the piece so that it ends exactly at the limit: with 100 bytes and
                    // a stall at 40, the first call sends 40 and the second arrives at 40 and
                    // holds. The cut below works the same way.
                    if (stallAt)
                        count = std::min(count, *stallAt - qsizetype(offset));
                    if (closeAt)
                        count = std::min(count, *closeAt - qsizetype(offset));
                    // The first bytes go out at once and later pieces wait. A stop during the wait
                    // ends the response instead of sending the rest.
                    if (offset > 0 && sliceBytes > 0 && sliceInterval.count() > 0 && !pause(sliceInterval))
                        return false;
                    return sink.write(wire->constData() + offset, size_t(count));
                });
        }
        // The calls above set the header even for an empty type, so it is taken out again.
        if (contentType.empty())
            response.headers.erase("Content-Type");
    };
    m_server->Get(".*", entry); // HEAD too
    // The pattern matches any path, so requests without a route are recorded too and get the
    // fallback or a 404.
    m_server->Post(".*", entry);
    m_server->Put(".*", entry);
    m_server->Patch(".*", entry);
    m_server->Delete(".*", entry);
    m_server->Options(".*", entry);

    if (port != 0) {
        if (!m_server->bind_to_port("127.0.0.1", port))
            throw std::runtime_error("loopback server: port taken");
        m_port = port;
    } else {
        const int anyPort = m_server->bind_to_any_port("127.0.0.1");
        if (anyPort <= 0)
            throw std::runtime_error("loopback server: no free port");
        m_port = quint16(anyPort);
    }
    // The port is bound before the thread starts, so m_port is final by the time others can read
    // it. The thread uses a plain pointer to the server, which is why stop() must join it before
    // m_server is destroyed.
    m_thread = std::thread([server = m_server.get()] { server->listen_after_bind(); });

    // stop() is a no-op until the server runs, so the constructor waits for it.
    const QDeadlineTimer deadline(std::chrono::seconds(5));
    while (!m_server->is_running()) {
        if (deadline.hasExpired()) {
            // A constructor that throws gets no destructor call of its own, and destroying a
            // std::thread that is still joinable ends the process, so the join has to happen
            // before the throw.
            stop();
            throw std::runtime_error("loopback server: did not start");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

LoopbackServer::~LoopbackServer()
{
    stop();
}

QString LoopbackServer::baseUrl() const
{
    return QStringLiteral("%1://127.0.0.1:%2").arg(m_tls == Tls::None ? QStringLiteral("http") : QStringLiteral("https")).arg(m_port);
}

QUrl LoopbackServer::url(const QString &pathAndQuery) const
{
    return QUrl(baseUrl() + pathAndQuery);
}

void LoopbackServer::on(QByteArray method, QString path, Reply reply)
{
    // The lambda keeps its own copy of the reply and gives out a fresh copy per request.
    on(std::move(method), std::move(path), [reply](const RecordedRequest &) { return reply; });
}

void LoopbackServer::on(QByteArray method, QString path, Handler handler)
{
    auto route = std::make_shared<Route>();
    route->method = method.toUpper();
    route->prefix = path.endsWith(u'*');
    route->path = route->prefix ? path.chopped(1) : path;
    route->handler = std::move(handler);

    std::lock_guard lock(m_mutex);
    // Setting the same method, path and kind again replaces the old route. A request already being
    // answered holds its own reference, so the old handler lives until that answer is done.
    std::erase_if(m_routes, [&](const std::shared_ptr<Route> &existing) {
        return existing->method == route->method && existing->path == route->path && existing->prefix == route->prefix;
    });
    m_routes.push_back(std::move(route));
}

// Gives the replies in order and then repeats the last: with two replies, the third request gets
// the second again. The list must not be empty.
void LoopbackServer::onSequence(QByteArray method, QString path, QList<Reply> replies)
{
    Q_ASSERT(!replies.isEmpty());
    // The counter is shared because copies of a handler must go on counting together, and atomic
    // because requests run in parallel.
    auto next = std::make_shared<std::atomic<qsizetype>>(0);
    on(std::move(method), std::move(path), [replies, next](const RecordedRequest &) {
        const qsizetype index = next->fetch_add(1);
        return replies.at(std::min(index, replies.size() - 1));
    });
}

void LoopbackServer::setFallback(Handler handler)
{
    std::lock_guard lock(m_mutex);
    m_fallback = std::move(handler);
}

void LoopbackServer::redirectEverythingTo(const LoopbackServer &target, int status)
{
    // The address is copied now, so the handler does not touch `target` later.
    const QByteArray base = target.baseUrl().toUtf8();
    // Routes set with on() still win over this. The query is dropped: "/a?x=1" is sent on to the
    // target's "/a".
    setFallback([base, status](const RecordedRequest &request) {
        const qsizetype query = request.target.indexOf('?');
        return Reply::redirect(base + (query < 0 ? request.target : request.target.first(query)), status);
    });
}

// Must be called with m_mutex held, as it reads the routes and the fallback. The returned handler
// is meant to run after the lock is released.
LoopbackServer::Handler LoopbackServer::handlerFor(const RecordedRequest &request) const
{
    // Exact routes before prefixes, newer before older; HEAD falls back to GET.
    const auto find = [&](const QByteArray &method) -> std::shared_ptr<Route> {
        for (bool prefix : {false, true})
            for (auto it = m_routes.rbegin(); it != m_routes.rend(); ++it)
                if ((*it)->prefix == prefix && (*it)->matches(method, request.path))
                    return *it;
        return nullptr;
    };
    std::shared_ptr<Route> route = find(request.method);
    if (!route && request.method == "HEAD")
        route = find("GET");
    if (route) // not a copy of the handler: it may hold much
        return [route](const RecordedRequest &arrived) { return route->handler(arrived); };
    if (m_fallback)
        return m_fallback;
    return [](const RecordedRequest &) { return Reply::text("not found", 404); };
}

QList<RecordedRequest> LoopbackServer::requests() const
{
    std::lock_guard lock(m_mutex);
    // Returns a copy, so the caller can go through it while new requests arrive.
    return m_requests;
}

QList<RecordedRequest> LoopbackServer::requestsTo(const QString &path) const
{
    QList<RecordedRequest> matching;
    std::lock_guard lock(m_mutex);
    for (const RecordedRequest &request : m_requests)
        if (request.path == path)
            matching.append(request);
    return matching;
}

int LoopbackServer::requestCount() const
{
    std::lock_guard lock(m_mutex);
    return int(m_requests.size());
}

// Looks at the bytes as they arrived, with upper and lower case distinct. A text that was
// percent-encoded in the target is found only if the caller searches for the encoded form.
bool LoopbackServer::anyRequestHolds(QByteArrayView text) const
{
    std::lock_guard lock(m_mutex);
    for (const RecordedRequest &request : m_requests) {
        if (request.target.contains(text) || request.body.contains(text))
            return true;
        for (const auto &[name, value] : request.headers)
            if (name.contains(text) || value.contains(text))
                return true;
    }
    return false;
}

void LoopbackServer::clearRequests()
{
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

bool LoopbackServer::waitForRequests(int count, std::chrono::milliseconds timeout)
{
    // Sequence numbers follow the size of the list, so `count` means requests since the last
    // clearRequests(), including those recorded before this call.
    return waitForRequest([this, count](const RecordedRequest &request) { return request.sequence >= count; }, timeout)
        .has_value();
}

std::optional<RecordedRequest> LoopbackServer::waitForRequest(const std::function<bool(const RecordedRequest &)> &match,
                                                              std::chrono::milliseconds timeout)
{
    const QDeadlineTimer deadline(timeout);
    while (true) {
        {
            std::unique_lock lock(m_mutex);
            // The list is searched from the start each round, so a request that came before the
            // call is found too. `match` runs with m_mutex held and must not call back into this
            // server.
            for (const RecordedRequest &request : std::as_const(m_requests))
                if (match(request))
                    return request;
            // Checked after the search, so even a timeout of zero looks at the list once.
            if (deadline.hasExpired())
                return std::nullopt;
            // The wait is short because the client under test may need this thread's event loop to
            // send its request at all.
            m_changed.wait_for(lock, std::chrono::milliseconds(2));
        }
        // Events are handled after the lock is released, since the slots they run may call this
        // server.
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

bool LoopbackServer::pause(std::chrono::milliseconds duration)
{
    std::unique_lock lock(m_mutex);
    // True when the full time has passed, false when the server is stopping. New requests also
    // signal m_changed, but the condition sends the wait back to sleep for the time that is left.
    return !m_changed.wait_for(lock, duration, [this] { return m_stopping; });
}

void LoopbackServer::holdUntilStopped()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_stopping; });
}

bool LoopbackServer::isStopped() const
{
    std::lock_guard lock(m_mutex);
    return m_stopping;
}

// Sets the flag, wakes held replies, stops the listener, shuts the connections and then joins. The
// join comes last because the listening thread finishes only when its workers do, and a held reply
// or idle connection would keep it waiting. A second call, such as the destructor's after a manual
// stop, finds nothing left to join.
void LoopbackServer::stop()
{
    {
        std::lock_guard lock(m_mutex);
        // Set under the lock so that a thread which has just checked the flag cannot miss the
        // notification that follows.
        m_stopping = true;
    }
    m_changed.notify_all();
    if (m_server && m_server->is_running())
        m_server->stop();
    closeOpenConnections();
    if (m_thread.joinable())
        m_thread.join();
}

void LoopbackServer::closeOpenConnections() const
{
    // The HTTP library keeps an idle keep-alive connection, or one whose client
    // sends nothing, until its own time-out runs out (seconds). Shutting down the
    // server's side of every connection on our port wakes those threads at once;
    // the library still closes the sockets itself.
    DIR *folder = opendir("/proc/self/fd");
    if (!folder)
        return;
    while (const dirent *entry = readdir(folder)) {
        char *end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        // Skips "." and "..", which are not numbers, and the descriptor of this folder listing
        // itself.
        if (end == entry->d_name || *end != '\0' || fd == dirfd(folder))
            continue;
        sockaddr_in local{};
        socklen_t size = sizeof local;
        // The client's end may live in this process too, but there m_port is the peer's port, not
        // the local one, so it is left alone. The stored port is in network byte order and is
        // converted before comparing.
        if (getsockname(int(fd), reinterpret_cast<sockaddr *>(&local), &size) != 0 || local.sin_family != AF_INET ||
            ntohs(local.sin_port) != m_port)
            continue;
        sockaddr_in peer{};
        size = sizeof peer;
        if (getpeername(int(fd), reinterpret_cast<sockaddr *>(&peer), &size) != 0)
            continue; // the listening socket, or not connected
        ::shutdown(int(fd), SHUT_RDWR);
    }
    closedir(folder);
}

} // namespace tesk::testing
