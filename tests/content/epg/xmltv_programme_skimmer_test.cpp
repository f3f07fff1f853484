/*
 * Checks that the skimmer drops programmes outside the window before the reader sees them, without
 * changing what the guide keeps or whether it fails. A snippet is placed between two kept
 * programmes; skim feeds the result through a skimmer into a reader whose events EventLog writes
 * down, while parseGuide runs the full parser. The tests look at the drop count, the log, the
 * titles and the errors, often with the input cut at each offset. EventLog also supplies the depth
 * that tells the skimmer whether it is inside the root.
 */
#include "content/epg/xmltv_programme_skimmer.h"

#include "content/epg/xmltv_document_parser.h"
#include "support/qt_printing.h"
#include "support/skimmer_feed.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <string>

using namespace tesk;

namespace {

// The window around 2026-01-01 12:00 UTC, 48 hours ahead.
const qint64 kSkimNow = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch();
// Runs from 2026-01-01 06:00 to 2026-01-03 12:00 UTC.
const EpgWindow kSkimWindow{kSkimNow - 6 * 3'600'000, kSkimNow + 48 * 3'600'000};

const char *const kInside = R"(channel="a" start="20260101130000 +0000" stop="20260101140000 +0000")";
// Starts two days and an hour after the window's end, so its time alone is reason to drop it.
const char *const kAfter = R"(channel="a" start="20260105130000 +0000" stop="20260105140000 +0000")";

// Nothing is escaped, so a test can pass malformed attributes or content.
QByteArray programmeWith(const char *attributes, const QByteArray &inner)
{
    return QByteArray("<programme ") + attributes + ">" + inner + "</programme>";
}

// The guide's frame with a kept programme before and after the one under test. An
// external DTD makes an unknown entity a skipped one instead of an error.
QByteArray guideAround(const QByteArray &middle, bool externalDtd = true)
{
    // Without the DTD its line stays, but empty, so line numbers do not depend on externalDtd.
    return "<?xml version=\"1.0\"?>\n" + QByteArray(externalDtd ? "<!DOCTYPE tv SYSTEM \"xmltv.dtd\">" : "") + "\n<tv>\n  "
        + programmeWith(kInside, "<title>Before</title>") + "\n  " + middle + "\n  "
        + programmeWith(kInside, "<title>After</title>") + "\n</tv>\n";
}

XmltvParseResult parseGuide(const QByteArray &xml)
{
    return parseXmltvDocument(XmltvParseInput{xml, false, kSkimWindow, 64 << 20});
}

// Gives the titles in the order the library's list holds them; a channel that is absent gives an
// empty list.
QStringList titlesOf(const XmltvParseResult &result, const char *channel)
{
    QStringList out;
    if (const EpgProgramList *list = result.library.programs().find(QString::fromUtf8(channel))) {
        for (const EpgProgram &p : *list)
            out << p.title;
    }
    return out;
}

// Writes down what the reader reports, as the guide's builder would be asked: a
// programme may go anywhere inside the root.
class EventLog final : public XmlEventHandler {
public:
    void startElement(std::string_view name, const char **attributes, bool) override
    {
        ++depth;
        log += "<" + std::string(name);
        // Names and values alternate and a null name ends the array, hence the step of two. Values
        // are logged without quotes, and a search in the log must be written the same way.
        for (const char **at = attributes; *at; at += 2)
            log += " " + std::string(at[0]) + "=" + std::string(at[1]);
        log += ">";
    }
    void endElement(std::string_view name) override
    {
        --depth;
        log += "</" + std::string(name) + ">";
    }
    // White space between elements may go with a dropped programme: only the rest is
    // written down.
    void text(std::string_view piece) override
    {
        // A piece with something else in it is kept together with its blanks. Pieces are joined
        // without a mark, so the log does not show where the reader split a text.
        if (piece.find_first_not_of(" \t\r\n") != std::string_view::npos)
            log += piece;
    }

    // Read by the predicate in skim during feeding. It is 0 until the root opens, so a programme
    // that is itself the root is not dropped.
    int depth = 0;
    std::string log;
};

struct Skimmed {
    bool ok = false;
    std::string log;
    qint64 dropped = 0;
    QString error;
};

// The document given in two pieces cut at `cut` (none: whole).
Skimmed skim(const QByteArray &xml, qsizetype cut = -1)
{
    EventLog log;
    XmlEventReader reader(log);
    // takeKeptProgrammes is not called here, so this skimmer hands out no kept programme and the
    // run is about dropping. The log has to outlive both the reader and the skimmer, which refer
    // to it.
    XmltvProgrammeSkimmer skimmer(reader, kSkimWindow, [&log] { return log.depth >= 1; });
    const bool ok = feedSkimmerInTwo(skimmer, xml, cut);
    return {ok, log.log, skimmer.droppedProgrammes(), reader.errorText()};
}

// Programmes outside the window whose bytes are well-formed in the less common ways.
const QByteArray kOddButWellFormed[] = {
    programmeWith(kAfter, "<title lang='es'>A &amp; B &lt;&gt;&quot;&apos; &#233;&#x1F600;</title>"),
    programmeWith(kAfter, "<desc><![CDATA[<b>raw</b> & ]] text]]></desc><!-- a - comment -->"),
    programmeWith(kAfter, "<icon src=\"http://x/?a=1&amp;b=2\"\n  width = '3' /><sub><x:y/></sub>"),
    QByteArray("<programme ") + kAfter + "/>",
    QByteArray("<programme\n  ") + kAfter + "\n>\n<title>Lines\nof text</title>\n</programme >",
    programmeWith(R"(start="20260101130000" stop="20260101140000")", "<title>No channel</title>"),
    programmeWith(R"(channel="a" start="2026-01-01" stop="20260101140000")", "<title>Bad start</title>"),
    programmeWith(kAfter, "<title>Caf\xC3\xA9 \xE2\x82\xAC ]> ></title>"),
};

// Checks the drop from three sides: the count, the absence of the programme from the reader's
// events, and the titles that the full parser keeps.
TEST(XmltvProgrammeSkimmer, DropsWellFormedProgrammesOutsideTheWindowUnread)
{
    for (const QByteArray &odd : kOddButWellFormed) {
        const QByteArray xml = guideAround(odd);
        SCOPED_TRACE(xml.toStdString());
        const Skimmed whole = skim(xml);
        ASSERT_TRUE(whole.ok) << whole.error.toStdString();
        // Two of the cases have times on 1 January but no channel, or a start written as
        // 2026-01-01, and they are dropped as well.
        EXPECT_EQ(whole.dropped, 1);
        // Follows the log's unquoted form and the start in kAfter. The two cases with other
        // attributes cannot match it, so for them the count above carries the check.
        EXPECT_EQ(whole.log.find("<programme channel=a start=20260105"), std::string::npos);
        // Wherever a piece ends, the reader is told the same.
        for (qsizetype cut = 0; cut <= xml.size(); ++cut) {
            const Skimmed split = skim(xml, cut);
            ASSERT_TRUE(split.ok) << "cut at " << cut;
            // Comparing logs, not just counts, catches events lost or repeated at the border
            // between the two pieces.
            ASSERT_EQ(split.log, whole.log) << "cut at " << cut;
            ASSERT_EQ(split.dropped, 1) << "cut at " << cut;
        }
        const XmltvParseResult parsed = parseGuide(xml);
        ASSERT_EQ(parsed.outcome, XmltvParseResult::Outcome::Ok) << parsed.error.toStdString();
        // Both neighbours survive, so the drop did not reach beyond the programme's own bytes.
        EXPECT_EQ(titlesOf(parsed, "a"), (QStringList{QStringLiteral("Before"), QStringLiteral("After")}));
    }
}

// Apart from the first case, these programmes lie outside the window or on another channel, yet
// hold something the skimmer cannot settle from the bytes. It must drop none of them, and the
// guide must still come out right once the reader has decided.
TEST(XmltvProgrammeSkimmer, LeavesToTheReaderWhatItMustSee)
{
    struct Case {
        const char *why;
        QByteArray middle;
        QStringList titles;
    };
    const QString before = QStringLiteral("Before");
    const QString after = QStringLiteral("After");
    // In the nested case the outer programme is outside the window and the inner one inside it, so
    // dropping the outer would lose Nested. The channel a&amp; reads as "a&", so its title is not
    // among those of a.
    const Case cases[] = {
        {"inside the window", programmeWith(kInside, "<title>Kept</title>"), {before, QStringLiteral("Kept"), after}},
        {"a channel inside", programmeWith(kAfter, "<channel id=\"x\"/>"), {before, after}},
        {"a programme inside", programmeWith(kAfter, programmeWith(kInside, "<title>Nested</title>")),
         {before, QStringLiteral("Nested"), after}},
        {"an entity the check does not know", programmeWith(kAfter, "<title>&nbsp;</title>"), {before, after}},
        {"a processing instruction", programmeWith(kAfter, "<?pi inside?>"), {before, after}},
        {"a reference in the channel",
         programmeWith(R"(channel="a&amp;" start="20260101130000" stop="20260101140000")", "<title>Amp</title>"),
         {before, after}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const Skimmed skimmed = skim(guideAround(c.middle));
        EXPECT_EQ(skimmed.dropped, 0);
        const XmltvParseResult parsed = parseGuide(guideAround(c.middle));
        ASSERT_EQ(parsed.outcome, XmltvParseResult::Outcome::Ok) << parsed.error.toStdString();
        // Even when the skimmer drops nothing, the programmes outside the window stay out of the
        // guide.
        EXPECT_EQ(titlesOf(parsed, "a"), c.titles);
    }
    // A programme is text of the title it sits in: it stays for the reader.
    const QByteArray inTitle =
        "<tv>" + programmeWith(kInside, "<title>A" + programmeWith(kAfter, "<title>B</title>") + "C</title>") + "</tv>";
    // The inner title's text counts towards the outer title, so dropping the inner programme would
    // give AC.
    EXPECT_EQ(titlesOf(parseGuide(inTitle), "a"), QStringList{QStringLiteral("ABC")});
    // Before the root, a programme is the root.
    EXPECT_EQ(skim(programmeWith(kAfter, "<title>Root</title>")).dropped, 0);
}

// Broken XML has to fail the guide even in a programme that would be dropped, wherever the input
// is cut.
TEST(XmltvProgrammeSkimmer, AMalformedProgrammeOutsideTheWindowStillFailsTheGuide)
{
    // XML allows no two hyphens in a row inside a comment, which also rules out one that closes
    // with three. The bytes EF BF BF are U+FFFF, which is not an XML character.
    const QByteArray bad[] = {
        programmeWith(kAfter, "<title>T</titel>"),
        programmeWith(kAfter, "<title>a & b</title>"),
        programmeWith(kAfter, "<title>&undefined;</title>"),
        programmeWith(kAfter, "<title>&#0;</title>"),
        programmeWith(kAfter, "<title>&#xFFFE;</title>"),
        programmeWith(kAfter, "<title>\x01</title>"),
        programmeWith(kAfter, "<title>\xEF\xBF\xBF</title>"),
        programmeWith(kAfter, "<title>a ]]> b</title>"),
        programmeWith(kAfter, "<!-- a -- b -->"),
        programmeWith(kAfter, "<!-- a --->"),
        programmeWith(kAfter, "<title lang=es>T</title>"),
        programmeWith(kAfter, "<title lang=\"a<b\">T</title>"),
        programmeWith(kAfter, "<title>T</title"),
        programmeWith(kAfter, "<title>T"),
        programmeWith(kAfter, "<title a=\"1\" a=\"2\">T</title>"),
        programmeWith(kAfter, "<title a=\"1\"b=\"2\">T</title>"),
        programmeWith(kAfter, "<1title>T</1title>"),
        QByteArray("<programme channel=\"a\" channel=\"b\" start=\"20260105130000\" stop=\"20260105140000\"/>"),
        QByteArray("<programme ") + kAfter + "><title>Unclosed</title>",
    };
    for (const QByteArray &middle : bad) {
        // No DTD here, so that &undefined; is an error and not a skipped entity.
        const QByteArray xml = guideAround(middle, false);
        SCOPED_TRACE(xml.toStdString());
        EXPECT_EQ(parseGuide(xml).outcome, XmltvParseResult::Outcome::Malformed);
        for (qsizetype cut = 0; cut <= xml.size(); ++cut)
            ASSERT_FALSE(skim(xml, cut).ok) << "cut at " << cut;
    }
}

TEST(XmltvProgrammeSkimmer, TheComplaintNamesTheLineOfTheWholeDocument)
{
    const QByteArray dropped = programmeWith(kAfter, "\n<title>One\nTwo</title>\n");
    // Lines: 1 declaration, 2 doctype, 3 <tv>, 4 the kept one, 5-8 the dropped one,
    // 9 empty, 10 the mismatched end tag.
    const QByteArray xml = guideAround(dropped + "\n\n<bad></tv>");
    const Skimmed skimmed = skim(xml);
    ASSERT_FALSE(skimmed.ok);
    // Shows that the programme really was dropped before the error; otherwise the line number
    // would say nothing about dropped lines.
    EXPECT_EQ(skimmed.dropped, 1);
    EXPECT_TRUE(skimmed.error.endsWith(QStringLiteral(" at line 10"))) << skimmed.error.toStdString();
}

// An entity declared inside the document can be resolved by the reader but not by the skimmer's
// check, so with such a subset the skimmer must stand aside.
TEST(XmltvProgrammeSkimmer, AnInternalSubsetLeavesEverythingToTheReader)
{
    const QByteArray xml = "<!DOCTYPE tv [<!ENTITY nbsp \"&#160;\">]><tv>"
        + programmeWith(kAfter, "<title>&nbsp;</title>") + programmeWith(kInside, "<title>Kept&nbsp;</title>")
        + "</tv>";
    // The first programme is outside the window and would be a candidate for dropping without the
    // subset.
    EXPECT_EQ(skim(xml).dropped, 0);
    const XmltvParseResult parsed = parseGuide(xml);
    ASSERT_EQ(parsed.outcome, XmltvParseResult::Outcome::Ok) << parsed.error.toStdString();
    // The reader's road leaves out the programme of 5 January, and nothing of the no-break space
    // remains at the end of the title.
    EXPECT_EQ(titlesOf(parsed, "a"), QStringList{QStringLiteral("Kept")});
}

} // namespace
