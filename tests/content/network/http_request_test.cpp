/*
 * Sends requests to servers inside the test and checks what comes back as an outcome: a failure
 * kind, a status and a body. A body is either collected into the outcome or, when a piece callback
 * is set and the status is 200, handed to that callback while the outcome's body stays empty.
 * Time-outs are tested on a manual clock, so the bytes awaited must have arrived before the clock
 * is moved; otherwise the idle bound would be measured from the wrong moment.
 */
#include "content/network/http_request.h"

#include "platform/async/clock.h"

#include "support/drip_responder.h"
#include "support/loopback_server.h"
#include "support/wait.h"

#include <gtest/gtest.h>

namespace tesk {
namespace {

using testing::Reply;

TEST(HttpRequestSend, AnyMethodCarriesItsBodyAndEveryAnswerKeepsStatusAndBody)
{
    testing::LoopbackServer server;
    struct Case {
        int status;
        QByteArray body;
    };
    // An error status is still an answer: the failure stays None and the caller reads the status
    // and body. The same path is registered again on each round with the next answer.
    for (const Case &answer : QList<Case>{{201, "made"}, {400, R"({"msg":"bad"})"}, {401, "who"}, {500, "boom"}}) {
        SCOPED_TRACE(answer.status);
        server.on("POST", QStringLiteral("/thing"), Reply::json(answer.body, answer.status));
        QMap<QString, QString> headers;
        headers.insert(QStringLiteral("apikey"), QStringLiteral("k"));
        const HttpRequest::Outcome outcome = testing::waitFor(HttpRequest::send(
                QStringLiteral("POST"), server.url(QStringLiteral("/thing")).toString(), headers, "{\"a\":1}", {}));
        EXPECT_EQ(outcome.failure, HttpRequest::Failure::None);
        EXPECT_EQ(outcome.status, answer.status);
        EXPECT_EQ(outcome.body, answer.body);
    }
    const auto requests = server.requestsTo(QStringLiteral("/thing"));
    // One request for each of the four answers: neither the 401 nor the 500 leads to a second try.
    ASSERT_EQ(requests.size(), 4);
    EXPECT_EQ(requests[0].method, QByteArray("POST"));
    EXPECT_EQ(requests[0].body, QByteArray("{\"a\":1}"));
    EXPECT_EQ(requests[0].header("apikey"), QByteArray("k"));
}

TEST(HttpRequestSend, AStreamHandsOverTheBodyPieceByPieceAndAnIdleBoundEndsAStall)
{
    ScopedManualClock clock;
    testing::LoopbackServer server;
    const QByteArray body(3 * 65536, 'b');
    server.on("GET", QStringLiteral("/whole"), Reply::withBody(body, "application/octet-stream"));
    server.on("GET", QStringLiteral("/stall"), Reply::withBody(body, "application/octet-stream").stalled(65536));
    server.on("GET", QStringLiteral("/missing"), Reply::text("not here", 404));

    // Shared pointers, because the callbacks are copied along with the options; every copy then
    // writes to the buffer the test reads.
    auto streamed = std::make_shared<QByteArray>();
    auto head = std::make_shared<std::pair<int, qint64>>(0, 0);
    HttpRequest::Options options;
    options.stream.idleMs = 30'000;
    options.stream.onHead = [head](int status, qint64 length) { *head = {status, length}; };
    options.stream.onPiece = [streamed](QByteArray piece) {
        streamed->append(piece);
        return true;
    };
    HttpRequest::Outcome whole = testing::waitFor(HttpRequest::get(server.url(QStringLiteral("/whole")).toString(), {}, options));
    EXPECT_EQ(whole.status, 200);
    EXPECT_TRUE(whole.body.isEmpty());
    EXPECT_EQ(*streamed, body);
    // The head callback gets the announced length, here 3 * 65536 = 196608, which equals what was
    // streamed.
    EXPECT_EQ(*head, std::make_pair(200, qint64(body.size())));

    // Another status: the body is collected, not streamed.
    streamed->clear();
    HttpRequest::Outcome missing = testing::waitFor(HttpRequest::get(server.url(QStringLiteral("/missing")).toString(), {}, options));
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.body, QByteArray("not here"));
    EXPECT_TRUE(streamed->isEmpty());

    // A receiver that refuses a piece ends the transfer.
    HttpRequest::Options refusing = options;
    // Returning false is how a receiver stops a transfer; it ends as Cancelled, which sets it
    // apart from a network failure or a time-out.
    refusing.stream.onPiece = [](QByteArray) { return false; };
    EXPECT_EQ(testing::waitFor(HttpRequest::get(server.url(QStringLiteral("/whole")).toString(), {}, refusing)).failure,
              HttpRequest::Failure::Cancelled);

    // 30 s without a byte once the body started.
    streamed->clear();
    // The task is held, not waited for: on a manual clock the stall lasts until the test itself
    // moves the time.
    QCoro::Task<HttpRequest::Outcome> stalled = HttpRequest::get(server.url(QStringLiteral("/stall")).toString(), {}, options);
    // The whole first 65536 bytes must be in before the clock moves, so that the 30 s that follow
    // hold no byte at all.
    ASSERT_TRUE(testing::pumpUntil([streamed] { return streamed->size() == 65536; }));
    clock->advance(29'999);
    EXPECT_FALSE(stalled.isReady());
    clock->advance(1);
    EXPECT_EQ(testing::waitFor(std::move(stalled)).failure, HttpRequest::Failure::TimedOut);
    server.stop();
}

// A streamed download (an update package) whose server sends a byte every few seconds
// is given up when its idle bound has passed since the head, as one that stalled.
TEST(HttpRequestSend, AStreamThatDripsIsGivenUpAtTheEndOfItsIdleBound)
{
    ScopedManualClock clock;
    testing::DripResponder server(64 * 1024 * 1024);
    HttpRequest::Options options;
    // Twice the announced 64 MiB, so the size bound cannot end this transfer and only the idle
    // bound is left to do it.
    options.maxBodyBytes = qint64(128) * 1024 * 1024;
    options.stream.idleMs = 30'000;
    auto streamed = std::make_shared<qint64>(0);
    options.stream.onPiece = [streamed](QByteArray piece) {
        *streamed += piece.size();
        return true;
    };
    QCoro::Task<HttpRequest::Outcome> task = HttpRequest::get(server.url(QStringLiteral("/package.apk")), {}, options);
    ASSERT_TRUE(testing::pumpUntil([streamed] { return *streamed == 1; })) << "the body never started";
    const qint64 headAt = clock->monotonicMs();
    // Steps of 5 s while the next one stays short of the bound: five rounds, at 0, 5, 10, 15 and
    // 20 s, leaving the clock at 25 s after the head.
    while (clock->monotonicMs() + 5'000 < headAt + 30'000) {
        ASSERT_TRUE(server.drip());
        const qint64 before = *streamed;
        // The byte must be received before the clock moves on, or it would not count as sent
        // within its 5 s.
        ASSERT_TRUE(testing::pumpUntil([streamed, before] { return *streamed > before; }));
        clock->advance(5'000);
        ASSERT_FALSE(task.isReady()) << "given up early";
    }
    // From 25,000 to 29,999 ms after the head, then one more to 30,000. The last byte came at
    // 20,000, so a bound started again by each byte would not end before 50,000.
    clock->advance(headAt + 30'000 - 1 - clock->monotonicMs());
    EXPECT_FALSE(task.isReady()) << "given up early";
    clock->advance(1);
    EXPECT_EQ(testing::waitFor(std::move(task), 5000).failure, HttpRequest::Failure::TimedOut);
}

TEST(HttpRequestSend, ALargeStreamedBodyArrivesWholeInPiecesOfAtMostOneMebibyte)
{
    testing::LoopbackServer server;
    QByteArray body(12 * 1024 * 1024 + 5, Qt::Uninitialized);
    // The second term shifts the pattern by one every 4096 bytes, so neighbouring blocks differ
    // and swapping two of them would show in the comparison.
    for (qsizetype i = 0; i < body.size(); ++i)
        body[i] = char(i * 7 + i / 4096);
    server.on("GET", QStringLiteral("/big"), Reply::withBody(body, "application/octet-stream"));
    auto streamed = std::make_shared<QByteArray>();
    auto largest = std::make_shared<qsizetype>(0);
    HttpRequest::Options options;
    options.maxBodyBytes = qint64(64) * 1024 * 1024;
    options.stream.idleMs = 30'000;
    options.stream.onPiece = [streamed, largest](QByteArray piece) {
        *largest = std::max(*largest, piece.size());
        streamed->append(piece);
        return true;
    };
    const HttpRequest::Outcome outcome =
            testing::waitFor(HttpRequest::get(server.url(QStringLiteral("/big")).toString(), {}, options));
    EXPECT_EQ(outcome.failure, HttpRequest::Failure::None);
    EXPECT_EQ(outcome.status, 200);
    // Compared inside EXPECT_TRUE so that a mismatch does not print two bodies of 12 MiB.
    EXPECT_TRUE(*streamed == body);
    EXPECT_GT(*largest, 0);
    EXPECT_LE(*largest, 1'048'576);
}

// What a peer announces never sets memory aside or holds a transfer open: a body
// announced over the bound is refused at its head (the clock stands still, so no
// time-out ends it), and a body shorter than announced fails.
TEST(HttpRequestSend, AnAnnouncedLengthOverTheBoundIsRefusedAtTheHead)
{
    ScopedManualClock clock;
    testing::LoopbackServer server;
    // The cast comes before the shift: 1 << 50 does not fit an int.
    server.on("GET", QStringLiteral("/huge"), Reply::text("abc").announcing(qint64(1) << 50).stalled(3));
    // One byte over the bound of 65536. The reply stops after its 3 bytes, so the request can end
    // only by being refused on the announced length.
    server.on("GET", QStringLiteral("/over"), Reply::text("abc").announcing(64 * 1024 + 1).stalled(3));
    // 48 KiB is within the bound, so the head is accepted; the failure comes later, when the body
    // ends after 3 bytes.
    server.on("GET", QStringLiteral("/lying"), Reply::text("abc").announcing(48 * 1024));
    // Exactly 65536 bytes: the bound itself is still allowed.
    server.on("GET", QStringLiteral("/fits"), Reply::text(QByteArray(64 * 1024, 'f')));
    struct Case {
        const char *method;
        const char *path;
        HttpRequest::Failure failure;
        int status;
        qsizetype bodySize;
    };
    // A failed transfer reports status 0 and an empty body, even though a head and the bytes "abc"
    // were sent.
    const QList<Case> cases{
        {"GET", "/huge", HttpRequest::Failure::BadBody, 0, 0},
        {"GET", "/over", HttpRequest::Failure::BadBody, 0, 0},
        {"GET", "/lying", HttpRequest::Failure::NoConnection, 0, 0},
        {"GET", "/fits", HttpRequest::Failure::None, 200, 64 * 1024},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.path);
        HttpRequest::Options options;
        options.maxBodyBytes = 64 * 1024;
        const HttpRequest::Outcome outcome = testing::waitFor(HttpRequest::send(
                QString::fromLatin1(c.method), server.url(QString::fromLatin1(c.path)).toString(), {}, {}, options));
        EXPECT_EQ(outcome.failure, c.failure);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.body.size(), c.bodySize);
    }
    server.stop();
}

} // namespace
} // namespace tesk
