// The cloud backend's client against a backend address that sends its requests on to
// another host: the public key, the session's token and the password stay behind, and
// the request fails as one that reached no backend.
#include "profiles/cloud/backend_client.h"

#include "support/log_capture.h"
#include "support/loopback_server.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <functional>

namespace tesk {
namespace {

using testing::LoopbackServer;
using testing::RecordedRequest;
using testing::Reply;

// Three distinct strings, so a hit in a recorded request belongs to exactly one secret and the
// failure message tells which.
const QString kRedirectedAnonKey = QStringLiteral("anon-key-2a7d");
const QString kRedirectedAccessToken = QStringLiteral("access-token-81ce");
const QString kRedirectedPassword = QStringLiteral("account-pw-40f3");

TEST(BackendClientRedirects, NeitherKeyNorTokenNorPasswordGoesToAnotherHost)
{
    for (const QString &secret : {kRedirectedAnonKey, kRedirectedAccessToken, kRedirectedPassword})
        testing::LogCapture::registerSecret(secret);
    struct Case {
        const char *what;
        std::function<QCoro::Task<BackendAnswer>(const BackendClient &)> call;
    };
    const Case cases[] = {
            {"password sign-in",
             [](const BackendClient &client) {
                 return client.signInWithPassword(QStringLiteral("ana@example.com"), kRedirectedPassword);
             }},
            {"rows read",
             [](const BackendClient &client) {
                 return client.selectRows(kRedirectedAccessToken, QStringLiteral("user-1"));
             }},
            {"rows written",
             [](const BackendClient &client) {
                 return client.upsertRows(kRedirectedAccessToken, QByteArrayLiteral("[]"));
             }},
    };
    // Both kinds matter: after a 302 a client may turn a POST into a GET without its body, while a
    // 307 keeps method and body, so a password in the body would travel on with the 307. Two
    // statuses and three calls give six runs.
    for (int status : {302, 307}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(::testing::Message() << c.what << ", " << status);
            // Both servers are made anew for each run, so their recorded requests come from one
            // call alone.
            LoopbackServer elsewhere;
            // The other host answers with valid JSON, so a client that followed the redirect would
            // fail the checks below instead of stumbling on a bad reply.
            elsewhere.setFallback([](const RecordedRequest &) { return Reply::json("[]"); });
            LoopbackServer backend;
            backend.redirectEverythingTo(elsewhere, status);
            const BackendClient client({backend.baseUrl(), kRedirectedAnonKey});

            const BackendAnswer answer = testing::waitFor(c.call(client));
            EXPECT_FALSE(answer.isSuccess());
            EXPECT_EQ(answer.outcome.failure, HttpRequest::Failure::NoConnection);
            // Shows that the call was really sent. Without this, the search for secrets would also
            // pass when nothing left the client.
            EXPECT_GE(backend.requestCount(), 1);
            for (const QString &secret : {kRedirectedAnonKey, kRedirectedAccessToken, kRedirectedPassword})
                EXPECT_FALSE(elsewhere.anyRequestHolds(secret.toUtf8())) << secret.toStdString();
        }
    }
    EXPECT_TRUE(testing::LogCapture::leakedLines().isEmpty());
}

} // namespace
} // namespace tesk
