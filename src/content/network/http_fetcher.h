#pragma once

#include "content/network/http_probe_result.h"
#include "platform/crypto/crypto_digest.h"
#include "platform/json/json.h"
#include "platform/json/large_json.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSslCertificate>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace tesk {

// The one HTTP access point of the content sources: playlists, guides, panel and
// media-server JSON, media-server sign-in. Calls on one thread share its network
// clients (`NetworkClient`): connections and TLS sessions are reused, while cookies,
// credentials and headers never pass from one call to another. Any number may run at
// once; beyond 12 to one HTTP/1.1 host they wait for a connection (and their connect
// stage runs meanwhile).
//
// Every operation reports failure as nullopt and never throws: bad or non-HTTP
// addresses (no connection is attempted), stage time-outs, connection and TLS errors
// (the server certificate is always verified), a final status outside 200..299, an
// empty body, a body over the size limit, a redirect to another origin refused. Nothing
// is logged but such a refusal (its two origins only): callers word the failure (and
// mask the address when they do).
//
// A JSON answer has bounds of its own (`JsonAnswer`: its size, the memory of its value
// tree, its depth), far below the size limit of lists and guides; one past them is
// refused before its whole value tree exists. It is parsed in a worker, in time linear
// in its size.
//
// Stage time-outs, each with its own timer on the process clock: connecting
// (including the TLS handshake) 20 s, sending the request 20 s, the response head
// after the request was sent 20 s; the body then has 60 s for each share of it that
// keeps `BodyPace`'s floor (4 KiB a second on average), so a large guide over a slow
// line goes on for as long as it keeps that pace, and a server that drips a byte now
// and then is given up like one that stalls. The same for every purpose: lists,
// guides, pictures and JSON answers.
//
// The whole transfer has a bound of its own, from the request on, so that a server
// keeping just over that pace cannot hold a load open for a day and a half: the
// stages' time-outs plus the time the largest body its purpose admits (its size
// bound) takes on a slow line (`kSlowLineBytesPerSecond`). A list or guide (512 MiB)
// has some four and a half hours, a catalogue answer (160 MiB) some 86 minutes, any
// other JSON answer (16 MiB) under ten minutes, a picture (8 MiB) some five. Past it
// the transfer fails as one that stalled.
//
// Redirects are followed as `NetworkClient` says: a request with the caller's own
// headers (a token, a key), a body (a password) or a user part in its address only
// within its origin.
//
// Must be called on a thread with an event loop (the UI thread); decoding of large
// bodies runs in a worker.
class HttpFetcher {
public:
    struct FetchWithProbeResult {
        QString body;
        HttpProbeResult probe;
        // SHA-1 begun over the UTF-8 form of `body`, not ended, so that a caller
        // hashing `body` with more text after it only adds that text. Taken from the
        // bytes as received, beside their decoding, when they are that form (valid
        // UTF-8, no byte-order mark, not gzip-labelled); none otherwise.
        std::optional<CryptoDigest> bodySha1;
    };

    // A body that is left as received when it is the UTF-8 form of its text (valid
    // UTF-8, no byte-order mark), so that a playlist of tens of megabytes is never
    // held as text (twice its bytes) beside its bytes.
    struct FetchUtf8Result {
        QByteArray utf8;            // the body's bytes (inflated when gzip-labelled) when they are that form
        std::optional<QString> text; // otherwise the body decoded as fetch() decodes it; `utf8` is empty
        HttpProbeResult probe;
        // SHA-1 begun over `utf8`, not ended (see FetchWithProbeResult::bodySha1); set with `utf8`.
        std::optional<CryptoDigest> utf8Sha1;
    };

    // Process-wide settings (not user preferences).
    struct Settings {
        // Bound of a body as received and after gzip inflation; a larger one is a failed download.
        qint64 maxBodyBytes = qint64(512) * 1024 * 1024;
        // Trusted in addition to the platform's roots (tests install their own CA here).
        QList<QSslCertificate> extraCaCertificates;
        int maxRedirects = 10;
    };
    static Settings settings();
    static void setSettings(const Settings &settings);
    // Raised by every setSettings: network clients made under older settings are retired.
    static quint64 settingsGeneration();

    static constexpr qint64 kConnectTimeoutMs = 20'000;
    static constexpr qint64 kSendTimeoutMs = 20'000;
    static constexpr qint64 kHeadTimeoutMs = 20'000;
    // The body's bound: the time each share of it at the floor's pace may take (see above).
    static constexpr qint64 kBodyTimeoutMs = 60'000;
    // The slow line a whole transfer is measured against (256 kbit/s): a 500 MB guide
    // takes some four hours over it.
    static constexpr qint64 kSlowLineBytesPerSecond = 32 * 1024;
    // The whole transfer's bound for a body bound of `maxBodyBytes` (see above).
    static constexpr qint64 transferTimeoutMs(qint64 maxBodyBytes)
    {
        return kConnectTimeoutMs + kSendTimeoutMs + kHeadTimeoutMs + maxBodyBytes * 1000 / kSlowLineBytesPerSecond;
    }

    static QString userAgent() { return QStringLiteral("TeskPlayer/2.0 (Android TV)"); }

    // The body as text (gzip decoded when the server says so, UTF-8 with malformed
    // sequences replaced).
    static QCoro::Task<std::optional<QString>> fetch(QString url);
    // The same with extra request headers, set after the fixed ones (a header of the
    // same name, in any letter case, replaces the fixed one).
    static QCoro::Task<std::optional<QString>> fetchWithHeaders(QString url, QMap<QString, QString> headers);
    // The body as received, never decompressed.
    static QCoro::Task<std::optional<QByteArray>> fetchBytes(QString url);
    // The same with a tighter bound on the body (images).
    static QCoro::Task<std::optional<QByteArray>> fetchBytes(QString url, qint64 maxBodyBytes);
    // A JSON answer of any type, or why a body that came was refused (not JSON, past
    // `bounds`); neither when the download failed. An element of an outermost array
    // that holds a number no double holds is dropped, the others kept.
    struct JsonReply {
        std::optional<Json> value;
        json::Refusal refusal = json::Refusal::None;
    };
    static QCoro::Task<JsonReply> readJson(QString url, QMap<QString, QString> headers, json::Bounds bounds);
    // The body parsed as a JSON object (within `JsonAnswer::kSmall`).
    static QCoro::Task<std::optional<Json>> getJson(QString url, QMap<QString, QString> headers = {});
    // The body parsed as a JSON array (within `JsonAnswer::kSmall`).
    static QCoro::Task<std::optional<Json>> getJsonList(QString url);
    // The body as text and the change probe of the same response.
    static QCoro::Task<std::optional<FetchWithProbeResult>> fetchWithProbe(QString url);
    // The same with the body kept as its UTF-8 bytes when they are its text's form.
    static QCoro::Task<std::optional<FetchUtf8Result>> fetchUtf8WithProbe(QString url);
    // A HEAD request: the probe for whatever status comes back; no body is read.
    static QCoro::Task<std::optional<HttpProbeResult>> probe(QString url);
    // POSTs `body` as JSON; the answer parsed as a JSON object (never decompressed;
    // within `JsonAnswer::kSmall`).
    static QCoro::Task<std::optional<Json>> postJson(QString url, Json body, QMap<QString, QString> headers = {});

    // The change check of a cached download: a HEAD request whose answer is a success
    // and matches `stored`. Gives the fresh probe then, else none (no stored probe, no
    // answer, another status such as 304 or 405, other validators).
    static QCoro::Task<std::optional<HttpProbeResult>> confirmUnchanged(QString url,
                                                                        std::optional<HttpProbeResult> stored);

    struct ConditionalDownload {
        std::optional<HttpProbeResult> unchanged;      // the HEAD answer confirmed `stored`: nothing downloaded
        std::optional<FetchWithProbeResult> download; // otherwise the download (none when it failed)
    };
    // fetchWithProbe, skipped when confirmUnchanged() says the remote file is the stored one.
    static QCoro::Task<ConditionalDownload> fetchWithProbeUnlessUnchanged(QString url,
                                                                          std::optional<HttpProbeResult> stored);
};

} // namespace tesk
