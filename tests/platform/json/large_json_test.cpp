#include "platform/json/large_json.h"

#include "support/needs_glibc_heap.h"
#include "support/peak_memory.h"
#include "support/second_process.h"

#include <gtest/gtest.h>

#include <string>

namespace tesk {
namespace {

// A document read both ways: the same value, members in the same order.
std::string readByBoth(const QByteArray &text, bool &same)
{
    const std::optional<Json> plain = json::parse(text);
    const std::optional<Json> large = json::parseLarge(text);
    same = plain.has_value() == large.has_value() && (!plain || plain->dump() == large->dump());
    return large ? large->dump() : std::string("(malformed)");
}

QByteArray manyMembers(int count, const QByteArray &repeatedAtTheEnd)
{
    QByteArray text = "{";
    for (int i = 0; i < count; ++i)
        text += "\"k" + QByteArray::number(i) + "\":{\"n\":" + QByteArray::number(i) + ",\"n\":" + QByteArray::number(-i) + "},";
    return text + repeatedAtTheEnd + "}";
}

TEST(LargeJson, ReadsEveryDocumentAsTheDomParserDoes)
{
    const QList<QByteArray> texts{
        "{}", "[]", "null", "true", "0", "-12", "18446744073709551615", "1.5e300", "\"t\\u00e9xt \\ud83d\\ude00\"",
        R"({"b":1,"a":2,"b":3})",
        R"({"x":{"y":[1,{"z":null,"z":[true,false]},"w"],"y":{}},"x2":[[],[[]]]})",
        R"([{"scope":"a","payload":{"p":1}},{"scope":"b","payload":null,"updated_at":"2026-01-01T00:00:00Z"}])",
        " \n\t{ \"spaced\" : [ 1 , 2 ] } \n",
        manyMembers(40, "\"k3\":\"again\",\"k39\":7"),
        manyMembers(5000, "\"k0\":[],\"k4999\":{}"),
        // Malformed: each is refused by both.
        "", "{", "{\"a\":}", "[1,]", "{\"a\":1}}", "{\"a\" 1}", "nul", "\"\\x\"", "{}garbage", "\xff",
    };
    for (const QByteArray &text : texts) {
        bool same = false;
        const std::string read = readByBoth(text, same);
        EXPECT_TRUE(same) << text.left(80).toStdString() << " -> " << read.substr(0, 80);
    }
    // A repeated member keeps its first place and takes its last value.
    EXPECT_EQ(json::parseLarge(R"({"b":1,"a":2,"b":3})")->dump(), R"({"b":3,"a":2})");
    const std::optional<Json> large = json::parseLarge(manyMembers(5000, "\"k0\":[]"));
    ASSERT_TRUE(large);
    EXPECT_EQ(large->size(), 5000u);
    EXPECT_EQ(large->begin().key(), "k0");
    EXPECT_TRUE(large->at("k0").is_array());
    EXPECT_EQ(large->at("k4999").dump(), R"({"n":-4999})");
}

} // namespace
} // namespace tesk

namespace tesk {
namespace {

json::Bounds smallBounds()
{
    // A text of 1 MiB at most, a tree of 1 MiB, 8 levels.
    return json::Bounds{1024 * 1024, 1024 * 1024, 8};
}

TEST(BoundedJson, ATextPastItsBoundsIsRefusedBeforeItsWholeTreeExists)
{
    const QByteArray deep = QByteArray(200'000, '[') + QByteArray(200'000, ']');
    // 600 KB.
    const QByteArray deepMember = R"({"a":)" + QByteArray(100'000, '{').replace("{", R"({"a":)") + "1"
                                  + QByteArray(100'000, '}') + "}";
    // 100,000 empty lists: 300 KB of text whose tree takes several MB.
    const QByteArray lists = '[' + QByteArray("[],").repeated(100'000) + "0]";
    const struct Case {
        const char *what;
        QByteArray text;
        json::Refusal refusal;
        QString words;
    } cases[] = {
        {"200,000 lists in each other", deep, json::Refusal::TooDeep, QStringLiteral("nested deeper than 8 levels")},
        {"a member 100,000 levels deep", deepMember, json::Refusal::TooDeep, QStringLiteral("nested deeper than 8 levels")},
        {"nine levels", "[[[[[[[[[]]]]]]]]]", json::Refusal::TooDeep, QStringLiteral("nested deeper than 8 levels")},
        {"a text past its size", '"' + QByteArray(1024 * 1024, 'x') + '"', json::Refusal::TooLarge,
         QStringLiteral("larger than 1 MiB")},
        {"a tree past its size", lists, json::Refusal::TreeTooLarge, QStringLiteral("over 1 MiB once read")},
        {"not JSON", "{\"a\":", json::Refusal::Malformed, QStringLiteral("not JSON")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const json::BoundedParse parsed = json::parseBounded(c.text, smallBounds());
        EXPECT_FALSE(parsed.value);
        EXPECT_EQ(parsed.refusal, c.refusal);
        EXPECT_EQ(json::refusalText(parsed.refusal, smallBounds()), c.words);
        // Refused where the bound was passed, not after reading the whole text: the
        // same text spoilt at its end is refused for the same reason.
        if (c.refusal == json::Refusal::TooDeep || c.refusal == json::Refusal::TreeTooLarge)
            EXPECT_EQ(json::parseBounded(c.text.chopped(1) + "x", smallBounds()).refusal, c.refusal);
    }
}

TEST(BoundedJson, ATextWithinItsBoundsReadsAsTheDomParserReadsIt)
{
    QByteArray wide = "{";
    for (int i = 0; i < 150'000; ++i)
        wide += (i ? ",\"k" : "\"k") + QByteArray::number(i) + "\":" + QByteArray::number(i);
    wide += ",\"k7\":\"last\"}";
    const QList<QByteArray> texts{
        "[[[[[[[[]]]]]]]]", // eight levels
        R"({"b":1,"a":{"x":[1,"two",null,true,2.5]},"b":3})",
        "\"t\\u00e9xt\"",
        wide,
    };
    const json::Bounds bounds{16'000'000, 64'000'000, 8};
    for (const QByteArray &text : texts) {
        SCOPED_TRACE(text.left(40).toStdString());
        const json::BoundedParse parsed = json::parseBounded(text, bounds);
        ASSERT_TRUE(parsed.value);
        EXPECT_EQ(parsed.refusal, json::Refusal::None);
        EXPECT_EQ(parsed.value->dump(), json::parseLarge(text)->dump());
    }
    const json::BoundedParse parsed = json::parseBounded(wide, bounds);
    EXPECT_EQ(parsed.value->size(), 150'000u);
    EXPECT_EQ(parsed.value->at("k7"), "last");
}

TEST(BoundedJson, AListLosesOnlyTheElementsHoldingANumberNoDoubleHolds)
{
    const QByteArray longNumber = QByteArray(1, '9') + QByteArray(99'999, '7');
    const struct Case {
        const char *what;
        QByteArray text;
        const char *read; // nullptr: refused as not JSON
    } cases[] = {
        {"an id of 1e400 among others", R"([{"id":1},{"id":1e400,"n":"x"},{"id":2}])", R"([{"id":1},{"id":2}])"},
        {"a number of 100,000 digits deep in an element",
         R"([{"id":1,"a":[{"b":)" + longNumber + R"(}]},{"id":2}])", R"([{"id":2}])"},
        {"the first and the last elements", "[-1e400 , 3, 1E+309]", "[3]"},
        {"every element", "[ 1e400 ,2e999]", "[]"},
        {"brackets, commas and numbers inside texts",
         R"(["a\"],1e400", {"k,]":"[1e400"}, 1e400, 4])", R"(["a\"],1e400",{"k,]":"[1e400"},4])"},
        {"a number too small for a double reads as zero", "[1e-400, 1.5e308]", "[0.0,1.5e+308]"},
        {"within an object, not a list", R"({"a":1e400,"b":[1]})", nullptr},
        {"another fault beside the number", "[1e400, {]", nullptr},
        {"no number past a double", "[1, {]", nullptr},
    };
    const json::Bounds bounds{16'000'000, 64'000'000, 8};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const json::BoundedParse parsed = json::parseBoundedList(c.text, bounds);
        if (!c.read) {
            EXPECT_FALSE(parsed.value);
            EXPECT_EQ(parsed.refusal, json::Refusal::Malformed);
            continue;
        }
        ASSERT_TRUE(parsed.value);
        EXPECT_EQ(parsed.refusal, json::Refusal::None);
        EXPECT_EQ(parsed.value->dump(), std::string(c.read));
    }
    // Read whole, such a list is refused.
    EXPECT_EQ(json::parseBounded(R"([{"id":1},{"id":1e400}])", bounds).refusal, json::Refusal::Malformed);
}

// The costliest texts for their size, each past the tree's bound or just within it:
// building the tree, refusing or keeping it and letting it go take the bound and
// little more, text included. Counting each value alone missed the room of doubling
// blocks, a large object's key index and the destructor's own copy of a container's
// elements: a wide object took twice the bound, a list of empty lists half as much again.
// Measured in a process of its own, whose heap no earlier test has grown.
TEST(BoundedJson, TheCostliestTextsTakeNoMoreThanTheirBound)
{
    QByteArray output;
    EXPECT_TRUE(tesk::testing::secondProcessPasses(QStringLiteral("BoundedJson.CostliestPeaksInASecondProcess"),
                                                   "TESK_JSON_PEAKS", QStringLiteral("1"), &output))
        << output.toStdString();
}

TEST(BoundedJson, CostliestPeaksInASecondProcess)
{
    if (!qEnvironmentVariableIsSet("TESK_JSON_PEAKS"))
        GTEST_SKIP() << "the second process of TheCostliestTextsTakeNoMoreThanTheirBound";
    TESK_NEEDS_GLIBC_HEAP();
    constexpr qint64 kMiB = 1024 * 1024;
    const json::Bounds bounds{16 * kMiB, 64 * kMiB, 64};
    QByteArray wide = "{";
    for (int i = 0; i < 1'000'000; ++i)
        wide += (i ? ",\"" : "\"") + QByteArray::number(i, 16) + "\":0";
    wide += "}";
    const struct Case {
        const char *what;
        QByteArray text;
    } cases[] = {
        {"2,000,000 empty lists", '[' + QByteArray("[],").repeated(2'000'000) + "0]"},
        {"2,000,000 empty objects", '[' + QByteArray("{},").repeated(2'000'000) + "0]"},
        {"the same inside a list", "[[" + QByteArray("{},").repeated(2'000'000) + "0]]"},
        {"an object of 1,000,000 members", wide},
        {"600,000 empty objects", '[' + QByteArray("{},").repeated(600'000) + "0]"},
        {"an object of 200,000 members", wide.first(wide.indexOf(QByteArray::number(200'000, 16)) - 2) + "}"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_LE(c.text.size(), bounds.maxBytes);
        tesk::testing::resetPeakMemory();
        const double before = tesk::testing::residentMemoryMb();
        json::Refusal refusal = json::parseBounded(c.text, bounds).refusal;
        const double peak = tesk::testing::peakMemoryMb() - before + double(c.text.size()) / kMiB;
        EXPECT_LE(peak, 64 + 8) << "MiB with the text; refusal " << int(refusal);
    }
}

} // namespace
} // namespace tesk
