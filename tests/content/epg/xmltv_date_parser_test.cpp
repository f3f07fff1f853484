#include "content/epg/xmltv_date_parser.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace tesk;

namespace {

qint64 utc(int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC).toMSecsSinceEpoch();
}

struct Case {
    const char *text;
    std::optional<qint64> expected;
};

TEST(XmltvDateParser, ReadsFourteenDigitsAndTheFirstOffsetAnywhere)
{
    const Case cases[] = {
        {"20260101120000", utc(2026, 1, 1, 12, 0)},
        {"20260101120000 +0130", utc(2026, 1, 1, 10, 30)},
        {"20260101120000 -0500", utc(2026, 1, 1, 17, 0)},
        {"20260101120000 GMT+0100", utc(2026, 1, 1, 11, 0)},
        {"20260101120000+0100", utc(2026, 1, 1, 11, 0)},
        {"20261301120000", utc(2027, 1, 1, 12, 0)},    // month 13 is January of the next year
        {"20260131236000", utc(2026, 2, 1, 0, 0)},     // minute 60 carries through the day and the month
        {"20240229000000 +0000", utc(2024, 2, 29, 0, 0)},
        {"20260101120000 +01", utc(2026, 1, 1, 12, 0)}, // no four digits: UTC
        {"20260101120000 +01ab", utc(2026, 1, 1, 12, 0)},
        {"20260101120000 -0100+0200", utc(2026, 1, 1, 13, 0)}, // the first offset counts
        {"2026010112000", std::nullopt},               // 13 characters
        {"2026O101120000", std::nullopt},              // a letter in the first 14
        {"", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(XmltvDateParser::tryParse(std::optional<QString>(QString::fromLatin1(c.text))), c.expected);
        EXPECT_EQ(XmltvDateParser::tryParseUtf8(c.text), c.expected);
    }
    EXPECT_EQ(XmltvDateParser::tryParse(std::optional<QString>()), std::nullopt);
}

TEST(XmltvDateParser, LiveGuideReadingTakesAnOffsetOnlyAfterASeparator)
{
    const Case cases[] = {
        {"20260101120000 +0100", utc(2026, 1, 1, 11, 0)},
        {"20260101120000+0100", utc(2026, 1, 1, 12, 0)}, // no separator: read as UTC
        {"  20260101120000 -0230  ", utc(2026, 1, 1, 14, 30)},
        {"20260101120000 GMT+0100", utc(2026, 1, 1, 12, 0)}, // "GMT+0100" holds no readable offset
        {"20260101120000 +01", utc(2026, 1, 1, 12, 0)},
        {"20261301120000", utc(2027, 1, 1, 12, 0)},
        {"2026010112000", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(XmltvDateParser::tryParseAfterSeparator(c.text), c.expected);
    }
}

} // namespace

namespace {

TEST(XmltvStampMemo, ReadsEachStampAsTheParserDoesWhateverCameBefore)
{
    // In this order each reading follows one of the same day, of another day, or a
    // stamp of another shape.
    const Case cases[] = {
        {"20260101120000 +0130", utc(2026, 1, 1, 10, 30)},
        {"20260101235959 +0000", utc(2026, 1, 1, 23, 59, 59)},
        {"20260101000000", utc(2026, 1, 1, 0, 0)},
        {"20260101120000 -0500", utc(2026, 1, 1, 17, 0)},
        {"20260102003000 +0100", utc(2026, 1, 1, 23, 30)},
        {"20260101993000", utc(2026, 1, 5, 3, 30)},    // hour 99 carries into later days
        {"20260101-10000", utc(2026, 1, 1, 9, 0)},    // a sign in a field, and the offset "-1000"
        {"2026010112000x", std::nullopt},
        {"2026/101120000 +0000", std::nullopt},        // the bytes either side of the digits
        {"20260101:20000", std::nullopt},
        {"20260101120000 +01:0", utc(2026, 1, 1, 12, 0)},
        {"20260101120000 GMT+0100", utc(2026, 1, 1, 11, 0)},
        {"20261301120000 +0000", utc(2027, 1, 1, 12, 0)},
        {"20261301120000 +00a0", utc(2027, 1, 1, 12, 0)}, // no four digits: UTC
        {"20260101120000 +0000", utc(2026, 1, 1, 12, 0)},
        {"20240229000000 +0000", utc(2024, 2, 29, 0, 0)},
    };
    XmltvStampMemo memo;
    for (int round = 0; round < 2; ++round) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.text);
            EXPECT_EQ(memo.read(c.text), XmltvDateParser::tryParseUtf8(c.text));
            EXPECT_EQ(memo.read(c.text), c.expected);
        }
    }
}

} // namespace
