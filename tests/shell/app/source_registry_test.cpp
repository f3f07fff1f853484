// The application's source registry: one adapter per source kind, the Xtream Codes
// adapter over the very M3U adapter registered for M3U, every adapter's library kept
// whole by the library mirror, and the sourcectl tool that loads through the registry.
#include "shell/app/root_services.h"

#include "catalog/library_mirror_store.h"
#include "content/sources/m3u_content_source_adapter.h"
#include "content/sources/source_fixtures.h"
#include "content/sources/xtream_content_source_adapter.h"
#include "playlist/index/playlist_index_feed.h"
#include "playlist/index/lazy_playlist_index.h"
#include "platform/storage/secure_store.h"
#include "playlist/index/lazy_playlist_index.h"
#include "support/log_capture.h"
#include "support/loopback_server.h"
#include "support/qt_printing.h"
#include "support/scoped_preferences.h"
#include "support/wait.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tesk;
using namespace tesk::testing;

namespace {

const QString kPassword = QStringLiteral("Reg-pass-4471");
const QByteArray kToken = "reg-token-8812";
const QString kMirrorHash = QStringLiteral("5ba93c9db0cff93f52b521d7420e43f6eda2784f"); // sha1 of ""

// A panel with one live channel and one film, and an export.
void servePanel(LoopbackServer &panel)
{
    panel.on("GET", QStringLiteral("/player_api.php"), [](const RecordedRequest &request) {
        // The password is checked before the action, so a wrong one gets auth 0 whatever is asked.
        // With the right one, a request without one of the four actions falls through to the login
        // answer, auth 1.
        if (request.queryValue(u"password") != kPassword)
            return Reply::json(R"({"user_info":{"auth":0}})");
        const QString action = request.queryValue(u"action");
        if (action == QLatin1String("get_live_streams"))
            return Reply::json(R"([{"stream_id":3,"name":"Uno","category_id":"1","epg_channel_id":"uno.es"}])");
        if (action == QLatin1String("get_vod_streams"))
            return Reply::json(R"([{"stream_id":4,"name":"Film","category_id":"2","year":"2020"}])");
        if (action == QLatin1String("get_live_categories"))
            return Reply::json(R"([{"category_id":"1","category_name":"Noticias"}])");
        if (action == QLatin1String("get_vod_categories"))
            return Reply::json(R"([{"category_id":"2","category_name":"Cine"}])");
        return Reply::json(R"({"user_info":{"auth":1}})");
    });
    // The export repeats the live channel as an M3U list. This route answers without looking at
    // the password, and the tool's m3u case loads it directly as its list.
    panel.on("GET", QStringLiteral("/get.php"),
             Reply::text("#EXTM3U\n#EXTINF:-1 group-title=\"Noticias\",Uno\nhttp://srv/live/u/p/3.ts\n"));
}

// Pairs a source kind with the function that installs its answers on a fresh server, so one loop
// can run the same checks for each kind.
struct SourceCase {
    ContentSourceType type;
    std::function<void(LoopbackServer &)> serve;
};

const SourceCase kLibrarySources[] = {
    {ContentSourceType::xtream, servePanel},
    {ContentSourceType::emby, [](LoopbackServer &s) { serveMediaServer(s, kToken); }},
    {ContentSourceType::jellyfin, [](LoopbackServer &s) { serveMediaServer(s, kToken); }},
    {ContentSourceType::plex, servePlex},
    {ContentSourceType::hdhomerun, [](LoopbackServer &s) {
         // Only one channel here has no GuideNumber. The serveHdhomerun fixture is not used,
         // because its library contains a shared id that the mirror refuses, as a test below
         // shows, and so it could not make the round trip.
         s.on("GET", QStringLiteral("/lineup.json"),
              Reply::json(R"([{"GuideNumber":"2.1","GuideName":"Dos"},{"GuideName":"Sin número"}])"));
     }},
};

ContentSourceProfile profileFor(ContentSourceType type, const LoopbackServer &server)
{
    ContentSourceProfile profile;
    // The id contains the kind's name, so the profiles of different kinds keep separate entries in
    // the one mirror they share.
    profile.id = QStringLiteral("registry-") + contentSourceTypeName(type);
    profile.name = profile.id;
    profile.type = type;
    profile.serverUrl = server.baseUrl();
    profile.username = QStringLiteral("u");
    profile.password = kPassword;
    // Only the Plex profile carries the token. The other kinds get just the user name and
    // password, including Emby and Jellyfin, whose fixture is given the token to serve.
    if (type == ContentSourceType::plex)
        profile.accessToken = QString::fromLatin1(kToken);
    return profile;
}

// Gives each registry test its own preferences and in-memory secure store, and holds the teardown
// back until the panel loads counted in xtreamLoads have logged their export.
class SourceRegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SecureStore::setInstance(&secrets);
        LogCapture::registerSecret(kPassword);
        LogCapture::registerSecret(QString::fromLatin1(kToken));
        // The teardown counts export lines in the captured log, so lines left by an earlier test
        // would end its wait too soon.
        LogCapture::clear();
    }
    void TearDown() override
    {
        // The Xtream panel's background work (export load, account detection) ends here.
        if (xtreamLoads > 0)
            pumpUntilTrue([this] {
                return LogCapture::linesContaining(QStringLiteral("[Xtream] export of")).size() >= xtreamLoads;
            });
        // This comes after the wait, so that background work of a panel does not find the store
        // already taken away.
        SecureStore::setInstance(nullptr);
    }

    ScopedPreferences preferences;
    InMemorySecureStore secrets;
    // Raised by a test after each panel load. The teardown expects that many export lines, and at
    // 0 it does not wait.
    int xtreamLoads = 0;
};

} // namespace

TEST_F(SourceRegistryTest, SixAdaptersWithXtreamOverTheRegisteredM3uAdapter)
{
    const ContentSourceRegistry registry = RootServices::buildSourceRegistry();
    const QList<ContentSourceType> supported{ContentSourceType::m3u,      ContentSourceType::xtream,
                                             ContentSourceType::hdhomerun, ContentSourceType::jellyfin,
                                             ContentSourceType::emby,     ContentSourceType::plex};
    // Goes through all the kinds rather than the six supported ones, so a kind outside the list
    // must have no adapter at all.
    for (ContentSourceType type : kAllContentSourceTypes)
        EXPECT_EQ(registry.adapterFor(type) != nullptr, supported.contains(type)) << contentSourceTypeName(type).toStdString();

    auto *m3u = dynamic_cast<M3uContentSourceAdapter *>(registry.adapterFor(ContentSourceType::m3u));
    auto *xtream = dynamic_cast<XtreamContentSourceAdapter *>(registry.adapterFor(ContentSourceType::xtream));
    ASSERT_TRUE(m3u);
    ASSERT_TRUE(xtream);
    // Compares the pointers, not the types: a second M3U adapter made just for Xtream would pass
    // the casts above but fail here.
    EXPECT_EQ(xtream->m3uAdapter().get(), m3u);
}

TEST_F(SourceRegistryTest, EveryLibraryRoundTripsTheLibraryMirror)
{
    QTemporaryDir folder;
    // Declared after the folder and therefore destroyed before it, so the store is gone by the
    // time its directory is removed.
    LibraryMirrorStore mirror(folder.path());
    const ContentSourceRegistry registry = RootServices::buildSourceRegistry();
    for (const SourceCase &c : kLibrarySources) {
        SCOPED_TRACE(contentSourceTypeName(c.type).toStdString());
        // A new server for each kind, so that routes installed for one cannot answer a request
        // made for another.
        LoopbackServer server;
        c.serve(server);
        const ContentSourceProfile profile = profileFor(c.type, server);
        // As the loader loads: a panel's export follows in the background.
        const ContentSourceLoadResult result = tesk::testing::waitFor(loadIntoIndex(
            registry.adapterFor(c.type), profile, IndexIntake::of(LazyPlaylistIndex::instance()), {}));
        // Counted before the assertions, since a failing ASSERT leaves the test at once and the
        // teardown must still wait for this panel's export.
        if (c.type == ContentSourceType::xtream)
            ++xtreamLoads;
        ASSERT_EQ(result.state, ContentSourceLoadState::success);
        ASSERT_TRUE(result.library);

        tesk::testing::waitFor(mirror.indexLibrary(profile.id, *result.library, kMirrorHash));
        // Asks with the hash the library was indexed under, since the index is looked up by
        // profile and hash together.
        EXPECT_TRUE(tesk::testing::waitFor(mirror.hasIndex(profile.id, kMirrorHash)));
        const std::optional<ContentLibrary> stored = tesk::testing::waitFor(mirror.buildFull(profile.id));
        ASSERT_TRUE(stored);
        // Both sides go through libraryValue, the form that is also compared with the golden file
        // below, so the check is on content and not on object identity.
        EXPECT_EQ(libraryValue(*stored), libraryValue(*result.library));
    }
}

TEST_F(SourceRegistryTest, TwoUnnamedTunerChannelsOfOneNameKeepTheirSharedIdAndTheMirrorRefusesThem)
{
    QTemporaryDir folder;
    LibraryMirrorStore mirror(folder.path());
    LoopbackServer tuner;
    serveHdhomerun(tuner);
    const ContentSourceRegistry registry = RootServices::buildSourceRegistry();
    // Loads through the adapter directly, without the index intake that the round trip above uses;
    // only the returned library matters here.
    const ContentSourceLoadResult result =
        tesk::testing::waitFor(registry.adapterFor(ContentSourceType::hdhomerun)->load(profileFor(ContentSourceType::hdhomerun, tuner)));
    ASSERT_TRUE(result.library);
    // The golden library pins the ids, the shared one included. Making them unique in the adapter
    // would let the mirror accept the library but would fail here.
    EXPECT_EQ(libraryValue(*result.library), goldenLibrary(QStringLiteral("hdhomerun_library.json")));
    tesk::testing::waitFor(mirror.indexLibrary(QStringLiteral("tuner"), *result.library, kMirrorHash));
    // The refusal shows only as a missing index: the test does not look at what indexLibrary
    // returns, and asks for the same profile and hash afterwards.
    EXPECT_FALSE(tesk::testing::waitFor(mirror.hasIndex(QStringLiteral("tuner"), kMirrorHash)));
}

#ifdef TESK_SOURCECTL
namespace {

struct ToolRun {
    // Stays at -1 when the tool does not finish in time, so a check for 0 or 2 fails instead of
    // passing on a run that never ended.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    nlohmann::json json;
};

// Runs the tool once to its end and collects exit code, both output streams and the parsed JSON.
// The caller's variables in extra are laid over the system environment.
ToolRun runSourcectl(const QStringList &args, const QProcessEnvironment &extra = {})
{
    // An empty home directory for each run, removed on return, keeps files in the user's real home
    // out of the result.
    QTemporaryDir home;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The secrets travel in the environment because the tool refuses a password among its
    // arguments, as the last test checks.
    environment.insert(QStringLiteral("TESK_SOURCE_PASSWORD"), kPassword);
    environment.insert(QStringLiteral("TESK_SOURCE_TOKEN"), QString::fromLatin1(kToken));
    environment.insert(QStringLiteral("HOME"), home.path());
    // Inserted last, so a variable given by the caller replaces one of the same name set above.
    for (const QString &key : extra.keys())
        environment.insert(key, extra.value(key));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(TESK_SOURCECTL), args);
    ToolRun run;
    if (!process.waitForFinished(60000))
        return run;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    // With exceptions turned off, output that is not JSON gives a discarded value instead of a
    // throw. The caller's is_object() check then fails and prints the raw output.
    run.json = nlohmann::json::parse(run.out.constData(), nullptr, false);
    return run;
}

void expectNoSecret(const ToolRun &run)
{
    // The first part of the password is searched for on its own as well, so a password that is cut
    // short or only partly masked is also found.
    for (const QByteArray &secret : {kPassword.toUtf8(), kToken, QByteArray("Reg-pass")}) {
        EXPECT_FALSE(run.out.contains(secret)) << run.out.toStdString();
        EXPECT_FALSE(run.err.contains(secret)) << run.err.toStdString();
    }
}

} // namespace

TEST(SourcectlTool, LoadsEachKindThroughTheRegistry)
{
    const struct Case {
        const char *type;
        std::function<void(LoopbackServer &)> serve;
        // Appended to the server's address. The M3U case needs the path of the list itself, while
        // the other kinds start from the bare address.
        QString path;
    } cases[] = {
        {"m3u", servePanel, QStringLiteral("/get.php?username=u&type=m3u")},
        {"xtream", servePanel, QString()},
        {"emby", [](LoopbackServer &s) { serveMediaServer(s, kToken); }, QString()},
        {"jellyfin", [](LoopbackServer &s) { serveMediaServer(s, kToken); }, QString()},
        {"plex", servePlex, QString()},
        {"hdhomerun", serveHdhomerun, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        LoopbackServer server;
        c.serve(server);
        // A separate cache for each kind, so nothing one run stores can be found by the next.
        QTemporaryDir cache;
        const ToolRun run = runSourcectl({QStringLiteral("--type"), QString::fromLatin1(c.type), QStringLiteral("--url"),
                                          server.baseUrl() + c.path, QStringLiteral("--user"), QStringLiteral("u"),
                                          QStringLiteral("--cache"), cache.path(), QStringLiteral("--items")});
        ASSERT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
        ASSERT_TRUE(run.json.is_object()) << run.out.toStdString();
        EXPECT_EQ(run.json["state"], "success");
        expectNoSecret(run);
        // Held as a std::string so that the comparisons below compare text; on the const char
        // pointers they would compare addresses.
        const std::string type = c.type;
        if (type == "m3u") {
            // The list's one channel, plus the free catalogue's, which the application
            // appends to every M3U list.
            EXPECT_GE(run.json["indexCounts"]["live"].get<int>(), 2);
            // The list was requested with a path and a query that names the user. Only host and
            // port may be left of it in the output.
            EXPECT_EQ(run.json["sourceUrl"], QStringLiteral("127.0.0.1:%1").arg(server.port()).toStdString());
        } else if (type == "xtream") {
            EXPECT_EQ(run.json["sourceUrl"], QStringLiteral("127.0.0.1:%1").arg(server.port()).toStdString());
            const nlohmann::json channel = run.json["groups"]["ch"][0];
            // The group id joins a prefix, the category's id and its name in lower case: category
            // 1, Noticias, gives live_1_noticias, and the film category 2, Cine, gives vod_2_cine
            // below.
            EXPECT_EQ(channel["id"], "live_1_noticias");
            EXPECT_EQ(channel["title"], "Noticias");
            EXPECT_EQ(channel["count"], 1);
            // Stream addresses carry the credentials: shown as host and port only.
            EXPECT_EQ(channel["items"][0]["attrs"]["stream-url"],
                      QStringLiteral("127.0.0.1:%1").arg(server.port()).toStdString());
            EXPECT_EQ(run.json["groups"]["mo"][0]["id"], "vod_2_cine");
        } else if (type == "plex") {
            EXPECT_EQ(run.json["groups"]["mo"].size(), 2);
            EXPECT_EQ(run.json["groups"]["se"][0]["id"], "plex_show_2");
            EXPECT_EQ(run.json["groups"]["se"][0]["count"], 2);
        } else if (type == "hdhomerun") {
            EXPECT_EQ(run.json["groups"]["ch"][0]["count"], 4);
        } else {
            // Emby and Jellyfin are served by the same fixture, so their results differ only in
            // the prefix: emby_live and jellyfin_live.
            EXPECT_EQ(run.json["groups"]["ch"][0]["id"], type + "_live");
            EXPECT_EQ(run.json["groups"]["mo"][0]["count"], 2);
            EXPECT_EQ(run.json["groups"]["se"][0]["count"], 2);
        }
    }
}

// Ids derived from Qt's seeded hashes, or from the order of a QHash, could change from one process
// to the next. Each run is compared with the golden ids, so the two runs must also agree with each
// other.
TEST(SourcectlTool, TunerIdsAreTheSameWhateverQtsHashSeed)
{
    LoopbackServer tuner;
    serveHdhomerun(tuner);
    const nlohmann::json golden = goldenLibrary(QStringLiteral("hdhomerun_library.json"));
    for (const char *seed : {"1", "2"}) {
        SCOPED_TRACE(seed);
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("QT_HASH_SEED"), QString::fromLatin1(seed));
        const ToolRun run = runSourcectl({QStringLiteral("--type"), QStringLiteral("hdhomerun"), QStringLiteral("--url"),
                                          tuner.baseUrl(), QStringLiteral("--items")},
                                         environment);
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const nlohmann::json &items = run.json["groups"]["ch"][0]["items"];
        // The sizes must match before the loop, which uses the same index in both arrays; reading
        // a const JSON array past its end is undefined.
        ASSERT_EQ(items.size(), golden["ch"][0]["items"].size());
        for (size_t i = 0; i < items.size(); ++i)
            EXPECT_EQ(items[i]["id"], golden["ch"][0]["items"][i]["id"]);
    }
}

TEST(SourcectlTool, RefusesSecretsOnTheCommandLineAndUnknownKinds)
{
    // No server is started in this test, so the exit code 2 is expected from the arguments alone.
    EXPECT_EQ(runSourcectl({QStringLiteral("--type"), QStringLiteral("xtream"), QStringLiteral("--url"),
                            QStringLiteral("http://127.0.0.1:9"), QStringLiteral("--password"), QStringLiteral("x")})
                  .exitCode,
              2);
    // No secret is passed this time: the unknown kind by itself has to give the same exit code.
    EXPECT_EQ(runSourcectl({QStringLiteral("--type"), QStringLiteral("ftp"), QStringLiteral("--url"),
                            QStringLiteral("http://127.0.0.1:9")})
                  .exitCode,
              2);
}
#endif
