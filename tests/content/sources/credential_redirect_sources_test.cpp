// The media-server sources against a server that sends every request on to another
// host (itself, a proxy or an open redirect in front of it): that host never sees the
// sign-in password or the access token, and the load fails as for a server that is
// not there.
#include "content/sources/emby_content_source_adapter.h"
#include "content/sources/jellyfin_content_source_adapter.h"
#include "content/sources/plex_content_source_adapter.h"
#include "content/sources/source_fixtures.h"
#include "support/log_capture.h"
#include "support/loopback_server.h"
#include "support/qt_printing.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace tesk;
using namespace tesk::testing;

namespace {

// The secrets are distinct texts, so a hit in a recorded request tells which one got through.
const QString kMediaPassword = QStringLiteral("media-pw-6e21");
const QString kMediaStoredToken = QStringLiteral("stored-token-0d9c");
const QByteArray kMediaIssuedToken = "issued-token-b7f0";

struct RedirectedSourceCase {
    const char *what;
    // A factory rather than an adapter, so each of the ten runs (five cases, two statuses) starts
    // with a fresh one and no sign-in carries over.
    std::function<std::unique_ptr<ContentSourceAdapter>()> make;
    ContentSourceType type;
    // Without a token the adapter has to sign in with the name and password; with one it goes
    // straight to the listings. That is why the sign-in cases expect unauthorized and the token
    // cases expect empty.
    std::optional<QString> storedToken;
    // The load's result when the server's requests are not followed.
    ContentSourceLoadState refusedState;
    QString refusedMessage;
};

const RedirectedSourceCase kRedirectedSources[] = {
        {"Emby signing in", [] { return std::make_unique<EmbyContentSourceAdapter>(); }, ContentSourceType::emby,
         std::nullopt, ContentSourceLoadState::unauthorized, QStringLiteral("Emby login failed")},
        {"Emby with a stored token", [] { return std::make_unique<EmbyContentSourceAdapter>(); },
         ContentSourceType::emby, kMediaStoredToken, ContentSourceLoadState::empty,
         QStringLiteral("No content found on Emby server")},
        {"Jellyfin signing in", [] { return std::make_unique<JellyfinContentSourceAdapter>(); },
         ContentSourceType::jellyfin, std::nullopt, ContentSourceLoadState::unauthorized,
         QStringLiteral("Jellyfin login failed")},
        {"Jellyfin with a stored token", [] { return std::make_unique<JellyfinContentSourceAdapter>(); },
         ContentSourceType::jellyfin, kMediaStoredToken, ContentSourceLoadState::empty,
         QStringLiteral("No content found on Jellyfin server")},
        {"Plex", [] { return std::make_unique<PlexContentSourceAdapter>(); }, ContentSourceType::plex, kMediaStoredToken,
         ContentSourceLoadState::empty, QStringLiteral("No Plex libraries found")},
};

ContentSourceProfile redirectedProfile(const RedirectedSourceCase &c, const QString &server)
{
    ContentSourceProfile profile;
    profile.id = QStringLiteral("s1");
    profile.type = c.type;
    profile.serverUrl = server;
    profile.username = QStringLiteral("u");
    // Set even when a token is stored, so the search for both secrets means something in the token
    // cases too.
    profile.password = kMediaPassword;
    profile.accessToken = c.storedToken;
    return profile;
}

} // namespace

TEST(CredentialRedirectSources, AServerThatRedirectsElsewhereNeverHandsOnTheTokenOrPassword)
{
    // Registered ahead of the first load, so that the check for leaked log lines at the end covers
    // all the runs.
    LogCapture::registerSecret(kMediaPassword);
    LogCapture::registerSecret(kMediaStoredToken);
    // The two statuses differ in what a client that follows them sends: after 302 a POST commonly
    // becomes a GET without its body, while 307 keeps method and body, so a followed sign-in would
    // carry the password along.
    for (int status : {302, 307}) {
        for (const RedirectedSourceCase &c : kRedirectedSources) {
            SCOPED_TRACE(::testing::Message() << c.what << ", " << status);
            LoopbackServer elsewhere;
            // The other host answers as a working media server and as Plex. A followed redirect
            // would thus find real content or a sign-in there and change the load's state, instead
            // of failing by chance with the expected one.
            serveMediaServer(elsewhere, kMediaIssuedToken);
            servePlex(elsewhere);
            LoopbackServer server;
            server.redirectEverythingTo(elsewhere, status);

            const ContentSourceLoadResult result = tesk::testing::waitFor(c.make()->load(redirectedProfile(c, server.baseUrl())));
            EXPECT_EQ(result.state, c.refusedState);
            EXPECT_EQ(result.message, c.refusedMessage);
            // Guards against an empty pass: an adapter that sent no request at all would also hand
            // no secret on.
            EXPECT_GE(server.requestCount(), 1);
            for (const QString &secret : {kMediaPassword, kMediaStoredToken})
                EXPECT_FALSE(elsewhere.anyRequestHolds(secret.toUtf8())) << secret.toStdString();
        }
    }
    EXPECT_TRUE(LogCapture::leakedLines().isEmpty());
}
