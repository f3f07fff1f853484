/*
 * Checks that programmes inside the window come out the same whether the skimmer takes them from
 * the bytes or the event reader reads them. A snippet is put in the middle of a small guide, which
 * can go down three roads: take drives a skimmer directly and counts what it took, parseGuide runs
 * the full parser, and parseGuide on the reference form makes the reader do the work alone. The
 * tests then compare programme lists, whole libraries or error texts. Cutting the input in two
 * shows that a result does not depend on where a chunk ends.
 */
#include "content/epg/xmltv_document_parser.h"
#include "content/epg/xmltv_programme_skimmer.h"

#include "support/qt_printing.h"
#include "support/skimmer_feed.h"
#include "support/xmltv_generator.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tesk;

// Kept programmes read by the skimmer itself must give the guide exactly what the
// event reader gives for the same bytes.
namespace kept_programme_test {

// The window around 2026-01-01 12:00 UTC, 48 hours ahead.
const qint64 kNow = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch();
// Six hours back and 48 ahead, at 3,600,000 ms an hour: from 2026-01-01 06:00 to 2026-01-03 12:00
// UTC.
const EpgWindow kWindow{kNow - 6 * 3'600'000, kNow + 48 * 3'600'000};

// Starts one hour after kNow, well inside the window. Channel a is the one referenceList looks up,
// so a case with other attributes must still resolve to that channel for its programme to be
// compared.
const char *const kKept = R"(channel="a" start="20260101130000 +0000" stop="20260101140000 +0000")";

// Both arguments go in as written, with no escaping, so that a case can hold broken tags, odd
// quoting or raw control bytes.
QByteArray keptProgramme(const QByteArray &inner, const char *attributes = kKept)
{
    return QByteArray("<programme ") + attributes + ">" + inner + "</programme>";
}

// A guide with a kept programme before and after the one under test. The reference
// form declares an internal subset, which leaves the whole document to the reader; the
// plain one declares only the external subset, so that both skip an unknown entity.
QByteArray guideWith(const QByteArray &middle, bool reference = false)
{
    const QByteArray doctype = reference ? R"(<!DOCTYPE tv SYSTEM "xmltv.dtd" [<!ENTITY unused "u">]>)"
                                         : R"(<!DOCTYPE tv SYSTEM "xmltv.dtd">)";
    return "<?xml version=\"1.0\"?>\n" + doctype + "\n<tv>\n  " + keptProgramme("<title>Before</title>") + "\n  "
        + middle + "\n  " + keptProgramme("<title>After</title>") + "\n</tv>\n";
}

XmltvParseResult parseGuide(const QByteArray &xml)
{
    // The false marks the bytes as plain rather than gzip.
    return parseXmltvDocument(XmltvParseInput{xml, false, kWindow, 64 << 20});
}

// Follows the reader's depth as the guide's builder does: a programme may be read by
// the skimmer anywhere inside the root.
class DepthOnly final : public XmlEventHandler {
public:
    // Starts and ends must balance, an empty element's included, for the depth to be back at 1
    // after a child of the root.
    void startElement(std::string_view, const char **, bool) override { ++depth; }
    void endElement(std::string_view) override { --depth; }
    void text(std::string_view) override {}
    // 0 before the root opens and 1 between its direct children; the predicate in take reads it
    // while the document is being fed.
    int depth = 0;
};

// Builds the guide's form of a programme from what the skimmer hands out, so that the two lists
// can be compared with ==. The channel comes as UTF-8 bytes with a length; fromUtf8 makes a string
// of its own from them, so the list does not depend on those bytes after the callback returns.
EpgProgram programOf(const SkimmedProgramme &skimmed)
{
    EpgProgram program;
    program.ch = QString::fromUtf8(skimmed.channel.data(), qsizetype(skimmed.channel.size()));
    program.start = skimmed.start;
    program.stop = skimmed.stop;
    program.title = skimmed.title;
    program.desc = skimmed.desc;
    program.cat = skimmed.category;
    return program;
}

struct Taken {
    bool ok = false;
    EpgProgramList programs; // those with a title, as the guide keeps them
    // Counts untitled programmes as well: in the case without a title it is 3 while programs holds
    // 2.
    qint64 taken = 0;
    QString error;
};

// The document given to a taking skimmer in two pieces cut at `cut` (none: whole).
Taken take(const QByteArray &xml, qsizetype cut = -1)
{
    // The order of these three matters: the reader is given the handler, and the skimmer is given
    // the reader and a predicate on the same handler, so the handler must outlive both and the
    // reader must outlive the skimmer.
    DepthOnly depth;
    XmlEventReader reader(depth);
    XmltvProgrammeSkimmer skimmer(reader, kWindow, [&depth] { return depth.depth >= 1; });
    Taken out;
    skimmer.takeKeptProgrammes([&out](SkimmedProgramme &programme) {
        if (!programme.title.isEmpty())
            out.programs.append(programOf(programme));
    });
    // Feeding starts after the callback is in place, so that the first kept programme is handed
    // out too.
    out.ok = feedSkimmerInTwo(skimmer, xml, cut);
    out.taken = skimmer.takenProgrammes();
    // A complaint about the document is the reader's, even though the skimmer stands in front of
    // it.
    out.error = reader.errorText();
    return out;
}

// Looks up the channel of kKept. A missing channel gives an empty list, so a comparison fails with
// a readable difference instead of following a null pointer.
EpgProgramList referenceList(const XmltvParseResult &result)
{
    const EpgProgramList *list = result.library.programs().find(QStringLiteral("a"));
    return list ? *list : EpgProgramList();
}

struct Case {
    const char *what;
    QByteArray middle;
};

// Kept programmes whose bytes the strict check knows, in the less common ways.
const Case kKnown[] = {
    {"entities and character references",
     keptProgramme("<title lang=\"es\">A &amp; B &lt;&gt;&quot;&apos; &#233;&#x1F600;&#65;</title>"
                   "<desc>&#x3C;b&#x3e; &#32;&#10;</desc>")},
    {"CDATA", keptProgramme("<title><![CDATA[<b>raw</b> & ]] text]]></title><desc>x<![CDATA[ y ]]>z</desc>"
                            "<category><![CDATA[]]>Film<![CDATA[ ]]></category>")},
    {"attributes in another order",
     keptProgramme("<title>Order</title>", R"(stop="20260101140000 +0000" channel="a" start="20260101130000 +0000")")},
    {"odd white space in the tags",
     "<programme\n\tstart = '20260101130000 +0000'\r\n channel='a'   stop=\"20260101140000 +0000\"\n  lang='x\"y' >"
     "<title\n>Spaced tags</title  ><desc >D</desc\n></programme\n>"},
    {"white space around and inside texts",
     keptProgramme("\n  <title>  \n Spaced \t title \n</title>\n  <category>  Drama </category>\n")},
    {"line ends", keptProgramme("<title>One\r\nTwo\rThree\n</title>"
                                "<desc>a\r\n<![CDATA[b\r\nc\r]]>&#13;&#10;d\r&#10;e</desc>")},
    {"nested text", keptProgramme("<title>A<b>B<i lang='x'>C</i></b>D<br/>E</title>")},
    {"the first non-blank of each kind",
     keptProgramme("<title>  </title><title/><title>Second</title><title>Third</title><desc></desc><desc>D1</desc>"
                   "<desc>D2</desc><category> </category><category>C1</category><category>C2</category>")},
    {"fields that are not direct children",
     keptProgramme("<sub><title>Not direct</title></sub><title>Direct</title><episode-num system=\"x\">S1</episode-num>"
                   "<credits><desc>Nested desc</desc></credits>")},
    {"comments", keptProgramme("<!-- before --><title>A<!-- - inside -->B</title><!--after-->")},
    {"brackets and quotes in text", keptProgramme("<title>a ]] b > c ]> \"d\" 'e'</title>")},
    {"text beyond ASCII",
     keptProgramme("<title>\xC2\xA0" "Caf\xC3\xA9 \xE2\x82\xAC \xEF\xBF\xBD\xE2\x80\x83</title><desc>\xF0\x9F\x98\x80</desc>")},
    {"empty elements with attributes",
     keptProgramme("<icon src=\"http://x/?a=1&amp;b=2\" width = '3' /><title lang='en'/><title>T</title>")},
    {"a category that is blank once trimmed", keptProgramme("<title>T</title><category>&#32;&#9;</category>")},
    {"no title", keptProgramme("<desc>Only a description</desc>")},
    {"an empty programme", QByteArray("<programme ") + kKept + "/>"},
};

// Takes the known cases down three roads: the reader alone as the reference, the bare skimmer,
// then the full parser. The skimmer's run is repeated with the document cut at each offset from 0
// to its size; those two ends leave one piece empty.
TEST(XmltvKeptProgramme, ReadByTheSkimmerAsTheReaderReadsIt)
{
    for (const Case &c : kKnown) {
        SCOPED_TRACE(c.what);
        const QByteArray xml = guideWith(c.middle);
        const XmltvParseResult reference = parseGuide(guideWith(c.middle, true));
        ASSERT_EQ(reference.outcome, XmltvParseResult::Outcome::Ok) << reference.error.toStdString();
        const Taken whole = take(xml);
        ASSERT_TRUE(whole.ok) << whole.error.toStdString();
        // The programmes before, under test and after. The count is needed beside the lists: if
        // the untitled case went to the reader, the list would look the same, and just the count
        // would show that the skimmer had not taken it.
        EXPECT_EQ(whole.taken, 3);
        EXPECT_EQ(whole.programs, referenceList(reference));
        // Wherever a piece ends, the same programmes are taken.
        for (qsizetype cut = 0; cut <= xml.size(); ++cut) {
            // The ASSERTs below end the test at the first bad offset, so one mistake does not fill
            // the output with a failure per cut.
            const Taken split = take(xml, cut);
            ASSERT_TRUE(split.ok) << "cut at " << cut;
            ASSERT_EQ(split.taken, 3) << "cut at " << cut;
            ASSERT_EQ(split.programs, whole.programs) << "cut at " << cut;
        }
        const XmltvParseResult parsed = parseGuide(xml);
        ASSERT_EQ(parsed.outcome, XmltvParseResult::Outcome::Ok) << parsed.error.toStdString();
        // Compares whole libraries, channels included, where the check on the skimmer saw just the
        // programmes of channel a.
        EXPECT_EQ(parsed.library, reference.library);
    }
}

// Programmes that the skimmer has to decline and pass on, while the guide still equals the
// reader's. The bare skimmer's list is not compared, since DepthOnly throws away what the reader
// reports; the count and the full parser's library carry the test.
TEST(XmltvKeptProgramme, WhatTheStrictCheckDoesNotKnowGoesToTheReader)
{
    struct Left {
        const char *what;
        QByteArray middle;
        qint64 taken = 2; // the programmes before and after
    };
    // The reference &#97; is the letter a, so that programme still lands under channel a. Nine
    // attributes on one tag or twenty nested elements are more than the strict check takes, though
    // the reader copes with both.
    const Left cases[] = {
        {"an entity it does not know", keptProgramme("<title>Non&nbsp;breaking</title>")},
        {"a processing instruction", keptProgramme("<title>PI<?pi inside?></title>")},
        {"a reference in the channel",
         keptProgramme("<title>Amp</title>", R"(channel="&#97;" start="20260101130000" stop="20260101140000")")},
        {"a tab in a time", keptProgramme("<title>Tab</title>", "channel=\"a\" start=\"20260101130000\t+0000\" "
                                                                "stop=\"20260101140000 +0000\"")},
        {"a name beyond ASCII", keptProgramme("<t\xC3\xADtle>x</t\xC3\xADtle><title>Name</title>")},
        {"many attributes",
         keptProgramme("<title a='1' b='2' c='3' d='4' e='5' f='6' g='7' h='8' i='9'>Many</title>")},
        {"deep nesting", keptProgramme("<title>" + QByteArray("<b>").repeated(20) + "Deep"
                                       + QByteArray("</b>").repeated(20) + "</title>")},
        {"a channel inside", keptProgramme("<title>With channel</title><channel id=\"inner\"/>")},
        // The inner one is read by the skimmer once the reader is inside the outer.
        {"a programme inside", keptProgramme("<title>Outer</title>" + keptProgramme("<title>Inner</title>")), 3},
    };
    for (const Left &c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray xml = guideWith(c.middle);
        const Taken taken = take(xml);
        ASSERT_TRUE(taken.ok) << taken.error.toStdString();
        // A count of 2 means that the middle was left alone while its neighbours were taken, so
        // the skimmer picked up again after it.
        EXPECT_EQ(taken.taken, c.taken);
        const XmltvParseResult parsed = parseGuide(xml);
        const XmltvParseResult reference = parseGuide(guideWith(c.middle, true));
        ASSERT_EQ(parsed.outcome, XmltvParseResult::Outcome::Ok) << parsed.error.toStdString();
        ASSERT_EQ(reference.outcome, XmltvParseResult::Outcome::Ok) << reference.error.toStdString();
        EXPECT_EQ(parsed.library, reference.library);
        // Two equal libraries could both lack the programme under test, so the list must hold at
        // least three. It is not an exact count because the nested case writes four programmes.
        EXPECT_GE(referenceList(parsed).size(), 3);
    }
}

// Taking a programme from the bytes must not let it slip past the rules of well-formed XML: the
// full parser has to call the guide malformed, and the bare skimmer has to fail wherever the input
// is cut.
TEST(XmltvKeptProgramme, AMalformedKeptProgrammeStillFailsTheGuide)
{
    // Some entries sit right at a limit: &#x110000; is one past the last code point, 0x10FFFF, and
    // the bytes EF BF BE are U+FFFE, which XML does not allow as a character. The last entry has
    // no programme end tag, so the mismatch comes up later, at the root's end tag.
    const QByteArray bad[] = {
        keptProgramme("<title>T</titel>"),
        keptProgramme("<title>a & b</title>"),
        keptProgramme("<title>&undefined</title>"),
        keptProgramme("<title>&#0;</title>"),
        keptProgramme("<title>&#xFFFE;</title>"),
        keptProgramme("<title>&#x110000;</title>"),
        keptProgramme("<title>\x01</title>"),
        keptProgramme("<title>\xEF\xBF\xBE</title>"),
        keptProgramme("<title>a ]]> b</title>"),
        keptProgramme("<title>T<!-- a -- b --></title>"),
        keptProgramme("<title>T<![CDATA[ open</title>"),
        keptProgramme("<title lang=es>T</title>"),
        keptProgramme("<title lang=\"a<b\">T</title>"),
        keptProgramme("<title>T</title"),
        keptProgramme("<title>T"),
        keptProgramme("<title a=\"1\" a=\"2\">T</title>"),
        keptProgramme("<title a=\"1\"b=\"2\">T</title>"),
        keptProgramme("<1title>T</1title>"),
        keptProgramme("<title>T</title>", R"(channel="a" start="20260101130000" start="20260101130000" stop="x")"),
        keptProgramme("<title>T</title>", R"(channel="a" start="20260101130000 stop="20260101140000")"),
        QByteArray("<programme ") + kKept + "><title>Unclosed</title>",
    };
    for (const QByteArray &middle : bad) {
        // Without a declared subset an unknown entity is an error, as in most guides.
        QByteArray xml = guideWith(middle);
        // The text must match the plain doctype of guideWith to the letter. Its line break stays
        // behind, so the later lines keep their numbers.
        xml.replace(R"(<!DOCTYPE tv SYSTEM "xmltv.dtd">)", "");
        SCOPED_TRACE(xml.toStdString());
        EXPECT_EQ(parseGuide(xml).outcome, XmltvParseResult::Outcome::Malformed);
        for (qsizetype cut = 0; cut <= xml.size(); ++cut)
            ASSERT_FALSE(take(xml, cut).ok) << "cut at " << cut;
    }
}

// A field longer than a field keeps is cut where the reader cuts it, whichever
// character or reference straddles the cut and wherever a piece ends.
TEST(XmltvKeptProgramme, ALongFieldIsCutAsTheReaderCutsIt)
{
    // The literal is split before the a because \x80a would be read as one longer hex escape. The
    // 15 are 2 + 3 + 4 bytes for the first three characters, 1 for the a, 4 for the reference to
    // U+1F600 and 1 for the ampersand, against 24 bytes as written.
    const QByteArray unit = "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80" "a&#x1F600;&amp;"; // 15 bytes read
    const QString unitText = QStringLiteral("é€😀a😀&");
    // Each padding moves the cut one byte further into the repeated characters.
    for (int pad = 0; pad < 15; ++pad) {
        SCOPED_TRACE(pad);
        // 8,000 units read as 120,000 bytes. Pads 0 to 14 bring the cut to all 15 positions within
        // a unit: a cut before the first byte of a unit with pad 0 falls before the last byte of
        // the previous unit with pad 1.
        const QByteArray text = QByteArray(pad, 'p') + unit.repeated(8000);
        const QString fullText = QString(pad, QLatin1Char('p')) + unitText.repeated(8000);
        const QByteArray middle = keptProgramme("<title>" + text + "</title><desc>" + text + "</desc>");
        const XmltvParseResult reference = parseGuide(guideWith(middle, true));
        ASSERT_EQ(reference.outcome, XmltvParseResult::Outcome::Ok) << reference.error.toStdString();
        const EpgProgramList expected = referenceList(reference);
        // Must hold before expected[1] is read. The three programmes share one start time and stay
        // in document order, so index 1 is the one under test.
        ASSERT_EQ(expected.size(), 3);
        // Being shorter proves that a cut took place, and being a prefix proves that nothing
        // foreign, such as a replacement character, stands at its end.
        EXPECT_LT(expected[1].title.size(), fullText.size());
        EXPECT_TRUE(fullText.startsWith(expected[1].title));
        EXPECT_EQ(expected[1].desc, expected[1].title);
        const QByteArray xml = guideWith(middle);
        // The document has about 384,000 bytes, too many to try each offset for each pad. The cut
        // at a third falls inside the title.
        for (const qsizetype cut : {qsizetype(-1), xml.size() / 3, xml.size() / 2}) {
            const Taken taken = take(xml, cut);
            ASSERT_TRUE(taken.ok) << "cut at " << cut;
            EXPECT_EQ(taken.taken, 3) << "cut at " << cut;
            EXPECT_EQ(taken.programs, expected) << "cut at " << cut;
        }
    }
}

// Lines inside a taken programme must still count in the reader's complaint, for the bare skimmer
// and for the full parser alike.
TEST(XmltvKeptProgramme, TheComplaintStillNamesTheLineOfTheWholeDocument)
{
    const QByteArray kept = keptProgramme("\n<title>One\r\nTwo</title>\r<desc>\n</desc>\n");
    // Lines: 1 declaration, 2 doctype, 3 <tv>, 4 the one before, 5-10 the taken one
    // (a lone "\r" ends a line too), 11 empty, 12 the mismatched end tag.
    const QByteArray middle = kept + "\n\n<bad></tv>";
    const Taken taken = take(guideWith(middle));
    ASSERT_FALSE(taken.ok);
    // The one before and the one with the line ends; the error comes before the last programme is
    // reached.
    EXPECT_EQ(taken.taken, 2);
    EXPECT_TRUE(taken.error.endsWith(QStringLiteral(" at line 12"))) << taken.error.toStdString();
    const XmltvParseResult parsed = parseGuide(guideWith(middle));
    const XmltvParseResult reference = parseGuide(guideWith(middle, true));
    ASSERT_EQ(parsed.outcome, XmltvParseResult::Outcome::Malformed);
    // The message itself must match the reader's, not just the line number at its end.
    EXPECT_EQ(parsed.error, reference.error);
    EXPECT_TRUE(parsed.error.endsWith(QStringLiteral(" at line 12"))) << parsed.error.toStdString();
}

// Goes beyond the hand-written cases with generated guides, and compares the normal road with the
// reader's on the same body; just the doctype differs.
TEST(XmltvKeptProgramme, AGeneratedGuideIsTheReadersToTheByte)
{
    struct Variant {
        const char *what;
        tesk::testing::XmltvGenOptions options;
    };
    tesk::testing::XmltvGenOptions plain;
    plain.channels = 12;
    plain.days = 3;
    // Copied once the channels and days are set, so that the variants have the same size.
    tesk::testing::XmltvGenOptions odd = plain;
    odd.seed = 7;
    odd.latin1Declaration = true;
    odd.badBytes = true;
    tesk::testing::XmltvGenOptions inUtc = plain;
    inUtc.seed = 11;
    inUtc.offsets = false;
    for (const Variant &v : {Variant{"plain", plain}, Variant{"odd bytes", odd}, Variant{"in UTC", inUtc}}) {
        SCOPED_TRACE(v.what);
        const QByteArray xml = tesk::testing::generateXmltv(v.options);
        QByteArray reference = xml;
        const QByteArray doctype = R"(<!DOCTYPE tv SYSTEM "xmltv.dtd">)";
        // Without this exact doctype the replace below would change nothing, both parses would
        // take the same road, and their equality would prove nothing.
        ASSERT_TRUE(reference.contains(doctype));
        reference.replace(doctype, R"(<!DOCTYPE tv SYSTEM "xmltv.dtd" [<!ENTITY unused "u">]>)");
        const XmltvParseResult parsed = parseGuide(xml);
        const XmltvParseResult expected = parseGuide(reference);
        ASSERT_EQ(parsed.outcome, XmltvParseResult::Outcome::Ok) << parsed.error.toStdString();
        ASSERT_EQ(expected.outcome, XmltvParseResult::Outcome::Ok) << expected.error.toStdString();
        // More than ten programmes a channel, 120 in total, so that two nearly empty libraries
        // cannot pass as equal.
        EXPECT_GT(parsed.library.programCount(), 12 * 10);
        EXPECT_EQ(parsed.library, expected.library);
    }
}

} // namespace kept_programme_test
