/*
 * Checks how panel addresses are built from a server, a user name and a password, and how a guide
 * address is recovered from a playlist or stream address. Two tests are tables of inputs and exact
 * expected texts, looped over under a trace naming the row. The last builds stream addresses
 * through a client object, where the credentials sit in the path and so need another encoding than
 * in a query.
 */
#include "content/sources/xtream_api_client.h"
#include "content/sources/xtream_url_builder.h"

#include <gtest/gtest.h>

using namespace tesk;

TEST(XtreamUrlBuilder, BuildersNormaliseTheServerAndFormEncodeTheCredentials)
{
    // The blank after the slashes means trimming has to come before the slashes are cut; the other
    // way round, "// " would keep both.
    EXPECT_EQ(XtreamUrlBuilder::normalizeServerUrl(QStringLiteral("  http://panel.test:8080// ")),
              QStringLiteral("http://panel.test:8080"));
    // A null and an empty QString compare equal, so either is accepted here.
    EXPECT_EQ(XtreamUrlBuilder::normalizeServerUrl(QString()), QString());

    struct Case {
        const char *what;
        QString built;
        const char *expected;
    };
    const QString server = QStringLiteral(" http://panel.test:8080/ ");
    // In a form-encoded query a blank is written "+", so a real "+" must become %2B to be told
    // apart; "ñ" goes as its two UTF-8 bytes, %C3%B1. The user name " jo hn " loses its outer
    // blanks but keeps the inner one, giving "jo+hn".
    const Case cases[] = {
        {"player interface", XtreamUrlBuilder::buildPlayerApiUrl(server, QStringLiteral(" jo hn "), QStringLiteral("pw")),
         "http://panel.test:8080/player_api.php?username=jo+hn&password=pw"},
        {"action", XtreamUrlBuilder::buildPlayerApiActionUrl(server, QStringLiteral("u"), QStringLiteral("p"),
                                                             QStringLiteral("get_vod_streams")),
         "http://panel.test:8080/player_api.php?username=u&password=p&action=get_vod_streams"},
        {"m3u export with every awkward character",
         XtreamUrlBuilder::buildM3uUrl(server, QStringLiteral("u"), QStringLiteral("+&#= %/?ñ")),
         "http://panel.test:8080/get.php?username=u&password=%2B%26%23%3D+%25%2F%3F%C3%B1&type=m3u_plus&output=ts"},
        {"xmltv export", XtreamUrlBuilder::buildXmltvUrl(QStringLiteral("https://panel.test"), QStringLiteral("u"),
                                                         QStringLiteral("p")),
         "https://panel.test/xmltv.php?username=u&password=p"},
        {"server with a path", XtreamUrlBuilder::buildXmltvUrl(QStringLiteral("http://h.test/iptv/"), QStringLiteral("u"),
                                                               QStringLiteral("p")),
         "http://h.test/iptv/xmltv.php?username=u&password=p"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.built.toStdString(), c.expected);
    }
}

TEST(XtreamUrlBuilder, RecognisersFindThePanelGuideBehindPlaylistAndStreamAddresses)
{
    const char *none = nullptr;
    struct Case {
        const char *address;
        const char *fromPlaylist; // tryXmltvFromM3uPlaylistUrl
        const char *fromStream;   // tryXmltvFromXtreamStreamUrl
    };
    // For streams the user and password are the two segments before the last, so
    // "/a/b/c/user/pass/9.ts" gives user and pass, and two segments alone give nothing. The path
    // text "u%20x" means "u x" and comes out as "u+x" in the query. Port 80 is dropped as the http
    // default while 8080 stays, and a password of "%20" counts as blank.
    const Case cases[] = {
        {"http://panel.test:8080/get.php?username=u&password=p&type=m3u_plus",
         "http://panel.test:8080/xmltv.php?username=u&password=p", none},
        {"https://panel.test/get?username=a+b&password=%2B1", "https://panel.test/xmltv.php?username=a+b&password=%2B1",
         none},
        {"http://panel.test:80/GET.PHP?username=u&password=p", "http://panel.test/xmltv.php?username=u&password=p", none},
        {"http://panel.test/get.php?username=u", none, none},
        {"http://panel.test/get.php?username=u&password=%20", none, none},
        {"ftp://panel.test/get.php?username=u&password=p", none, none},
        {"http://panel.test:8080/live/user/pass/123.ts", "http://panel.test:8080/xmltv.php?username=user&password=pass",
         "http://panel.test:8080/xmltv.php?username=user&password=pass"},
        {"http://panel.test/user/pass/123", "http://panel.test/xmltv.php?username=user&password=pass",
         "http://panel.test/xmltv.php?username=user&password=pass"},
        {"http://panel.test/a/b/c/user/pass/9.ts", "http://panel.test/xmltv.php?username=user&password=pass",
         "http://panel.test/xmltv.php?username=user&password=pass"},
        {"http://panel.test/movie/u%20x/p%2B/7.mp4", "http://panel.test/xmltv.php?username=u+x&password=p%2B",
         "http://panel.test/xmltv.php?username=u+x&password=p%2B"},
        {"http://panel.test/user/pass", none, none},
        {"http://panel.test/xmltv.php/u/p/1", none, none},
        {"not an address", none, none},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.address);
        const QString address = QString::fromUtf8(c.address);
        const auto fromPlaylist = XtreamUrlBuilder::tryXmltvFromM3uPlaylistUrl(address);
        const auto fromStream = XtreamUrlBuilder::tryXmltvFromXtreamStreamUrl(address);
        // A null expected pointer must not be compared with a std::string, so absence is spelled
        // "none" on both sides.
        EXPECT_EQ(fromPlaylist ? fromPlaylist->toStdString() : std::string("none"), c.fromPlaylist ? c.fromPlaylist : "none");
        EXPECT_EQ(fromStream ? fromStream->toStdString() : std::string("none"), c.fromStream ? c.fromStream : "none");
    }
}

TEST(XtreamApiClient, StreamAddressesEncodeEachCredentialAsOneSegment)
{
    const XtreamApiClient client(QStringLiteral("http://panel.test:8080//"), QStringLiteral("jo hn"),
                                 QStringLiteral("a/b?c"));
    EXPECT_EQ(client.serverUrl(), QStringLiteral("http://panel.test:8080"));
    // In a path "+" is a plain character, so the blank becomes %20; "/" and "?" are escaped
    // because they would otherwise split the segment or begin the query.
    EXPECT_EQ(client.liveStreamUrl(42), QStringLiteral("http://panel.test:8080/live/jo%20hn/a%2Fb%3Fc/42.ts"));
    EXPECT_EQ(client.movieStreamUrl(42, QStringLiteral("mkv")), QStringLiteral("http://panel.test:8080/movie/jo%20hn/a%2Fb%3Fc/42.mkv"));
    // An empty extension falls back to "mp4" instead of leaving a bare dot after the id.
    EXPECT_EQ(client.movieStreamUrl(42, QString()), QStringLiteral("http://panel.test:8080/movie/jo%20hn/a%2Fb%3Fc/42.mp4"));
}
