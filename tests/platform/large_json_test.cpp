/*
 * Checks json::parseLarge against json::parse by reading the same texts with both and comparing
 * the dumps, so that a difference in values or in member order shows. The texts cover scalars,
 * nesting, repeated members, objects of about 5,000 members and malformed input, which both have
 * to refuse. Further checks then pin the rule for repeated members to fixed results, since
 * agreement alone would not show which value wins.
 */
#include "platform/large_json.h"

#include <gtest/gtest.h>

#include <string>

namespace tesk {
namespace {

// A document read both ways: the same value, members in the same order.
std::string readByBoth(const QByteArray &text, bool &same)
{
    const std::optional<Json> plain = json::parse(text);
    const std::optional<Json> large = json::parseLarge(text);
    // Two refusals count as agreement; testing plain first also keeps an empty optional from being
    // dereferenced.
    same = plain.has_value() == large.has_value() && (!plain || plain->dump() == large->dump());
    return large ? large->dump() : std::string("(malformed)");
}

// Each generated member holds n twice, i and then -i, so the last value has to win inside the
// nested objects too. A comma follows each of them, so repeatedAtTheEnd must supply at least one
// more member for the text to be valid.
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
