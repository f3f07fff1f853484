/*
 * Reads date texts and panel JSON values through tables of input and expected result, where an
 * empty optional means the input must be refused. Dates are compared as instants, JSON values both
 * as text and as integer.
 */
#include "content/utils/iso_date_time.h"
#include "content/utils/json_text.h"

#include <gtest/gtest.h>

using namespace tesk;

TEST(IsoDateTime, LenientReadOfDatesTimesAndZones)
{
    const auto local = [](int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime);
    };
    // The rows are compared by epoch milliseconds, so the zone a value is expressed in does not
    // matter, just the instant.
    const auto utc = [](int y, int mo, int d, int h = 0, int mi = 0) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC).toLocalTime();
    };
    struct Case {
        const char *text;
        std::optional<QDateTime> time;
    };
    // The offset is taken off to reach UTC: 10:20+0130 is 08:50 and 10:20-05:00 is 15:20. Excess
    // days and months roll over: 30 February 2026 is two days past the 28th, so 2 March, and month
    // 13 is January 2027.
    const Case cases[] = {
        {"2026-03-01", local(2026, 3, 1)},
        {"20260301", local(2026, 3, 1)},
        {"2026-03-01 10:20", local(2026, 3, 1, 10, 20)},
        {"2026-03-01T10:20:30.5", local(2026, 3, 1, 10, 20, 30, 500)},
        {"2026-03-01T10:20:30Z", utc(2026, 3, 1, 10, 20).addSecs(30)},
        {"2026-03-01T10:20+0130", utc(2026, 3, 1, 8, 50)},
        {"2026-03-01T10:20:00-05:00", utc(2026, 3, 1, 15, 20)},
        {"2026-02-30", local(2026, 3, 2)},
        {"2026-13-01", local(2027, 1, 1)},
        {"2026-3-1", std::nullopt},
        {"01/03/2026", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = IsoDateTime::parse(QString::fromUtf8(c.text));
        ASSERT_EQ(parsed.has_value(), c.time.has_value());
        if (parsed) {
            EXPECT_EQ(parsed->toMSecsSinceEpoch(), c.time->toMSecsSinceEpoch());
        }
    }
    EXPECT_EQ(IsoDateTime::format(local(2026, 1, 2, 3, 4, 5, 6)), QStringLiteral("2026-01-02T03:04:05.006"));
}

TEST(JsonText, TextFormsAndIntegersOfPanelValues)
{
    struct Case {
        const char *json;
        const char *text;
        std::optional<qint64> integer;
    };
    // The text form keeps a number as written, ".0" included, and the blanks inside quotes. The
    // integer form ignores those blanks but refuses a fraction or an exponent, even where the
    // value is whole.
    const Case cases[] = {
        {R"("1767225600")", "1767225600", 1767225600},
        {"1767225600", "1767225600", 1767225600},
        {"1767225600.0", "1767225600.0", std::nullopt},
        {"1.5", "1.5", std::nullopt},
        {R"(" 12 ")", " 12 ", 12},
        {R"("-3")", "-3", -3},
        {R"("1e3")", "1e3", std::nullopt},
        {"null", "null", std::nullopt},
        {"true", "true", std::nullopt},
        {R"("")", "", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        const Json value = Json::parse(c.json);
        EXPECT_EQ(JsonText::textForm(value).toStdString(), c.text);
        EXPECT_EQ(JsonText::integer(value), c.integer);
    }
}
