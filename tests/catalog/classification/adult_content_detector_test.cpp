/*
 * Pins which texts mark content as adult, and how the stored setting for adult content is read.
 * The detector is called through static functions, on a group name alone or on up to four optional
 * texts and a flag held in a QVariant. The context is an object with state: it answers false until
 * init() has read the preferences, and keeps that first answer afterwards.
 */
#include "catalog/classification/adult_access_context.h"
#include "catalog/classification/adult_content_detector.h"
#include "support/scoped_preferences.h"
#include "support/wait.h"

#include <gtest/gtest.h>

using namespace tesk;

namespace {

std::optional<QString> text(const char *value)
{
    return QString::fromUtf8(value);
}

struct GroupCase {
    const char *group;
    bool adult;
};

TEST(AdultContentDetector, GroupKeywordTable)
{
    // The near misses matter as much as the hits: "canal sexo" counts, but "Sexologia", which
    // merely begins with the same letters, does not.
    const GroupCase cases[] = {
        {"Adultos +18", true},   {"XXX_HOT", true},       {"18-plus", false},   {"Venus TV", true},
        {"Mature Drama", true},  {"Brazzers-Live", true}, {"Sexologia", false}, {"canal sexo", true},
        {"sexo-en-vivo", true},  {"Noticias", false},     {"   ", false},       {"Películas adultas", true},
        {"Playboy TV", true},    {"Hentai", true},        {"Erótico", true},    {"Deportes", false},
    };
    for (const GroupCase &c : cases)
        EXPECT_EQ(AdultContentDetector::isAdultGroup(QString::fromUtf8(c.group)), c.adult) << c.group;
}

TEST(AdultContentDetector, OnlyTheTextsOneAndTrueShortCut)
{
    EXPECT_FALSE(AdultContentDetector::isAdult());
    EXPECT_TRUE(AdultContentDetector::isAdult(std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                              QVariant(QStringLiteral("1"))));
    EXPECT_TRUE(AdultContentDetector::isAdult(std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                              QVariant(QStringLiteral("true"))));
    // Both variants would turn into "1" and "true" through toString(), so the type held in the
    // variant has to decide, not its text form.
    EXPECT_FALSE(AdultContentDetector::isAdult(std::nullopt, std::nullopt, std::nullopt, std::nullopt, QVariant(1)));
    EXPECT_FALSE(AdultContentDetector::isAdult(std::nullopt, std::nullopt, std::nullopt, std::nullopt, QVariant(true)));
    EXPECT_FALSE(AdultContentDetector::isAdult(text("Cine"), std::nullopt, std::nullopt, std::nullopt,
                                               QVariant(QStringLiteral("yes"))));
}

TEST(AdultContentDetector, EveryGivenTextTakesPart)
{
    // In each call the keyword stands in the last text given and the earlier ones are harmless, so
    // a true result can come from that position alone.
    EXPECT_TRUE(AdultContentDetector::isAdult(text("Cine"), text("Hot Channel Live")));
    EXPECT_TRUE(AdultContentDetector::isAdult(text("Cine"), text("Película"), text("PORNHUB 1")));
    EXPECT_TRUE(AdultContentDetector::isAdult(text("Cine"), text("Película"), text("Uno"),
                                              text("http://srv/xxx/1.ts")));
    // The texts are joined with blanks: no keyword forms across two of them.
    EXPECT_FALSE(AdultContentDetector::isAdult(text("ad"), text("ult")));
}

TEST(AdultAccessContext, ReadsTheSettingOnceAndNeverWritesIt)
{
    tesk::testing::ScopedPreferences preferences;
    preferences->setBool(QStringLiteral("tesk_adult_content_enabled_v1"), true);
    AdultAccessContext context;
    // The stored value is already true here, so false shows that nothing is read before init().
    EXPECT_FALSE(context.enabled());
    tesk::testing::waitFor(context.init());
    EXPECT_TRUE(context.initialised());
    EXPECT_TRUE(context.enabled()) << "the first read gives the stored value";
    preferences->setBool(QStringLiteral("tesk_adult_content_enabled_v1"), false);
    tesk::testing::waitFor(context.init());
    EXPECT_TRUE(context.enabled()); // read at most once per process
    // A key written by the context would show up in this list.
    EXPECT_EQ(preferences->keys(), QStringList{QStringLiteral("tesk_adult_content_enabled_v1")});
}

} // namespace
