/*
 * Checks how raw group titles become display names, canonical kinds, cleaned keys and numeric
 * priorities, and how groups are then ordered in each mode. Year-based names depend on the wall
 * clock, so those tests run on a manual one. The ordering tests feed small summaries to
 * sortGroupsSmart and compare only the resulting ids, while the last test covers how the chosen
 * mode is stored and read back per type.
 */
#include "catalog/grouping/canonical_groups.h"
#include "catalog/grouping/smart_group_engine.h"
#include "platform/async/clock.h"
#include "support/scoped_preferences.h"
#include "support/wait.h"
#include "catalog/utf8_text.h"

#include <gtest/gtest.h>

using namespace tesk;

namespace {

// The title doubles as the id, so the lists from ids() read as titles. The count of 1 matters to
// the repeated-title test, which sets another count to tell two summaries apart.
GroupSummary engineSummary(const char *id)
{
    const QString title = q(id);
    return GroupSummary{title, title, 1, {title}};
}

QStringList ids(const GroupSummaryList &groups)
{
    QStringList out;
    for (const GroupSummary &group : groups)
        out << group.id;
    return out;
}

class GroupNames : public ::testing::Test {
protected:
    // The date is pinned because the expected names for years such as 2025 and 2023 hold only
    // relative to the current year. A test may move the clock again after this.
    void SetUp() override { clock->setWallTime(QDateTime(QDate(2026, 6, 1), QTime(12, 0), Qt::LocalTime)); }
    ScopedManualClock clock;
};

struct NameCase {
    const char *title;
    GroupOrderKind type;
    const char *expected;
};

TEST_F(GroupNames, DisplayNameTable)
{
    // The type decides what a recent year becomes: "Estrenos 2025" is renamed for movies and
    // series but kept for live TV. With the clock in 2026, 2023 is too old to be renamed. An adult
    // marker beats a known service name, so "Netflix XXX" stays whole, and a title made only of
    // decoration is returned as it came instead of becoming empty.
    const NameCase cases[] = {
        {"★ NETFLIX ★", GroupOrderKind::movie, "Netflix"},
        {"MAX ESTRENOS", GroupOrderKind::movie, "HBO Max"},
        {"Starz", GroupOrderKind::movie, "Star+"},
        {"Estrenos 2025", GroupOrderKind::movie, "Películas 2025"},
        {"Estrenos 2025", GroupOrderKind::series, "Series 2025"},
        {"Estrenos 2025", GroupOrderKind::liveTv, "Estrenos 2025"},
        {"Estrenos 2023", GroupOrderKind::movie, "Estrenos 2023"},
        {"HDCAM", GroupOrderKind::movie, "CAM"},
        {"- TS -", GroupOrderKind::movie, "CAM"},
        {"★★★", GroupOrderKind::movie, "★★★"},
        {"Netflix XXX", GroupOrderKind::movie, "Netflix XXX"},
        {"Disney Channel", GroupOrderKind::liveTv, "Disney+"},
    };
    for (const NameCase &c : cases)
        EXPECT_EQ(SmartGroupEngine::getDisplayName(q(c.title), c.type), q(c.expected)) << c.title;
}

TEST_F(GroupNames, YearContainersFollowTheClock)
{
    // Seen from 2028, 2025 lies three years back and keeps its title, while 2026 lies two years
    // back and still becomes a movie year group. The window moves with the clock, so no year may
    // be hard-coded.
    clock->setWallTime(QDateTime(QDate(2028, 1, 2), QTime(12, 0), Qt::LocalTime));
    EXPECT_EQ(SmartGroupEngine::getDisplayName(q("Estrenos 2025"), GroupOrderKind::movie), q("Estrenos 2025"));
    EXPECT_EQ(classifyGroupCanonical(q("Estrenos 2026"), false).label, q("Películas 2026"));
}

TEST_F(GroupNames, CanonicalKindsAndTiers)
{
    // An adult title is left unclassified with its raw text as label, even when it contains a
    // service name.
    const CanonicalGroupResult adult = classifyGroupCanonical(q("Netflix XXX"), false);
    EXPECT_EQ(adult.kind, CanonicalGroupKind::unclassified);
    EXPECT_EQ(adult.label, q("Netflix XXX"));
    const CanonicalGroupResult latino = classifyGroupCanonical(q("Netflix Latino"), false);
    EXPECT_EQ(latino.kind, CanonicalGroupKind::service);
    // The language word counts for genres but not for services: "Netflix Latino" stays neutral,
    // while "Acción Latino" gets the Spanish tier.
    EXPECT_EQ(latino.tier, LanguageTier::neutral);
    const CanonicalGroupResult accion = classifyGroupCanonical(q("Acción Latino"), false);
    EXPECT_EQ(accion.kind, CanonicalGroupKind::genre);
    EXPECT_EQ(accion.tier, LanguageTier::spanish);
    EXPECT_EQ(classifyGroupCanonical(q("Drama VOSE"), false).tier, LanguageTier::english);
    EXPECT_EQ(servicePriorityOf(q("Amazon Prime Video")), 2);
    // 999 is the answer for a label that is no service, here a year group.
    EXPECT_EQ(servicePriorityOf(q("Películas 2026")), 999);
}

TEST(GroupKeys, DecorationAndAccents)
{
    // cleanDecoration drops symbols and outer spaces, lowers the case and folds accents, so "||
    // ÑOÑO ★" and "nono" meet in one key.
    EXPECT_EQ(SmartGroupEngine::cleanDecoration(q("|| ÑOÑO ★")), q("nono"));
    EXPECT_EQ(SmartGroupEngine::cleanDecoration(q("ÉPICO")), q("epico"));
    EXPECT_EQ(SmartGroupEngine::cleanDecoration(q("►► #Cine_ +")), q("cine"));
    // removeAccents alone keeps the case, and letters outside its table, such as Æ, Ý, ß and Ð,
    // pass through unchanged.
    EXPECT_EQ(SmartGroupEngine::removeAccents(q("Æsir Ýmir ß Ð")), q("Æsir Ýmir ß Ð"));
    EXPECT_EQ(SmartGroupEngine::removeAccents(q("Çàñÿ Žš")), q("Cany Zs"));
}

struct PriorityCase {
    const char *key;
    GroupOrderKind type;
    double priority;
};

TEST(GroupPriorities, Table)
{
    // Keys are given already cleaned, in lower case and without accents. A higher number sorts
    // earlier: 7024, 3500, 2500 and 1500 are the order that the smart movie test expects. The same
    // scale differs by type, and an unknown type gets 200.
    const PriorityCase cases[] = {
        {"estrenos 2024", GroupOrderKind::movie, 7024},
        {"netflix", GroupOrderKind::movie, 3500},
        {"marvel", GroupOrderKind::movie, 2500},
        {"accion", GroupOrderKind::movie, 1500},
        {"cortos", GroupOrderKind::movie, 200},
        {"shorts", GroupOrderKind::movie, 4000},
        {"netflix 4k", GroupOrderKind::movie, 3900},
        {"cinemax", GroupOrderKind::movie, 3493},
        {"xxx", GroupOrderKind::movie, 10},
        {"telemundo", GroupOrderKind::series, 3484},
        {"family", GroupOrderKind::series, 1479},
        {"eng", GroupOrderKind::series, 490},
        {"favoritos", GroupOrderKind::liveTv, 5000},
        {"24/7", GroupOrderKind::liveTv, 3700},
        {"radio xxx", GroupOrderKind::radio, 200},
        {"internacional", GroupOrderKind::radio, 3600},
        {"anything", GroupOrderKind::unknown, 200},
    };
    for (const PriorityCase &c : cases)
        EXPECT_EQ(SmartGroupEngine::_calculatePriority(q(c.key), c.type), c.priority) << c.key;
}

TEST(GroupOrder, ProviderKeepsOrderWithAdultGroupsLast)
{
    // Provider mode only moves adult groups to the end. Both parts keep their incoming order, so
    // "XXX One" stays ahead of "Adult Two".
    const GroupSummaryList groups{engineSummary("B"), engineSummary("XXX One"), engineSummary("A"), engineSummary("Adult Two"), engineSummary("C")};
    EXPECT_EQ(ids(SmartGroupEngine::sortGroupsSmart(GroupOrderKind::liveTv, groups, SmartGroupMode::provider)),
              (QStringList{q("B"), q("A"), q("C"), q("XXX One"), q("Adult Two")}));
    EXPECT_TRUE(SmartGroupEngine::sortGroupsSmart(GroupOrderKind::movie, {}, SmartGroupMode::smart).isEmpty());
}

TEST(GroupOrder, SmartMoviesAndClassicAreTheSame)
{
    // "Accion" and "Acción" tie, since they differ only by an accent, and so keep their incoming
    // order.
    const GroupSummaryList groups{engineSummary("Accion"), engineSummary("Netflix"), engineSummary("Marvel"), engineSummary("Estrenos 2024"),
                                  engineSummary("Acción")};
    const GroupSummaryList smart =
        SmartGroupEngine::sortGroupsSmart(GroupOrderKind::movie, groups, SmartGroupMode::smart);
    EXPECT_EQ(ids(smart), (QStringList{q("Estrenos 2024"), q("Netflix"), q("Marvel"), q("Accion"), q("Acción")}));
    EXPECT_EQ(ids(SmartGroupEngine::sortGroupsSmart(GroupOrderKind::movie, groups, SmartGroupMode::classic)),
              ids(smart));
}

// A title listed twice: both places show the first summary of it, wherever the
// second stood and whatever it counted.
TEST(GroupOrder, SmartOrderGivesEveryRepeatOfATitleItsFirstSummary)
{
    GroupSummary second = engineSummary("Netflix");
    // The different count shows which summary was used: a 7 in the sorted list would mean that the
    // second one got through.
    second.itemCount = 7;
    const GroupSummaryList groups{engineSummary("Netflix"), engineSummary("Marvel"), second,
                                  engineSummary("Accion")};
    const GroupSummaryList sorted =
        SmartGroupEngine::sortGroupsSmart(GroupOrderKind::movie, groups, SmartGroupMode::smart);
    EXPECT_EQ(ids(sorted), (QStringList{q("Netflix"), q("Netflix"), q("Marvel"), q("Accion")}));
    // Stops the test before the indexing below could run past the end of a shorter list.
    ASSERT_EQ(sorted.size(), 4);
    EXPECT_EQ(sorted[0].itemCount, 1);
    EXPECT_EQ(sorted[1].itemCount, 1);
}

TEST(GroupOrder, AlphabeticByLowerCasedDisplayName)
{
    // "beta" falls between "Alpha" and "Zeta" because case is ignored. "Ñu" follows "Zeta" because
    // ñ has a higher character code than z, so this is not Spanish dictionary order. "Radio XXX"
    // comes last as an adult group, although r sorts before z.
    GroupSummaryList groups{engineSummary("beta"), engineSummary("Alpha"), engineSummary("Radio XXX"), engineSummary("Ñu"), engineSummary("Zeta")};
    EXPECT_EQ(ids(SmartGroupEngine::sortGroupsSmart(GroupOrderKind::radio, groups, SmartGroupMode::alphabetic)),
              (QStringList{q("Alpha"), q("beta"), q("Zeta"), q("Ñu"), q("Radio XXX")}));
}

TEST(GroupOrder, ModesAreStoredUnderTheTypeName)
{
    tesk::testing::ScopedPreferences preferences;
    // Nothing has been stored for these types yet, so the defaults show, and they differ by type.
    EXPECT_EQ(tesk::testing::waitFor(SmartGroupEngine::getMode(GroupOrderKind::movie)), SmartGroupMode::smart);
    EXPECT_EQ(tesk::testing::waitFor(SmartGroupEngine::getMode(GroupOrderKind::radio)), SmartGroupMode::provider);
    tesk::testing::waitFor(SmartGroupEngine::setMode(GroupOrderKind::series, SmartGroupMode::classic));
    EXPECT_EQ(preferences->getString(q("tesk_group_order_mode_series")), q("classic"));
    EXPECT_EQ(tesk::testing::waitFor(SmartGroupEngine::getMode(GroupOrderKind::series)), SmartGroupMode::classic);
    // Stored names match by exact case. "Smart" is not recognised, and the fallback is then
    // provider, not the smart default that movies get when nothing is stored.
    preferences->setString(q("tesk_group_order_mode_movie"), q("Smart"));
    EXPECT_EQ(tesk::testing::waitFor(SmartGroupEngine::getMode(GroupOrderKind::movie)), SmartGroupMode::provider);
}

} // namespace
