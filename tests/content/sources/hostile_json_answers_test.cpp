// Answers of a hostile or broken server through the JSON reads of the sources and the
// panel account: one member nested 200,000 levels deep, one object of 150,000 members,
// answers past their size. A deep or big answer is refused, with a log line saying why,
// and the read ends as it does for any answer it cannot use; nothing crashes. A wide
// answer loads.
#include "content/account/playlist_account_store.h"
#include "content/account/epg_account_detector.h"
#include "content/models/content_library.h"
#include "content/sources/emby_content_source_adapter.h"
#include "content/sources/hdhomerun_content_source_adapter.h"
#include "content/sources/m3u_content_source_adapter.h"
#include "content/sources/source_fixtures.h"
#include "content/sources/xtream_content_source_adapter.h"
#include "content/sources/xtream_user_info_client.h"
#include "platform/async/async_counters.h"
#include "platform/storage/secure_store.h"
#include "support/log_capture.h"
#include "support/loopback_server.h"
#include "support/qt_printing.h"
#include "support/scoped_preferences.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <functional>
#include <map>
#include <vector>

using namespace tesk;
using namespace tesk::testing;

namespace {

// 200,000 arrays inside each other: 400 KB.
const QByteArray kDeepMember = QByteArray(200'000, '[') + QByteArray(200'000, ']');

// The result of a load in words: its state and message, and what it loaded.
QString describedLoad(const ContentSourceLoadResult &result)
{
    static const char *const states[] = {"idle",  "loading",      "success",      "empty",
                                         "error", "unauthorized", "networkError", "unsupported"};
    QString text = QString::fromLatin1(states[int(result.state)]);
    if (result.message)
        text += QStringLiteral(": ") + *result.message;
    if (result.library)
        text += QStringLiteral(" (%1 live groups, %2 film groups)").arg(result.library->ch.size()).arg(result.library->mo.size());
    return text;
}

// A panel with one live category and stream, no films, whose answers a test replaces
// action by action; its M3U export is missing.
struct HostilePanel {
    ScopedPreferences preferences;
    InMemorySecureStore secrets;
    LoopbackServer server;
    PlaylistAccountStore accounts{nullptr};
    std::shared_ptr<M3uContentSourceAdapter> m3u = std::make_shared<M3uContentSourceAdapter>(M3uContentSourceAdapter::Services{
        {}, std::make_shared<NoFreeCatalog>(), &accounts, nullptr});
    std::map<QString, Reply> answers{
        {QStringLiteral("get_live_categories"), Reply::json(R"([{"category_id":"1","category_name":"News"}])")},
        {QStringLiteral("get_live_streams"), Reply::json(R"([{"stream_id":1,"name":"One","category_id":"1"}])")},
        {QStringLiteral("get_vod_categories"), Reply::json("[]")},
        {QStringLiteral("get_vod_streams"), Reply::json("[]")},
        {QString(), Reply::json(R"({"user_info":{"status":"Active","exp_date":"1798761600"}})")},
    };

    HostilePanel()
    {
        SecureStore::setInstance(&secrets);
        server.on("GET", QStringLiteral("/player_api.php"), [this](const RecordedRequest &request) {
            const auto found = answers.find(request.queryValue(u"action"));
            return found != answers.end() ? found->second : Reply::json("[]");
        });
        server.on("GET", QStringLiteral("/get.php"), Reply::statusOnly(404));
        LogCapture::clear();
    }
    ~HostilePanel()
    {
        // The background work of a fast load (account detection, export load) ends first.
        pumpUntilTrue([] { return detachedTasksRunning() == 0; });
        SecureStore::setInstance(nullptr);
    }

    ContentSourceLoadResult load()
    {
        ContentSourceProfile profile;
        profile.id = QStringLiteral("p1");
        profile.type = ContentSourceType::xtream;
        profile.serverUrl = server.baseUrl();
        profile.username = QStringLiteral("u");
        profile.password = QStringLiteral("p");
        XtreamContentSourceAdapter adapter(m3u);
        return tesk::testing::wait(adapter.load(profile));
    }
};

QString tunerLoad(HostilePanel &panel)
{
    ContentSourceProfile profile;
    profile.type = ContentSourceType::hdhomerun;
    profile.serverUrl = panel.server.baseUrl();
    return describedLoad(tesk::testing::wait(HdhomerunContentSourceAdapter().load(profile)));
}

QString embyLoad(HostilePanel &panel)
{
    ContentSourceProfile profile;
    profile.type = ContentSourceType::emby;
    profile.serverUrl = panel.server.baseUrl();
    profile.username = QStringLiteral("u");
    return describedLoad(tesk::testing::wait(EmbyContentSourceAdapter().load(profile)));
}

// One hostile answer: served by `run`, which then runs the read and gives its result
// in words; the pattern of the log line that says why the answer was refused (empty:
// no such line).
struct HostileCase {
    const char *what;
    std::function<QString(HostilePanel &)> run;
    QString result;
    QString refusal;
};

void checkHostileCases(const std::vector<HostileCase> &cases)
{
    for (const HostileCase &c : cases) {
        SCOPED_TRACE(c.what);
        HostilePanel panel;
        EXPECT_EQ(c.run(panel), c.result);
        if (!c.refusal.isEmpty())
            EXPECT_EQ(LogCapture::lines().filter(QRegularExpression(c.refusal)).size(), 1)
                << LogCapture::lines().join(u'\n').toStdString();
    }
}

} // namespace

TEST(HostileJsonAnswers, AMemberNestedTooDeepIsRefusedWithoutACrash)
{
    const QByteArray deep = kDeepMember;
    checkHostileCases({
        {"a panel's live streams",
         [&deep](HostilePanel &panel) {
             panel.answers[QStringLiteral("get_live_streams")] =
                 Reply::json(R"([{"stream_id":1,"name":"One","category_id":)" + deep + "}]");
             return describedLoad(panel.load());
         },
         // The fast way gives up, and the export it falls back on is missing.
         QStringLiteral("networkError: Download failed"),
         QStringLiteral("fast load refused on .*: get_live_streams answer nested deeper than")},
        {"a tuner's line-up",
         [&deep](HostilePanel &panel) {
             panel.server.on("GET", QStringLiteral("/lineup.json"),
                             Reply::json(R"([{"GuideNumber":"2","GuideName":)" + deep + "}]"));
             return tunerLoad(panel);
         },
         QStringLiteral("error: Invalid HDHomeRun lineup format"),
         QStringLiteral("line-up refused from .*: nested deeper than")},
        {"a panel's account answer",
         [&deep](HostilePanel &panel) {
             panel.answers[QString()] = Reply::json(R"({"user_info":{"status":"Active","exp_date":)" + deep + "}}");
             const EpgAccountDetectionResult detected = tesk::testing::wait(EpgAccountDetector::detectFromXtreamLogin(
                 panel.server.baseUrl(), QStringLiteral("p"), QStringLiteral("p1"), QStringLiteral("P"), QStringLiteral("u")));
             return detected.account ? QStringLiteral("an account") : QStringLiteral("no account");
         },
         QStringLiteral("no account"), QStringLiteral("panel answer refused from .*: nested deeper than")},
        {"a panel's user info",
         [&deep](HostilePanel &panel) {
             panel.answers[QString()] = Reply::json(R"({"user_info":{"status":"Active","exp_date":)" + deep + "}}");
             const std::optional<XtreamUserInfoResult> info = tesk::testing::wait(
                 XtreamUserInfoClient::fetch(panel.server.baseUrl(), QStringLiteral("u"), QStringLiteral("p")));
             return info ? QStringLiteral("user info") : QStringLiteral("no user info");
         },
         QStringLiteral("no user info"), QStringLiteral("account answer refused from .*: nested deeper than")},
        {"a media server's listing",
         [&deep](HostilePanel &panel) {
             serveMediaServer(panel.server, "tok");
             panel.server.on("GET", QStringLiteral("/LiveTv/Channels"),
                             Reply::json(R"({"Items":[{"Name":"N","Id":)" + deep + "}]}"));
             return embyLoad(panel);
         },
         // The films and series still load.
         QStringLiteral("success (0 live groups, 1 film groups)"),
         QStringLiteral("Emby listing refused from .*: nested deeper than")},
        {"a media server's sign-in",
         [&deep](HostilePanel &panel) {
             serveMediaServer(panel.server, "tok");
             panel.server.on("POST", QStringLiteral("/Users/AuthenticateByName"), Reply::json(R"({"AccessToken":)" + deep + "}"));
             return embyLoad(panel);
         },
         QStringLiteral("unauthorized: Emby login failed"), QString()},
    });
}

TEST(HostileJsonAnswers, AContainerWithinTheDepthBoundKeepsItsTextForm)
{
    // Twenty levels: deeper than any real answer, within the bound.
    const QByteArray nested = QByteArray(20, '[') + "7" + QByteArray(20, ']');
    HostilePanel panel;
    panel.server.on("GET", QStringLiteral("/lineup.json"), Reply::json(R"([{"GuideNumber":)" + nested + R"(,"GuideName":"N"}])"));
    ContentSourceProfile profile;
    profile.type = ContentSourceType::hdhomerun;
    profile.serverUrl = panel.server.baseUrl();
    const ContentSourceLoadResult result = tesk::testing::wait(HdhomerunContentSourceAdapter().load(profile));
    ASSERT_EQ(result.state, ContentSourceLoadState::success);
    ASSERT_EQ(result.library->ch.size(), 1);
    ASSERT_EQ(result.library->ch[0].items.size(), 1);
    EXPECT_EQ(result.library->ch[0].items[0]->id, QStringLiteral("hdhr_") + QString::fromLatin1(nested));
}

TEST(HostileJsonAnswers, OneObjectOfManyMembersLoads)
{
    // One stream carrying an object of 150,000 members: 1.9 MB.
    QByteArray members;
    for (int i = 0; i < 150'000; ++i)
        members += (i ? ",\"k" : "\"k") + QByteArray::number(i) + "\":0";
    HostilePanel panel;
    panel.answers[QStringLiteral("get_live_streams")] =
        Reply::json(R"([{"stream_id":1,"name":"One","category_id":"1","extra":{)" + members + "}}]");
    EXPECT_EQ(describedLoad(panel.load()), QStringLiteral("success (1 live groups, 0 film groups)"));
}

TEST(HostileJsonAnswers, AnAnswerPastItsSizeIsRefusedBeforeItIsRead)
{
    checkHostileCases({
        // Announced far past what a panel of 300,000 films sends (and within the
        // fetcher's bound of lists and guides): refused at its head.
        {"a panel's film list of 400 MiB",
         [](HostilePanel &panel) {
             panel.answers[QStringLiteral("get_vod_streams")] = Reply::json("[]").announcing(qint64(400) * 1024 * 1024);
             return describedLoad(panel.load());
         },
         QStringLiteral("networkError: Download failed"),
         QStringLiteral("fast load refused on .*: get_vod_streams answer larger than")},
        // 12 MB of empty lists: a short answer's text whose value tree would take some
        // 250 MB; it is refused while that tree is built.
        {"a tuner's line-up of four million lists",
         [](HostilePanel &panel) {
             const QByteArray lists = '[' + QByteArray("[],").repeated(4'000'000) + "0]";
             panel.server.on("GET", QStringLiteral("/lineup.json"), Reply::json(lists));
             return tunerLoad(panel);
         },
         QStringLiteral("error: Invalid HDHomeRun lineup format"),
         QStringLiteral("line-up refused from .*: over .* once read")},
    });
}

TEST(HostileJsonAnswers, AStreamWithANumberNoDoubleHoldsIsDroppedAndTheOthersLoad)
{
    const QByteArray longNumber = QByteArray(1, '1') + QByteArray(99'999, '0');
    for (const QByteArray &badId : {QByteArray("1e400"), longNumber}) {
        SCOPED_TRACE(badId.left(12).toStdString());
        HostilePanel panel;
        panel.answers[QStringLiteral("get_live_streams")] = Reply::json(
            R"([{"stream_id":1,"name":"One","category_id":"1"},{"stream_id":)" + badId
            + R"(,"name":"Bad","category_id":"1"},{"stream_id":2,"name":"Two","category_id":"1"}])");
        const ContentSourceLoadResult result = panel.load();
        ASSERT_EQ(describedLoad(result), QStringLiteral("success (1 live groups, 0 film groups)"));
        QStringList names;
        for (const auto &channel : result.library->ch[0].items)
            names += channel->title;
        EXPECT_EQ(names, QStringList({QStringLiteral("One"), QStringLiteral("Two")}));
    }
}

TEST(HostileJsonAnswers, AStreamListThatCannotBeReadIsAnErrorNotAnEmptyList)
{
    // The panel also lists a film: read as an empty list, the unreadable live list
    // gave a successful load of that film alone, without a word.
    const auto liveStreamsAnswered = [](QByteArray body) {
        return [body](HostilePanel &panel) {
            panel.answers[QStringLiteral("get_vod_categories")] =
                Reply::json(R"([{"category_id":"9","category_name":"Cine"}])");
            panel.answers[QStringLiteral("get_vod_streams")] =
                Reply::json(R"([{"stream_id":5,"name":"Film","category_id":"9"}])");
            panel.answers[QStringLiteral("get_live_streams")] = Reply::json(body);
            return describedLoad(panel.load());
        };
    };
    // The fast way gives up, and the export it falls back on is missing.
    const QString failed = QStringLiteral("networkError: Download failed");
    const QString refused = QStringLiteral("fast load refused on .*: get_live_streams answer not JSON");
    checkHostileCases({
        {"a live list cut short",
         liveStreamsAnswered(R"([{"stream_id":1,"name":"One","category_id":"1"},{"stream_id":)"), failed, refused},
        {"a live list answered with a page", liveStreamsAnswered("<html>Service Unavailable</html>"), failed,
         refused},
        {"an object holding a number no double holds", liveStreamsAnswered(R"({"stream_id":1e400})"), failed,
         refused},
    });
}
