#pragma once

#include "platform/json/json.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace tesk {

// One request that says how it ended: the status and body of any HTTP answer, or why
// there was none. For callers that must tell a passing failure (no connection, a
// time-out, a TLS failure, a server error) from an answer, and word it for the user.
// TLS is set up as `HttpFetcher` does (certificate always verified, its extra CAs).
// Redirects as `NetworkClient` says. Never throws; nothing is logged but a refused
// redirect (its two origins only).
class HttpRequest {
public:
    enum class Failure {
        None,         // an HTTP answer arrived: see `status` and `body`
        BadAddress,   // not an http(s) address; nothing was sent
        NoConnection, // the host could not be reached or the connection broke, or it sent a request
                      // that carries credentials on to another origin (see NetworkClient; `errorText` says so)
        TimedOut,
        Tls,          // handshake failed (an untrusted certificate among others)
        BadBody,      // the body is over the size bound, or not valid UTF-8 when that was asked
        Cancelled,    // the stream's receiver refused a piece
    };

    struct Timeouts {
        qint64 connectMs = 20'000;  // until the request is sent (TLS handshake included)
        qint64 responseMs = 60'000; // from then until the whole body is in (from the head, when `headMs` is set)
        std::optional<qint64> totalMs; // a bound on the whole exchange, when set
        // When set, the wait from the request sent until the answer's head arrives; the body
        // then gets `responseMs` of its own.
        std::optional<qint64> headMs;
    };

    // A download handed over piece by piece instead of collected: for bodies too large
    // to hold (an update package). Only a 2xx answer's body is streamed; any other
    // answer's body is collected as usual.
    struct Stream {
        // The answer's head: status and the announced length (-1 when not given).
        std::function<void(int status, qint64 contentLength)> onHead;
        // Each piece of a 2xx body, in order; false aborts the transfer (`Cancelled`).
        std::function<bool(QByteArray piece)> onPiece;
        // When set, the body may take as long as it needs while each stretch of this
        // length brings at least `BodyPace`'s floor of it (it replaces `responseMs` once
        // the head is in): a byte now and then does not keep it open.
        std::optional<qint64> idleMs;
    };

    struct Options {
        Timeouts timeouts;
        bool requireUtf8 = false; // a body that is not strict UTF-8 is `BadBody`
        std::optional<qint64> maxBodyBytes; // else HttpFetcher's bound (a streamed body counts too)
        Stream stream;
    };

    struct Outcome {
        Failure failure = Failure::None;
        int status = 0;
        QByteArray body;
        QString errorText; // the network layer's own words for a failure, when it gave some

        bool isSuccess() const { return failure == Failure::None && status >= 200 && status <= 299; }
        // Worth asking again later: no answer at all, or one saying the server is busy or failing.
        bool isTransient() const
        {
            return failure == Failure::NoConnection || failure == Failure::TimedOut || failure == Failure::Tls ||
                   (failure == Failure::None && (status == 429 || status >= 500));
        }
    };

    static QCoro::Task<Outcome> get(QString url, QMap<QString, QString> headers, Options options);
    // Any method ("GET", "POST", "DELETE", ...) with a body (sent as given; empty: none).
    static QCoro::Task<Outcome> send(QString method, QString url, QMap<QString, QString> headers, QByteArray body,
                                     Options options);

    // A successful answer's body parsed as a JSON object (in a worker, within
    // `JsonAnswer::kSmall`), with the outcome it came from; a body that is no such object
    // makes the outcome `BadBody`.
    struct JsonOutcome {
        std::optional<Json> object;
        Outcome outcome;
        bool isTransient() const { return !object && outcome.isTransient(); }
    };
    // HttpFetcher::getJson's request and time-outs, reporting how a failure happened.
    static QCoro::Task<JsonOutcome> getJson(QString url, QMap<QString, QString> headers);
};

} // namespace tesk
