// The Xtream Codes adapter against a loopback panel: the fast way maps the player
// interface into the hand-written golden library; a panel that refuses the check or
// lists no streams gives exactly what the M3U adapter gives for the panel's export.
// Loads run as the loader runs them (loadIntoIndex), into an index the test scripts.
#include "content/account/playlist_account_store.h"
#include "content/sources/m3u_content_source_adapter.h"
#include "content/sources/source_fixtures.h"
#include "content/sources/xtream_content_source_adapter.h"
#include "content/sources/xtream_url_builder.h"
#include "platform/storage/secure_store.h"
#include "playlist/index/playlist_index_feed.h"
#include "playlist/scripted_index.h"
#include "support/log_capture.h"
#include "support/loopback_server.h"
#include "support/qt_printing.h"
#include "support/scoped_preferences.h"
#include "support/wait.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

using namespace tesk;
using namespace tesk::testing;

namespace {

const QString kAdapterUser = QStringLiteral("ana "); // the queries carry it trimmed
// Plus, ampersand, hash and blank all change the meaning of a query if they are sent unescaped. A
// URL that forgets to encode the password therefore reaches the panel with a different value and
// is refused.
const QString kAdapterPassword = QStringLiteral("p+&# w");
const QByteArray kExport = "#EXTM3U\n#EXTINF:-1 group-title=\"Series\",Casa S01E01\nhttp://srv/series/1.mkv\n";

// Lowercase hex digest. The tests use it to write an expected content hash as its readable source
// text, "xtream:" followed by the four counts.
QString sha1Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
}

// One panel, index and adapter pair for each scenario. The request handler and the signal handler
// capture this object's address, so it has to stay where it was built. Members are destroyed in
// reverse order, so the adapters go before the account store, the panel and the secrets declared
// above them.
struct PanelFixture {
    ScopedPreferences preferences;
    InMemorySecureStore secrets;
    LoopbackServer panel;
    PlaylistAccountStore accounts{nullptr};
    // Shared because the M3U adapter's snapshot function keeps its own reference, so the index
    // lives as long as that function does.
    std::shared_ptr<ScriptedIndex> index = std::make_shared<ScriptedIndex>();
    std::shared_ptr<M3uContentSourceAdapter> m3u;
    std::unique_ptr<XtreamContentSourceAdapter> adapter;
    // Loads that returned a library. Each one leaves background work behind, and the destructor
    // works out from this number how much to wait for.
    int fastLoads = 0;
    int accountChanges = 0;
    // The panel's answers, keyed by the action name in the query. The handler reads them at
    // request time, so a test can replace an entry any time before it loads.
    nlohmann::json lists = nlohmann::json::parse(sourceFixture(QStringLiteral("xtream_panel.json")).constData());

    PanelFixture()
    {
        SecureStore::setInstance(&secrets);
        // The password is registered raw and in both query spellings, with the blank as a plus
        // sign or as %20. A log line that carries an encoded URL then counts as a leak too.
        LogCapture::registerSecret(kAdapterPassword);
        LogCapture::registerSecret(QStringLiteral("p%2B%26%23+w"));
        LogCapture::registerSecret(QStringLiteral("p%2B%26%23%20w"));
        // No free catalogue is appended here, so the bodies that reach the index can be compared
        // byte for byte with the export.
        m3u = std::make_shared<M3uContentSourceAdapter>(M3uContentSourceAdapter::Services{
            [index = index] { return index->current; }, std::make_shared<NoFreeCatalog>(), &accounts, nullptr});
        adapter = std::make_unique<XtreamContentSourceAdapter>(m3u);
        // The state the scripted index takes on once it is handed a body. It carries the same id
        // as profile(), so a load that goes through the export ends with an index ready for that
        // playlist.
        index->afterLoad = readyIndex(1, QStringLiteral("p1"));
        // Credentials are checked first, against the trimmed user and the decoded password. A
        // known action then gets its list. Anything else, such as a request without an action,
        // gets the active account.
        panel.on("GET", QStringLiteral("/player_api.php"), [this](const RecordedRequest &request) {
            if (request.queryValue(u"username") != QLatin1String("ana") || request.queryValue(u"password") != kAdapterPassword)
                return Reply::json(R"({"user_info":{"auth":0}})");
            const std::string action = request.queryValue(u"action").toStdString();
            if (lists.contains(action))
                return Reply::json(QByteArray::fromStdString(lists[action].dump()));
            return Reply::json(R"({"user_info":{"auth":1,"status":"Active"}})");
        });
        panel.on("GET", QStringLiteral("/get.php"), Reply::text(kExport));
        QObject::connect(&accounts, &PlaylistAccountStore::changed, [this] { ++accountChanges; });
        // The log is shared by the whole test program. Starting it empty means the export lines
        // counted in the destructor belong to this fixture's loads.
        LogCapture::clear();
    }
    // The background work of every fast load (account detection, export load) ends
    // before the next test, so none of it lands in another test's checks.
    ~PanelFixture()
    {
        // Each fast load owes two account changes and one export log line, so after one load this
        // waits for 2 and 1. Without fast loads both conditions hold at once.
        pumpUntilTrue([this] {
            return accountChanges >= 2 * fastLoads
                && LogCapture::linesContaining(QStringLiteral("[Xtream] export of")).size() >= fastLoads;
        });
        // Cleared only after the background work has ended, and before the members go, because the
        // global pointer refers to the store inside this object.
        SecureStore::setInstance(nullptr);
    }

    // The server address ends in a slash and the user in a blank on purpose: the expected URLs
    // contain neither a double slash nor the blank.
    ContentSourceProfile profile() const
    {
        ContentSourceProfile p;
        p.id = QStringLiteral("p1");
        p.name = QStringLiteral("Panel");
        p.type = ContentSourceType::xtream;
        p.serverUrl = panel.baseUrl() + QStringLiteral("/");
        p.username = kAdapterUser;
        p.password = kAdapterPassword;
        return p;
    }
    ContentSourceLoadResult load(const ContentSourceProfile &p)
    {
        ContentSourceLoadResult result = tesk::testing::waitFor(loadIntoIndex(adapter.get(), p, index->intake(), {}));
        // Only the fast way returns a library. The M3U way puts its body into the index and leaves
        // this empty.
        if (result.library)
            ++fastLoads;
        return result;
    }
    QList<RecordedRequest> panelRequests() const { return panel.requestsTo(QStringLiteral("/player_api.php")); }
};

// Libraries are compared as pointers, which match here when both ways return none. For the probe
// only its presence is compared, not its content.
void expectSameResult(const ContentSourceLoadResult &actual, const ContentSourceLoadResult &expected)
{
    EXPECT_EQ(actual.state, expected.state);
    EXPECT_EQ(actual.library, expected.library);
    EXPECT_EQ(actual.message, expected.message);
    EXPECT_EQ(actual.noSourceConfigured, expected.noSourceConfigured);
    EXPECT_EQ(actual.contentHash, expected.contentHash);
    EXPECT_EQ(actual.discoveredEpgUrl, expected.discoveredEpgUrl);
    EXPECT_EQ(actual.headerSample, expected.headerSample);
    EXPECT_EQ(actual.sourceUrl, expected.sourceUrl);
    EXPECT_EQ(actual.probe.has_value(), expected.probe.has_value());
}

} // namespace

TEST(XtreamContentSourceAdapter, TheFastWayMapsThePanelIntoTheGoldenLibrary)
{
    PanelFixture f;
    const ContentSourceLoadResult result = f.load(f.profile());

    ASSERT_EQ(result.state, ContentSourceLoadState::success);
    ASSERT_TRUE(result.library);
    EXPECT_EQ(libraryValue(*result.library), goldenLibrary(QStringLiteral("xtream_library.json"), f.panel.baseUrl()));
    // Counted as the panel listed them: 13 live stream objects, 4 films, 6 and 2 categories.
    EXPECT_EQ(result.contentHash, sha1Hex("xtream:13:4:6:2"));
    EXPECT_EQ(result.sourceUrl, f.panel.baseUrl() + QStringLiteral("/player_api.php?username=ana&password=p%2B%26%23+w"));
    EXPECT_FALSE(result.message);
    EXPECT_FALSE(result.noSourceConfigured);
    EXPECT_FALSE(result.discoveredEpgUrl);
    EXPECT_FALSE(result.headerSample);
    EXPECT_FALSE(result.probe);

    const QList<RecordedRequest> requests = f.panelRequests();
    ASSERT_GE(requests.size(), 5);
    // The live categories are asked for twice: the first request is the check of the panel, the
    // second fetches the list itself.
    const QStringList actions{QStringLiteral("get_live_categories"), QStringLiteral("get_live_categories"),
                              QStringLiteral("get_live_streams"), QStringLiteral("get_vod_categories"),
                              QStringLiteral("get_vod_streams")};
    // Background work may add requests after these, so only the first five are compared, including
    // the order of their query items.
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const QList<QPair<QString, QString>> expected{
            {QStringLiteral("username"), QStringLiteral("ana")}, {QStringLiteral("password"), kAdapterPassword},
            {QStringLiteral("action"), actions[i]}};
        EXPECT_EQ(requests[i].method, "GET");
        EXPECT_EQ(requests[i].queryItems, expected);
    }
    EXPECT_TRUE(LogCapture::leakedLines().isEmpty()) << LogCapture::leakedLines().join(u'\n').toStdString();
}

TEST(XtreamContentSourceAdapter, TheHashCountsTheListedObjectsWhateverIsSkipped)
{
    PanelFixture f;
    // Builds a list of `count` objects followed by a string and a number. The array for 120
    // streams thus has 122 elements, of which 120 may count.
    const auto objects = [](int count, const std::function<nlohmann::json(int)> &make) {
        nlohmann::json list = nlohmann::json::array();
        for (int i = 0; i < count; ++i)
            list.push_back(make(i));
        list.push_back("not an object");
        list.push_back(7);
        return list;
    };
    // Every even index gets stream id 0, so 60 of the 120 entries have no usable id, yet the hash
    // still expects 120.
    f.lists["get_live_streams"] = objects(120, [](int i) {
        return nlohmann::json{{"stream_id", i % 2 ? i : 0}, {"name", "Ch"}, {"category_id", "1"}};
    });
    // Every third film has a blank name, 1134 of the 3400, and the hash still expects 3400.
    f.lists["get_vod_streams"] = objects(3400, [](int i) { return nlohmann::json{{"stream_id", i + 1}, {"name", i % 3 ? "F" : " "}}; });
    f.lists["get_live_categories"] = objects(12, [](int i) { return nlohmann::json{{"category_id", std::to_string(i)}}; });
    f.lists["get_vod_categories"] = objects(40, [](int i) { return nlohmann::json{{"category_id", std::to_string(i)}}; });

    const ContentSourceLoadResult result = f.load(f.profile());
    ASSERT_EQ(result.state, ContentSourceLoadState::success);
    // printf 'xtream:120:3400:12:40' | sha1sum
    EXPECT_EQ(result.contentHash, QStringLiteral("3a9d86b58efad527f388a0e835f098dd61895d0a"));
}

TEST(XtreamContentSourceAdapter, APanelThatRefusesTheCheckGivesTheM3uResultOfItsExport)
{
    PanelFixture f;
    // The credentials are right, so the handler gets as far as this entry. The check then receives
    // an object with auth 0 where a list of categories belongs.
    f.lists["get_live_categories"] = nlohmann::json::object({{"user_info", {{"auth", 0}}}});
    const ContentSourceLoadResult viaXtream = f.load(f.profile());

    const QString exportUrl = XtreamUrlBuilder::buildM3uUrl(f.panel.baseUrl() + QStringLiteral("/"), kAdapterUser, kAdapterPassword);
    ContentSourceProfile direct = f.profile();
    direct.type = ContentSourceType::m3u;
    direct.m3uUrl = exportUrl;
    // The first load left the index ready. Resetting it lets the direct M3U load start from the
    // same state, so the two results are comparable.
    f.index->current = {};
    const ContentSourceLoadResult viaM3u =
        tesk::testing::waitFor(loadIntoIndex(f.m3u.get(), direct, f.index->intake(), {}));

    ASSERT_EQ(viaXtream.state, ContentSourceLoadState::success);
    expectSameResult(viaXtream, viaM3u);
    EXPECT_EQ(viaXtream.sourceUrl, exportUrl);
    // One body from each way, both the unchanged export.
    EXPECT_EQ(f.index->bodies, (QStringList{QString::fromUtf8(kExport), QString::fromUtf8(kExport)}));

    const QList<RecordedRequest> exports = f.panel.requestsTo(QStringLiteral("/get.php"));
    ASSERT_EQ(exports.size(), 2);
    const QList<QPair<QString, QString>> query{{QStringLiteral("username"), QStringLiteral("ana")},
                                               {QStringLiteral("password"), kAdapterPassword},
                                               {QStringLiteral("type"), QStringLiteral("m3u_plus")},
                                               {QStringLiteral("output"), QStringLiteral("ts")}};
    EXPECT_EQ(exports[0].queryItems, query);
    // Only the check went to the player interface.
    EXPECT_EQ(f.panelRequests().size(), 1);
}

TEST(XtreamContentSourceAdapter, LiveOnlyGivesNoFilmsAndNoStreamsAtAllTakesTheM3uWay)
{
    {
        PanelFixture f;
        // Without films the 13 live streams still keep the load on the fast way, and the hash
        // carries zeros for the empty lists.
        f.lists["get_vod_streams"] = nlohmann::json::array();
        f.lists["get_vod_categories"] = nlohmann::json::array();
        const ContentSourceLoadResult result = f.load(f.profile());
        ASSERT_EQ(result.state, ContentSourceLoadState::success);
        ASSERT_TRUE(result.library);
        EXPECT_EQ(result.library->ch.size(), 6);
        EXPECT_TRUE(result.library->mo.isEmpty());
        EXPECT_EQ(result.contentHash, sha1Hex("xtream:13:0:6:0"));
    }
    {
        PanelFixture f;
        f.lists["get_vod_streams"] = nlohmann::json::array();
        // The array has two elements but no object, so it counts as no streams at all.
        f.lists["get_live_streams"] = nlohmann::json::array({"only", "non-objects"});
        const ContentSourceLoadResult result = f.load(f.profile());
        EXPECT_EQ(result.state, ContentSourceLoadState::success);
        EXPECT_FALSE(result.library);
        EXPECT_EQ(result.sourceUrl,
                  XtreamUrlBuilder::buildM3uUrl(f.panel.baseUrl(), kAdapterUser, kAdapterPassword));
        // The check and all four lists are fetched before the adapter turns to the export.
        EXPECT_EQ(f.panelRequests().size(), 5);
        // The export is loaded once, as the result itself, with no second copy following in the
        // background.
        EXPECT_EQ(f.index->bodies.size(), 1);
    }
}

TEST(XtreamContentSourceAdapter, MissingCredentialsAreTestedUntrimmed)
{
    const struct Case {
        const char *what;
        std::optional<QString> server, user, password;
        bool missing;
    } cases[] = {
        {"empty password", QStringLiteral("http://x"), QStringLiteral("u"), QString(), true},
        {"absent password", QStringLiteral("http://x"), QStringLiteral("u"), std::nullopt, true},
        {"absent user", QStringLiteral("http://x"), std::nullopt, QStringLiteral("p"), true},
        {"empty server", QString(), QStringLiteral("u"), QStringLiteral("p"), true},
        {"one blank passes", std::nullopt, QStringLiteral("u"), QStringLiteral(" "), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PanelFixture f;
        ContentSourceProfile p = f.profile();
        if (c.server)
            p.serverUrl = c.server;
        p.username = c.user;
        p.password = c.password;
        const ContentSourceLoadResult result = f.load(p);
        if (c.missing) {
            EXPECT_EQ(result.state, ContentSourceLoadState::error);
            EXPECT_EQ(result.message, QStringLiteral("Missing Xtream credentials"));
            EXPECT_FALSE(result.noSourceConfigured);
            // Missing credentials end the load before anything is sent.
            EXPECT_EQ(f.panel.requestCount(), 0);
        } else {
            // The panel refuses the trimmed empty password: the M3U way, with requests.
            EXPECT_NE(result.message, QStringLiteral("Missing Xtream credentials"));
            ASSERT_GE(f.panelRequests().size(), 1);
            EXPECT_EQ(f.panelRequests().first().queryValue(u"password"), QString());
            // The export handler does not look at credentials, so the fallback download is
            // answered even with the empty password.
            ASSERT_EQ(f.panel.requestsTo(QStringLiteral("/get.php")).size(), 1);
        }
    }
}

TEST(XtreamContentSourceAdapter, TheExportFollowsInTheBackgroundOnlyWhileItsSourceIsActive)
{
    {
        PanelFixture f;
        // The index already holds the profile's own id, so its source counts as active when the
        // export arrives.
        f.index->current = readyIndex(1, QStringLiteral("p1"));
        const ContentSourceLoadResult result = f.load(f.profile());
        ASSERT_TRUE(result.library);
        // The load returns before the export has been handed over, so the body has to be waited
        // for.
        ASSERT_TRUE(pumpUntilTrue([&] { return !f.index->bodies.isEmpty(); }));
        EXPECT_EQ(f.index->bodies, QStringList{QString::fromUtf8(kExport)});
    }
    {
        PanelFixture f;
        f.index->current = readyIndex(1, QStringLiteral("another source"));
        const ContentSourceLoadResult result = f.load(f.profile());
        ASSERT_TRUE(result.library);
        // An empty list of bodies proves nothing until the decision has been made, so the test
        // waits for the log line that reports it.
        ASSERT_TRUE(pumpUntilTrue([] { return !LogCapture::linesContaining(QStringLiteral("not handed over")).isEmpty(); }));
        EXPECT_TRUE(f.index->bodies.isEmpty());
        // The export is still downloaded when another source is active; only the handing over is
        // left out.
        EXPECT_EQ(f.panel.requestsTo(QStringLiteral("/get.php")).size(), 1);
    }
}
