// The lead of a list held as bytes gives the reads after a load what the whole text gives.
#include "content/sources/m3u_lead_text.h"

#include "content/account/epg_account_detector.h"
#include "content/sources/m3u_content_source_adapter.h"
#include "content/sources/m3u_epg_url_extractor.h"
#include "support/qt_printing.h"

#include <gtest/gtest.h>

using namespace tesk;

namespace {

// `count` entries whose addresses are `address` followed by the entry's number.
QString entries(int count, const QString &address)
{
    // Ñ takes two bytes in UTF-8 but one QChar, so byte and character offsets drift apart by one
    // with each entry. The number goes into the channel name through `arg` before the address is
    // appended, so a percent sign in `address` would stay as it is.
    QString out;
    for (int i = 0; i < count; ++i)
        out += QStringLiteral("#EXTINF:-1 group-title=\"Canales Ñ\",Canal %1\n").arg(i) + address + QString::number(i)
            + u'\n';
    return out;
}

// Whether every line of `lead` is a line of `text`, in the text's order.
bool linesTakenInOrder(const QString &lead, const QString &text)
{
    // A greedy walk is enough: taking the earliest equal line leaves the longest rest for the
    // lines that follow. Both texts are split at \n alone, so a \r stays part of its line and the
    // lead has to keep it too.
    const QStringList taken = lead.split(u'\n');
    const QStringList all = text.split(u'\n');
    qsizetype next = 0;
    for (const QString &line : taken) {
        while (next < all.size() && all[next] != line)
            ++next;
        if (next == all.size())
            return false;
        // Stepping past the match makes a repeated line in `lead` need its own occurrence in
        // `text`: a lead with the same line twice fails against a text that has it once.
        ++next;
    }
    return true;
}

} // namespace

TEST(M3uLeadText, TheReadsAfterALoadFindOnTheLeadWhatTheyFindOnTheWholeText)
{
    const QString panel = QStringLiteral("http://panel.example.com/usuario/clave/");
    // The header line and the first usable address move about between the cases. In the third, 300
    // comment lines of 15 characters put 4,500 characters (4,800 bytes) ahead of the header line,
    // so a lead cut off before that point would lose the guide address.
    const struct Case {
        const char *what;
        QString text;
    } cases[] = {
        {"a header guide, panel addresses from the start",
         QStringLiteral("#EXTM3U url-tvg=\"http://epg.example.com/g.xml\"\n") + entries(400, panel)},
        {"the panel address only after 60 other addresses",
         QStringLiteral("#EXTM3U\n") + entries(60, QStringLiteral("http://cdn.example.com/v/")) + entries(3, panel)},
        {"a late header line and comments before the first address",
         QString(QStringLiteral("# comentario \u00e9\n")).repeated(300) + QStringLiteral("  #EXTM3U x-tvg-url=\"https://g.example.com/x\"\n")
             + entries(5, QStringLiteral("HTTP://upper.example.com/"))},
        {"no address at all", QStringLiteral("#EXTM3U\n#EXTINF:-1,Sin direcci\u00f3n\n")},
        {"CRLF lines", QString(QStringLiteral("#EXTM3U\n") + entries(80, panel)).replace(u'\n', QStringLiteral("\r\n"))},
        {"rtmp addresses, then a panel's after a line that only starts like one",
         QStringLiteral("#EXTM3U\n") + entries(300, QStringLiteral("rtmp://live.example.com/app/"))
             + QStringLiteral("hxxp://no.example.com/a/b/1\n") + entries(2, panel)},
        {"the header line and the first address after the head, among comments",
         QString(QStringLiteral("#EXTVLCOPT:http-user-agent=Mozilla\n")).repeated(300)
             + QStringLiteral("#EXTM3U url-tvg=\"http://late.example.com/g.xml\"\n")
             + QString(QStringLiteral("#EXTVLCOPT:http-referrer=http://example.com/\n")).repeated(300)
             + QStringLiteral("\u00a0http://other.example.com/otro/secreto/7.ts\n") + entries(3, panel)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString lead = m3uLeadText(c.text.toUtf8());
        EXPECT_TRUE(linesTakenInOrder(lead, c.text));
        // The head has to be equal character for character, not just line for line. `left` returns
        // the whole string when it is shorter than the limit, so a short list must come back
        // complete.
        EXPECT_EQ(lead.left(M3uContentSourceAdapter::kHeaderSampleChars),
                  c.text.left(M3uContentSourceAdapter::kHeaderSampleChars));
        EXPECT_EQ(M3uEpgUrlExtractor::fromContent(lead), M3uEpgUrlExtractor::fromContent(c.text));
        EXPECT_EQ(EpgAccountDetector::headerGuideFromContent(lead),
                  EpgAccountDetector::headerGuideFromContent(c.text));
        const auto onLead = EpgAccountDetector::credentialsFromContent(lead);
        const auto onText = EpgAccountDetector::credentialsFromContent(c.text);
        // Ends the test before either optional is read if just one side found an account. When
        // neither did, there are no fields left to compare.
        ASSERT_EQ(onLead.has_value(), onText.has_value());
        if (onLead) {
            EXPECT_EQ(QStringList({onLead->host, onLead->username, onLead->password}),
                      QStringList({onText->host, onText->username, onText->password}));
        }
    }
    // A long list is not decoded whole.
    const QString longList = QStringLiteral("#EXTM3U\n") + entries(5000, panel);
    // Each entry comes to about 90 characters, so 5,000 of them make nearly 450,000; the bound
    // holds only if the bulk of the entries is left out.
    EXPECT_LT(m3uLeadText(longList.toUtf8()).size(), 10'000);
}

TEST(M3uLeadText, AListWithoutHttpAddressesIsNotHeldASecondTime)
{
    // Read whole, each of these lists ends with the same panel's address: the lead holds
    // the head and the lines the reads stop at, whatever lies between.
    const QString panelLine = QStringLiteral("http://panel.example.com/usuario/clave/99.ts\n");
    // The third text has an ordinary address near the top whose path is a single file name. The
    // account expected below is still the panel's, so that address must not end the search.
    const struct Case {
        const char *what;
        QString text;
    } cases[] = {
        {"rtmp addresses", QStringLiteral("#EXTM3U\n") + entries(20'000, QStringLiteral("rtmp://live.example.com/app/"))},
        {"multicast addresses", QStringLiteral("#EXTM3U\n") + entries(20'000, QStringLiteral("udp://@239.0.0."))},
        {"one channel and comment lines",
         QStringLiteral("#EXTM3U\n#EXTINF:-1,Canal\nhttp://cdn.example.com/canal.m3u8\n")
             + QString(QStringLiteral("# comentario de relleno \u00e9\n")).repeated(40'000)},
        {"option lines before the first address",
         QStringLiteral("#EXTM3U\n") + QString(QStringLiteral("#EXTVLCOPT:network-caching=1000\n")).repeated(40'000)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString text = c.text + panelLine;
        const QString lead = m3uLeadText(text.toUtf8());
        EXPECT_LT(lead.size(), 10'000) << "of a text of " << text.size();
        EXPECT_EQ(lead.left(4096), text.left(4096));
        const auto credentials = EpgAccountDetector::credentialsFromContent(lead);
        ASSERT_TRUE(credentials.has_value());
        // Literal values are compared here, not a second read of the whole text, so a wrong answer
        // given alike for both could not pass. The host is expected with its scheme.
        EXPECT_EQ(QStringList({credentials->host, credentials->username, credentials->password}),
                  QStringList({QStringLiteral("http://panel.example.com"), QStringLiteral("usuario"),
                               QStringLiteral("clave")}));
    }
}
