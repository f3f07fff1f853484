/*
 * Checks where the metadata keys are kept, what a key test reports for each kind of answer, and
 * what the enrichment switch changes. The fixture supplies the preferences, a secret store that
 * can be made unavailable, a clock moved by hand and loopback servers in place of the services.
 * MetadataConfig::init() carries stored keys into the static state of TmdbClient and OmdbClient,
 * so a test arranges the stores first and calls it afterwards. The validator sends its request to
 * the address in MetadataEndpoints and turns the outcome into a status and a message.
 */
#include "metadata/metadata_api_validator.h"
#include "metadata/metadata_config.h"
#include "metadata/metadata_switch.h"
#include "metadata/tmdb_enrichment_service.h"
#include "metadata_test_env.h"
#include "support/log_capture.h"
#include "support/wait.h"

#include <QSignalSpy>
#include <QTcpServer>

#include <gtest/gtest.h>

using namespace tesk;
using namespace tesk::testing;

namespace {

// 32 hexadecimal digits: a token of this form travels as the api_key query parameter, while the
// long one used further down goes in a Bearer header.
const QString kV3Key = QStringLiteral("fedcba9876543210fedcba9876543210");
const QString kFanartKey = QStringLiteral("fanart-secret-key");

class MetadataConfigTest : public MetadataTestEnv {
protected:
    MetadataConfigTest()
    {
        LogCapture::registerSecret(kV3Key);
        LogCapture::registerSecret(kFanartKey);
    }
    // Reads what has reached the disk, not the values held in memory. A file that can't be opened
    // gives empty bytes, so a caller has to wait for known content before checking that something
    // is absent.
    QByteArray preferencesFile()
    {
        QFile file(preferences.filePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

} // namespace

TEST_F(MetadataConfigTest, KeysLiveInTheSecureStoreOnly)
{
    // A key left in the plain preferences: init() has to move it to the secret store, remove it
    // here and hand it to the client.
    preferences->setString(QStringLiteral("omdb_api_key"), QStringLiteral("plain123"));
    LogCapture::registerSecret(QStringLiteral("plain123"));
    tesk::testing::waitFor(MetadataConfig::init());
    EXPECT_FALSE(preferences->contains(QStringLiteral("omdb_api_key")));
    EXPECT_EQ(secrets.values().value(QStringLiteral("omdb_api_key")), QStringLiteral("plain123"));
    EXPECT_EQ(OmdbClient::apiKey(), QStringLiteral("plain123"));

    EXPECT_TRUE(tesk::testing::waitFor(MetadataConfig::setTmdbToken(kV3Key)));
    EXPECT_TRUE(tesk::testing::waitFor(MetadataConfig::setFanartKey(kFanartKey)));
    EXPECT_EQ(TmdbClient::token(), kV3Key);
    EXPECT_EQ(tesk::testing::waitFor(MetadataConfig::getTmdbToken()), kV3Key);
    EXPECT_EQ(tesk::testing::waitFor(MetadataConfig::getFanartKey()), kFanartKey);
    preferences->setString(QStringLiteral("unrelated"), QStringLiteral("x")); // forces a write
    // Without this wait the two checks below could pass on a file not yet written.
    ASSERT_TRUE(runUntil([&] { return preferencesFile().contains("unrelated"); }));
    EXPECT_FALSE(preferencesFile().contains(kV3Key.toUtf8()));
    EXPECT_FALSE(preferencesFile().contains(kFanartKey.toUtf8()));

    // A restart reads them back.
    TmdbClient::setUserToken(std::nullopt);
    // The token in memory was just cleared, so the value checked next can only come from the
    // secret store.
    tesk::testing::waitFor(MetadataConfig::init());
    EXPECT_EQ(TmdbClient::token(), kV3Key);

    // The empty text removes the key and the built-in (empty) token applies again.
    EXPECT_TRUE(tesk::testing::waitFor(MetadataConfig::setTmdbToken(QString())));
    EXPECT_FALSE(secrets.values().contains(QStringLiteral("tmdb_read_token")));
    EXPECT_EQ(TmdbClient::token(), QString());
    EXPECT_EQ(tesk::testing::waitFor(MetadataConfig::getTmdbToken()), QString());

    // The plain OMDb key is sent by the enrichment.
    omdb.setFallback([](const RecordedRequest &) { return Reply::json(R"({"Response":"False"})"); });
    // The result doesn't matter here; waiting for it makes sure the request has been recorded
    // before its apikey is read.
    tesk::testing::waitFor(OmdbClient::fetchByTitle(QStringLiteral("Heat"), OmdbContentType::movie));
    EXPECT_EQ(omdb.requests().last().queryValue(u"apikey"), QStringLiteral("plain123"));
}

TEST_F(MetadataConfigTest, NoSecureStoreReadsEmptyAndRefusesToStore)
{
    preferences->setString(QStringLiteral("tmdb_read_token"), kV3Key);
    secrets.setAvailable(false);
    tesk::testing::waitFor(MetadataConfig::init());
    EXPECT_EQ(TmdbClient::token(), QString());
    // A refused store returns false and leaves the token in use unchanged, so the key isn't
    // applied for the session either.
    EXPECT_FALSE(tesk::testing::waitFor(MetadataConfig::setTmdbToken(kV3Key)));
    EXPECT_EQ(TmdbClient::token(), QString());
    EXPECT_EQ(tesk::testing::waitFor(MetadataConfig::getFanartKey()), QString());
    // Left where it was rather than lost; moved at a start with a working store.
    EXPECT_TRUE(preferences->contains(QStringLiteral("tmdb_read_token")));
    secrets.setAvailable(true);
    tesk::testing::waitFor(MetadataConfig::init());
    EXPECT_FALSE(preferences->contains(QStringLiteral("tmdb_read_token")));
    EXPECT_EQ(TmdbClient::token(), kV3Key);
}

TEST_F(MetadataConfigTest, KeyTestsReportEveryOutcome)
{
    MetadataApiValidator validator;
    // One key test: tmdbTest picks the service, reply is what its server answers, and the last two
    // are the exact result expected.
    struct Case {
        bool tmdbTest;
        Reply reply;
        ApiValidationStatus status;
        QString message;
    };
    // The services differ on 403: Fanart reports an invalid key, TMDB a network error, since only
    // 401 marks its key invalid here. Status 200 isn't enough for TMDB either: a body that isn't
    // JSON also ends as a network error.
    const QList<Case> cases{
            {true, Reply::json(R"({"results":[]})"), ApiValidationStatus::valid, "TMDB key is valid (HTTP 200)."},
            {true, Reply::statusOnly(401), ApiValidationStatus::invalid, "TMDB key is invalid (HTTP 401)."},
            {true, Reply::statusOnly(403), ApiValidationStatus::networkError, "TMDB responded HTTP 403."},
            {false, Reply::statusOnly(403), ApiValidationStatus::invalid, "Fanart key is invalid (HTTP 403)."},
            {false, Reply::statusOnly(200), ApiValidationStatus::valid, "Fanart key is valid (HTTP 200)."},
            {true, Reply::statusOnly(429), ApiValidationStatus::rateLimited, "TMDB rate limit reached (HTTP 429)."},
            {false, Reply::statusOnly(500), ApiValidationStatus::networkError, "Fanart responded HTTP 500."},
            {true, Reply::withBody("\xff\xfe bad", "text/plain", 200), ApiValidationStatus::networkError,
             "TMDB unexpected error: FormatException."},
    };
    tmdb.on("GET", QStringLiteral("/3/search/movie"), Reply::json("{}"));
    for (const Case &c : cases) {
        ApiValidationResult result;
        if (c.tmdbTest) {
            tmdb.on("GET", QStringLiteral("/3/search/movie"), c.reply);
            // The leading spaces must be trimmed: the exact request target compared after the loop
            // has none.
            result = tesk::testing::waitFor(validator.validateTmdbKey(QStringLiteral("  ") + kV3Key));
        } else {
            fanart.on("GET", QStringLiteral("/v3/movies/19995"), c.reply);
            result = tesk::testing::waitFor(validator.validateFanartKey(kFanartKey));
        }
        EXPECT_EQ(result.status, c.status) << c.message.toStdString();
        EXPECT_EQ(result.message, c.message);
    }
    EXPECT_EQ(tmdb.requests().first().target, "/3/search/movie?api_key=" + kV3Key.toUtf8() + "&query=Avatar&language=en-US");
    EXPECT_FALSE(tmdb.requests().first().hasHeader("Authorization"));
    EXPECT_EQ(fanart.requests().first().target, "/v3/movies/19995?api_key=" + kFanartKey.toUtf8());
    EXPECT_EQ(fanart.requests().first().header("Accept"), "application/json");

    // Two spaces count as no token at all, because trimming leaves nothing.
    EXPECT_EQ(tesk::testing::waitFor(validator.validateTmdbKey(QStringLiteral("  "))).message,
              QStringLiteral("No TMDB token configured."));
    EXPECT_EQ(tesk::testing::waitFor(validator.validateFanartKey(QString())).status, ApiValidationStatus::missing);
    EXPECT_EQ(tesk::testing::waitFor(validator.validateFanartKey(QString())).message,
              QStringLiteral("No Fanart API key configured."));
}

TEST_F(MetadataConfigTest, OnlyAValidTokenReplacesTheOneInUse)
{
    MetadataApiValidator validator;
    TmdbClient::setUserToken(QStringLiteral("previous-token"));
    // 244 characters, far from the 32-digit form, so this token is expected in the Authorization
    // header.
    const QString rejected = QString(244, QLatin1Char('r'));
    LogCapture::registerSecret(rejected);
    tmdb.on("GET", QStringLiteral("/3/search/movie"), Reply::statusOnly(401));
    EXPECT_EQ(tesk::testing::waitFor(validator.validateTmdbKey(rejected)).status, ApiValidationStatus::invalid);
    EXPECT_EQ(tmdb.requests().last().header("Authorization"), "Bearer " + rejected.toUtf8());
    EXPECT_EQ(TmdbClient::token(), QStringLiteral("previous-token"));

    tmdb.on("GET", QStringLiteral("/3/search/movie"), Reply::json("{}"));
    // A successful test puts the key in use by itself, with no call to MetadataConfig; the 401
    // above left the previous token alone.
    EXPECT_EQ(tesk::testing::waitFor(validator.validateTmdbKey(kV3Key)).status, ApiValidationStatus::valid);
    EXPECT_EQ(TmdbClient::token(), kV3Key);
}

TEST_F(MetadataConfigTest, KeyTestsWithoutAnAnswer)
{
    MetadataApiValidator validator;
    // A stalled server: 15 s for the response.
    tmdb.on("GET", QStringLiteral("/3/search/movie"), Reply::json("{}").delayed(std::chrono::hours(1)));
    // Not awaited yet, since the answer is an hour away and the test has to move the clock
    // meanwhile.
    auto stalled = validator.validateTmdbKey(kV3Key);
    ASSERT_TRUE(tmdb.waitForRequests(1));
    // Advancing is exact only once the timeout is armed: this waits until the next timer is due in
    // exactly 15,000 ms. nextDueMs() can be empty, so it is tested before it is read.
    ASSERT_TRUE(runUntil([&] { return clock->nextDueMs() && *clock->nextDueMs() - clock->monotonicMs() == 15'000; }, 0));
    // Stops 1 ms short of the limit: 14,999 of 15,000. The result must still be pending after the
    // events have settled, and the last millisecond then ends it.
    clock->advance(14'999);
    settle(5);
    EXPECT_FALSE(stalled.isReady());
    clock->advance(1);
    const ApiValidationResult timedOut = tesk::testing::waitFor(std::move(stalled), 5000);
    EXPECT_EQ(timedOut.status, ApiValidationStatus::networkError);
    EXPECT_EQ(timedOut.message, QStringLiteral("TMDB request timed out."));

    // A closed port.
    QTcpServer probe;
    // Listening without a port number lets the system pick a free one; closing the socket then
    // leaves a port that refuses connections.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 closedPort = probe.serverPort();
    probe.close();
    // Starts from a copy of the current endpoints, so only the Fanart address changes.
    MetadataEndpoints endpoints = MetadataEndpoints::current();
    endpoints.fanartBase = QStringLiteral("https://127.0.0.1:%1").arg(closedPort);
    MetadataEndpoints::set(endpoints);
    const ApiValidationResult refused = tesk::testing::waitFor(validator.validateFanartKey(kFanartKey));
    EXPECT_EQ(refused.status, ApiValidationStatus::networkError);
    // Only the start and the final full stop are fixed; the reason between them is left open.
    EXPECT_TRUE(refused.message.startsWith(QStringLiteral("No connection: "))) << refused.message.toStdString();
    EXPECT_TRUE(refused.message.endsWith(QLatin1Char('.')));
    // The key is part of the request address, so a message quoting that address would show it.
    EXPECT_FALSE(refused.message.contains(kFanartKey));

    // A certificate nobody trusts.
    LoopbackServer untrusted(LoopbackServer::Tls::Untrusted);
    // The route has an answer ready, so a client that accepted the certificate would get a reply
    // instead of the SSL message.
    untrusted.on("GET", QStringLiteral("/v3/movies/19995"), Reply::json("{}"));
    endpoints.fanartBase = untrusted.baseUrl();
    MetadataEndpoints::set(endpoints);
    const ApiValidationResult tls = tesk::testing::waitFor(validator.validateFanartKey(kFanartKey));
    EXPECT_EQ(tls.status, ApiValidationStatus::networkError);
    EXPECT_EQ(tls.message, QStringLiteral("SSL error connecting to Fanart."));
}

TEST_F(MetadataConfigTest, SwitchStopsRequestsAndNotifies)
{
    MetadataSwitch provider;
    QSignalSpy changed(&provider, &MetadataSwitch::changed);
    EXPECT_TRUE(provider.enrichmentEnabled());
    // Enrichment is already on, and setting the same value must not notify.
    provider.setEnrichmentEnabled(true);
    EXPECT_EQ(changed.count(), 0);
    provider.setEnrichmentEnabled(false);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(TmdbEnrichmentService::instance().networkEnabled());
    // Notifies although the setting stays the same, which takes the count from 1 to 2.
    provider.clearTransientState();
    EXPECT_EQ(changed.count(), 2);
    // Besides checking the way back, this leaves the shared service instance enabled.
    provider.setEnrichmentEnabled(true);
    EXPECT_TRUE(TmdbEnrichmentService::instance().networkEnabled());
}
