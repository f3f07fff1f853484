/*
 * Tests what can be read out of a playlist's text or address without fetching anything: the guide
 * address, the expiry date, the panel credentials and whether the text is a playlist at all. The
 * calls are static and keep no state between cases. Most cases sit in tables that pair an input
 * with its expected value, and the shown helpers turn both sides into text, so that "nothing
 * found" compares and prints like any other outcome.
 */
#include "content/sources/m3u_epg_url_extractor.h"
#include "content/sources/m3u_expiry_extractor.h"
#include "content/sources/m3u_validation.h"

#include <gtest/gtest.h>

using namespace tesk;

namespace {
// A date read from text means midnight in the machine's own time zone, so expected values are
// built in local time and the tests hold in any zone.
QDateTime localMidnight(int y, int m, int d)
{
    return QDateTime(QDate(y, m, d), QTime(0, 0), Qt::LocalTime);
}
std::string shown(const std::optional<QString> &text)
{
    return text ? text->toStdString() : "none";
}
std::string shown(const std::optional<QDateTime> &time)
{
    // Milliseconds are printed so that two times within the same second do not compare as equal.
    return time ? time->toString(Qt::ISODateWithMs).toStdString() : "none";
}
} // namespace

TEST(M3uEpgUrlExtractor, HeaderAttributesThenTheFirstStreamAddress)
{
    struct Case {
        const char *what;
        const char *text;
        const char *guide;
    };
    // A header address counts only if it is absolute: the relative "guide.xml" is skipped and the
    // search goes on to the next attribute. Without one, the first line starting with http decides
    // alone. If it has the form /live/user/pass/1.ts, the two middle parts become the query of
    // xmltv.php on the same host and port; if not, later panel addresses are not tried.
    const Case cases[] = {
        {"relative tvg-url passed over for url-tvg",
         "#EXTM3U tvg-url=\"guide.xml\" url-tvg=\"http://epg.test/a.xml\"\n#EXTINF:-1,A\nhttp://s.test/1", "http://epg.test/a.xml"},
        {"single quotes, case kept", "  #EXTM3U x-tvg-url=' HTTPS://Epg.Test/B.xml '\n", "HTTPS://Epg.Test/B.xml"},
        {"epg-url", "#EXTM3U epg-url=\"http://e.test/g\"", "http://e.test/g"},
        {"panel stream address without a header guide",
         "#EXTM3U\n\n#EXTINF:-1,A\n  http://panel.test:8080/live/user/pass/1.ts\n", "http://panel.test:8080/xmltv.php?username=user&password=pass"},
        {"the first stream line decides",
         "#EXTM3U\n#EXTINF:-1,A\nhttp://cdn.test/a.m3u8\nhttp://panel.test/live/u/p/1.ts", "none"},
        {"lines not starting with http are passed over",
         "#EXTM3U\nrtmp://x.test/a\nhttp://panel.test/live/u/p/1.ts", "http://panel.test/xmltv.php?username=u&password=p"},
        {"nothing", "#EXTINF:-1,A\n", "none"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(shown(M3uEpgUrlExtractor::fromContent(QString::fromUtf8(c.text))), c.guide);
    }
}

TEST(M3uEpgUrlExtractor, SiblingCandidatesKeepEverythingButTheFileName)
{
    // The blanks around the address go, and the last part of the path is swapped for five usual
    // guide names. The order is part of the check. Query and fragment stay, since the query may
    // hold what the server asks for.
    EXPECT_EQ(M3uEpgUrlExtractor::siblingCandidatesFromPlaylistUrl(QStringLiteral(" https://h.test:8443/lists/tv.m3u?k=v#f ")),
              (QStringList{QStringLiteral("https://h.test:8443/lists/epg.xml?k=v#f"),
                           QStringLiteral("https://h.test:8443/lists/xmltv.xml?k=v#f"),
                           QStringLiteral("https://h.test:8443/lists/guide.xml?k=v#f"),
                           QStringLiteral("https://h.test:8443/lists/epg.xml.gz?k=v#f"),
                           QStringLiteral("https://h.test:8443/lists/xmltv.php?k=v#f")}));
    // For a panel's get.php the guide's place is known, so there is one candidate instead of five
    // guesses.
    EXPECT_EQ(M3uEpgUrlExtractor::siblingCandidatesFromPlaylistUrl(QStringLiteral("http://p.test/get.php?username=u&password=p")),
              QStringList{QStringLiteral("http://p.test/xmltv.php?username=u&password=p")});
    // No file name to replace, or no host to ask: both give an empty list.
    EXPECT_TRUE(M3uEpgUrlExtractor::siblingCandidatesFromPlaylistUrl(QStringLiteral("http://h.test")).isEmpty());
    EXPECT_TRUE(M3uEpgUrlExtractor::siblingCandidatesFromPlaylistUrl(QStringLiteral("lists/tv.m3u")).isEmpty());
}

TEST(M3uExpiryExtractor, DateValuesInEveryAcceptedForm)
{
    const qint64 seconds2026 = QDateTime(QDate(2026, 5, 1), QTime(12, 0), Qt::UTC).toSecsSinceEpoch();
    const QString inSeconds = QString::number(seconds2026);
    // A number is an exact instant and keeps its time of day, unlike dates in text, which are cut
    // to midnight.
    const QDateTime instant2026 = QDateTime::fromSecsSinceEpoch(seconds2026, Qt::LocalTime);
    struct Case {
        QString value;
        std::optional<QDateTime> date;
    };
    // Digits alone are read as a timestamp, so 20260301 lands in August 1970 and is refused as too
    // old, as is the last second of 1999. Year-first dates may carry a time and zone, which are
    // dropped without converting the day; day-first dates may not. Day 31 of February 2026, a
    // month of 28 days, runs three days over into 3 March.
    const Case cases[] = {
        {inSeconds, instant2026},
        {inSeconds + QStringLiteral("123"), instant2026}, // milliseconds
        {QStringLiteral("946684799"), std::nullopt},       // 1999
        {QStringLiteral("20260301"), std::nullopt},        // compact date counts as seconds
        {QStringLiteral("0"), std::nullopt},
        {QStringLiteral("null"), std::nullopt},
        {QStringLiteral("0000-00-00 00:00:00"), std::nullopt},
        {QStringLiteral(" 2026-03-01 "), localMidnight(2026, 3, 1)},
        {QStringLiteral("2026/03/01 23:10"), localMidnight(2026, 3, 1)},
        {QStringLiteral("2026.03.01T10:00:00Z"), localMidnight(2026, 3, 1)},
        {QStringLiteral("2026-3-1"), std::nullopt}, // one-digit month and day
        {QStringLiteral("15/04/2026"), localMidnight(2026, 4, 15)},
        {QStringLiteral("1.4.2026"), localMidnight(2026, 4, 1)},
        {QStringLiteral("31-02-2026"), localMidnight(2026, 3, 3)}, // rolls over
        {QStringLiteral("31/12/2025 23:59"), std::nullopt},
        {QStringLiteral("2026-03-01T10:00:00+02:00"), localMidnight(2026, 3, 1)},
        {QStringLiteral("soon"), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        EXPECT_EQ(shown(M3uExpiryExtractor::parseDateValue(c.value)), shown(c.date));
    }
}

TEST(M3uExpiryExtractor, AddressQueryFirstThenTheFirstLines)
{
    const qint64 seconds2026 = QDateTime(QDate(2026, 6, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
    struct Case {
        const char *what;
        std::optional<QString> url;
        std::optional<QString> text;
        std::optional<QDateTime> date;
    };
    const Case cases[] = {
        {"exp in seconds", QStringLiteral("http://h.test/l.m3u?exp=%1").arg(seconds2026), std::nullopt,
         QDateTime::fromSecsSinceEpoch(seconds2026, Qt::LocalTime)},
        {"a blank key is passed over for the next",
         QStringLiteral("http://h.test/l.m3u?expire=%20&vencimiento=2026-03-01"), std::nullopt, localMidnight(2026, 3, 1)},
        {"keys are case-sensitive", QStringLiteral("http://h.test/l.m3u?EXP=2026-03-01"), std::nullopt, std::nullopt},
        {"day first with a time in the query", QStringLiteral("http://h.test/l.m3u?exp=31/12/2025+23:59"), std::nullopt,
         std::nullopt},
        {"header attribute", std::nullopt, QStringLiteral("#EXTM3U url-tvg=\"x\" expire=\"2026-03-01\"\n#EXTINF:-1,A"),
         localMidnight(2026, 3, 1)},
        {"comment with a label", std::nullopt, QStringLiteral("#EXTM3U\n# Vence: 15/04/2026\n"), localMidnight(2026, 4, 15)},
        {"comment with the date among the words", std::nullopt, QStringLiteral("#EXTM3U\n## Vence: 31/12/2025 23:59"),
         localMidnight(2025, 12, 31)},
        {"past the fortieth line", std::nullopt, QStringLiteral("#EXTM3U\n").repeated(40) + QStringLiteral("# expires: 2026-03-01"),
         std::nullopt},
        {"blank text", std::nullopt, QStringLiteral("  \n "), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(shown(M3uExpiryExtractor::extract(c.url, c.text)), shown(c.date));
    }
}

TEST(M3uExpiryExtractor, PanelCredentialsOfAnExportAddress)
{
    // The values are form-decoded and then trimmed: "%20jo+hn%20" becomes " jo hn " and then "jo
    // hn". An encoded %26 is part of the password and does not end it. The origin keeps the port,
    // with the host in lower case.
    const auto found = M3uExpiryExtractor::xtreamCredentialsFromUrl(
        QStringLiteral(" http://Panel.test:8080/get.php?username=%20jo+hn%20&password=p%26w&type=m3u_plus "));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->username, QStringLiteral("jo hn"));
    EXPECT_EQ(found->password, QStringLiteral("p&w"));
    EXPECT_EQ(found->origin, QStringLiteral("http://panel.test:8080"));
    // Each address breaks one condition: no password, a scheme other than http, a path that is not
    // get.php.
    for (const char *other : {"http://p.test/get.php?username=u", "ftp://p.test/get.php?username=u&password=p",
                              "http://p.test/list.m3u?username=u&password=p"}) {
        SCOPED_TRACE(other);
        EXPECT_FALSE(M3uExpiryExtractor::xtreamCredentialsFromUrl(QString::fromUtf8(other)).has_value());
    }
}

TEST(M3uValidation, NeedsBothTagsInUpperCase)
{
    // A leading byte-order mark is tolerated, but a mark followed only by blanks is not a
    // playlist. The header alone is not enough either; an entry tag must follow.
    EXPECT_TRUE(M3uValidation::isValid(QStringLiteral("\uFEFF#EXTM3U\n#EXTINF:-1,A\nhttp://s/1")));
    EXPECT_FALSE(M3uValidation::isValid(QStringLiteral("#EXTM3U\nhttp://s/1")));
    EXPECT_FALSE(M3uValidation::isValid(QStringLiteral("#extm3u\n#extinf:-1,A")));
    EXPECT_FALSE(M3uValidation::isValid(QStringLiteral("\uFEFF  ")));
}
