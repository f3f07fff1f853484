/*
 * Checks that blank texts and the words "null" and "undefined", whatever their letter case, give
 * no value, while other texts come back trimmed.
 */
#include "content/utils/string_utils.h"

#include <gtest/gtest.h>

using namespace tesk;

TEST(StringUtilsSafeString, PlaceholdersAndBlanksGiveNone)
{
    // A placeholder must be the whole trimmed text, so "nullable" and "null null" pass through.
    const std::pair<const char *, std::optional<std::string>> cases[] = {
        {"  NULL  ", std::nullopt},
        {"Undefined", std::nullopt},
        {"null", std::nullopt},
        {"", std::nullopt},
        {" \t\n ", std::nullopt},
        {"  x  ", "x"},
        {"nullable", "nullable"},
        {"null null", "null null"},
        {" Die Hard ", "Die Hard"},
    };
    for (const auto &[in, out] : cases) {
        SCOPED_TRACE(in);
        const std::optional<QString> got = StringUtils::safeString(QString::fromUtf8(in));
        ASSERT_EQ(got.has_value(), out.has_value());
        if (out) {
            EXPECT_EQ(got->toStdString(), *out);
        }
    }
}
