// Redirects of requests that carry credentials, through both network entry points: a
// server (or a proxy or open redirect in front of it) that sends such a request on to
// another host must not hand that host the token, key or password it carries.
#include "content/network/http_fetcher.h"
#include "content/network/http_request.h"

#include "support/log_capture.h"
#include "support/loopback_server.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <functional>

using tesk::HttpFetcher;
using tesk::HttpRequest;
using tesk::Json;
using tesk::testing::LogCapture;
using tesk::testing::LoopbackServer;
using tesk::testing::RecordedRequest;
using tesk::testing::Reply;

namespace {

const QString kRedirectBearer = QStringLiteral("bearer-4f1c");
const QString kRedirectToken = QStringLiteral("plex-token-77aa");
const QString kRedirectPassword = QStringLiteral("sign-in-pw-91");
const QString kRedirectKey = QStringLiteral("api-key-3b2e");
const QString kRedirectUserPart = QStringLiteral("alice:user-part-pw-5d");

struct RedirectCredentialCase {
    const char *what;
    // What the host the request is sent on to must never see.
    QList<QByteArray> secrets;
    // Whether the redirect to another origin is followed.
    bool followed;
    // Makes the request to `address`; true when it succeeded.
    std::function<bool(const QString &address)> request;
};

QList<RedirectCredentialCase> redirectCredentialCases()
{
    return {
            {"a Bearer header on a download", {kRedirectBearer.toUtf8()}, false,
             [](const QString &address) {
                 return tesk::testing::waitFor(HttpFetcher::fetchWithHeaders(
                                address, {{QStringLiteral("Authorization"), QStringLiteral("Bearer ") + kRedirectBearer}}))
                         .has_value();
             }},
            {"a token header on a JSON read", {kRedirectToken.toUtf8()}, false,
             [](const QString &address) {
                 return tesk::testing::waitFor(HttpFetcher::getJson(address, {{QStringLiteral("X-Plex-Token"), kRedirectToken}}))
                         .has_value();
             }},
            {"a password in a JSON sign-in", {kRedirectPassword.toUtf8()}, false,
             [](const QString &address) {
                 const Json body = {{"Username", "alice"}, {"Pw", kRedirectPassword.toStdString()}};
                 return tesk::testing::waitFor(HttpFetcher::postJson(address, body)).has_value();
             }},
            {"a key header and a password body sent by method", {kRedirectKey.toUtf8(), kRedirectPassword.toUtf8()}, false,
             [](const QString &address) {
                 const QByteArray body = "{\"password\":\"" + kRedirectPassword.toUtf8() + "\"}";
                 return tesk::testing::waitFor(HttpRequest::send(QStringLiteral("POST"), address,
                                                                 {{QStringLiteral("apikey"), kRedirectKey}}, body, {}))
                         .isSuccess();
             }},
            {"a Bearer header on a reported JSON read", {kRedirectBearer.toUtf8()}, false,
             [](const QString &address) {
                 return tesk::testing::waitFor(HttpRequest::getJson(
                                address, {{QStringLiteral("Authorization"), QStringLiteral("Bearer ") + kRedirectBearer}}))
                         .object.has_value();
             }},
            {"the address's user part", {kRedirectUserPart.toUtf8(), kRedirectUserPart.toUtf8().toBase64()}, false,
             [](const QString &address) {
                 QUrl url(address);
                 url.setPath(QStringLiteral("/basic"));
                 url.setUserInfo(kRedirectUserPart);
                 return tesk::testing::waitFor(HttpFetcher::fetch(url.toString())).has_value();
             }},
            // Xtream panels and the key-in-address services: the client carries no query
            // to another host (a server that writes it into its redirect passes it on
            // itself), so such a request still follows a panel to its load balancer.
            {"a password in the address's query", {kRedirectPassword.toUtf8()}, true,
             [](const QString &address) {
                 QUrl url(address);
                 url.setQuery(QStringLiteral("username=alice&password=") + kRedirectPassword);
                 return tesk::testing::waitFor(HttpFetcher::getJson(url.toString())).has_value();
             }},
    };
}

// Answers anything with a small JSON object; "/basic" asks for a user and password first.
void serveAnyRequest(LoopbackServer &server)
{
    server.setFallback([](const RecordedRequest &request) {
        if (request.path == QLatin1String("/basic") && !request.hasHeader("Authorization"))
            return Reply::json("{}", 401).header("WWW-Authenticate", "Basic realm=\"b\"");
        return Reply::json(R"({"ok":true})");
    });
}

} // namespace

TEST(CredentialRedirects, NoCredentialIsCarriedToAnotherOrigin)
{
    for (const RedirectCredentialCase &c : redirectCredentialCases())
        for (const QByteArray &secret : c.secrets)
            LogCapture::registerSecret(QString::fromUtf8(secret));
    for (int status : {302, 307}) {
        for (const RedirectCredentialCase &c : redirectCredentialCases()) {
            SCOPED_TRACE(::testing::Message() << c.what << ", " << status);
            LoopbackServer target;
            serveAnyRequest(target);
            LoopbackServer redirecting;
            redirecting.redirectEverythingTo(target, status);

            // The same request to the target itself succeeds: only the redirect can fail it.
            ASSERT_TRUE(c.request(target.url(QStringLiteral("/private")).toString()));
            target.clearRequests();

            EXPECT_EQ(c.request(redirecting.url(QStringLiteral("/private")).toString()), c.followed);
            EXPECT_GE(redirecting.requestCount(), 1);
            for (const QByteArray &secret : c.secrets)
                EXPECT_FALSE(target.anyRequestHolds(secret)) << secret.constData();
        }
    }
    EXPECT_TRUE(LogCapture::leakedLines().isEmpty());
}

TEST(CredentialRedirects, TheRefusalSaysWhichOriginsAndNothingMore)
{
    LoopbackServer target;
    serveAnyRequest(target);
    LoopbackServer redirecting;
    redirecting.redirectEverythingTo(target, 307);
    const HttpRequest::Outcome outcome = tesk::testing::waitFor(
            HttpRequest::get(redirecting.url(QStringLiteral("/private?key=") + kRedirectKey).toString(),
                             {{QStringLiteral("Authorization"), QStringLiteral("Bearer ") + kRedirectBearer}}, {}));
    EXPECT_EQ(outcome.failure, HttpRequest::Failure::NoConnection);
    EXPECT_FALSE(outcome.isSuccess());
    EXPECT_TRUE(outcome.errorText.contains(redirecting.baseUrl())) << outcome.errorText.toStdString();
    EXPECT_TRUE(outcome.errorText.contains(target.baseUrl())) << outcome.errorText.toStdString();
    EXPECT_FALSE(outcome.errorText.contains(QStringLiteral("/private")));
    EXPECT_FALSE(outcome.errorText.contains(kRedirectKey));
    EXPECT_EQ(target.requestCount(), 0);
}

// Within its origin a credential goes on as before; a request without one still
// follows a list's host to its download host.
TEST(CredentialRedirects, SameOriginRedirectsAndRequestsWithoutCredentialsAreFollowed)
{
    LoopbackServer server;
    serveAnyRequest(server);
    server.on("GET", QStringLiteral("/moved"), Reply::redirect("/here", 307));
    server.on("POST", QStringLiteral("/moved"), Reply::redirect(server.url(QStringLiteral("/here")).toEncoded(), 307));
    const QMap<QString, QString> bearer{{QStringLiteral("Authorization"), QStringLiteral("Bearer ") + kRedirectBearer}};

    EXPECT_TRUE(tesk::testing::waitFor(HttpFetcher::getJson(server.url(QStringLiteral("/moved")).toString(), bearer)));
    const QByteArray body = "{\"password\":\"" + kRedirectPassword.toUtf8() + "\"}";
    // What the redirect policy decides is whether the request goes on: the target's log
    // says so. Qt 6.4 now and then ends a POST it sent on after a 307 with an unknown
    // error although the target got it whole and answered, so the outcome is only
    // checked for the policy's own refusal.
    const HttpRequest::Outcome posted = tesk::testing::waitFor(
            HttpRequest::send(QStringLiteral("POST"), server.url(QStringLiteral("/moved")).toString(), bearer, body, {}));
    EXPECT_FALSE(posted.errorText.contains(QStringLiteral("was not followed"))) << posted.errorText.toStdString();
    const QList<RecordedRequest> followed = server.requestsTo(QStringLiteral("/here"));
    ASSERT_GE(followed.size(), 2);
    EXPECT_EQ(followed.first().header("Authorization"), "Bearer " + kRedirectBearer.toUtf8());
    EXPECT_EQ(followed.last().body, body);

    // The redirect bound still ends a loop within the origin.
    server.on("GET", QStringLiteral("/loop"), Reply::redirect("/loop", 302));
    EXPECT_FALSE(tesk::testing::waitFor(HttpFetcher::getJson(server.url(QStringLiteral("/loop")).toString(), bearer)));

    LoopbackServer download;
    download.on("GET", QStringLiteral("/list.m3u"), Reply::text("#EXTM3U\n"));
    LoopbackServer list;
    list.redirectEverythingTo(download, 302);
    EXPECT_EQ(tesk::testing::waitFor(HttpFetcher::fetch(list.url(QStringLiteral("/list.m3u")).toString())),
              QStringLiteral("#EXTM3U\n"));
    const HttpRequest::Outcome plain = tesk::testing::waitFor(
            HttpRequest::get(list.url(QStringLiteral("/list.m3u")).toString(),
                             {{QStringLiteral("Cache-Control"), QStringLiteral("no-cache")}}, {}));
    EXPECT_TRUE(plain.isSuccess());
    EXPECT_EQ(plain.body, "#EXTM3U\n");
}
