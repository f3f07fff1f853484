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
    QString out;
    for (int i = 0; i < count; ++i)
        out += QStringLiteral("#EXTINF:-1 group-title=\"Canales Ñ\",Canal %1\n").arg(i) + address + QString::number(i)
            + u'\n';
    return out;
}

} // namespace

TEST(M3uLeadText, TheReadsAfterALoadFindOnTheLeadWhatTheyFindOnTheWholeText)
{
    const QString panel = QStringLiteral("http://panel.example.com/usuario/clave/");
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
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString lead = m3uLeadText(c.text.toUtf8());
        EXPECT_TRUE(c.text.startsWith(lead));
        EXPECT_EQ(lead.left(M3uContentSourceAdapter::kHeaderSampleChars),
                  c.text.left(M3uContentSourceAdapter::kHeaderSampleChars));
        EXPECT_EQ(M3uEpgUrlExtractor::fromContent(lead), M3uEpgUrlExtractor::fromContent(c.text));
        EXPECT_EQ(EpgAccountDetector::headerGuideFromContent(lead),
                  EpgAccountDetector::headerGuideFromContent(c.text));
        const auto onLead = EpgAccountDetector::credentialsFromContent(lead);
        const auto onText = EpgAccountDetector::credentialsFromContent(c.text);
        ASSERT_EQ(onLead.has_value(), onText.has_value());
        if (onLead) {
            EXPECT_EQ(QStringList({onLead->host, onLead->username, onLead->password}),
                      QStringList({onText->host, onText->username, onText->password}));
        }
    }
    // A long list is not decoded whole.
    const QString longList = QStringLiteral("#EXTM3U\n") + entries(5000, panel);
    EXPECT_LT(m3uLeadText(longList.toUtf8()).size(), 10'000);
}
