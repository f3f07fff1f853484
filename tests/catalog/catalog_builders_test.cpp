/*
 * Tests how the group titles of a playlist are sorted into the sections of the screens. One
 * builder merges film and series groups by service, year and genre and gives other kinds a single
 * section; the other splits live and radio groups by keyword and country. Both take group
 * summaries and a flag that hides adult groups. Titles are compared in a simplified form, and the
 * detection of today's events depends on the clock, which the fixture sets.
 */
#include "catalog/catalog_builder.h"
#include "catalog/live_catalog_builder.h"
#include "platform/async/clock.h"
#include "catalog/utf8_text.h"

#include <gtest/gtest.h>

using namespace tesk;

namespace {

// Uses one text as id, display name and only original group, so a test can tell from the result
// which fields a merge has changed.
GroupSummary summary(const char *id, qint64 count = 1)
{
    const QString title = q(id);
    return GroupSummary{title, title, count, {title}};
}

GroupSummaryList summaries(std::initializer_list<const char *> titles)
{
    GroupSummaryList out;
    for (const char *title : titles)
        out << summary(title);
    return out;
}

QStringList groupIds(const GroupSummaryList &groups)
{
    QStringList out;
    for (const GroupSummary &group : groups)
        out << group.id;
    return out;
}

QStringList sectionIds(const SmartCatalogSectionList &sections)
{
    QStringList out;
    for (const SmartCatalogSection &section : sections)
        out << section.id;
    return out;
}

class CatalogBuilders : public ::testing::Test {
protected:
    // On 5 December day and month are both at most 12, so a numeric date can be read either way
    // round. Noon local time keeps the day clear of midnight.
    void SetUp() override { clock->setWallTime(QDateTime(QDate(2026, 12, 5), QTime(12, 0), Qt::LocalTime)); }
    ScopedManualClock clock;
};

TEST_F(CatalogBuilders, ServiceGroupsMergeIntoTheFirstOne)
{
    const GroupSummaryList groups{summary("NETFLIX", 4), summary("Netflix 4K", 3), summary("★ Netflix", 2)};
    const SmartCatalogSectionList sections = CatalogBuilder::buildSections(GroupOrderKind::movie, groups, false);
    ASSERT_EQ(sections.size(), 1);
    EXPECT_EQ(sections[0].id, q("movies_neutral"));
    EXPECT_EQ(sections[0].title, q("PLATAFORMAS NEUTRO"));
    EXPECT_EQ(sections[0].type, SmartCatalogSectionType::moviesMain);
    ASSERT_EQ(sections[0].groups.size(), 1);
    // The merged group keeps the id of the first one, takes the common name of the service and
    // adds up the counts: 4 + 3 + 2 = 9. The original titles stay listed in the order they came
    // in.
    const GroupSummary &merged = sections[0].groups[0];
    EXPECT_EQ(merged.id, q("NETFLIX"));
    EXPECT_EQ(merged.displayName, q("Netflix"));
    EXPECT_EQ(merged.itemCount, 9);
    EXPECT_EQ(merged.originalGroups, (QStringList{q("NETFLIX"), q("Netflix 4K"), q("★ Netflix")}));
}

TEST_F(CatalogBuilders, YearContainersFollowTheServicesNewestFirst)
{
    // The years come first here, and 2025 before 2026, so neither rule of the expected order can
    // be met by keeping the input order.
    const GroupSummaryList groups = summaries({"Estrenos 2025", "2026 Estrenos", "Disney", "HBO"});
    const SmartCatalogSectionList movies = CatalogBuilder::buildSections(GroupOrderKind::movie, groups, false);
    QStringList names;
    for (const GroupSummary &group : movies[0].groups)
        names << group.displayName;
    EXPECT_EQ(names, (QStringList{q("Disney+"), q("HBO Max"), q("Películas 2026"), q("Películas 2025")}));
    const SmartCatalogSectionList series = CatalogBuilder::buildSections(GroupOrderKind::series, groups, false);
    EXPECT_EQ(series[0].id, q("series_neutral"));
    EXPECT_EQ(series[0].type, SmartCatalogSectionType::seriesPlatforms);
    // Index 2 is the first year container, after the two services. Its name follows the kind:
    // `Series` here, `Películas` for films.
    EXPECT_EQ(series[0].groups[2].displayName, q("Series 2026"));
}

TEST_F(CatalogBuilders, GenresByTheirFoldedKeyAndAdultGroupsLast)
{
    const GroupSummaryList groups = summaries({"Acción", "Action Movies", "Drama", "XXX Movies", "Kids"});
    const SmartCatalogSectionList sections = CatalogBuilder::buildSections(GroupOrderKind::movie, groups, false);
    // The sections go by their genre number, not by the input, where `Drama` came third. The adult
    // section ends the list with order 999.
    EXPECT_EQ(sectionIds(sections), (QStringList{q("movies_genre_40"), q("movies_genre_50"), q("movies_genre_60"),
                                                 q("movies_genre_70"), q("movies_adult")}));
    EXPECT_EQ(sections[0].title, q("🍿 Varios"));
    EXPECT_EQ(groupIds(sections[0].groups), QStringList{q("Acción")}); // 'accin': the accent is dropped, not folded
    EXPECT_EQ(sections[1].title, q("🎭 Drama"));
    EXPECT_EQ(sections[2].title, q("💥 Acción & Aventura"));
    EXPECT_EQ(sections[3].title, q("🧸 Infantil & Familia"));
    EXPECT_EQ(sections[4].title, q("ADULTOS"));
    EXPECT_EQ(sections[4].order, 999);
    EXPECT_EQ(sections[4].type, SmartCatalogSectionType::moviesAdult);

    const SmartCatalogSectionList hidden = CatalogBuilder::buildSections(GroupOrderKind::movie, groups, true);
    EXPECT_FALSE(sectionIds(hidden).contains(q("movies_adult")));
    // Five sections less the adult one leave four, with one group each, hence four rows.
    EXPECT_EQ(buildGroupRows(hidden).size(), 4);
}

TEST_F(CatalogBuilders, LiveAndOtherTypesGiveOneSection)
{
    const GroupSummaryList groups = summaries({"Zeta", "Evento Hoy", "Mexico", "24/7 Simpsons", "Alpha"});
    const SmartCatalogSectionList live = CatalogBuilder::buildSections(GroupOrderKind::liveTv, groups, false);
    ASSERT_EQ(live.size(), 1);
    EXPECT_EQ(live[0].id, q("default_live"));
    EXPECT_EQ(live[0].title, q("Canales en Vivo"));
    // Today's event leads, then the 24/7 group and the country; `Alpha` and `Zeta` change places.
    // The radio kind below keeps the order of the input.
    EXPECT_EQ(groupIds(live[0].groups), (QStringList{q("Evento Hoy"), q("24/7 Simpsons"), q("Mexico"), q("Alpha"), q("Zeta")}));
    const SmartCatalogSectionList other = CatalogBuilder::buildSections(GroupOrderKind::radio, groups, false);
    EXPECT_EQ(other[0].id, q("default"));
    EXPECT_EQ(groupIds(other[0].groups), groupIds(groups));
    EXPECT_TRUE(buildGroupRows({}).isEmpty());
}

struct TodayCase {
    const char *title;
    bool today;
};

TEST_F(CatalogBuilders, TodaysEventsByDateOrKeyword)
{
    // The fixture's date is 5 December 2026. `05/12/26` and `12/05/26` both match, one read day
    // first and the other month first, while `06/12/26` fits in neither reading. Month names count
    // in English and Spanish, before or after the day.
    const TodayCase cases[] = {
        {"NBA 05/12/26", true},  {"NBA 12/05/26", true},  {"Futbol 2026-12-05", true}, {"UFC 5 DEC", true},
        {"Liga 05 DIC", true},   {"Boxeo 25 DEC", true},  {"Hoyos TV", true},          {"NBA 06/12/26", false},
        {"Copa 2026/12/05", true}, {"DEC 05 Final", true}, {"Liga 05-12-2026", true},  {"Noticias", false},
    };
    for (const TodayCase &c : cases)
        EXPECT_EQ(LiveEventDetector::isTodayEvent(q(c.title)), c.today) << c.title;
}

TEST_F(CatalogBuilders, LiveSectionsByKeywordWithFirstWinsAndCountriesByPriority)
{
    const GroupSummaryList groups =
        summaries({"Canales HD", "AMC", "Gamer TV", "ESPN", " espn ", "Venus TV", "USA", "Latino TV", "Otros"});
    // Nine groups go in and eight come out: `" espn "` equals `ESPN` once simplified, and the
    // first one wins.
    const LiveCatalogSectionList sections = LiveCatalogBuilder::buildSections(groups, false, false);
    QStringList got;
    // Writes a section as `id:group,group`, so that one comparison covers the sections, their
    // order and the groups within them.
    for (const LiveCatalogSection &section : sections)
        got << section.id + u':' + groupIds(section.groups).join(u',');
    EXPECT_EQ(got, (QStringList{q("live_sports:ESPN"), q("live_countries:USA,Latino TV,Canales HD"),
                                q("live_movies:AMC"), q("live_radio:Gamer TV"), q("live_international:Otros"),
                                q("live_adult:Venus TV")}));
    EXPECT_EQ(sections.last().order, 999);
    const LiveCatalogSectionList hidden = LiveCatalogBuilder::buildSections(groups, true, false);
    EXPECT_NE(hidden.last().id, q("live_adult"));
    // A higher number comes later: `Canales HD` is first in the input but last among the
    // countries.
    EXPECT_EQ(LiveCatalogBuilder::_countryPriority(q("Canales HD")), 6);
}

TEST_F(CatalogBuilders, RadioSectionsAndTheirSmartTypes)
{
    // The last argument asks for radio sections. Neither title matches a special keyword, so both
    // share the one general section.
    const LiveCatalogSectionList only = LiveCatalogBuilder::buildSections(summaries({"Rock", "Pop"}), false, true);
    ASSERT_EQ(only.size(), 1);
    EXPECT_EQ(only[0].title, q("INTERNACIONAL"));

    const LiveCatalogSectionList sections =
        LiveCatalogBuilder::buildSections(summaries({"Radio XXX", "Talk Lima", "Local FM"}), false, true);
    // The input has the adult group first and the local one last; the sections come out the other
    // way round. Their smart types are those of live television, as the checks below show.
    ASSERT_EQ(sections.size(), 3);
    EXPECT_EQ(sections[0].toSmartSection().type, SmartCatalogSectionType::liveCountries);
    EXPECT_EQ(sections[1].title, q("TALK SHOWS / PODCAST"));
    EXPECT_EQ(sections[1].toSmartSection().type, SmartCatalogSectionType::liveRadio);
    EXPECT_EQ(sections[2].id, q("radio_adult"));
    EXPECT_EQ(sections[2].toSmartSection().type, SmartCatalogSectionType::liveAdult);
}

TEST(LiveNormalize, SeparatorsAndAccents)
{
    // Separators turn into spaces, runs of spaces into one, and the ends are trimmed. Accented
    // letters become plain ones here, whereas the genre key above loses them (`accin`).
    EXPECT_EQ(LiveCatalogBuilder::_normalize(q("  Fútbol|_España*-.TV   Ñ ")), q("futbol espana tv n"));
}

} // namespace
