#include "content/network/http_request.h"

#include "content/network/body_pace.h"
#include "content/network/http_fetcher.h"
#include "content/network/json_answer.h"
#include "content/network/network_client.h"
#include "content/network/reply_helpers.h"
#include "content/network/web_address.h"
#include "platform/async/async.h"
#include "platform/async/clock.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <QCoro/QCoroNetworkReply>

#include <simdjson.h>

#include <algorithm>
#include <memory>

namespace tesk {

namespace {

// The most a streamed body's reply holds unread, and the largest piece handed on at
// once (one per turn of the event loop).
constexpr qint64 kStreamBufferBytes = 1024 * 1024;
constexpr qint64 kStreamPieceBytes = 1024 * 1024;

// Runs the two time-outs of one transfer and collects the body under the size bound.
// Owned by the reply.
class RequestWatch final : public QObject {
public:
    RequestWatch(QNetworkReply *reply, HttpRequest::Timeouts timeouts, qint64 maxBodyBytes, bool readsBody,
                 HttpRequest::Stream stream)
        : QObject(reply), m_reply(reply), m_timeouts(timeouts), m_maxBodyBytes(maxBodyBytes), m_readsBody(readsBody),
          m_stream(std::move(stream))
    {
        m_timer = Clock::instance().createTimer(this);
        m_timer->setSingleShot(true);
        connect(m_timer, &ClockTimer::timeout, this, [this] { abortWith(HttpRequest::Failure::TimedOut); });
        connect(reply, &QNetworkReply::requestSent, this, [this] { startHeadStage(); });
        connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
            startResponseStage();
            if (refuseAnnouncedOverBound())
                return;
            noteHead();
        });
        // A streamed body is taken in bounded turns: the reply holds at most one piece
        // (the transfer waits for the reader) and one turn of the event loop reads one,
        // so a fast peer never makes the UI thread copy hundreds of megabytes at once.
        if (m_stream.onPiece)
            reply->setReadBufferSize(kStreamBufferBytes);
        connect(reply, &QNetworkReply::readyRead, this, [this] { readAvailable(false); });
        connect(reply, &QNetworkReply::finished, this, [this] {
            if (m_failure == HttpRequest::Failure::None)
                readAvailable(true);
            m_done = true;
            stopTimers();
        });
        m_timer->start(m_timeouts.connectMs);
        if (m_timeouts.totalMs) {
            m_totalTimer = Clock::instance().createTimer(this);
            m_totalTimer->setSingleShot(true);
            connect(m_totalTimer, &ClockTimer::timeout, this, [this] { abortWith(HttpRequest::Failure::TimedOut); });
            m_totalTimer->start(*m_timeouts.totalMs);
        }
    }

    HttpRequest::Failure failure() const { return m_failure; }
    QByteArray takeBody() { return std::move(m_body); }

private:
    // Without a head bound the response time runs from the request sent to the body's end.
    void startHeadStage()
    {
        if (!m_timeouts.headMs) {
            startResponseStage();
            return;
        }
        if (m_headStage || m_responseStage || m_done)
            return;
        m_headStage = true;
        m_timer->stop();
        m_timer->start(*m_timeouts.headMs);
    }

    void startResponseStage()
    {
        if (m_responseStage || m_done)
            return;
        m_responseStage = true;
        m_timer->stop();
        m_timer->start(m_stream.idleMs ? *m_stream.idleMs : m_timeouts.responseMs);
        if (m_stream.idleMs)
            m_pace = BodyPace(*m_stream.idleMs);
    }

    // A body announced over the bound is refused at its head: it would be refused once
    // that much of it arrived anyway, and a peer that announces more than it sends
    // would keep the transfer open until a time-out. Nothing is set aside for a body
    // from its announced length: it grows with what arrives.
    bool refuseAnnouncedOverBound()
    {
        bool hasLength = false;
        const qint64 announced = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&hasLength);
        if (!m_readsBody || !hasLength || announced <= m_maxBodyBytes)
            return false;
        abortWith(HttpRequest::Failure::BadBody);
        return true;
    }

    // The answer's status and length, once they are known (before its first byte).
    void noteHead()
    {
        if (m_status != 0)
            return;
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid())
            return;
        m_status = status.toInt();
        if (m_stream.onHead) {
            bool hasLength = false;
            const qint64 length = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&hasLength);
            m_stream.onHead(m_status, hasLength ? length : -1);
        }
    }

    // Reads what the reply holds. A streamed body goes on one piece per turn of the
    // event loop, the rest in the next turn; once the transfer has finished, all of it
    // (the reply holds no more than its bounded buffer then).
    void readAvailable(bool drain)
    {
        if (m_failure != HttpRequest::Failure::None || m_done)
            return;
        startResponseStage();
        noteHead();
        const bool streaming = m_stream.onPiece && m_status >= 200 && m_status <= 299;
        do {
            const qint64 available = m_reply->bytesAvailable();
            if (available <= 0)
                return;
            if (m_received + available > m_maxBodyBytes) {
                abortWith(HttpRequest::Failure::BadBody);
                return;
            }
            if (!streaming) {
                keptPace(available);
                m_received += available;
                m_body += m_reply->read(available);
                return;
            }
            QByteArray piece = m_reply->read(std::min(available, kStreamPieceBytes));
            keptPace(piece.size());
            m_received += piece.size();
            if (!m_stream.onPiece(std::move(piece))) {
                abortWith(HttpRequest::Failure::Cancelled);
                return;
            }
        } while (drain);
        if (m_reply->bytesAvailable() > 0 && !m_turnPending) {
            m_turnPending = true;
            QTimer::singleShot(0, this, [this] {
                m_turnPending = false;
                readAvailable(false);
            });
        }
    }

    // An idle bound starts over each time its stretch has brought the pace's share.
    void keptPace(qint64 bytes)
    {
        if (m_stream.idleMs && m_pace.arrived(bytes)) {
            m_timer->stop();
            m_timer->start(*m_stream.idleMs);
        }
    }

    void abortWith(HttpRequest::Failure failure)
    {
        if (m_failure != HttpRequest::Failure::None || m_done)
            return;
        m_failure = failure;
        m_body.clear();
        stopTimers();
        m_reply->abort(); // finishes the reply at once; nothing of this object is used after it
    }

    void stopTimers()
    {
        m_timer->stop();
        if (m_totalTimer)
            m_totalTimer->stop();
    }

    QNetworkReply *m_reply;
    HttpRequest::Timeouts m_timeouts;
    ClockTimer *m_totalTimer = nullptr;
    qint64 m_maxBodyBytes;
    bool m_readsBody;
    HttpRequest::Stream m_stream;
    BodyPace m_pace{0};
    qint64 m_received = 0;
    int m_status = 0;
    ClockTimer *m_timer = nullptr;
    bool m_headStage = false;
    bool m_responseStage = false;
    bool m_done = false;
    bool m_turnPending = false;
    HttpRequest::Failure m_failure = HttpRequest::Failure::None;
    QByteArray m_body;
};

HttpRequest::Failure failureOf(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::UnknownNetworkError: // Qt's word for a refused certificate on some back-ends
        return HttpRequest::Failure::Tls;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
        return HttpRequest::Failure::TimedOut;
    default:
        return HttpRequest::Failure::NoConnection;
    }
}

} // namespace

QCoro::Task<HttpRequest::Outcome> HttpRequest::get(QString address, QMap<QString, QString> headers, Options options)
{
    return send(QStringLiteral("GET"), std::move(address), std::move(headers), {}, std::move(options));
}

QCoro::Task<HttpRequest::Outcome> HttpRequest::send(QString method, QString address, QMap<QString, QString> headers,
                                                    QByteArray body, Options options)
{
    Outcome outcome;
    QUrl url(address.trimmed(), QUrl::TolerantMode);
    if (!url.isValid() || url.host().isEmpty() || !WebAddress::isWebUrl(url)) {
        outcome.failure = Failure::BadAddress;
        co_return outcome;
    }
    const HttpFetcher::Settings settings = HttpFetcher::settings();

    // The thread's shared client, as HttpFetcher uses: connections are reused.
    const NetworkClient client(url);
    QNetworkRequest request = client.request(url);
    request.setRawHeader("User-Agent", HttpFetcher::userAgent().toUtf8());
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        request.setRawHeader(it.key().toUtf8(), it.value().toUtf8());

    const QByteArray verb = method.toUpper().toLatin1();
    std::unique_ptr<QNetworkReply, DeleteLater> reply(client.send(request, verb, body));
    bool sawSslErrors = false;
    QObject::connect(reply.get(), &QNetworkReply::sslErrors, reply.get(), [&sawSslErrors] { sawSslErrors = true; });
    auto *watch = new RequestWatch(reply.get(), options.timeouts, options.maxBodyBytes.value_or(settings.maxBodyBytes),
                                   verb != "HEAD", std::move(options.stream));

    co_await reply.get();

    if (const std::optional<QString> refused = NetworkClient::refusedRedirect(reply.get())) {
        outcome.failure = Failure::NoConnection;
        outcome.errorText = *refused;
        co_return outcome;
    }
    if (watch->failure() != Failure::None) {
        outcome.failure = watch->failure();
        co_return outcome;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Qt reports an HTTP 400 answer as a protocol error; it is an answer all the same.
    const bool answered400 = reply->error() == QNetworkReply::ProtocolInvalidOperationError && status.isValid();
    if (isTransportError(reply->error()) && !answered400) {
        outcome.failure = sawSslErrors ? Failure::Tls : failureOf(reply->error());
        outcome.errorText = reply->errorString();
        co_return outcome;
    }
    if (!status.isValid()) {
        outcome.failure = Failure::NoConnection;
        outcome.errorText = reply->errorString();
        co_return outcome;
    }
    outcome.body = watch->takeBody();
    if (options.requireUtf8 && !simdjson::validate_utf8(outcome.body.constData(), size_t(outcome.body.size()))) {
        outcome.failure = Failure::BadBody;
        outcome.body.clear();
        co_return outcome;
    }
    outcome.status = status.toInt();
    co_return outcome;
}

QCoro::Task<HttpRequest::JsonOutcome> HttpRequest::getJson(QString url, QMap<QString, QString> headers)
{
    Options options;
    options.timeouts = {HttpFetcher::kConnectTimeoutMs + HttpFetcher::kSendTimeoutMs,
                        HttpFetcher::kHeadTimeoutMs + HttpFetcher::kBodyTimeoutMs};
    options.maxBodyBytes = JsonAnswer::kSmall.maxBytes;
    JsonOutcome result;
    result.outcome = co_await get(std::move(url), std::move(headers), options);
    if (!result.outcome.isSuccess() || result.outcome.body.isEmpty())
        co_return result;
    json::BoundedParse parsed =
        co_await JsonAnswer::parseInWorker(result.outcome.body, JsonAnswer::kSmall, JsonAnswer::Utf8::Repair);
    if (parsed.value && parsed.value->is_object())
        result.object = std::move(parsed.value);
    else
        result.outcome.failure = Failure::BadBody;
    co_return result;
}

} // namespace tesk
