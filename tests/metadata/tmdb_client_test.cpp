/*
 * Checks the requests the TMDB and OMDb clients send and how they report what comes back. Each
 * test sets a key or token, makes a call against loopback hosts and then reads the recorded
 * request or the answer. An answer carries an optional JSON object and a flag telling whether a
 * failure may pass, and the two are checked together for bad replies, a stopped host and a
 * timeout. Keys and language are process-wide settings that the base fixture resets around each
 * test, so within a test they must be set before the call that relies on them.
 */
#include "metadata/omdb_client.h"
#include "metadata/tmdb_client.h"
#include "metadata_test_env.h"
#include "support/log_capture.h"
#include "support/wait.h"

#include <gtest/gtest.h>

using namespace tesk;
using namespace tesk::testing;

namespace {

// Its length is what counts: a user token of exactly 32 characters is sent as api_key in the
// address, any other length as a bearer token.
const QString kClientV3Key = QStringLiteral("0123456789abcdef0123456789abcdef"); // 32 characters

// Makes a token of exactly `length` characters. The fixed start has 21, so 31 adds ten x's; a
// length below 21 would cut the start itself.
QString readToken(int length)
{
    QString token = QStringLiteral("eyJhbGciOiJIUzI1NiJ9.");
    while (token.size() < length)
        token += QLatin1Char('x');
    return token.left(length);
}

// Gives both hosts a harmless default answer, so a test that only looks at the request needs no
// route of its own.
class MetadataClientTest : public MetadataTestEnv {
protected:
    MetadataClientTest()
    {
        tmdb.setFallback([](const RecordedRequest &) { return Reply::json(R"({"results":[]})"); });
        omdb.setFallback([](const RecordedRequest &) { return Reply::json(R"({"Response":"False"})"); });
    }
};

} // namespace

TEST_F(MetadataClientTest, RequestsCarryTheDocumentedTargets)
{
    LogCapture::registerSecret(kClientV3Key);
    const QString token = readToken(244);
    LogCapture::registerSecret(token);

    TmdbClient::setUserToken(kClientV3Key);
    MetadataLanguage::setRequestLanguage(MetadataLanguage::forInterfaceLanguage(QStringLiteral("es")));
    tesk::testing::waitFor(TmdbClient::searchMovie(QStringLiteral("Amélie & Co+"), 2001));
    ASSERT_EQ(tmdb.requestCount(), 1);
    RecordedRequest request = tmdb.requests().last();
    // The whole target is compared, so the order of the parameters counts too. In the title, the
    // accented letter becomes its two UTF-8 bytes, a space becomes "+", and a real "&" or "+" is
    // escaped so that it cannot be read as a separator or a space.
    EXPECT_EQ(request.target, "/3/search/movie?api_key=" + kClientV3Key.toUtf8() +
                                      "&query=Am%C3%A9lie+%26+Co%2B&language=es-US&include_adult=false&year=2001");
    // The key is already in the address and must not be sent a second time as a header.
    EXPECT_FALSE(request.hasHeader("Authorization"));
    EXPECT_EQ(request.header("Accept"), "application/json");

    TmdbClient::setUserToken(token);
    MetadataLanguage::setRequestLanguage(MetadataLanguage::forInterfaceLanguage(QStringLiteral("pt")));
    tesk::testing::waitFor(TmdbClient::searchTv(QStringLiteral("Lost")));
    request = tmdb.requests().last();
    // With a long token there is no api_key at all, and without a year no year parameter.
    EXPECT_EQ(request.target, "/3/search/tv?query=Lost&language=pt-BR&include_adult=false");
    EXPECT_EQ(request.header("Authorization"), "Bearer " + token.toUtf8());

    MetadataLanguage::setRequestLanguage(QStringLiteral("en-US"));
    tesk::testing::waitFor(TmdbClient::movieDetails(550));
    EXPECT_EQ(tmdb.requests().last().target,
              "/3/movie/550?language=en-US&append_to_response=credits%2Cvideos%2Cexternal_ids");
    tesk::testing::waitFor(TmdbClient::searchTv(QStringLiteral("Lost"), 2008));
    // For series the year goes under another name than the `year` used for movies.
    EXPECT_EQ(tmdb.requests().last().queryValue(u"first_air_date_year"), QStringLiteral("2008"));
    MetadataLanguage::setRequestLanguage(MetadataLanguage::forInterfaceLanguage(QStringLiteral("fr")));
    // The season comes first and the show's id second, the reverse of their order in the path.
    tesk::testing::waitFor(TmdbClient::tvSeason(2, QStringLiteral("1399")));
    EXPECT_EQ(tmdb.requests().last().target, "/3/tv/1399/season/2?language=fr-FR");

    OmdbClient::setUserApiKey(QStringLiteral("  abcd1234  "));
    LogCapture::registerSecret(QStringLiteral("abcd1234"));
    // Spaces around a pasted key are removed before it is used.
    EXPECT_EQ(OmdbClient::apiKey(), QStringLiteral("abcd1234"));
    tesk::testing::waitFor(OmdbClient::fetchByTitle(QStringLiteral("The Dark Knight"), OmdbContentType::movie, 2008));
    EXPECT_EQ(omdb.requests().last().target, "/?apikey=abcd1234&t=The+Dark+Knight&y=2008&type=movie");
    tesk::testing::waitFor(OmdbClient::search(QStringLiteral("Lost"), OmdbContentType::series, std::nullopt));
    // Without a year the "y" parameter is left out, not sent empty.
    EXPECT_EQ(omdb.requests().last().target, "/?apikey=abcd1234&t=Lost&type=series");
}

TEST_F(MetadataClientTest, OnlyExactly32UnitsTravelsAsAQueryKey)
{
    // The lengths on either side of 32: both have to travel as a header only.
    for (int length : {31, 33}) {
        TmdbClient::setUserToken(readToken(length));
        LogCapture::registerSecret(readToken(length));
        tesk::testing::waitFor(TmdbClient::movieDetails(1));
        const RecordedRequest request = tmdb.requests().last();
        EXPECT_FALSE(request.hasQueryItem(u"api_key")) << length;
        EXPECT_EQ(request.header("Authorization"), "Bearer " + readToken(length).toUtf8()) << length;
    }
}

TEST_F(MetadataClientTest, WithoutKeysNothingIsSent)
{
    // Built-in keys are empty unless the program is built with them.
    EXPECT_FALSE(TmdbClient::isConfigured());
    EXPECT_FALSE(OmdbClient::isConfigured());
    // A call without a key still completes, with no object, so callers need no check of their own
    // beforehand.
    EXPECT_FALSE(tesk::testing::waitFor(TmdbClient::searchMovie(QStringLiteral("Avatar"))).object);
    EXPECT_FALSE(tesk::testing::waitFor(TmdbClient::tvSeason(1, QStringLiteral("1"))).object);
    EXPECT_FALSE(tesk::testing::waitFor(OmdbClient::fetchByTitle(QStringLiteral("Avatar"), OmdbContentType::movie)).object);
    // A user token removed: back to the (empty) built-in one at once.
    TmdbClient::setUserToken(QStringLiteral("user-token"));
    EXPECT_TRUE(TmdbClient::isConfigured());
    // An empty text counts as no token, just like nullopt.
    TmdbClient::setUserToken(QString());
    EXPECT_FALSE(TmdbClient::isConfigured());
    // Covers all the calls above: none of them reached a host.
    EXPECT_EQ(tmdb.requestCount() + omdb.requestCount(), 0);
}

TEST_F(MetadataClientTest, FailuresSayWhetherTheyPass)
{
    TmdbClient::setUserToken(QStringLiteral("user-token"));
    // `object` tells whether a JSON object is expected in the answer, `transient` whether the same
    // request may succeed later.
    struct Case {
        Reply reply;
        bool object;
        bool transient;
    };
    // Valid JSON that is no object counts as no answer. Only 429 and 503 pass: asking again later
    // can help there, but not with a 404, a 401 or a malformed body.
    const QList<Case> cases{
            {Reply::json(R"({"id":1})"), true, false},
            {Reply::json(R"([1,2])"), false, false},
            {Reply::json("not json"), false, false},
            {Reply::statusOnly(404), false, false},
            {Reply::statusOnly(401), false, false},
            {Reply::statusOnly(429), false, true},
            {Reply::statusOnly(503), false, true},
    };
    for (const Case &c : cases) {
        // Replaces the route's reply on each round, so the same call meets each case in turn.
        tmdb.on("GET", QStringLiteral("/3/movie/1"), c.reply);
        const MetadataAnswer answer = tesk::testing::waitFor(TmdbClient::movieDetails(1));
        EXPECT_EQ(bool(answer.object), c.object) << c.reply.status;
        EXPECT_EQ(answer.transient, c.transient) << c.reply.status;
    }
    // With nobody listening the connection fails, which counts as passing like a busy host.
    tmdb.stop();
    EXPECT_TRUE(tesk::testing::waitFor(TmdbClient::movieDetails(1)).transient);

    OmdbClient::setUserApiKey(QStringLiteral("k1234567"));
    // The body is a proper JSON object, yet the answer must hold none: the status and "Response"
    // decide.
    omdb.on("GET", QStringLiteral("/"), Reply::json(R"({"Response":"False","Error":"Invalid API key!"})", 401));
    EXPECT_FALSE(tesk::testing::waitFor(OmdbClient::fetchByTitle(QStringLiteral("X"), OmdbContentType::movie)).object);
    omdb.on("GET", QStringLiteral("/"), Reply::json(R"({"Response":"False","Error":"Movie not found!"})"));
    const MetadataAnswer notFound = tesk::testing::waitFor(OmdbClient::fetchByTitle(QStringLiteral("X"), OmdbContentType::movie));
    EXPECT_FALSE(notFound.object);
    // "Not found" arrives with status 200 and is final, so it must not be taken for a failure
    // worth repeating.
    EXPECT_FALSE(notFound.transient);
}

TEST_F(MetadataClientTest, OmdbGivesUpAfterFiveSecondsOfWholeResponse)
{
    OmdbClient::setUserApiKey(QStringLiteral("k1234567"));
    omdb.on("GET", QStringLiteral("/"), Reply::json(R"({"Title":"X"})").delayed(std::chrono::hours(1)));
    auto task = OmdbClient::fetchByTitle(QStringLiteral("X"), OmdbContentType::movie);
    // The request has to be under way before time moves, or the advance below would not count
    // towards its limit.
    ASSERT_TRUE(omdb.waitForRequests(1));
    clock->advance(4'999);
    settle(5);
    // One millisecond short of the limit: 4,999 of 5,000 ms have passed.
    EXPECT_FALSE(task.isReady());
    clock->advance(1);
    const MetadataAnswer answer = tesk::testing::waitFor(std::move(task), 5000);
    EXPECT_FALSE(answer.object);
    // A timeout says nothing about the title itself, so it may be tried again.
    EXPECT_TRUE(answer.transient);
}

// A TMDB host that sends its requests on to another host: a read token (a header)
// never goes with them and the answer is none; a key in the address is the client's
// to send only to the host it names, so such a request goes on without it.
TEST_F(MetadataClientTest, ARedirectElsewhereNeverCarriesTheReadToken)
{
    const QString token = readToken(244);
    LogCapture::registerSecret(token);
    LogCapture::registerSecret(kClientV3Key);
    struct Case {
        const char *what;
        QString userToken;
        bool answered;
    };
    // `answered` tells whether the redirect is followed to the second host, the only one here that
    // replies with an object.
    const Case cases[] = {{"read token", token, false}, {"key in the address", kClientV3Key, true}};
    for (int status : {302, 307}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(::testing::Message() << c.what << ", " << status);
            LoopbackServer elsewhere(LoopbackServer::Tls::Trusted);
            elsewhere.setFallback([](const RecordedRequest &) { return Reply::json(R"({"results":[]})"); });
            tmdb.redirectEverythingTo(elsewhere, status);
            TmdbClient::setUserToken(c.userToken);
            const MetadataAnswer answer = tesk::testing::waitFor(TmdbClient::searchMovie(QStringLiteral("Lost")));
            EXPECT_EQ(answer.object.has_value(), c.answered);
            EXPECT_GE(tmdb.requestCount(), 1);
            // Both secrets are searched for in each round, in whatever the second host received.
            EXPECT_FALSE(elsewhere.anyRequestHolds(token.toUtf8()));
            EXPECT_FALSE(elsewhere.anyRequestHolds(kClientV3Key.toUtf8()));
            // Makes the check for at least one request count only those of the next round.
            tmdb.clearRequests();
        }
    }
}
