/*
 * Checks how a fresh probe is compared with a stored one and what of a probe survives JSON. The
 * etag decides if both sides have one, else the length, else the date, and the table's cases step
 * down that order. The two halves meet where a probe that went through JSON must still match a
 * fresh one.
 */
#include "content/network/http_probe_result.h"

#include <gtest/gtest.h>

using namespace tesk;

namespace {
// {} leaves a validator absent, while "" gives an etag that is present but empty; the table needs
// both.
HttpProbeResult probe(std::optional<qint64> length, std::optional<QString> modified, std::optional<QString> etag,
                      int status = 200)
{
    return HttpProbeResult{status, length, std::move(modified), std::move(etag)};
}
const QString kMonday = QStringLiteral("Mon, 05 Jan 2026 10:00:00 GMT");
const QString kTuesday = QStringLiteral("Tue, 06 Jan 2026 10:00:00 GMT");
} // namespace

TEST(HttpProbeResult, TheFirstCommonValidatorDecides)
{
    struct Case {
        const char *what;
        HttpProbeResult fresh;
        std::optional<HttpProbeResult> stored;
        bool matches;
    };
    // A difference is final: lengths 10 and 11 are no match though both dates are Monday. A length
    // of 0 counts as unknown, so two zeros leave the choice to the dates.
    const Case cases[] = {
        {"same etag, other length", probe(10, {}, "abc"), probe(20, {}, "abc"), true},
        {"other etag, same length", probe(10, {}, "abc"), probe(10, {}, "abd"), false},
        {"etag compared exactly (weak prefix kept)", probe({}, {}, "W/\"1\""), probe({}, {}, "\"1\""), false},
        {"one etag empty: lengths decide", probe(10, {}, ""), probe(10, {}, "abc"), true},
        {"lengths differ", probe(10, kMonday, {}), probe(11, kMonday, {}), false},
        {"zero lengths: dates decide", probe(0, kMonday, {}), probe(0, kMonday, {}), true},
        {"zero lengths, nothing else", probe(0, {}, {}), probe(0, {}, {}), false},
        {"dates differ", probe({}, kMonday, {}), probe({}, kTuesday, {}), false},
        {"no validator at all", probe({}, {}, {}), probe({}, {}, {}), false},
        {"nothing stored", probe(10, {}, "abc"), std::nullopt, false},
        {"stored probe was not a success", probe(10, {}, "abc"), probe(10, {}, "abc", 404), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.fresh.matches(c.stored), c.matches);
    }
}

TEST(HttpProbeResult, JsonKeepsOnlyPresentValidatorsAndReadsBackAsASuccess)
{
    EXPECT_EQ(probe({}, {}, "abc", 304).toJson().dump(), R"({"etag":"abc"})");
    EXPECT_EQ(probe({}, {}, {}).toJson().dump(), "{}");
    EXPECT_EQ(probe(5, kMonday, "x").toJson().dump(),
              R"({"contentLength":5,"lastModified":"Mon, 05 Jan 2026 10:00:00 GMT","etag":"x"})");

    const auto fractional = HttpProbeResult::fromJson(Json::parse(R"({"contentLength": 12.7})"));
    ASSERT_TRUE(fractional);
    // The fraction is cut off, not rounded, which would give 13.
    EXPECT_EQ(fractional->contentLength, 12);
    EXPECT_EQ(fractional->statusCode, 200);

    // A stored probe read back matches a fresh one with the same etag.
    const auto stored = HttpProbeResult::fromJson(probe(99, {}, "abc", 206).toJson());
    ASSERT_TRUE(stored);
    // Lengths 1 and 99 differ, but the shared etag decides first.
    EXPECT_TRUE(probe(1, {}, "abc").matches(stored));

    // One field of the wrong type refuses the whole probe, not just that field.
    for (const char *bad : {R"({"contentLength":"12"})", R"({"etag":5})", R"({"lastModified":true})", "[]"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(HttpProbeResult::fromJson(Json::parse(bad)).has_value());
    }
}
