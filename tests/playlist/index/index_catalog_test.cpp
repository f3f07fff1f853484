// Group summaries and catalogue sections of the index, through the real provider.
#include "catalog/smart_catalog_section.h"
#include "catalog/dedupe/flat_view_dedupe.h"
#include "catalog/sorting/recent_content_picker.h"
#include "platform/async/async.h"
#include "platform/async/async_counters.h"
#include "playlist/index_test_support.h"
#include "support/scoped_preferences.h"

#include <QFile>

using namespace tesk;
using namespace tesk::testing;

namespace {

// An unreadable file comes back as an empty string instead of a failure, so a caller has to check
// the result itself, as loadFixture does.
QString readFixture(const QString &name)
{
    // TESK_TEST_FIXTURES has to expand to a string literal, because it is joined to "/catalog/" at
    // compile time.
    QFile file(QStringLiteral(TESK_TEST_FIXTURES "/catalog/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

Json readJsonFixture(const QString &name)
{
    return Json::parse(readFixture(name).toStdString());
}

// The section each shell type reads.
ContentSection sectionOf(ContentType type)
{
    // The lookup result is dereferenced unchecked, so the type passed in must be one that has a
    // section. The tests here use live TV, films, series and radio.
    return *LazyPlaylistIndex::sectionForContentType(type);
}

// Ids of every row the list column would show.
QStringList rowIds(const SmartCatalogSectionList &sections)
{
    QStringList ids;
    // The cast is unchecked: it holds as long as buildGroupRows returns nothing but group item
    // rows for these sections. A heading row, for example, would be read as the wrong type.
    for (const auto &row : buildGroupRows(sections))
        ids << static_cast<const GroupItemRow &>(*row).summary.id;
    return ids;
}

// Reads the groups straight from the sections, before rows are built. A group listed in two
// sections appears twice here, which is what lets a test check that it is shown exactly once.
QStringList sectionGroupIds(const SmartCatalogSectionList &sections)
{
    QStringList ids;
    for (const SmartCatalogSection &section : sections)
        for (const GroupSummary &summary : section.groups)
            ids << summary.id;
    return ids;
}

// Adds a fixed date, stored preferences and the catalogue fixture to the provider tests. The wall
// clock stands at noon on 5 December 2026, so results that depend on the current year do not
// change with the day of the run. A test calls loadFixture first and then loadCounted for each
// type it asks about.
class IndexCatalogTest : public IndexProviderTest {
protected:
    void SetUp() override
    {
        // The base set-up has to come first, because the clock set on the next line is inherited
        // from it.
        IndexProviderTest::SetUp();
        clock->setWallTime(QDateTime(QDate(2026, 12, 5), QTime(12, 0), Qt::LocalTime));
    }

    // A failed ASSERT in this helper ends the helper alone, not the test that called it. The test
    // then runs on with an index that is not ready and reports further failures, so the first one
    // is the one to read.
    void loadFixture()
    {
        const QString body = readFixture(QStringLiteral("groups.m3u"));
        // Tells a missing or empty fixture file apart from a playlist that the provider could not
        // load.
        ASSERT_FALSE(body.isEmpty());
        wait(provider->loadFromString(body));
        ASSERT_EQ(provider->state().status, IndexLoadStatus::ready);
    }

    // Loads the type's section (series with its map) and counts its statistics.
    void loadCounted(ContentType type)
    {
        // The order matters: the section has to be loaded before its series can be mapped or its
        // entries counted. Waiting for the statistics last means that summaries asked for
        // afterwards carry real counts, not the zeros given while a count still runs.
        const ContentSection section = sectionOf(type);
        drive(provider->loadSection(section));
        if (section == ContentSection::series)
            drive(provider->ensureSeriesMapReady());
        drive(provider->waitForSectionStats(section));
    }

    // As a member it exists before SetUp runs and lasts until the test object is destroyed, after
    // TearDown, so the preferences file is there for the whole test.
    ScopedPreferences preferences;
};

// The file field is the middle of two fixture names: "live" stands for sections_live.json and
// sections_live_hide_adult.json.
struct GoldenCase {
    ContentType type;
    const char *file;
};

TEST_F(IndexCatalogTest, CatalogueSectionsOfTheFixtureMatchTheHandWrittenFiles)
{
    loadFixture();
    const GoldenCase cases[] = {{ContentType::liveTv, "live"},
                                {ContentType::movies, "movies"},
                                {ContentType::series, "series"},
                                {ContentType::radio, "radio"}};
    for (const GoldenCase &c : cases) {
        loadCounted(c.type);
        const QString base = QStringLiteral("sections_") + QString::fromLatin1(c.file);
        // Both sides are compared as JSON values, so the layout of the hand-written file does not
        // matter but its content does.
        EXPECT_EQ(catalogSectionsJson(provider->catalogSectionsForContentType(c.type)),
                  readJsonFixture(base + QStringLiteral(".json")))
            << c.file;
        // The second argument leaves adult groups out. The section is not loaded again for it, so
        // both files describe the same counted data.
        EXPECT_EQ(catalogSectionsJson(provider->catalogSectionsForContentType(c.type, true)),
                  readJsonFixture(base + QStringLiteral("_hide_adult.json")))
            << c.file << " without adult groups";
    }
}

TEST_F(IndexCatalogTest, MergedGroupsAnswerWithTheirProviderTitlesAndVirtualGroupsWithThemselves)
{
    loadFixture();
    loadCounted(ContentType::movies);
    // A merged group is asked for by the id it is shown under and answers with the three playlist
    // titles behind it, its own among them.
    EXPECT_EQ(provider->rawGroupTitlesFor(ContentType::movies, QStringLiteral("Netflix 4K")),
              (QSet<QString>{QStringLiteral("Netflix 4K"), QStringLiteral("NETFLIX"), QStringLiteral("★ Netflix")}));
    EXPECT_EQ(provider->rawGroupTitlesFor(ContentType::movies, QStringLiteral("Películas 2024")),
              QSet<QString>{QStringLiteral("Películas 2024")});
    // An unknown title is answered with a set of itself, not with an empty set, so a caller that
    // filters by the result finds no entries instead of having no filter.
    EXPECT_EQ(provider->rawGroupTitlesFor(ContentType::movies, QStringLiteral("Nowhere")),
              QSet<QString>{QStringLiteral("Nowhere")});
}

// A virtual year group has an id such as 'Películas 2024', so looking for the prefix is enough to
// find one for any year. Film names with a year may lead to such a group; channel names must not.
TEST_F(IndexCatalogTest, LiveChannelsWithYearsInTheirNamesGiveNoVirtualYearGroups)
{
    loadFixture();
    loadCounted(ContentType::liveTv);
    // 'Jornada 12 2024' stands in the live group 'Futbol Deportes'.
    for (const GroupSummary &summary : provider->groupsForContentTypeSummaries(ContentType::liveTv))
        EXPECT_FALSE(summary.id.startsWith(QStringLiteral("Películas"))) << summary.id.toStdString();
}

struct AdultCase {
    ContentType type;
    const char *adultGroup;
};

// Runs four content types through four order modes, sixteen combinations, and checks the sections
// as well as the rows built from them. Both are checked because a group could be dropped from one
// and still stand in the other.
TEST_F(IndexCatalogTest, AdultGroupsAreHiddenInEveryOrderModeAndShownOnceOtherwise)
{
    loadFixture();
    const AdultCase cases[] = {{ContentType::liveTv, "Venus TV"},
                               {ContentType::movies, "Netflix XXX"},
                               {ContentType::series, "Adultos Series"},
                               {ContentType::radio, "RADIO XXX"}};
    const SmartGroupMode modes[] = {SmartGroupMode::provider, SmartGroupMode::alphabetic, SmartGroupMode::classic,
                                    SmartGroupMode::smart};
    for (const AdultCase &c : cases) {
        loadCounted(c.type);
        const QString adult = QString::fromUtf8(c.adultGroup);
        for (SmartGroupMode mode : modes) {
            // The mode is set per content type, so each type goes through the four on its own. The
            // section and its statistics are loaded once, before this loop.
            wait(provider->setGroupOrderMode(c.type, mode));
            const SmartCatalogSectionList hidden = provider->catalogSectionsForContentType(c.type, true);
            const SmartCatalogSectionList shown = provider->catalogSectionsForContentType(c.type, false);
            // The parentheses are needed: they make the first addition one of text and
            // std::string. Without them two plain character pointers would be added, which does
            // not compile.
            const std::string where = c.adultGroup + (" in mode " + smartGroupModeName(mode).toStdString());
            EXPECT_FALSE(sectionGroupIds(hidden).contains(adult)) << where;
            EXPECT_FALSE(rowIds(hidden).contains(adult)) << where;
            EXPECT_EQ(sectionGroupIds(shown).count(adult), 1) << where;
            EXPECT_EQ(rowIds(shown).count(adult), 1) << where;
            // Without this check an empty list would pass the two "does not contain" checks above.
            EXPECT_FALSE(rowIds(hidden).isEmpty()) << where;
        }
    }
}

TEST_F(IndexCatalogTest, AlphabeticFilmsAreOneAToZSectionAndTheModeIsStored)
{
    loadFixture();
    loadCounted(ContentType::movies);
    // Taken before the mode changes, so that the size check below shows that no group is lost or
    // doubled when the sections are flattened into one.
    const GroupSummaryList before = provider->groupsForContentTypeSummaries(ContentType::movies);
    const qint64 generation = provider->cacheGeneration();
    wait(provider->setGroupOrderMode(ContentType::movies, SmartGroupMode::alphabetic));
    // A higher generation tells holders of lists made in the former order that these are out of
    // date.
    EXPECT_GT(provider->cacheGeneration(), generation);

    const SmartCatalogSectionList sections = provider->catalogSectionsForContentType(ContentType::movies);
    ASSERT_EQ(sections.size(), 1);
    EXPECT_EQ(sections[0].id, QStringLiteral("flat_movies"));
    EXPECT_EQ(sections[0].title, QStringLiteral("A - Z"));
    EXPECT_EQ(sections[0].order, 999);
    EXPECT_EQ(sections[0].groups.size(), before.size());
    // Sorted by lower-cased display name, the adult group last.
    EXPECT_EQ(sections[0].groups.first().displayName, QStringLiteral("Acción"));
    // By its name 'Netflix XXX' would come before 'Películas 2024', so its place at the end is due
    // to the adult rule and not to the alphabet.
    EXPECT_EQ(sections[0].groups.last().id, QStringLiteral("Netflix XXX"));

    // A second Preferences object reads the file itself, so the check shows that the mode reached
    // the disk and not just the memory of the first object.
    Preferences stored(preferences.filePath());
    EXPECT_EQ(stored.getString(QStringLiteral("tesk_group_order_mode_movie")), QStringLiteral("alphabetic"));
}

TEST_F(IndexCatalogTest, StoredOrderModesAreReadBack)
{
    preferences->setString(QStringLiteral("tesk_group_order_mode_liveTv"), QStringLiteral("alphabetic"));
    // Text that names no mode must not fail the load; the type then gets the provider order, as
    // the check for films shows.
    preferences->setString(QStringLiteral("tesk_group_order_mode_movie"), QStringLiteral("no such mode"));
    wait(provider->loadGroupOrderModes());
    EXPECT_EQ(provider->getGroupOrderMode(ContentType::liveTv), SmartGroupMode::alphabetic);
    EXPECT_EQ(provider->getGroupOrderMode(ContentType::movies), SmartGroupMode::provider);
    // Nothing is stored for series, radio or home, so these three show the defaults: smart for
    // series and provider for the other two.
    EXPECT_EQ(provider->getGroupOrderMode(ContentType::series), SmartGroupMode::smart);
    EXPECT_EQ(provider->getGroupOrderMode(ContentType::radio), SmartGroupMode::provider);
    EXPECT_EQ(provider->getGroupOrderMode(ContentType::home), SmartGroupMode::provider);
}

// n live entries in two groups.
QString largeLiveBody(int n)
{
    // Even numbers go to 'Dos' and odd ones to 'Uno', so an even n gives two groups of the same
    // size: 10,000 entries make 5,000 in each.
    QString body = QStringLiteral("#EXTM3U\n");
    for (int i = 0; i < n; ++i)
        body += m3uEntry(i % 2 ? QStringLiteral("Uno") : QStringLiteral("Dos"), QStringLiteral("Canal c%1").arg(i),
                         QStringLiteral("http://srv/live/%1").arg(i));
    return body;
}

TEST_F(IndexCatalogTest, ALargeSectionAnswersUncountedThenNotifiesOnceWithCounts)
{
    wait(provider->loadFromString(largeLiveBody(10000)));
    drive(provider->loadSection(ContentSection::live));
    settle(); // the section file's write gives way to the event loop too

    // Connected after the load has settled, so the notifications counted are those of the count
    // and not those of the section load.
    int notifications = 0;
    QObject::connect(provider.get(), &LazyPlaylistIndex::changed, [&] { ++notifications; });
    // The first request does not wait: it returns both groups with a count of zero and starts the
    // count behind it.
    const GroupSummaryList first = provider->groupsForContentTypeSummaries(ContentType::liveTv);
    ASSERT_EQ(first.size(), 2);
    EXPECT_EQ(first[0].itemCount, 0);
    EXPECT_EQ(first[1].itemCount, 0);
    // Asked again while counting: still uncounted, and no second count starts.
    EXPECT_EQ(provider->groupsForContentTypeSummaries(ContentType::liveTv)[0].itemCount, 0);

    ASSERT_TRUE(pumpUntil([&] { return notifications > 0; }));
    EXPECT_EQ(notifications, 1);
    const GroupSummaryList counted = provider->groupsForContentTypeSummaries(ContentType::liveTv);
    ASSERT_EQ(counted.size(), 2);
    // The sum is checked because the order of the two groups does not matter here. An entry missed
    // or counted twice would move it away from 10,000.
    EXPECT_EQ(counted[0].itemCount + counted[1].itemCount, 10000);
    // Counted once: later requests neither count nor notify again.
    provider->catalogSectionsForContentType(ContentType::liveTv);
    // Gives a wrongly started second count the time to end and notify before the number is checked
    // again.
    settle();
    EXPECT_EQ(notifications, 1);
}

TEST_F(IndexCatalogTest, ACountDropsItsMapsWhenTheIndexMovesOnMeanwhile)
{
    wait(provider->loadFromString(largeLiveBody(9000)));
    drive(provider->loadSection(ContentSection::live));
    provider->groupsForContentTypeSummaries(ContentType::liveTv); // starts the count
    provider->resetForPlaylistSwitch();                           // while it counts
    wait(provider->loadFromString(samplePlaylist()));
    drive(provider->loadSection(ContentSection::live));
    drive(provider->waitForSectionStats(ContentSection::live));
    const GroupSummaryList summaries = provider->groupsForContentTypeSummaries(ContentType::liveTv);
    ASSERT_FALSE(summaries.isEmpty());
    qint64 total = 0;
    for (const GroupSummary &summary : summaries)
        total += summary.itemCount;
    // The 9,000 entries counted for the dropped list must not show up here: the total has to match
    // the small sample that replaced it.
    EXPECT_EQ(total, provider->sections().value(ContentSection::live).size());
}

TEST_F(IndexCatalogTest, JunkGroupsAreHiddenUnlessEveryGroupIsJunk)
{
    loadFixture();
    loadCounted(ContentType::liveTv);
    const QStringList ids = provider->groupsForContentType(ContentType::liveTv);
    // The three groups mark out the rule: five entries are enough to be judged and four are not,
    // and a share of 7 in 10 already hides a group.
    EXPECT_FALSE(ids.contains(QStringLiteral("Web TV A"))); // 4 of 5
    EXPECT_TRUE(ids.contains(QStringLiteral("Web TV B")));  // 4 of 4: too small to judge
    EXPECT_FALSE(ids.contains(QStringLiteral("Web TV C"))); // 7 of 10

    // A list of junk only shows all of it.
    provider->resetForPlaylistSwitch();
    QString body = QStringLiteral("#EXTM3U\n");
    // Five entries make the group large enough to be judged, so it is the exception for a list of
    // nothing but junk that shows it, not its small size.
    for (int i = 0; i < 5; ++i)
        body += m3uEntry(QStringLiteral("Solo Web"), QStringLiteral("Canal %1 www.solo.com").arg(i),
                         QStringLiteral("http://srv/%1").arg(i));
    wait(provider->loadFromString(body));
    loadCounted(ContentType::liveTv);
    EXPECT_EQ(provider->groupsForContentType(ContentType::liveTv), QStringList{QStringLiteral("Solo Web")});
}

// The list column's ids of live TV and radio are made without the summaries: in every
// order mode they are the summaries' ids, adult, junk, service, accented and tagged
// titles and a title listed twice among them.
TEST(IndexCatalogIds, TheIdsOfEveryOrderModeAreThoseOfTheSummaries)
{
    const QStringList titles{QStringLiteral("Deportes"),        QStringLiteral("XXX Adultos"),   QStringLiteral("Netflix 4K"),  QStringLiteral("ES: LA 1 ᴴᴰ"),
                             QStringLiteral("Películas 2024"),  QStringLiteral("Noticias"),      QStringLiteral("cam"),         QStringLiteral("Música"),
                             QStringLiteral("www.junk.com"),    QStringLiteral("Infantil"),      QStringLiteral("Noticias"),    QStringLiteral("Night Shows"),
                             QStringLiteral("Россия"),          QStringLiteral("Zeta")};
    M3UEntryList entries; // ten entries per listed title
    for (const QString &title : titles)
        for (int i = 0; i < 10; ++i)
            entries.append(M3UEntry{.group = title});
    SectionStats stats;
    // 'Noticias' is listed twice, so it has twenty entries here where the other titles have ten.
    stats.groups = GroupCounts(entries);
    // Ten entries with an address in their name out of ten make the whole group junk.
    stats.domains[QStringLiteral("www.junk.com")] = 10;
    for (const GroupOrderKind kind : {GroupOrderKind::liveTv, GroupOrderKind::radio}) {
        for (const SmartGroupMode mode : {SmartGroupMode::provider, SmartGroupMode::alphabetic, SmartGroupMode::smart,
                                          SmartGroupMode::classic}) {
            // Folds both loop values into one number for the failure text: kind 1 with mode 2
            // gives 12. The numbers stay distinct while there are fewer than ten modes.
            SCOPED_TRACE(int(kind) * 10 + int(mode));
            QStringList expected;
            for (const GroupSummary &summary : index_catalog::groupSummaries(kind, titles, stats, mode, 2026))
                expected << summary.id;
            const QStringList ids = index_catalog::groupIds(kind, titles, stats, mode, 2026).toList();
            EXPECT_EQ(ids, expected);
            // Checked apart from the comparison above, which would also pass if both functions
            // made the same mistake.
            EXPECT_FALSE(ids.contains(QStringLiteral("www.junk.com")));
            EXPECT_EQ(ids.last(), QStringLiteral("XXX Adultos")); // adult groups last
        }
    }
}

TEST_F(IndexCatalogTest, BlankOrPlaceholderAddressesAreInvalid)
{
    wait(provider->loadFromString(samplePlaylist()));
    EXPECT_FALSE(provider->hasInvalidStreamUrls()); // nothing loaded
    drive(provider->loadSection(ContentSection::live));
    EXPECT_FALSE(provider->hasInvalidStreamUrls());

    provider->resetForPlaylistSwitch();
    QString body = samplePlaylist();
    body += m3uEntry(QStringLiteral("Noticias"), QStringLiteral("Canal Tres"), QStringLiteral("M3U_placeholder_3"));
    wait(provider->loadFromString(body));
    drive(provider->loadSection(ContentSection::live));
    EXPECT_TRUE(provider->hasInvalidStreamUrls());
}

TEST_F(IndexCatalogTest, TheManifestGroupsAreListedPerSection)
{
    loadFixture();
    // No section has been loaded at this point: the group lists come from the manifest made when
    // the playlist was loaded, so they are there at once.
    EXPECT_EQ(provider->getRadioGroups().size(), 8);
    EXPECT_EQ(provider->getSeriesGroups().first(), QStringLiteral("SERIES NETFLIX"));
    EXPECT_TRUE(provider->getMovieGroups().contains(QStringLiteral("★ Netflix")));
    EXPECT_TRUE(provider->getLiveGroups().contains(QStringLiteral("Panamá TV")));
    provider->resetForPlaylistSwitch();
    EXPECT_TRUE(provider->getLiveGroups().isEmpty());
    EXPECT_TRUE(provider->groupsForContentTypeSummaries(ContentType::movies).isEmpty());
}

TEST_F(IndexCatalogTest, RecentFilmsOfTheCatalogueStoreHoldNoAdultSportEpisodeOrRepeat)
{
    loadFixture();
    drive(provider->loadSection(ContentSection::movies));
    const QString hash = *provider->currentHash();
    ASSERT_TRUE(filmsIndexed(hash));
    const M3UEntryList rows = wait(sql->recentByYearAll({hash}));
    ASSERT_EQ(rows.size(), 37);
    // The predicate accepts every row, so whatever is missing from the result was left out by the
    // picker's own rules.
    const M3UEntryList picked = RecentContentPicker::filterRecentMovies(rows, [](const M3UEntry &) { return true; });
    QStringList names;
    for (const M3UEntry &entry : picked)
        names << entry.name;
    EXPECT_EQ(picked.size(), 20);
    // Newest first as the store gives them; the adult films (2020, 2021), the episode-like
    // 'Temporada 2' (2022) and the sports final (2018) are skipped.
    EXPECT_EQ(names.mid(0, 6), (QStringList{QStringLiteral("Orbita (2026)"), QStringLiteral("Pulso (2026)"),
                                            QStringLiteral("Nube Roja (2025)"), QStringLiteral("Cima (2025)"),
                                            QStringLiteral("Vals (2025)"), QStringLiteral("Disparo Final (2024)")}));
    for (const char *rejected : {"Noche Caliente (2020)", "Deseo (2021)", "Temporada 2 (2022)", "Final de la NBA (2018)"})
        EXPECT_FALSE(names.contains(QString::fromUtf8(rejected))) << rejected;
    // 'Risas (2012)' stands in two groups; among the older films it is picked once.
    const M3UEntryList older =
        RecentContentPicker::filterRecentMovies(rows, [](const M3UEntry &entry) { return entry.year.value_or(0) <= 2012; });
    int risas = 0;
    for (const M3UEntry &entry : older)
        risas += entry.name == QStringLiteral("Risas (2012)") ? 1 : 0;
    EXPECT_EQ(risas, 1);
    // The filter reads a missing year as 0, so a film without a year would also pass it and be
    // counted here.
    EXPECT_EQ(older.size(), 7); // 8 films up to 2012, one of them a repeat
    QSet<QString> keys;
    for (const M3UEntry &entry : picked)
        keys.insert(FlatViewDedupe::keyFor(entry));
    // A set keeps equal keys once, so equal sizes mean that no two picks count as the same film.
    EXPECT_EQ(keys.size(), picked.size());
}

} // namespace
