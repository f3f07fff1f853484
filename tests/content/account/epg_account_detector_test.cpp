// What account detection reads from a playlist text: the header guide and the panel
// credentials of the first stream addresses. (Logging in with them is tested against
// a loopback panel in the Xtream tests.)
#include "content/account/epg_account_detector.h"
#include "support/wait.h"

#include <gtest/gtest.h>

using namespace tesk;

namespace {

QString streamLines(int count, const QString &form)
{
    QString out;
    for (int i = 0; i < count; ++i)
        out += QStringLiteral("#EXTINF:-1,Canal %1\n").arg(i) + form.arg(i) + u'\n';
    return out;
}

std::string shown(const std::optional<EpgAccountDetector::XtreamCredentials> &credentials)
{
    if (!credentials)
        return "none";
    return (credentials->host + u'|' + credentials->username + u'|' + credentials->password).toStdString();
}

} // namespace

TEST(TeskEpgAccountService, HeaderGuideAndPanelCredentialsOfAPlaylistText)
{
    const QString panelForm = QStringLiteral("http://panel.test:8080/user/pass/%1.ts");
    struct Case {
        const char *what;
        QString text;
        std::string guide;
        std::string credentials;
    };
    const Case cases[] = {
        {"url-tvg before x-tvg-url, whatever their order in the line",
         QStringLiteral("#EXTM3U x-tvg-url=\"http://b.test/x.xml\" url-tvg=\" http://a.test/u.xml \"\n"),
         "http://a.test/u.xml", "none"},
        {"x-tvg-url alone", QStringLiteral("#EXTM3U x-tvg-url=\"http://b.test/x.xml\"\n"), "http://b.test/x.xml", "none"},
        {"a header guide past the first 4,096 characters is not read",
         QStringLiteral("#EXTM3U ") + QString(4100, u' ') + QStringLiteral("url-tvg=\"http://a.test/u.xml\"\n"), "none",
         "none"},
        {"panel stream addresses with user name and password before the number",
         QStringLiteral("#EXTM3U\n") + streamLines(3, panelForm), "none", "http://panel.test:8080|user|pass"},
        {"m3u8 and no extension count too",
         QStringLiteral("#EXTM3U\n  http://p.test/u/p/7.m3u8  \nhttp://q.test/a/b/8\n"), "none", "http://p.test|u|p"},
        {"the /live/ form has one path part too many",
         QStringLiteral("#EXTM3U url-tvg=\"http://a.test/u.xml\"\n")
             + streamLines(3, QStringLiteral("http://panel.test/live/user/pass/%1.ts")),
         "http://a.test/u.xml", "none"},
        {"only the first 50 stream addresses are looked at",
         QStringLiteral("#EXTM3U\n") + streamLines(60, QStringLiteral("http://cdn.test/channel/%1/index.m3u8"))
             + panelForm.arg(1) + u'\n',
         "none", "none"},
        {"the 50th stream address still counts",
         QStringLiteral("#EXTM3U\n") + streamLines(49, QStringLiteral("http://cdn.test/channel/%1/index.m3u8"))
             + panelForm.arg(1) + u'\n',
         "none", "http://panel.test:8080|user|pass"},
        {"a host with user information is passed over",
         QStringLiteral("#EXTM3U\nhttp://me:Pw0rd@cdn.test/a/b/1.ts\n") + panelForm.arg(2), "none",
         "http://panel.test:8080|user|pass"},
        {"stream lines must start with http in lower case",
         QStringLiteral("#EXTM3U\nHTTP://panel.test/user/pass/1.ts\n"), "none", "none"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<QString> guide = EpgAccountDetector::headerGuideFromContent(c.text);
        EXPECT_EQ(guide ? guide->toStdString() : std::string("none"), c.guide);
        EXPECT_EQ(shown(EpgAccountDetector::credentialsFromContent(c.text)), c.credentials);
    }
}

TEST(TeskEpgAccountService, WithoutPanelAddressesTheHeaderGuideIsTheResultAndNothingIsFetched)
{
    const QString text = QStringLiteral("#EXTM3U url-tvg=\"http://a.test/u.xml\"\n")
                       + streamLines(2, QStringLiteral("http://cdn.test/live/x/y/%1.ts"));
    const EpgAccountDetectionResult result =
        tesk::testing::waitFor(EpgAccountDetector::detectFromM3uContent(text, QStringLiteral("p"), QStringLiteral("n")));
    EXPECT_FALSE(result.account);
    ASSERT_TRUE(result.epgSource);
    EXPECT_EQ(result.epgSource->playlistId, QStringLiteral("p"));
    EXPECT_EQ(result.epgSource->url, QStringLiteral("http://a.test/u.xml"));
    EXPECT_EQ(result.epgSource->format, EpgFormat::xmltv);
    EXPECT_TRUE(result.epgSource->autoDetected);
}
