// The Xtream Codes clients and the account detection against a loopback panel that
// decodes its query like a web server: credentials with "+", "&", "#", "=" and
// blanks must arrive as typed.
#include "content/account/playlist_account_store.h"
#include "content/account/epg_account_detector.h"
#include "content/sources/xtream_api_client.h"
#include "content/sources/xtream_url_builder.h"
#include "content/sources/xtream_user_info_client.h"
#include "content/network/http_fetcher.h"
#include "platform/preferences/preferences.h"
#include "platform/storage/secure_store.h"
#include "support/loopback_server.h"
#include "support/log_capture.h"
#include "support/wait.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tesk;
using tesk::testing::LoopbackServer;
using tesk::testing::RecordedRequest;
using tesk::testing::Reply;

namespace {

// Sends the clients' real requests to a small panel that compares the decoded credentials with the
// constants below, so an encoding mistake shows up as a refused login. The tests go from the
// single clients to the account store, which combines the account query with a guide address
// derived from the login. Guide addresses are checked by fetching them, since the panel hands out
// its guide only for the right credentials. The account test also installs process-wide
// Preferences and SecureStore instances, which must be in place before the store is used and are
// cleared at its end.
const QString kPanelUser = QStringLiteral("jo hn");
// Each awkward character breaks something when it goes out unescaped: "+" is read as a blank, "&"
// and "=" split parameters, "#" starts a fragment and "/" splits a path. The last letter takes two
// bytes in UTF-8, C3 B1.
const QString kPanelPassword = QStringLiteral("Pa+&#= ss/ñ");
const qint64 kExpiry = 1798761600; // 2027-01-01T00:00:00Z

// A panel that answers only the right credentials, read the way a web server reads them.
struct Panel {
    LoopbackServer server;
    Panel()
    {
        server.on("GET", QStringLiteral("/player_api.php"), [](const RecordedRequest &request) {
            // Wrong credentials get a normal reply with auth 0 and no HTTP error, so a client has
            // to read the body to notice the refusal.
            if (request.queryValue(u"username") != kPanelUser || request.queryValue(u"password") != kPanelPassword)
                return Reply::json(R"({"user_info":{"auth":0}})");
            const QString action = request.queryValue(u"action");
            if (action == QLatin1String("get_live_categories"))
                return Reply::json(R"([{"category_id":"1","category_name":"News"}])");
            // Objects are mixed with a number and a text; of the four entries only the two objects
            // should reach the caller.
            if (action == QLatin1String("get_live_streams"))
                return Reply::json(R"([1,{"stream_id":7,"name":"A"},"x",{"stream_id":8,"name":"B"}])");
            if (action == QLatin1String("get_vod_streams"))
                return Reply::json(R"({"error":"not an array"})");
            // A query without an action asks for the account itself. The reply has no auth member,
            // so the credential check must also accept an answer that merely leaves it out, and
            // exp_date arrives as text.
            if (action.isEmpty())
                return Reply::json(QStringLiteral(R"({"user_info":{"username":"jo hn","status":"Active","exp_date":"%1",)"
                                                  R"("is_trial":"0","max_connections":"2","active_cons":"1"}})")
                                       .arg(kExpiry)
                                       .toUtf8());
            return Reply::json("[]");
        });
        // Answers 403 for wrong credentials, so receiving "<tv/>" proves that the address carried
        // them intact.
        server.on("GET", QStringLiteral("/xmltv.php"), [](const RecordedRequest &request) {
            const bool ok = request.queryValue(u"username") == kPanelUser && request.queryValue(u"password") == kPanelPassword;
            return ok ? Reply::withBody("<tv/>", "application/xml") : Reply::statusOnly(403);
        });
    }
    QString base() const { return server.baseUrl(); }
};

struct XtreamPanelTest : ::testing::Test {
    XtreamPanelTest() { tesk::testing::LogCapture::registerSecret(kPanelPassword); }
};

} // namespace

TEST_F(XtreamPanelTest, ListsAndTheCredentialCheckReachThePanelIntact)
{
    Panel panel;
    const XtreamApiClient client(panel.base() + QStringLiteral("/"), kPanelUser, kPanelPassword);
    EXPECT_TRUE(tesk::testing::waitFor(client.pingAuth()));
    EXPECT_EQ(tesk::testing::waitFor(client.getLiveCategories()).size(), 1u);
    const std::vector<Json> streams = tesk::testing::waitFor(client.getLiveStreams());
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0]["stream_id"], 7);
    EXPECT_EQ(streams[1]["name"], "B");
    // The panel answers this action with an object. The client must turn that into an empty list
    // and not fail.
    EXPECT_TRUE(tesk::testing::waitFor(client.getVodStreams()).empty());

    const RecordedRequest last = panel.server.requests().last();
    // User name, password and action make three. An unescaped "&" in the password would cut it in
    // two and add a fourth item.
    EXPECT_EQ(last.queryItems.size(), 3);
    EXPECT_EQ(last.queryItems[2], (QPair<QString, QString>(QStringLiteral("action"), QStringLiteral("get_vod_streams"))));

    const XtreamApiClient wrong(panel.base(), kPanelUser, QStringLiteral("Pa ss"));
    EXPECT_FALSE(tesk::testing::waitFor(wrong.pingAuth()));
    // The refusal is an object where a list is due, so it too ends as an empty list.
    EXPECT_TRUE(tesk::testing::waitFor(wrong.getLiveStreams()).empty());
}

TEST_F(XtreamPanelTest, UserInfoGivesExpiryAndStatus)
{
    Panel panel;
    // The panel compares the user name exactly, so the outer blanks must be trimmed while the one
    // inside "jo hn" stays.
    const auto info = tesk::testing::waitFor(XtreamUserInfoClient::fetch(panel.base(), QStringLiteral(" jo hn "), kPanelPassword));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->expiresAt, QDateTime::fromSecsSinceEpoch(kExpiry, Qt::LocalTime));
    EXPECT_EQ(info->status, QStringLiteral("Active"));
    // A refused login still carries a user_info object, so a value comes back and may be
    // dereferenced; only the expiry is missing.
    EXPECT_FALSE(tesk::testing::waitFor(XtreamUserInfoClient::fetch(panel.base(), kPanelUser, QStringLiteral("nope")))->expiresAt);

    // The panel's guide address, built from a playlist address, logs in too.
    const QString m3u = XtreamUrlBuilder::buildM3uUrl(panel.base(), kPanelUser, kPanelPassword);
    // Takes the credentials out of the playlist address and encodes them again for the guide.
    // Encoding them twice would hand the panel "%2B" in place of "+" and end in a 403.
    const auto guide = XtreamUrlBuilder::tryXmltvFromM3uPlaylistUrl(m3u);
    ASSERT_TRUE(guide);
    EXPECT_EQ(tesk::testing::waitFor(HttpFetcher::fetch(*guide)), QStringLiteral("<tv/>"));
}

TEST_F(XtreamPanelTest, UserInfoReadsOnlyAUserInfoObject)
{
    const QDateTime expiry = QDateTime::fromSecsSinceEpoch(kExpiry, Qt::LocalTime);
    // The expiry may be a number or text, in seconds or milliseconds: 1798761600 and
    // "1798761600000" mean the same moment. Zero and null mean no expiry, and 31/12/2026 is read
    // day first as local midnight. A status is trimmed, and one of blanks counts as absent.
    // Nothing is found unless user_info is an object inside a top-level object.
    const struct Case {
        const char *answer;
        bool found;
        std::optional<QDateTime> expiresAt;
        std::optional<QString> status;
    } cases[] = {
        {R"({"user_info":{"exp_date":1798761600,"status":" Active "}})", true, expiry, QStringLiteral("Active")},
        {R"({"user_info":{"exp_date":"1798761600000","status":"   "}})", true, expiry, std::nullopt},
        {R"({"user_info":{"exp_date":null,"status":"Banned"}})", true, std::nullopt, QStringLiteral("Banned")},
        {R"({"user_info":{"exp_date":"0"}})", true, std::nullopt, std::nullopt},
        {R"({"user_info":{"exp_date":"31/12/2026"}})", true, QDateTime(QDate(2026, 12, 31), QTime(0, 0), Qt::LocalTime),
         std::nullopt},
        {R"({"user_info":[]})", false, std::nullopt, std::nullopt},
        {R"({"server_info":{}})", false, std::nullopt, std::nullopt},
        {R"([{"user_info":{}}])", false, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer);
        LoopbackServer panel;
        panel.on("GET", QStringLiteral("/player_api.php"), Reply::json(c.answer));
        const auto info = tesk::testing::waitFor(XtreamUserInfoClient::fetch(panel.baseUrl(), kPanelUser, kPanelPassword));
        ASSERT_EQ(info.has_value(), c.found);
        // Rows without user info end here, as there is no value left to compare.
        if (!info)
            continue;
        EXPECT_EQ(info->expiresAt, c.expiresAt);
        EXPECT_EQ(info->status, c.status);
    }
}

TEST_F(XtreamPanelTest, AccountDetectionLogsInWithAwkwardPasswords)
{
    QTemporaryDir dir;
    Preferences preferences(dir.path() + QStringLiteral("/preferences.json"));
    Preferences::setInstance(&preferences);
    InMemorySecureStore store;
    SecureStore::setInstance(&store);

    Panel panel;
    PlaylistAccountStore provider;
    // Two trailing slashes: one stays in the detected addresses.
    tesk::testing::waitFor(provider.detectFromXtreamLogin(panel.base() + QStringLiteral("//"), kPanelPassword, QStringLiteral("p1"),
                                           QStringLiteral("Panel"), kPanelUser));
    // Calling first() on an empty list is not allowed, so an empty store becomes nullopt and fails
    // the ASSERT below.
    const std::optional<AccountInfo> account =
        provider.allAccounts().isEmpty() ? std::nullopt : std::optional(provider.allAccounts().first());
    ASSERT_TRUE(account);
    EXPECT_EQ(account->status, AccountStatus::active);
    EXPECT_EQ(account->maxConnections, 2);
    // Of the two slashes typed, one is left here; the guide address then adds "/xmltv.php" to it,
    // which gives the "//" expected further down.
    EXPECT_EQ(account->serverHost, panel.base() + QStringLiteral("/"));
    const auto guide = provider.epgFor(QStringLiteral("p1"));
    ASSERT_TRUE(guide);
    EXPECT_TRUE(guide->url.startsWith(panel.base() + QStringLiteral("//xmltv.php?username=jo+hn&password=")));
    EXPECT_EQ(tesk::testing::waitFor(HttpFetcher::fetch(guide->url)), QStringLiteral("<tv/>"));

    // From stream addresses in a playlist: the path parts are decoded, then encoded once.
    const QString playlist = QStringLiteral("#EXTM3U\n#EXTINF:-1,A\n%1/jo%20hn/Pa%2B%26%23%3D%20ss%2F%C3%B1/1.ts\n").arg(panel.base());
    // The detector has only the stream path to go on: jo%20hn must come back as "jo hn", and the
    // %2F in the password must not be taken for a path separator.
    const EpgAccountDetectionResult fromText =
        tesk::testing::waitFor(EpgAccountDetector::detectFromM3uContent(playlist, QStringLiteral("p2"), QStringLiteral("Lista")));
    ASSERT_TRUE(fromText.account);
    EXPECT_EQ(fromText.account->username, kPanelUser);
    ASSERT_TRUE(fromText.epgSource);
    EXPECT_EQ(tesk::testing::waitFor(HttpFetcher::fetch(fromText.epgSource->url)), QStringLiteral("<tv/>"));

    // Pending writes have to be finished before the preferences file is read, or the checks below
    // could look at an older state.
    tesk::testing::waitFor(PlaylistAccountStore::flushWrites());
    QFile file(preferences.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    EXPECT_TRUE(stored.contains("tesk_accounts_v1"));
    // The account entry may be in the preferences file but the password may not, neither as typed
    // nor percent-encoded.
    EXPECT_FALSE(stored.contains("Pa+"));
    EXPECT_FALSE(stored.contains("Pa%2B"));
    // The guide address contains the password, so it belongs in the secure store. There the blank
    // is written as "+" and the real plus sign as %2B.
    EXPECT_TRUE(store.values().value(QStringLiteral("tesk_epg_sources_v1")).contains(QStringLiteral("Pa%2B%26%23%3D+ss")));
    // Both instances are locals of this test, so the global pointers are cleared before the
    // objects go away.
    SecureStore::setInstance(nullptr);
    Preferences::setInstance(nullptr);
}

TEST_F(XtreamPanelTest, APanelThatDoesNotAnswerGivesNoAccountButStillAGuide)
{
    LoopbackServer dead;
    dead.on("GET", QStringLiteral("/player_api.php"), Reply::text("<html>", 500));
    const EpgAccountDetectionResult result = tesk::testing::waitFor(EpgAccountDetector::detectFromXtreamLogin(
        dead.baseUrl(), kPanelPassword, QStringLiteral("p"), QStringLiteral("n"), kPanelUser));
    // The account needs an answer from the panel. The guide address comes from the login data
    // alone, so it is still given after a 500.
    EXPECT_FALSE(result.account);
    ASSERT_TRUE(result.epgSource);
    EXPECT_TRUE(result.epgSource->url.contains(QStringLiteral("/xmltv.php?")));
}
