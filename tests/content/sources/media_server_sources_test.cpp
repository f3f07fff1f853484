// The Emby, Jellyfin, Plex and HDHomeRun adapters against loopback servers: the
// hand-written golden libraries, the requests as sent, every result message, answers
// of the wrong shape or size, and no https-to-http downgrade.
#include "content/sources/emby_content_source_adapter.h"
#include "content/sources/hdhomerun_content_source_adapter.h"
#include "content/sources/jellyfin_content_source_adapter.h"
#include "content/sources/plex_content_source_adapter.h"
#include "content/sources/source_fixtures.h"
#include "content/network/http_fetcher.h"
#include "support/log_capture.h"
#include "support/loopback_server.h"
#include "support/qt_printing.h"
#include "support/test_certificates.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace tesk;
using namespace tesk::testing;

namespace {

// Loads a profile through each adapter against an in-process server, then compares the whole
// outcome: state, message, library and recorded requests. The usual path is to register replies on
// a LoopbackServer, build a profile with serverProfile(), run it through loadWith(), and check
// failures with expectResult() or successes against a golden file. Emby and Jellyfin share their
// tests by looping over kMediaServers, so a difference between the two has to be spelled out in
// the loop body. HttpFetcher's settings belong to the whole process, so a test that changes them
// takes a FetcherSettingsGuard first. Several tests rely on a later server.on() replacing the
// reply given earlier for the same path.
const QByteArray kToken = "tok-9f8e7d";
// Differs from kToken, so the header of a request tells whether its token came from the profile or
// from a sign-in reply.
const QByteArray kStoredToken = "stored-5c4b3a";
// The expected sign-in bodies repeat this value as "Pw":"p", so the two must change together.
const QString kPassword = QStringLiteral("p");

// The result is compared as a whole with the header received, so the order of the parts and the ",
// " between them count. Without a token the Token part is left out altogether, as the sign-in
// request needs; with the token t the text ends in `, Token="t"`.
QByteArray authorization(const QByteArray &token = QByteArray())
{
    QByteArray value = R"(MediaBrowser Client="Tesk Player", Device="Android TV", DeviceId="tesk-player-device", Version="2.0")";
    if (!token.isEmpty())
        value += ", Token=\"" + token + '"';
    return value;
}

// Waits for the load to finish, so a test can read the result and the server's recorded requests
// on the next line.
ContentSourceLoadResult loadWith(ContentSourceAdapter &adapter, const ContentSourceProfile &profile)
{
    return tesk::testing::waitFor(adapter.load(profile));
}

// Leaves accessToken unset, which sends Emby and Jellyfin through the sign-in. Tests of a stored
// token, a Plex token or a missing password change the returned profile before loading it.
ContentSourceProfile serverProfile(ContentSourceType type, const QString &server)
{
    ContentSourceProfile profile;
    profile.id = QStringLiteral("s1");
    profile.type = type;
    profile.serverUrl = server;
    profile.username = QStringLiteral("u");
    profile.password = kPassword;
    return profile;
}

struct Expected {
    ContentSourceLoadState state;
    QString message;
};

// Fits only loads that end without content, because it insists on an absent library. The checks
// are EXPECTs, so a wrong state still shows the message that came with it.
void expectResult(const ContentSourceLoadResult &result, const Expected &expected)
{
    EXPECT_EQ(result.state, expected.state);
    EXPECT_EQ(result.message, expected.message);
    EXPECT_FALSE(result.library);
}

// Restores the fetcher's settings a test changed.
struct FetcherSettingsGuard {
    // Copied when the guard is created, so the guard has to stand before the first setSettings()
    // of a test; declared later, it would save the changed values.
    HttpFetcher::Settings saved = HttpFetcher::settings();
    // Runs on an early return from a failed ASSERT as well, so a small body cap or an extra CA
    // does not reach the next test.
    ~FetcherSettingsGuard() { HttpFetcher::setSettings(saved); }
};

// One row per adapter. The label is also the server name inside the expected messages, as in
// "Missing " + label + " server URL", so it is more than a trace text.
struct MediaServerCase {
    const char *label;
    // A factory instead of an instance: each load gets a new adapter and cannot lean on a token or
    // other state from the load before.
    std::function<std::unique_ptr<MediaServerContentSourceAdapter>()> make;
    ContentSourceType type;
    QString golden;
};

// A new row runs through the shared loops at once. In the test of stored tokens and passwords a
// row that is not Emby is held to Jellyfin's behaviour, including Jellyfin's literal message.
const MediaServerCase kMediaServers[] = {
    {"Emby", [] { return std::make_unique<EmbyContentSourceAdapter>(); }, ContentSourceType::emby,
     QStringLiteral("emby_library.json")},
    {"Jellyfin", [] { return std::make_unique<JellyfinContentSourceAdapter>(); }, ContentSourceType::jellyfin,
     QStringLiteral("jellyfin_library.json")},
};

} // namespace

TEST(MediaServerSources, EmbyAndJellyfinSignInThenListWithTheToken)
{
    // Registered before the first load, so the leakedLines() check at the end covers what both
    // adapters log.
    LogCapture::registerSecret(QString::fromLatin1(kToken));
    for (const MediaServerCase &c : kMediaServers) {
        SCOPED_TRACE(c.label);
        LoopbackServer server;
        serveMediaServer(server, kToken);
        auto adapter = c.make();
        const ContentSourceLoadResult result = loadWith(*adapter, serverProfile(c.type, server.baseUrl()));

        ASSERT_EQ(result.state, ContentSourceLoadState::success);
        ASSERT_TRUE(result.library);
        // Both sides are parsed JSON values: the order of keys in an object does not matter, but
        // the order of arrays does, so groups and items must come in the golden order.
        EXPECT_EQ(libraryValue(*result.library), goldenLibrary(c.golden));
        EXPECT_FALSE(result.message);
        EXPECT_FALSE(result.contentHash);
        EXPECT_FALSE(result.sourceUrl);

        const QList<RecordedRequest> requests = server.requests();
        // One sign-in and three listings. This is an ASSERT because the indexes 0 to 3 are used
        // below.
        ASSERT_EQ(requests.size(), 4);
        EXPECT_EQ(requests[0].method, "POST");
        EXPECT_EQ(requests[0].target, "/Users/AuthenticateByName");
        EXPECT_EQ(requests[0].body, R"({"Username":"u","Pw":"p"})");
        // No token exists yet at this point, so the header must come without its Token part.
        EXPECT_EQ(requests[0].header("X-Emby-Authorization"), authorization());
        // Raw targets in the order they must be sent: channels, films, series. Parameter order and
        // the unescaped commas in Fields are part of the comparison.
        const QByteArray targets[] = {
            "/LiveTv/Channels?Limit=500&Fields=ChannelNumber",
            "/Items?IncludeItemTypes=Movie&Recursive=true&Limit=500&Fields=Genres,ProductionYear,CommunityRating",
            "/Items?IncludeItemTypes=Series&Recursive=true&Limit=500&Fields=Genres,ProductionYear,CommunityRating"};
        // Starts at 1 because request 0 is the sign-in; request 1 therefore belongs to targets[0].
        for (int i = 1; i < 4; ++i) {
            EXPECT_EQ(requests[i].method, "GET");
            EXPECT_EQ(requests[i].target, targets[i - 1]);
            EXPECT_EQ(requests[i].header("X-Emby-Authorization"), authorization(kToken));
        }
    }
    EXPECT_TRUE(LogCapture::leakedLines().isEmpty());
}

// Each block has its own server, so its request count starts at zero and can tell whether a
// sign-in took place: 3 requests without one, 4 with one.
TEST(MediaServerSources, StoredTokensPasswordsAndServerAddresses)
{
    for (const MediaServerCase &c : kMediaServers) {
        SCOPED_TRACE(c.label);
        const bool emby = c.type == ContentSourceType::emby;
        {
            // A stored token is used unchanged; no sign-in.
            LoopbackServer server;
            serveMediaServer(server, kToken);
            ContentSourceProfile profile = serverProfile(c.type, server.baseUrl());
            profile.accessToken = QString::fromLatin1(kStoredToken);
            EXPECT_EQ(loadWith(*c.make(), profile).state, ContentSourceLoadState::success);
            ASSERT_EQ(server.requests().size(), 3);
            // The fixture server answers whatever token it is sent, so a successful load alone
            // proves nothing about the token; the header has to be checked.
            EXPECT_EQ(server.requests()[0].header("X-Emby-Authorization"), authorization(kStoredToken));
        }
        {
            // A stored token of blanks is ignored. A trailing "/" stays in the addresses
            // built; the network stack folds the double slash before it goes out.
            LoopbackServer server;
            serveMediaServer(server, kToken);
            // The slash is followed by a blank, so this covers trimming the address as well as
            // joining a path to one that already ends in "/".
            ContentSourceProfile profile = serverProfile(c.type, server.baseUrl() + QStringLiteral("/ "));
            profile.accessToken = QStringLiteral("   ");
            EXPECT_EQ(loadWith(*c.make(), profile).state, ContentSourceLoadState::success);
            ASSERT_EQ(server.requests().size(), 4);
            EXPECT_EQ(server.requests()[0].target, "/Users/AuthenticateByName");
            EXPECT_EQ(server.requests()[1].target, "/LiveTv/Channels?Limit=500&Fields=ChannelNumber");
        }
        {
            // No password: Emby signs in with the empty text, Jellyfin does not sign in.
            LoopbackServer server;
            serveMediaServer(server, kToken);
            ContentSourceProfile profile = serverProfile(c.type, server.baseUrl());
            // Makes the password absent, which is not the same as empty; this is the input on
            // which the two adapters differ.
            profile.password.reset();
            const ContentSourceLoadResult result = loadWith(*c.make(), profile);
            if (emby) {
                EXPECT_EQ(result.state, ContentSourceLoadState::success);
                ASSERT_FALSE(server.requests().isEmpty());
                EXPECT_EQ(server.requests()[0].body, R"({"Username":"u","Pw":""})");
            } else {
                expectResult(result, {ContentSourceLoadState::unauthorized, QStringLiteral("Jellyfin login failed")});
                // Jellyfin gives up before the network here, although the message is the same as
                // for a refused sign-in, which costs one request.
                EXPECT_EQ(server.requestCount(), 0);
            }
        }
    }
}

TEST(MediaServerSources, EmbyAndJellyfinMessages)
{
    for (const MediaServerCase &c : kMediaServers) {
        const QString label = QString::fromLatin1(c.label);
        SCOPED_TRACE(c.label);
        {
            LoopbackServer server;
            // An address of blanks counts as none, and the load ends as an error instead of an
            // unreachable or empty server.
            expectResult(loadWith(*c.make(), serverProfile(c.type, QStringLiteral("  "))),
                         {ContentSourceLoadState::error, QStringLiteral("Missing ") + label + QStringLiteral(" server URL")});
        }
        {
            // Wrong credentials.
            LoopbackServer server;
            serveMediaServer(server, kToken);
            // Replaces the good sign-in reply from serveMediaServer(), so it has to come after
            // that call.
            server.on("POST", QStringLiteral("/Users/AuthenticateByName"), Reply::json("{}", 401));
            expectResult(loadWith(*c.make(), serverProfile(c.type, server.baseUrl())),
                         {ContentSourceLoadState::unauthorized, label + QStringLiteral(" login failed")});
            // A refused sign-in ends the load: the listings are registered and would answer, yet
            // none is asked for.
            EXPECT_EQ(server.requestCount(), 1);
        }
        {
            // An answer without a token.
            LoopbackServer server;
            serveMediaServer(server, kToken);
            // The HTTP status is fine here and only the token is null. The adapter must treat that
            // as a failed login and not go on with an empty token.
            server.on("POST", QStringLiteral("/Users/AuthenticateByName"), Reply::json(R"({"AccessToken":null})"));
            expectResult(loadWith(*c.make(), serverProfile(c.type, server.baseUrl())),
                         {ContentSourceLoadState::unauthorized, label + QStringLiteral(" login failed")});
        }
        {
            // Every listing fails.
            LoopbackServer server;
            // Only the sign-in has a reply. A listing that fails counts as empty and does not stop
            // the next one, so the server still sees 1 + 3 = 4 requests.
            server.on("POST", QStringLiteral("/Users/AuthenticateByName"), Reply::json(R"({"AccessToken":"t"})"));
            expectResult(loadWith(*c.make(), serverProfile(c.type, server.baseUrl())),
                         {ContentSourceLoadState::empty, QStringLiteral("No content found on ") + label + QStringLiteral(" server")});
            EXPECT_EQ(server.requestCount(), 4);
        }
        {
            // Only films: one group in `mo`, the others empty; "Items" not an array counts as empty.
            LoopbackServer server;
            serveMediaServer(server, kToken);
            server.on("GET", QStringLiteral("/LiveTv/Channels"), Reply::json(R"({"Items":{"a":1}})"));
            // Films and series share the path /Items and differ only in the query, so one handler
            // has to tell them apart. The series reply is not even JSON, and the films must still
            // get through.
            server.on("GET", QStringLiteral("/Items"), [](const RecordedRequest &request) {
                return request.queryValue(u"IncludeItemTypes") == QLatin1String("Movie")
                    ? Reply::json(R"({"Items":[{"Id":"m","Name":"M"}]})")
                    : Reply::text("not json");
            });
            const ContentSourceLoadResult result = loadWith(*c.make(), serverProfile(c.type, server.baseUrl()));
            // Must hold before the lines below, which read through result.library.
            ASSERT_EQ(result.state, ContentSourceLoadState::success);
            EXPECT_TRUE(result.library->ch.isEmpty());
            EXPECT_TRUE(result.library->se.isEmpty());
            // The film has no Genres member, so this also shows that an item without a genre still
            // lands in a group.
            ASSERT_EQ(result.library->mo.size(), 1);
            EXPECT_EQ(result.library->mo[0].items.size(), 1);
        }
    }
}

TEST(MediaServerSources, PlexListsEverySectionWithItsHeaders)
{
    LogCapture::registerSecret(QString::fromLatin1(kToken));
    LoopbackServer server;
    servePlex(server);
    PlexContentSourceAdapter adapter;
    // Two trailing slashes, while the expected targets start with a single one.
    ContentSourceProfile profile = serverProfile(ContentSourceType::plex, server.baseUrl() + QStringLiteral("//"));
    // The blanks around the token must be gone by the time it is sent; the loop below compares the
    // header with the bare token.
    profile.accessToken = QStringLiteral(" ") + QString::fromLatin1(kToken) + QStringLiteral(" ");
    const ContentSourceLoadResult result = loadWith(adapter, profile);

    ASSERT_EQ(result.state, ContentSourceLoadState::success);
    ASSERT_TRUE(result.library);
    EXPECT_EQ(libraryValue(*result.library), goldenLibrary(QStringLiteral("plex_library.json")));
    EXPECT_FALSE(result.message);

    QList<QByteArray> targets;
    for (const RecordedRequest &request : server.requests()) {
        targets << request.target;
        EXPECT_EQ(request.header("X-Plex-Token"), kToken);
        EXPECT_EQ(request.header("X-Plex-Product"), "Tesk Player");
        EXPECT_EQ(request.header("X-Plex-Client-Identifier"), "tesk-player-device");
        // Looking a header up by name would hide a second Accept line next to the adapter's own,
        // so the lines are counted. Names are compared without regard to case, as HTTP defines
        // them.
        int accepts = 0;
        for (const auto &[name, value] : request.headers)
            if (name.compare("accept", Qt::CaseInsensitive) == 0) {
                ++accepts;
                EXPECT_EQ(value, "application/json");
            }
        EXPECT_EQ(accepts, 1);
    }
    // The music section is read and passed over; the key is one encoded segment; the
    // sections without a key or with a dot-segment key are never asked for; the failing
    // one is left out.
    const QList<QByteArray> expected{"/library/sections", "/library/sections/1/all",
                                     "/library/sections/4%20K%2F..%2Fa%3Fb/all", "/library/sections/2/all",
                                     "/library/sections/3/all", "/library/sections/9/all"};
    // The second section's key is "4 K/../a?b". Sent as 4%20K%2F..%2Fa%3Fb it stays one path
    // segment; unescaped, its slashes and ".." would lead to another path and the "?" would start
    // a query. The list also fixes the order of the requests, and section 9 shows that a failing
    // section does not spoil the success checked above.
    EXPECT_EQ(targets, expected);
    EXPECT_TRUE(LogCapture::leakedLines().isEmpty());
}

TEST(MediaServerSources, PlexMessages)
{
    // Builds a new adapter for each call but leaves the server to the caller, who swaps its
    // replies between calls. The profile still carries a user name and password, which do not make
    // up for a missing token.
    const auto plex = [](const QString &server, const QString &token) {
        ContentSourceProfile profile = serverProfile(ContentSourceType::plex, server);
        profile.accessToken = token;
        PlexContentSourceAdapter adapter;
        return loadWith(adapter, profile);
    };
    LoopbackServer server;
    expectResult(plex(QStringLiteral(" "), QStringLiteral("t")),
                 {ContentSourceLoadState::error, QStringLiteral("Missing Plex server URL")});
    expectResult(plex(server.baseUrl(), QStringLiteral("  ")),
                 {ContentSourceLoadState::unauthorized, QStringLiteral("Missing Plex token")});
    // Covers both calls above: the second had a working address, and the blank token alone kept it
    // from being contacted.
    EXPECT_EQ(server.requestCount(), 0);

    // A rejected token looks like a server without libraries.
    server.on("GET", QStringLiteral("/library/sections"), Reply::json("{}", 401));
    expectResult(plex(server.baseUrl(), QStringLiteral("t")),
                 {ContentSourceLoadState::empty, QStringLiteral("No Plex libraries found")});
    // A valid answer with an empty section list must read the same as the rejected token before
    // it.
    server.on("GET", QStringLiteral("/library/sections"), Reply::json(R"({"MediaContainer":{"Directory":[]}})"));
    expectResult(plex(server.baseUrl(), QStringLiteral("t")),
                 {ContentSourceLoadState::empty, QStringLiteral("No Plex libraries found")});
    // Here sections do exist, so the message moves on from "No Plex libraries found" to "No Plex
    // content found". The next two replies make sure that neither section yields an item.
    server.on("GET", QStringLiteral("/library/sections"),
              Reply::json(R"({"MediaContainer":{"Directory":[{"type":"artist","key":"1"},{"type":"movie","key":"2"}]}})"));
    // The music section holds a complete entry, so the empty result shows that it is passed over
    // for its type and not for lack of entries.
    server.on("GET", QStringLiteral("/library/sections/1/all"), Reply::json(R"({"MediaContainer":{"Metadata":[{"ratingKey":"1","title":"S"}]}})"));
    // A film without a ratingKey is dropped, which leaves the only film section empty.
    server.on("GET", QStringLiteral("/library/sections/2/all"), Reply::json(R"({"MediaContainer":{"Metadata":[{"title":"no key"}]}})"));
    expectResult(plex(server.baseUrl(), QStringLiteral("t")),
                 {ContentSourceLoadState::empty, QStringLiteral("No Plex content found")});
}

TEST(MediaServerSources, HdhomerunReadsTheLineupOverTheSchemeGiven)
{
    FetcherSettingsGuard guard;
    HttpFetcher::Settings settings = HttpFetcher::settings();
    // Lets the https address below pass certificate checks. It has to be in force before the loads
    // start.
    settings.extraCaCertificates = {testCaCertificate()};
    HttpFetcher::setSettings(settings);

    LoopbackServer plain;
    serveHdhomerun(plain);
    LoopbackServer tls{LoopbackServer::Tls::Trusted};
    serveHdhomerun(tls);
    // Put together from the port because baseUrl() already carries a scheme, and the first address
    // must have none.
    const QString hostPort = QStringLiteral("127.0.0.1:%1");
    const QString addresses[] = {
        hostPort.arg(plain.port()) + QStringLiteral("/"),                // bare host: http
        QStringLiteral(" HTTP://") + hostPort.arg(plain.port()) + QStringLiteral("//"), // any letter case
        tls.baseUrl(),                                                    // https kept
    };
    HdhomerunContentSourceAdapter adapter;
    // One adapter serves the three loads, so a load must not leave anything behind that changes
    // the next.
    for (const QString &address : addresses) {
        SCOPED_TRACE(address.toStdString());
        const ContentSourceLoadResult result = loadWith(adapter, serverProfile(ContentSourceType::hdhomerun, address));
        ASSERT_EQ(result.state, ContentSourceLoadState::success);
        ASSERT_TRUE(result.library);
        EXPECT_EQ(libraryValue(*result.library), goldenLibrary(QStringLiteral("hdhomerun_library.json")));
    }
    // Two of the three addresses lead to the plain server and one to the TLS server. The counts 2
    // and 1 show that each load kept its scheme and asked for the lineup once.
    EXPECT_EQ(plain.requestsTo(QStringLiteral("/lineup.json")).size(), 2);
    EXPECT_EQ(tls.requestsTo(QStringLiteral("/lineup.json")).size(), 1);
    for (const RecordedRequest &request : plain.requests())
        EXPECT_EQ(request.target, "/lineup.json");
}

TEST(MediaServerSources, HdhomerunMessages)
{
    LoopbackServer server;
    HdhomerunContentSourceAdapter adapter;
    const auto load = [&](const QString &address) {
        return loadWith(adapter, serverProfile(ContentSourceType::hdhomerun, address));
    };
    expectResult(load(QStringLiteral("  ")), {ContentSourceLoadState::error, QStringLiteral("Missing HDHomeRun host")});
    EXPECT_EQ(server.requestCount(), 0);

    // The rows draw the line between three outcomes. Valid JSON without a usable channel is an
    // empty device, text that is not JSON is a format error, and an HTTP error or a body of no
    // bytes counts as a device that was not reached.
    const struct Case {
        const char *what;
        Reply reply;
        Expected expected;
    } cases[] = {
        {"an object", Reply::json(R"({"GuideName":"x"})"), {ContentSourceLoadState::empty, QStringLiteral("No HDHomeRun channels found")}},
        {"no named channel", Reply::json(R"([{"GuideNumber":"1"},2])"), {ContentSourceLoadState::empty, QStringLiteral("No HDHomeRun channels found")}},
        {"not JSON", Reply::text("<html>tuner</html>"), {ContentSourceLoadState::error, QStringLiteral("Invalid HDHomeRun lineup format")}},
        {"404", Reply::statusOnly(404), {ContentSourceLoadState::networkError, QStringLiteral("HDHomeRun device not reachable")}},
        {"empty body", Reply::text(""), {ContentSourceLoadState::networkError, QStringLiteral("HDHomeRun device not reachable")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Replaces the reply of the row before, so one server can serve the whole table.
        server.on("GET", QStringLiteral("/lineup.json"), c.reply);
        expectResult(load(server.baseUrl()), c.expected);
    }
}

// Draws the other side of the line from the messages tests: there "Items" of the wrong type counts
// as empty, while here a wrong type inside an item, or a Plex container that is text, fails the
// whole load.
TEST(MediaServerSources, MalformedAnswersFailTheLoadWithTheLoadFailedResult)
{
    const Expected failed{ContentSourceLoadState::error, QStringLiteral("Load failed: SourceFormatError")};
    for (const MediaServerCase &c : kMediaServers) {
        SCOPED_TRACE(c.label);
        LoopbackServer server;
        serveMediaServer(server, kToken);
        // Genres mixes a string with a number. The channels from serveMediaServer() are still
        // good, yet expectResult() demands no library: a partial one must not be returned.
        server.on("GET", QStringLiteral("/Items"), Reply::json(R"({"Items":[{"Id":"m","Name":"M","Genres":["Drama",1]}]})"));
        // The failure has to come back as a result; an exception leaving load() would surface here
        // through the wait.
        EXPECT_NO_THROW(expectResult(loadWith(*c.make(), serverProfile(c.type, server.baseUrl())), failed));
    }
    // Each row holds the section list and then the listing of section 1. In the first row the
    // section list is already malformed, so its second answer only fills the pair.
    const QByteArray plexAnswers[][2] = {
        {R"({"MediaContainer":"x"})", R"({})"},
        {R"({"MediaContainer":{"Directory":[{"type":"movie","key":"1"}]}})", R"({"MediaContainer":"x"})"},
        {R"({"MediaContainer":{"Directory":[{"type":"movie","key":"1"}]}})",
         R"({"MediaContainer":{"Metadata":[{"ratingKey":"1","title":"T","Genre":{"tag":"Drama"}}]}})"},
    };
    for (const auto &answers : plexAnswers) {
        SCOPED_TRACE(answers[0].toStdString() + " / " + answers[1].toStdString());
        LoopbackServer server;
        server.on("GET", QStringLiteral("/library/sections"), Reply::json(answers[0]));
        server.on("GET", QStringLiteral("/library/sections/1/all"), Reply::json(answers[1]));
        ContentSourceProfile profile = serverProfile(ContentSourceType::plex, server.baseUrl());
        // Needs to be more than blanks, or the load would end at "Missing Plex token" before
        // reading an answer.
        profile.accessToken = QStringLiteral("t");
        PlexContentSourceAdapter adapter;
        EXPECT_NO_THROW(expectResult(loadWith(adapter, profile), failed));
    }
}

TEST(MediaServerSources, BodiesOverTheSizeCapAreFailedReads)
{
    FetcherSettingsGuard guard;
    HttpFetcher::Settings settings = HttpFetcher::settings();
    // 1 MiB is 1048576 bytes, and the padding alone is 2097152, so both bodies below are over the
    // cap whatever surrounds the padding.
    settings.maxBodyBytes = 1024 * 1024;
    HttpFetcher::setSettings(settings);
    // 2 MiB of well-formed JSON.
    const QByteArray padding(2 * 1024 * 1024, 'x');
    // Holds a complete item after the padding. Were the body read, Emby would list "N", so an
    // empty result means that it was dropped.
    const QByteArray bigObject = "{\"pad\":\"" + padding + "\",\"Items\":[{\"Id\":\"1\",\"Name\":\"N\"}]}";
    // Likewise holds a named channel, so the message expected for the tuner cannot come from a
    // lineup without channels.
    const QByteArray bigArray = "[{\"GuideName\":\"" + padding + "\"}]";

    LoopbackServer media;
    serveMediaServer(media, kToken);
    // The sign-in reply stays small, so the login passes and only the listings run into the cap.
    media.on("GET", QStringLiteral("/LiveTv/Channels"), Reply::json(bigObject));
    media.on("GET", QStringLiteral("/Items"), Reply::json(bigObject));
    EmbyContentSourceAdapter emby;
    expectResult(loadWith(emby, serverProfile(ContentSourceType::emby, media.baseUrl())),
                 {ContentSourceLoadState::empty, QStringLiteral("No content found on Emby server")});

    LoopbackServer plexServer;
    // A section list over the cap must end with the same message as a rejected token.
    plexServer.on("GET", QStringLiteral("/library/sections"), Reply::json(bigObject));
    ContentSourceProfile plexProfile = serverProfile(ContentSourceType::plex, plexServer.baseUrl());
    plexProfile.accessToken = QStringLiteral("t");
    PlexContentSourceAdapter plex;
    expectResult(loadWith(plex, plexProfile), {ContentSourceLoadState::empty, QStringLiteral("No Plex libraries found")});

    LoopbackServer tuner;
    tuner.on("GET", QStringLiteral("/lineup.json"), Reply::json(bigArray));
    HdhomerunContentSourceAdapter hdhomerun;
    expectResult(loadWith(hdhomerun, serverProfile(ContentSourceType::hdhomerun, tuner.baseUrl())),
                 {ContentSourceLoadState::networkError, QStringLiteral("HDHomeRun device not reachable")});
}

TEST(MediaServerSources, AnHttpsAddressIsNeverFollowedToHttp)
{
    FetcherSettingsGuard guard;
    HttpFetcher::Settings settings = HttpFetcher::settings();
    settings.extraCaCertificates = {testCaCertificate()};
    HttpFetcher::setSettings(settings);

    LoopbackServer plain;
    // The plain server would answer the redirected requests in full, so following one would show
    // both in the result and in the request count.
    serveMediaServer(plain, kToken);
    serveHdhomerun(plain);
    LoopbackServer tls{LoopbackServer::Tls::Trusted};
    // Status 307 makes a client repeat the POST with its body, so following it would send the user
    // name and password over plain http.
    tls.on("POST", QStringLiteral("/Users/AuthenticateByName"),
           Reply::redirect(plain.url(QStringLiteral("/Users/AuthenticateByName")).toEncoded(), 307));
    tls.on("GET", QStringLiteral("/lineup.json"), Reply::redirect(plain.url(QStringLiteral("/lineup.json")).toEncoded()));

    EmbyContentSourceAdapter emby;
    expectResult(loadWith(emby, serverProfile(ContentSourceType::emby, tls.baseUrl())),
                 {ContentSourceLoadState::unauthorized, QStringLiteral("Emby login failed")});
    HdhomerunContentSourceAdapter hdhomerun;
    expectResult(loadWith(hdhomerun, serverProfile(ContentSourceType::hdhomerun, tls.baseUrl())),
                 {ContentSourceLoadState::networkError, QStringLiteral("HDHomeRun device not reachable")});
    // At least one request from each adapter arrived over TLS. Without this check, a failed
    // handshake would also give the expected messages and leave the plain server at zero.
    EXPECT_GE(tls.requestCount(), 2);
    EXPECT_EQ(plain.requestCount(), 0);
}

// The id depends on the name alone, so a change to the hash would give existing channels new ids.
// Masking clears the top bit: 0xE40C292C becomes 0x640C292C, and the id of "a" is hdhr_1678518572.
TEST(MediaServerSources, UnnumberedHdhomerunIdsAreTheFnv1aHashOfTheName)
{
    // FNV-1a 32-bit over the UTF-8 bytes, masked to 31 bits: "a" is 0xE40C292C.
    EXPECT_EQ(HdhomerunContentSourceAdapter::unnumberedChannelId(QStringLiteral("a")),
              QStringLiteral("hdhr_") + QString::number(0xE40C292Cu & 0x7FFFFFFFu));
    // An empty name feeds no bytes to the hash, which stays at the FNV offset basis 0x811C9DC5;
    // without its top bit that is 0x011C9DC5.
    EXPECT_EQ(HdhomerunContentSourceAdapter::unnumberedChannelId(QString()), QStringLiteral("hdhr_") + QString::number(0x011C9DC5u));
}
