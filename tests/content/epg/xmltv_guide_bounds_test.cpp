#include "content/epg/epg_programs_index.h"
#include "content/epg/xmltv_document_parser.h"

#include "support/qt_printing.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <set>

using namespace tesk;

// What a guide keeps whatever its shape: ids, names and addresses cut, a bounded number
// of channels and of programmes per channel.
namespace guide_bounds_test {

// The window around 2026-01-01 12:00 UTC, 48 hours ahead.
const qint64 kNow = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch();
const qint64 kMinuteMs = 60'000;
const EpgWindow kWindow{kNow - 6 * 60 * kMinuteMs, kNow + 48 * 60 * kMinuteMs};

// A guide's kept programmes are read either by the skimmer or, when the document
// declares an internal subset, by the reader: both must keep the same.
struct Path {
    const char *what;
    const char *doctype;
};
const Path kPaths[] = {
    {"read by the skimmer", R"(<!DOCTYPE tv SYSTEM "xmltv.dtd">)"},
    {"read by the reader", R"(<!DOCTYPE tv SYSTEM "xmltv.dtd" [<!ENTITY unused "u">]>)"},
};

QByteArray document(const Path &path, const QByteArray &body)
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") + path.doctype + "\n<tv>\n" + body + "</tv>\n";
}

EpgLibrary parsed(const QByteArray &xml)
{
    const XmltvParseResult result = parseXmltvDocument(XmltvParseInput{xml, false, kWindow, qint64(1) << 30});
    EXPECT_EQ(result.outcome, XmltvParseResult::Outcome::Ok) << result.error.toStdString();
    return result.library;
}

QByteArray stamp(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(QStringLiteral("yyyyMMddhhmmss")).toUtf8() + " +0000";
}

// A programme of `channel` starting `minutes` after the window's start.
QByteArray programme(const QByteArray &channel, qint64 minutes, const QByteArray &title)
{
    const qint64 start = kWindow.fromMs + minutes * kMinuteMs;
    return "<programme channel=\"" + channel + "\" start=\"" + stamp(start) + "\" stop=\""
        + stamp(start + kMinuteMs) + "\"><title>" + title + "</title></programme>\n";
}

QStringList titles(const EpgProgramList &list)
{
    QStringList out;
    for (const EpgProgram &program : list)
        out << program.title;
    return out;
}

// A channel whose id is megabytes long, with a long display name and a long logo
// address, and two programmes whose channel attributes differ only past the cut.
TEST(XmltvGuideBounds, IdsNamesAndAddressesAreCutAsAnEntrysAre)
{
    struct Case {
        const char *what;
        QString id;          // the id as written
        qsizetype keptUnits; // how much of it is kept
    };
    const QString emoji = QStringLiteral("\U0001F600");
    const Case cases[] = {
        {"ASCII", QString(1 << 20, QLatin1Char('x')), 2'048},
        {"two-byte letters", QString(600'000, QChar(0xE9)), 2'048},
        // A pair of surrogates would straddle the 2,048th unit: it is left out whole.
        {"a character beyond the first plane at the cut", QStringLiteral("a") + emoji.repeated(300'000), 2'047},
    };
    const QByteArray name(200'000, 'N');
    const QByteArray icon = "http://logo.example/" + QByteArray(3 << 20, 'l');
    for (const Path &path : kPaths) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(path.what) + ", " + c.what);
            const QByteArray id = c.id.toUtf8();
            const QByteArray body = "<channel id=\"" + id + "\"><display-name>" + name
                + "</display-name><icon src=\"" + icon + "\"/></channel>\n" + programme(id, 60, "First")
                + programme(id + "-and-another-tail", 90, "Second");
            const EpgLibrary library = parsed(document(path, body));
            const QString kept = c.id.left(c.keptUnits);

            // Sizes first, and texts compared without printing megabytes.
            ASSERT_EQ(library.channels().size(), 1);
            const EpgChannel &channel = library.channels().begin()->second;
            EXPECT_EQ(channel.id.size(), c.keptUnits);
            EXPECT_TRUE(library.channels().begin()->first == kept && channel.id == kept);
            ASSERT_TRUE(channel.name);
            EXPECT_EQ(channel.name->size(), 2'048);
            EXPECT_TRUE(*channel.name == QString(2'048, QLatin1Char('N')));
            ASSERT_TRUE(channel.icon);
            EXPECT_EQ(channel.icon->size(), 2'101'248);
            EXPECT_TRUE(QString::fromUtf8(icon).startsWith(*channel.icon));

            ASSERT_EQ(library.programs().size(), 1);
            const EpgProgramList *list = library.programs().find(kept);
            ASSERT_TRUE(list);
            EXPECT_EQ(titles(*list), (QStringList{QStringLiteral("First"), QStringLiteral("Second")}));
            EXPECT_TRUE(list->at(0).ch == kept && list->at(1).ch == kept);

            // A list's channel with the same long id, cut as the list cuts it, finds them.
            auto attributes = std::make_shared<ContentAttributes>();
            attributes->insert(QStringLiteral("tvg-id"), kept);
            const EpgProgramsIndex index = EpgProgramsIndex::fromLibrary(library);
            EXPECT_EQ(titles(index.lookup(ContentVisualItem(QStringLiteral("Other"), attributes))),
                      (QStringList{QStringLiteral("First"), QStringLiteral("Second")}));
        }
    }
}

// One channel flooded with overlapping programmes: the first 10,440 in document order
// are kept (a one-minute programme for each minute of 174 hours); other channels keep
// theirs.
TEST(XmltvGuideBounds, AChannelKeepsAtMostItsFirst10440Programmes)
{
    const int written = 10'500;
    QByteArray body;
    body.reserve(written * 140);
    for (int n = 0; n < written; ++n)
        body += programme("flood", n % 3'000, "P" + QByteArray::number(n));
    body += programme("quiet", 0, "Q0") + programme("quiet", 1, "Q1");
    std::set<QString> expected;
    for (int n = 0; n < 10'440; ++n)
        expected.insert(QStringLiteral("P%1").arg(n));

    for (const Path &path : kPaths) {
        SCOPED_TRACE(path.what);
        const EpgLibrary library = parsed(document(path, body));
        const EpgProgramList *flood = library.programs().find(QStringLiteral("flood"));
        ASSERT_TRUE(flood);
        ASSERT_EQ(flood->size(), 10'440);
        const QStringList keptTitles = titles(*flood);
        EXPECT_EQ(std::set<QString>(keptTitles.begin(), keptTitles.end()), expected);
        EXPECT_TRUE(std::is_sorted(flood->begin(), flood->end(),
                                   [](const EpgProgram &a, const EpgProgram &b) { return a.start < b.start; }));
        const EpgProgramList *quiet = library.programs().find(QStringLiteral("quiet"));
        ASSERT_TRUE(quiet);
        EXPECT_EQ(titles(*quiet), (QStringList{QStringLiteral("Q0"), QStringLiteral("Q1")}));
    }
}

// More channels than any list could show: the first 200,000 of the channel list and
// the first 200,000 ids of programmes are kept; those already kept still take a later
// value or programme.
TEST(XmltvGuideBounds, AGuideKeepsAtMostItsFirst200000Channels)
{
    const int written = 200'010;
    QByteArray body;
    body.reserve(written * 130);
    for (int n = 0; n < written; ++n) {
        const QByteArray number = QByteArray::number(n);
        body += "<channel id=\"c" + number + "\"/>\n";
        body += programme("p" + number, n % 3'000, "T" + number);
    }
    body += "<channel id=\"c0\"><display-name>Again</display-name></channel>\n";
    body += "<channel id=\"late\"><display-name>Late</display-name></channel>\n";
    body += programme("p0", 10, "T0 again") + programme("late", 10, "Late");

    for (const Path &path : kPaths) {
        SCOPED_TRACE(path.what);
        const EpgLibrary library = parsed(document(path, body));
        const EpgChannelMap &channels = library.channels();
        ASSERT_EQ(channels.size(), 200'000);
        EXPECT_EQ(channels.keys().back(), QStringLiteral("c199999"));
        EXPECT_FALSE(channels.contains(QStringLiteral("c200000")));
        EXPECT_FALSE(channels.contains(QStringLiteral("late")));
        EXPECT_EQ(channels.find(QStringLiteral("c0"))->name, QStringLiteral("Again"));

        const EpgProgramMap &programs = library.programs();
        ASSERT_EQ(programs.size(), 200'000);
        EXPECT_EQ(programs.keys().back(), QStringLiteral("p199999"));
        EXPECT_FALSE(programs.contains(QStringLiteral("p200000")));
        EXPECT_FALSE(programs.contains(QStringLiteral("late")));
        EXPECT_EQ(titles(*programs.find(QStringLiteral("p0"))), (QStringList{QStringLiteral("T0"), QStringLiteral("T0 again")}));
    }
}

} // namespace guide_bounds_test
