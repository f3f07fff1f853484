#include "content/network/http_fetcher.h"
#include "web_address.h"

#include "content/network/arriving_body.h"
#include "content/network/body_pace.h"
#include "content/network/gzip.h"
#include "content/network/json_answer.h"
#include "content/network/network_client.h"
#include "content/network/reply_helpers.h"
#include "platform/async/async.h"
#include "platform/async/clock.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

#include <QCoro/QCoroNetworkReply>

#include <simdjson.h>

#include <atomic>
#include <memory>

namespace tesk {

namespace {

HttpFetcher::Settings &mutableSettings()
{
    static HttpFetcher::Settings settings;
    return settings;
}

std::atomic<quint64> &settingsGenerationCounter()
{
    static std::atomic<quint64> generation{1};
    return generation;
}

enum class Method { Get, Head, Post };

// How much of a body the network layer holds before the UI thread reads it: a
// bounded slice keeps each read short however fast the peer sends. The network
// thread takes a new block of this size for every read from the socket, rounded up to
// a power of two with its header; kept under the size the heap maps on its own (one
// mebibyte), the blocks are reused from the heap instead of being mapped and faulted in
// afresh: at 4 MiB that doubled the network thread's time on a 92 MB list.
constexpr qint64 kReadBufferBytes = 448 * 1024;

struct Request {
    Method method = Method::Get;
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers; // in sending order
    QByteArray body;                              // POST only
    std::optional<qint64> maxBodyBytes;           // a tighter bound than the settings' one
};

struct Response {
    int status = 0;
    QByteArray body;
    std::optional<QByteArray> contentEncoding;
    std::optional<QByteArray> contentLength;
    std::optional<QByteArray> lastModified;
    std::optional<QByteArray> etag;
    // The body passed its size bound and the transfer was given up: only the status is set.
    bool overBound = false;

    bool isSuccess() const { return status >= 200 && status <= 299; }
};

// http and https only, checked before anything touches the network.
std::optional<QUrl> parseAddress(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    QUrl url(trimmed, QUrl::TolerantMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    if (!WebAddress::isWebUrl(url))
        return std::nullopt;
    return url;
}

// Sets `name` replacing any header of the same name in any letter case, keeping the
// place of the first one it replaces.
void setHeader(QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &name, const QByteArray &value)
{
    for (qsizetype i = 0; i < headers.size(); ++i) {
        if (headers[i].first.compare(name, Qt::CaseInsensitive) == 0) {
            headers[i] = {name, value};
            for (qsizetype j = headers.size() - 1; j > i; --j)
                if (headers[j].first.compare(name, Qt::CaseInsensitive) == 0)
                    headers.removeAt(j);
            return;
        }
    }
    headers.append({name, value});
}

QList<QPair<QByteArray, QByteArray>> downloadHeaders(const QMap<QString, QString> &extra)
{
    QList<QPair<QByteArray, QByteArray>> headers{
        {"user-agent", HttpFetcher::userAgent().toUtf8()},
        {"accept", "*/*"},
        // Setting it ourselves also keeps the network stack from decompressing on its own:
        // decoding (and its size bound) is ours.
        {"accept-encoding", "gzip, identity"},
    };
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        setHeader(headers, it.key().toUtf8(), it.value().toUtf8());
    return headers;
}

// Watches one transfer: runs the stage timers and the whole transfer's, collects the
// body under the size bound and aborts the reply on a time-out or an oversized body.
// Owned by the reply.
class TransferWatch final : public QObject {
public:
    enum class Failure { None, TimedOut, TooLarge };

    // `readsBody` is false for HEAD: its announced length is the resource's, not a body to come.
    TransferWatch(QNetworkReply *reply, qint64 maxBodyBytes, bool readsBody)
        : QObject(reply), m_reply(reply), m_maxBodyBytes(maxBodyBytes), m_readsBody(readsBody), m_body(maxBodyBytes)
    {
        m_timer = Clock::instance().createTimer(this);
        m_timer->setSingleShot(true);
        connect(m_timer, &ClockTimer::timeout, this, [this] { fail(Failure::TimedOut); });
        m_transferTimer = Clock::instance().createTimer(this);
        m_transferTimer->setSingleShot(true);
        connect(m_transferTimer, &ClockTimer::timeout, this, [this] { fail(Failure::TimedOut); });
        m_transferTimer->start(HttpFetcher::transferTimeoutMs(maxBodyBytes));
        connect(reply, &QNetworkReply::encrypted, this, [this] { advanceTo(Stage::Send); });
        // A request with a body reports progress once the connection is up.
        connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64) {
            if (sent > 0)
                advanceTo(Stage::Send);
        });
        connect(reply, &QNetworkReply::requestSent, this, [this] { advanceTo(Stage::Head); });
        connect(reply, &QNetworkReply::metaDataChanged, this, [this] { headArrived(); });
        connect(reply, &QNetworkReply::readyRead, this, [this] { readAvailable(); });
        // A followed redirect is a new request: its stages start over.
        connect(reply, &QNetworkReply::redirected, this, [this] { enter(Stage::Connect); });
        connect(reply, &QNetworkReply::finished, this, [this] {
            if (m_failure == Failure::None)
                readAvailable();
            m_stage = Stage::Done;
            m_timer->stop();
            m_transferTimer->stop();
        });
        enter(Stage::Connect);
    }

    Failure failure() const { return m_failure; }
    QByteArray takeBody() { return m_body.take(); }

private:
    enum class Stage { Connect, Send, Head, Body, Done };

    static qint64 limitOf(Stage stage)
    {
        switch (stage) {
        case Stage::Connect: return HttpFetcher::kConnectTimeoutMs;
        case Stage::Send: return HttpFetcher::kSendTimeoutMs;
        case Stage::Head: return HttpFetcher::kHeadTimeoutMs;
        case Stage::Body: return HttpFetcher::kBodyTimeoutMs;
        case Stage::Done: break;
        }
        return 0;
    }

    void enter(Stage stage)
    {
        if (m_stage == Stage::Done)
            return;
        m_stage = stage;
        m_timer->stop();
        m_timer->start(limitOf(stage));
        if (stage == Stage::Body)
            m_pace = BodyPace(limitOf(Stage::Body));
    }

    // Stages only move forward; an event of an earlier stage arriving late changes nothing.
    void advanceTo(Stage stage)
    {
        if (m_stage < stage)
            enter(stage);
    }

    void headArrived()
    {
        if (!m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
            return;
        bool ok = false;
        const qint64 announced = m_reply->rawHeader("content-length").trimmed().toLongLong(&ok);
        if (m_readsBody && ok && announced > m_maxBodyBytes) {
            fail(Failure::TooLarge);
            return;
        }
        // The announced length guides the body's growth; nothing is set aside for it
        // ahead of the bytes.
        if (m_readsBody && ok)
            m_body.expect(announced);
        advanceTo(Stage::Body);
    }

    void readAvailable()
    {
        if (m_failure != Failure::None || m_stage == Stage::Done)
            return;
        advanceTo(Stage::Body);
        const qint64 available = m_reply->bytesAvailable();
        if (available <= 0)
            return;
        if (!m_body.readFrom(*m_reply, available)) {
            fail(Failure::TooLarge);
            return;
        }
        // A large guide over a slow line keeps arriving for minutes: each window that
        // brings its share of the body starts the next.
        if (m_pace.arrived(available))
            m_timer->start(limitOf(Stage::Body));
    }

    void fail(Failure failure)
    {
        if (m_failure != Failure::None || m_stage == Stage::Done)
            return;
        m_failure = failure;
        m_body.clear();
        m_timer->stop();
        m_transferTimer->stop();
        // abort() finishes the reply at once, which may resume and end the waiting
        // call; nothing of this object is used after it.
        m_reply->abort();
    }

    QNetworkReply *m_reply;
    ClockTimer *m_timer = nullptr;
    ClockTimer *m_transferTimer = nullptr;
    qint64 m_maxBodyBytes;
    bool m_readsBody;
    Stage m_stage = Stage::Connect;
    BodyPace m_pace{HttpFetcher::kBodyTimeoutMs};
    Failure m_failure = Failure::None;
    ArrivingBody m_body;
};

std::optional<QByteArray> headerValue(QNetworkReply *reply, const QByteArray &name)
{
    if (!reply->hasRawHeader(name))
        return std::nullopt;
    return reply->rawHeader(name);
}

// Runs one request on the thread's network client.
QCoro::Task<std::optional<Response>> perform(Request request)
{
    const HttpFetcher::Settings settings = mutableSettings();

    // The thread's shared client: connections are reused, nothing else passes between calls.
    const NetworkClient client(request.url);
    QNetworkRequest networkRequest = client.request(request.url);
    for (const auto &[name, value] : request.headers)
        networkRequest.setRawHeader(name, value);

    QByteArray verb;
    switch (request.method) {
    case Method::Get: verb = "GET"; break;
    case Method::Head: verb = "HEAD"; break;
    case Method::Post: verb = "POST"; break;
    }
    std::unique_ptr<QNetworkReply, DeleteLater> reply(client.send(networkRequest, verb, request.body));
    // Each read of the body on this thread copies at most this much at a time.
    reply->setReadBufferSize(kReadBufferBytes);
    const qint64 maxBody = qMin(settings.maxBodyBytes, request.maxBodyBytes.value_or(settings.maxBodyBytes));
    auto *watch = new TransferWatch(reply.get(), maxBody, request.method != Method::Head);

    co_await reply.get();

    if (watch->failure() == TransferWatch::Failure::TooLarge) {
        Response refused;
        refused.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        refused.overBound = true;
        co_return refused;
    }
    if (watch->failure() != TransferWatch::Failure::None || isTransportError(reply->error()))
        co_return std::nullopt;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        co_return std::nullopt;

    Response response;
    response.status = status.toInt();
    response.body = watch->takeBody();
    response.contentEncoding = headerValue(reply.get(), "content-encoding");
    response.contentLength = headerValue(reply.get(), "content-length");
    response.lastModified = headerValue(reply.get(), "last-modified");
    response.etag = headerValue(reply.get(), "etag");
    co_return response;
}

bool labelledGzip(const Response &response)
{
    return response.contentEncoding && response.contentEncoding->toLower().contains("gzip");
}

// The body to decode as text: inflated when the server labels it gzip and it inflates;
// the raw bytes when it does not (a server that mislabels plain text still works).
// nullopt when the inflated body is over the size bound.
std::optional<QByteArray> textBytes(QByteArray raw, bool gzipLabelled, qint64 maxBytes)
{
    if (!gzipLabelled)
        return raw;
    Gzip::Result inflated = Gzip::decompress(raw, maxBytes);
    switch (inflated.outcome) {
    case Gzip::Outcome::Ok: return std::move(inflated.bytes);
    case Gzip::Outcome::Invalid: return raw;
    case Gzip::Outcome::TooLarge: return std::nullopt;
    }
    return std::nullopt;
}

// Text takes two bytes a character, and a body read as text has at most a character
// a byte: a body of up to half the bound keeps its text within the bound too. Past
// it the body is refused as over the bound (half a gigabyte of malformed bytes,
// unpacked from half a megabyte, took a gigabyte more as text and again as much hashed).
bool fitsAsText(const QByteArray &bytes, qint64 maxBytes)
{
    return bytes.size() <= maxBytes / 2;
}

struct DecodedText {
    QString text;
    qint64 byteLength = 0; // after decompression
    std::optional<CryptoDigest> sha1; // of the text's UTF-8 form, when asked for and taken
};

// SHA-1 of bytes that are the UTF-8 form of their decoded text: valid UTF-8 (a
// malformed sequence decodes to U+FFFD, whose form differs) and no byte-order mark at
// the start (decoders differ on keeping it).
std::optional<CryptoDigest> sha1OfUtf8Text(const QByteArray &bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF") || !simdjson::validate_utf8(bytes.constData(), size_t(bytes.size())))
        return std::nullopt;
    CryptoDigest sha1 = CryptoDigest::sha1();
    sha1.add(bytes);
    return sha1;
}

QCoro::Task<std::optional<DecodedText>> decodeText(Response response, bool withSha1 = false)
{
    const bool gzip = labelledGzip(response);
    const qint64 maxBytes = mutableSettings().maxBodyBytes;
    if (withSha1 && !gzip) {
        if (!fitsAsText(response.body, maxBytes))
            co_return std::nullopt;
        // Hashed in a second worker while the first decodes: the hash of a large
        // playlist then costs no time of its own.
        const QByteArray raw = std::move(response.body);
        auto hash = [raw] { return sha1OfUtf8Text(raw); };
        auto decode = [raw] { return DecodedText{QString::fromUtf8(raw), raw.size(), std::nullopt}; };
        QCoro::Task<std::optional<CryptoDigest>> hashing = runInWorker(std::move(hash));
        QCoro::Task<DecodedText> decoding = runInWorker(std::move(decode));
        std::optional<DecodedText> decoded;
        std::exception_ptr failure;
        try {
            decoded = co_await std::move(decoding);
        } catch (...) {
            failure = std::current_exception();
        }
        // Both jobs are waited for, so neither outlives the call.
        std::optional<CryptoDigest> sha1;
        try {
            sha1 = co_await std::move(hashing);
        } catch (...) {
        }
        if (failure)
            std::rethrow_exception(failure);
        decoded->sha1 = std::move(sha1);
        co_return decoded;
    }
    // Named before the co_await: GCC 12 destroys a capturing lambda written inside a
    // co_await expression twice.
    auto decode = [raw = std::move(response.body), gzip, maxBytes]() -> std::optional<DecodedText> {
        std::optional<QByteArray> bytes = textBytes(raw, gzip, maxBytes);
        if (!bytes || !fitsAsText(*bytes, maxBytes))
            return std::nullopt;
        return DecodedText{QString::fromUtf8(*bytes), bytes->size(), std::nullopt};
    };
    co_return co_await runInWorker(std::move(decode));
}

// The body's bytes with their SHA-1 begun when they are the UTF-8 form of their text;
// else the text. One worker validates and hashes: nothing is decoded on the main road.
QCoro::Task<std::optional<HttpFetcher::FetchUtf8Result>> decodeUtf8OrText(Response response)
{
    const bool gzip = labelledGzip(response);
    const qint64 maxBytes = mutableSettings().maxBodyBytes;
    // `raw` is handed on, not shared: the free catalogue's lines are appended to these
    // bytes in place, which a second share would turn into a copy.
    auto decode = [raw = std::move(response.body), gzip,
                   maxBytes]() mutable -> std::optional<HttpFetcher::FetchUtf8Result> {
        std::optional<QByteArray> bytes = textBytes(std::move(raw), gzip, maxBytes);
        if (!bytes)
            return std::nullopt;
        HttpFetcher::FetchUtf8Result out;
        out.probe.contentLength = bytes->size(); // the probe's length when the server announced none
        out.utf8Sha1 = sha1OfUtf8Text(*bytes);
        if (out.utf8Sha1)
            out.utf8 = std::move(*bytes);
        else if (fitsAsText(*bytes, maxBytes))
            out.text = QString::fromUtf8(*bytes);
        else
            return std::nullopt;
        return out;
    };
    co_return co_await runInWorker(std::move(decode));
}

// A JSON answer read within its bounds (inflated when labelled gzip and `decompress`;
// UTF-8 with malformed sequences read as U+FFFD, like the text reads).
QCoro::Task<HttpFetcher::JsonReply> decodeJson(Response response, bool decompress, json::Bounds bounds)
{
    if (response.overBound)
        co_return HttpFetcher::JsonReply{std::nullopt, json::Refusal::TooLarge};
    const bool gzip = decompress && labelledGzip(response);
    bounds.maxBytes = qMin(bounds.maxBytes, mutableSettings().maxBodyBytes);
    // `raw` is handed on, not shared, so that the parse holds the text once.
    auto decode = [raw = std::move(response.body), gzip, bounds]() mutable -> HttpFetcher::JsonReply {
        std::optional<QByteArray> bytes = textBytes(std::move(raw), gzip, bounds.maxBytes);
        if (!bytes)
            return {std::nullopt, json::Refusal::TooLarge};
        // The lists of panels and tuners lose an element they cannot read, not the list.
        json::BoundedParse parsed = JsonAnswer::parse(std::move(*bytes), bounds, JsonAnswer::Utf8::Repair,
                                                      JsonAnswer::Elements::Readable);
        return {std::move(parsed.value), parsed.refusal};
    };
    co_return co_await runInWorker(std::move(decode));
}

// A GET answered with a success and a body, else none; with `reportOverBound`, a
// success whose body passed the bound gives the response that says so instead.
QCoro::Task<std::optional<Response>> download(QString address, QMap<QString, QString> headers,
                                              std::optional<qint64> maxBodyBytes = std::nullopt,
                                              bool reportOverBound = false)
{
    const std::optional<QUrl> url = parseAddress(address);
    if (!url)
        co_return std::nullopt;
    // The request is named first: GCC 12 destroys an aggregate temporary inside a
    // co_await expression twice.
    Request request{Method::Get, *url, downloadHeaders(headers), {}, maxBodyBytes};
    std::optional<Response> response = co_await perform(std::move(request));
    if (response && response->overBound && response->isSuccess() && reportOverBound)
        co_return response;
    if (!response || !response->isSuccess() || response->body.isEmpty())
        co_return std::nullopt;
    co_return response;
}

std::optional<qint64> parseLength(const std::optional<QByteArray> &header)
{
    if (!header)
        return std::nullopt;
    bool ok = false;
    const qint64 value = header->trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

std::optional<QString> latin1Header(const std::optional<QByteArray> &header)
{
    return header ? std::optional<QString>(QString::fromLatin1(*header)) : std::nullopt;
}

HttpProbeResult probeOf(const Response &response)
{
    HttpProbeResult probe;
    probe.statusCode = response.status;
    probe.contentLength = parseLength(response.contentLength);
    probe.lastModified = latin1Header(response.lastModified);
    probe.etag = latin1Header(response.etag);
    return probe;
}

} // namespace

HttpFetcher::Settings HttpFetcher::settings()
{
    return mutableSettings();
}

void HttpFetcher::setSettings(const Settings &settings)
{
    mutableSettings() = settings;
    ++settingsGenerationCounter();
}

quint64 HttpFetcher::settingsGeneration()
{
    return settingsGenerationCounter().load();
}

QCoro::Task<std::optional<QString>> HttpFetcher::fetch(QString url)
{
    co_return co_await fetchWithHeaders(std::move(url), {});
}

QCoro::Task<std::optional<QString>> HttpFetcher::fetchWithHeaders(QString url, QMap<QString, QString> headers)
{
    std::optional<Response> response = co_await download(std::move(url), std::move(headers));
    if (!response)
        co_return std::nullopt;
    std::optional<DecodedText> decoded = co_await decodeText(std::move(*response));
    if (!decoded)
        co_return std::nullopt;
    co_return std::move(decoded->text);
}

QCoro::Task<std::optional<QByteArray>> HttpFetcher::fetchBytes(QString url, qint64 maxBodyBytes)
{
    std::optional<Response> response = co_await download(std::move(url), {}, maxBodyBytes);
    if (!response)
        co_return std::nullopt;
    co_return std::move(response->body);
}

QCoro::Task<std::optional<QByteArray>> HttpFetcher::fetchBytes(QString url)
{
    std::optional<Response> response = co_await download(std::move(url), {});
    if (!response)
        co_return std::nullopt;
    co_return std::move(response->body);
}

QCoro::Task<HttpFetcher::JsonReply> HttpFetcher::readJson(QString url, QMap<QString, QString> headers,
                                                          json::Bounds bounds)
{
    std::optional<Response> response = co_await download(std::move(url), std::move(headers), bounds.maxBytes, true);
    if (!response)
        co_return JsonReply();
    co_return co_await decodeJson(std::move(*response), true, bounds);
}

QCoro::Task<std::optional<Json>> HttpFetcher::getJson(QString url, QMap<QString, QString> headers)
{
    JsonReply reply = co_await readJson(std::move(url), std::move(headers), JsonAnswer::kSmall);
    if (!reply.value || !reply.value->is_object())
        co_return std::nullopt;
    co_return std::move(reply.value);
}

QCoro::Task<std::optional<Json>> HttpFetcher::getJsonList(QString url)
{
    JsonReply reply = co_await readJson(std::move(url), {}, JsonAnswer::kSmall);
    if (!reply.value || !reply.value->is_array())
        co_return std::nullopt;
    co_return std::move(reply.value);
}

QCoro::Task<std::optional<HttpFetcher::FetchWithProbeResult>> HttpFetcher::fetchWithProbe(QString url)
{
    std::optional<Response> response = co_await download(std::move(url), {});
    if (!response)
        co_return std::nullopt;
    HttpProbeResult probe = probeOf(*response);
    const bool hasLengthHeader = response->contentLength.has_value();
    std::optional<DecodedText> decoded = co_await decodeText(std::move(*response), true);
    if (!decoded)
        co_return std::nullopt;
    if (!hasLengthHeader)
        probe.contentLength = decoded->byteLength;
    co_return FetchWithProbeResult{std::move(decoded->text), probe, std::move(decoded->sha1)};
}

QCoro::Task<std::optional<HttpFetcher::FetchUtf8Result>> HttpFetcher::fetchUtf8WithProbe(QString url)
{
    std::optional<Response> response = co_await download(std::move(url), {});
    if (!response)
        co_return std::nullopt;
    const HttpProbeResult probe = probeOf(*response);
    const bool hasLengthHeader = response->contentLength.has_value();
    std::optional<FetchUtf8Result> decoded = co_await decodeUtf8OrText(std::move(*response));
    if (!decoded)
        co_return std::nullopt;
    const std::optional<qint64> decodedLength = decoded->probe.contentLength;
    decoded->probe = probe;
    if (!hasLengthHeader)
        decoded->probe.contentLength = decodedLength;
    co_return decoded;
}

QCoro::Task<std::optional<HttpProbeResult>> HttpFetcher::probe(QString url)
{
    const std::optional<QUrl> parsed = parseAddress(url);
    if (!parsed)
        co_return std::nullopt;
    // The same accept-encoding as the downloads (the network stack would otherwise add
    // one of its own), so a server that compresses announces the length that the probe
    // of a download holds.
    QList<QPair<QByteArray, QByteArray>> headers{
        {"user-agent", userAgent().toUtf8()},
        {"accept", "*/*"},
        {"accept-encoding", "gzip, identity"},
    };
    Request request{Method::Head, *parsed, headers, {}};
    std::optional<Response> response = co_await perform(std::move(request));
    if (!response)
        co_return std::nullopt;
    co_return probeOf(*response);
}

QCoro::Task<std::optional<Json>> HttpFetcher::postJson(QString url, Json body, QMap<QString, QString> headers)
{
    const std::optional<QUrl> parsed = parseAddress(url);
    if (!parsed)
        co_return std::nullopt;
    const QByteArray payload = json::dump(body);
    QList<QPair<QByteArray, QByteArray>> requestHeaders{
        {"content-type", "application/json; charset=utf-8"},
        {"accept", "application/json"},
        {"user-agent", userAgent().toUtf8()},
        // The answer is read as it comes: ask for it uncompressed.
        {"accept-encoding", "identity"},
    };
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        setHeader(requestHeaders, it.key().toUtf8(), it.value().toUtf8());
    setHeader(requestHeaders, "content-length", QByteArray::number(payload.size()));
    Request request{Method::Post, *parsed, requestHeaders, payload, JsonAnswer::kSmall.maxBytes};
    std::optional<Response> response = co_await perform(std::move(request));
    if (!response || !response->isSuccess() || response->body.isEmpty())
        co_return std::nullopt;
    JsonReply answer = co_await decodeJson(std::move(*response), false, JsonAnswer::kSmall);
    if (!answer.value || !answer.value->is_object())
        co_return std::nullopt;
    co_return std::move(answer.value);
}

QCoro::Task<std::optional<HttpProbeResult>> HttpFetcher::confirmUnchanged(QString url,
                                                                         std::optional<HttpProbeResult> stored)
{
    if (!stored)
        co_return std::nullopt;
    std::optional<HttpProbeResult> fresh = co_await probe(std::move(url));
    if (!fresh || fresh->statusCode < 200 || fresh->statusCode > 299 || !fresh->matches(stored))
        co_return std::nullopt;
    co_return fresh;
}

QCoro::Task<HttpFetcher::ConditionalDownload> HttpFetcher::fetchWithProbeUnlessUnchanged(
    QString url, std::optional<HttpProbeResult> stored)
{
    ConditionalDownload outcome;
    outcome.unchanged = co_await confirmUnchanged(url, std::move(stored));
    if (!outcome.unchanged)
        outcome.download = co_await fetchWithProbe(std::move(url));
    co_return outcome;
}

} // namespace tesk
