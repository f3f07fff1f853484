#include "playlist/index/series_grouping.h"

#include "platform/async/async.h"
#include "platform/async/async_counters.h"
#include "support/series_map_text.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <malloc.h>

using namespace tesk;

namespace {

QString s(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// A series entry as the playlist reader makes it; season 0 / episode -1 mean absent.
M3UEntry episode(const char *series, int season, int episode, const char *group, const char *logo = "",
                 const char *url = "")
{
    M3UEntry entry;
    entry.name = s(series) + QStringLiteral(" S%1E%2").arg(season).arg(episode);
    entry.seriesTitle = s(series);
    if (season > 0)
        entry.season = season;
    if (episode >= 0)
        entry.episode = episode;
    entry.group = s(group);
    entry.logo = s(logo);
    entry.url = s(url);
    entry.section = ContentSection::series;
    return entry;
}

// A series-group entry without an episode marker.
M3UEntry unmarked(const char *name, const char *group, const char *logo = "")
{
    M3UEntry entry;
    entry.name = s(name);
    entry.group = s(group);
    entry.logo = s(logo);
    entry.section = ContentSection::series;
    return entry;
}

// Grouped on the UI thread; the one-step grouping that workers run must give the
// same map, in the same order, for every case.
SeriesMap group(const M3UEntryList &entries)
{
    SeriesMap map = QCoro::waitFor(groupSeriesEntriesAsync(entries));
    EXPECT_EQ(tesk::testing::describeSeriesMap(groupSeriesEntries(entries)), tesk::testing::describeSeriesMap(map));
    return map;
}

QStringList keysOf(const SeriesMap &map)
{
    QStringList keys;
    for (const auto &item : map)
        keys.append(item.first);
    return keys;
}

QStringList urlsOf(const SeasonEpisodes &entries)
{
    QStringList urls;
    for (const M3UEntry &entry : entries)
        urls.append(entry.url);
    return urls;
}

} // namespace

TEST(SeriesGrouping, GroupsBySeriesKeyWithSeasonsOrderAndFirstEntryFields)
{
    M3UEntry news;
    news.name = QStringLiteral("Show S01E03");
    news.group = QStringLiteral("A");
    news.section = ContentSection::live;

    const SeriesMap map = group({
        episode("Show", 2, 1, "A"),
        news,
        episode("Other", 1, 1, "A"),
        episode("Show", 1, 2, "A"),
        episode("  SHOW ", 1, 1, "B"),
        episode("Third", 1, 1, "B"),
    });
    EXPECT_EQ(keysOf(map), (QStringList{s("show"), s("other"), s("third")}));

    const SeriesGroup *show = map.find(s("show"));
    ASSERT_TRUE(show);
    EXPECT_EQ(show->title, s("Show"));
    EXPECT_EQ(show->group, s("A"));
    EXPECT_EQ(show->order, 1);
    EXPECT_EQ(show->seasons.keys(), (std::vector<int>{2, 1}));
    EXPECT_EQ(show->sortedSeasons(), (QList<int>{1, 2}));
    EXPECT_EQ(show->totalEpisodes(), 3);
    const SeasonEpisodes season1 = show->seasons.value(1);
    ASSERT_EQ(season1.size(), 2);
    EXPECT_EQ(season1[0].episode, 1);
    EXPECT_EQ(season1[1].episode, 2);

    // Position among the series first seen in the same provider group.
    EXPECT_EQ(map.find(s("other"))->order, 2);
    EXPECT_EQ(map.find(s("third"))->order, 1);
}

TEST(SeriesGrouping, LogoIsMostFrequentWithTiesToFirstSeenInPlaylistOrder)
{
    // Season order would meet "a" first; the playlist meets "b" first.
    const SeriesMap tie = group({
        episode("Show", 1, 1, "G"),
        episode("Show", 2, 1, "G", "b"),
        episode("Show", 1, 2, "G", "a"),
    });
    EXPECT_EQ(tie.find(s("show"))->logo, s("b"));

    const SeriesMap majority = group({
        episode("Show", 1, 1, "G", "b"),
        episode("Show", 1, 2, "G", "a"),
        episode("Show", 1, 3, "G", "a"),
    });
    EXPECT_EQ(majority.find(s("show"))->logo, s("a"));

    const SeriesMap none = group({episode("Show", 1, 1, "G")});
    EXPECT_TRUE(none.find(s("show"))->logo.isEmpty());
}

TEST(SeriesGrouping, EpisodesSortStablyWithAbsentNumbersFirst)
{
    // Same group, same (absent) logo: the repeated E01 is no reason to split.
    const SeriesMap map = group({
        episode("Show", 1, 3, "G", "", "e3"),
        episode("Show", 1, 1, "G", "", "e1-first"),
        episode("Show", 1, -1, "G", "", "no-number"),
        episode("Show", 1, 1, "G", "", "e1-second"),
        episode("Show", 0, 2, "G", "", "no-season"),
    });
    ASSERT_EQ(map.size(), 1);
    const SeriesGroup &show = *map.find(s("show"));
    EXPECT_EQ(show.seasons.keys(), (std::vector<int>{1}));
    EXPECT_EQ(urlsOf(show.seasons.value(1)),
              (QStringList{s("no-number"), s("e1-first"), s("e1-second"), s("no-season"), s("e3")}));
}

TEST(SeriesGrouping, EmptyAndSeriesFreeListsGiveEmptyMaps)
{
    EXPECT_TRUE(group({}).isEmpty());
    M3UEntry movie;
    movie.name = QStringLiteral("Show S01E01");
    movie.section = ContentSection::movies;
    EXPECT_TRUE(group({movie}).isEmpty());
}

// A long list's map holds tens of thousands of seasons: each holds the grouped list's
// own entries (no copy of an episode), and one grown an episode at a time keeps no
// room beyond its episodes, whether the series stays whole or splits.
TEST(SeriesGrouping, SeasonsHoldTheGroupedListsOwnEntriesAndNoSpareRoom)
{
    M3UEntryList entries;
    for (int number = 1; number <= 13; ++number) {
        entries.append(episode("Whole", 1, number, "G"));
        // Every episode twice, from two groups: the series splits into one part per group.
        entries.append(episode("Split", 1, number, "Series HBO"));
        entries.append(episode("Split", 1, number, "Series Netflix"));
    }
    for (int number = 1; number <= 5; ++number)
        entries.append(episode("Whole", 2, number, "G"));
    for (const SeriesMap &map : {groupSeriesEntries(entries), QCoro::waitFor(groupSeriesEntriesAsync(entries))}) {
        ASSERT_EQ(map.size(), 3);
        for (const auto &[key, series] : map)
            for (const auto &[season, episodes] : series.seasons) {
                EXPECT_FALSE(episodes.isEmpty()) << key.toStdString() << " season " << season;
                EXPECT_EQ(episodes.capacity(), episodes.size()) << key.toStdString() << " season " << season;
                for (const M3UEntry &entry : episodes) {
                    const M3UEntry *first = entries.constData();
                    EXPECT_TRUE(&entry >= first && &entry < first + entries.size())
                            << key.toStdString() << " season " << season << ": " << entry.name.toStdString()
                            << " is a copy";
                }
            }
    }
}

TEST(SeriesSplitting, ClashAcrossGroupsSplitsLargestFirstWithShortLabel)
{
    const SeriesMap map = group({
        episode("Show", 1, 1, "Series HBO", "hbo-logo", "hbo-1"),
        episode("Show", 1, 1, "Series Netflix", "nf-logo", "nf-1"),
        episode("Show", 1, 2, "Series Netflix", "", "nf-2"),
    });
    EXPECT_EQ(keysOf(map), (QStringList{s("show"), s("show · hbo")}));

    const SeriesGroup &first = *map.find(s("show"));
    EXPECT_EQ(first.title, s("Show"));
    EXPECT_EQ(first.group, s("Series Netflix"));
    EXPECT_EQ(first.logo, s("nf-logo"));
    EXPECT_EQ(first.order, 1);
    EXPECT_EQ(urlsOf(first.seasons.value(1)), (QStringList{s("nf-1"), s("nf-2")}));

    const SeriesGroup &second = *map.find(s("show · hbo"));
    EXPECT_EQ(second.title, s("Show · HBO"));
    EXPECT_EQ(second.group, s("Series HBO"));
    EXPECT_EQ(second.logo, s("hbo-logo"));
    EXPECT_EQ(second.order, 1);
    EXPECT_EQ(second.totalEpisodes(), 1);
}

TEST(SeriesSplitting, ClashFromOneGroupSplitsByLogoWithNumberedTitles)
{
    const SeriesMap map = group({
        episode("Show", 1, 1, "G", "l1", "a"),
        episode("Show", 1, 1, "G", "l2", "b"),
        episode("Show", 1, 2, "G", "l2", "c"),
        episode("Show", 1, 3, "G", "", "d"),
    });
    // Partitions: l2 (2), l1 (1), no logo (1).
    EXPECT_EQ(keysOf(map), (QStringList{s("show"), s("show (2)"), s("show (3)")}));
    const SeriesGroup &first = *map.find(s("show"));
    EXPECT_EQ(first.logo, s("l2"));
    EXPECT_EQ(urlsOf(first.seasons.value(1)), (QStringList{s("b"), s("c")}));
    const SeriesGroup &second = *map.find(s("show (2)"));
    EXPECT_EQ(second.title, s("Show (2)"));
    EXPECT_EQ(second.group, s("G"));
    EXPECT_EQ(second.logo, s("l1"));
    // The part without a logo takes the whole series' logo.
    EXPECT_EQ(map.find(s("show (3)"))->logo, s("l2"));
}

TEST(SeriesSplitting, UnmarkedEntriesClashAsSeasonOneEpisodeZero)
{
    const SeriesMap map = group({unmarked("Novela", "Novelas A"), unmarked("Novela", "Novelas B")});
    EXPECT_EQ(keysOf(map), (QStringList{s("novela"), s("novela · novelas b")}));
    EXPECT_EQ(map.find(s("novela"))->group, s("Novelas A"));
    EXPECT_EQ(map.find(s("novela · novelas b"))->title, s("Novela · Novelas B"));
    EXPECT_EQ(map.find(s("novela · novelas b"))->seasons.keys(), (std::vector<int>{1}));
}

TEST(SeriesSplitting, StaysWholeWithoutClashOrWithTooManyOrTooFewParts)
{
    // Different groups but no repeated episode.
    EXPECT_EQ(group({episode("Show", 1, 1, "A"), episode("Show", 1, 2, "B")}).size(), 1);
    // Clash spread over five groups.
    M3UEntryList five;
    for (const char *g : {"A", "B", "C", "D", "E"})
        five.append(episode("Show", 1, 1, g));
    EXPECT_EQ(keysOf(group(five)), QStringList{s("show")});
    // Four groups still split.
    five.removeLast();
    EXPECT_EQ(group(five).size(), 4);
    // Clash within one group and one logo.
    EXPECT_EQ(group({episode("Show", 1, 1, "A", "l"), episode("Show", 1, 1, "A", "l")}).size(), 1);
    // Clashing entries share group and logo; other logos elsewhere do not count.
    EXPECT_EQ(group({episode("Show", 1, 1, "A", "l"), episode("Show", 1, 1, "A", "l"),
                     episode("Show", 1, 2, "A", "m")})
                  .size(),
              1);
}

TEST(SeriesSplitting, PartKeyCollisionsTakeTheGroupSuffixAndLaterSeriesReplace)
{
    SeriesGroup existing;
    existing.title = s("Show · HBO");
    existing.group = s("Elsewhere");
    SeriesGroup ambiguous;
    ambiguous.title = s("Show");
    ambiguous.group = s("Series Netflix");
    ambiguous.seasons[1] = {episode("Show", 1, 1, "Series Netflix"), episode("Show", 1, 1, "Series HBO")};
    SeriesGroup later;
    later.title = s("Late");

    SeriesMap map;
    map.insert(s("show · hbo"), existing);
    map.insert(s("show"), ambiguous);
    map.insert(s("show · hbo · series hbo"), later);

    const SeriesMap split = splitAmbiguousSeries(map);
    // The part collides with the existing key and gets its group appended; the
    // later unsplit series stored under that same key replaces the part in place.
    EXPECT_EQ(keysOf(split), (QStringList{s("show · hbo"), s("show"), s("show · hbo · series hbo")}));
    EXPECT_EQ(split.find(s("show · hbo"))->group, s("Elsewhere"));
    EXPECT_EQ(split.find(s("show · hbo · series hbo"))->title, s("Late"));
}

TEST(SeriesSplitting, NothingToSplitGivesTheSameMap)
{
    SeriesGroup one;
    one.title = s("One");
    one.seasons[1] = {episode("One", 1, 1, "A"), episode("One", 1, 2, "B")};
    SeriesMap map;
    map.insert(s("one"), one);
    const SeriesMap result = splitAmbiguousSeries(map);
    EXPECT_EQ(keysOf(result), QStringList{s("one")});
    EXPECT_EQ(result.find(s("one"))->totalEpisodes(), 2);
}

TEST(SeriesGroupValues, SortedSeasonsAndTotalEpisodes)
{
    SeriesGroup series;
    series.seasons[3] = {episode("S", 3, 1, "G")};
    series.seasons[1] = {episode("S", 1, 1, "G"), episode("S", 1, 1, "G")};
    series.seasons[2] = {};
    EXPECT_EQ(series.sortedSeasons(), (QList<int>{1, 2, 3}));
    EXPECT_EQ(series.totalEpisodes(), 3);
    EXPECT_EQ(SeriesGroup().order, 1073741824);
}

TEST(SeriesGrouping, ShortGroupLabels)
{
    const std::pair<const char *, const char *> cases[] = {
        {"Series Netflix", "Netflix"},
        {"  SERIE - HBO Max ", "HBO Max"},
        {"VOD| Latino", "Latino"},
        {"tv: Kids", "Kids"},
        {"series–Anime", "Anime"},
        {"Series", "Series"},
        {"Novelas", "Novelas"},
        {"", ""},
        {"   ", ""},
        {"Series 123456789012345678901234", "123456789012345678901234"},
        {"Vod 1234567890123456789012345", "12345678901234567890123…"},
        {"Documentales de naturaleza", "Documentales de natural…"},
    };
    for (const auto &[title, label] : cases)
        EXPECT_EQ(shortGroupLabel(s(title)), s(label)) << title;
}

TEST(SeriesGrouping, YieldsEvery5000EntriesAnd5000Series)
{
    auto yieldsFor = [](const M3UEntryList &entries) {
        const quint64 before = seriesGroupingYields().count();
        QCoro::waitFor(groupSeriesEntriesAsync(entries));
        return seriesGroupingYields().count() - before;
    };
    M3UEntry live;
    live.section = ContentSection::live;
    EXPECT_EQ(yieldsFor(M3UEntryList(4999, live)), 0u);
    // Skipped entries count too.
    EXPECT_EQ(yieldsFor(M3UEntryList(10000, live)), 2u);

    M3UEntryList distinct;
    for (int i = 0; i < 5000; ++i)
        distinct.append(unmarked(QByteArray::number(i).constData(), "G"));
    // One turn for the 5,000 entries, one for the 5,000 series.
    EXPECT_EQ(yieldsFor(distinct), 2u);
    distinct.removeLast();
    EXPECT_EQ(yieldsFor(distinct), 0u);
}

TEST(SeriesGrouping, AListWhoseEveryEpisodeIsASeriesHoldsItsMapInAFewHundredBytesASeries)
{
    // As some panels export their episodes: no marker any rule reads, a picture of its
    // own each. Tens of thousands of one-episode series each holding a hash table of
    // its seasons and its picture address as a text of its own took 1.8 KiB apiece.
    M3UEntryList entries;
    for (int i = 0; i < 20000; ++i) {
        const QByteArray name = "Serie " + QByteArray::number(i) + " Capítulo Final";
        const QByteArray logo = "http://cdn.panel.example:8080/images/" + QByteArray::number(i, 16).rightJustified(32, '0')
                                + ".png?token=Zk3Lq9Tr0pWm4Xy7Vb2Nc8Hd&expires=1790000000";
        entries.append(unmarked(name.constData(), "SERIES VARIAS", logo.constData()));
    }
    malloc_trim(0);
    const size_t before = mallinfo2().uordblks;
    const SeriesMap map = groupSeriesEntries(entries);
    const size_t held = mallinfo2().uordblks - before;
    ASSERT_EQ(map.size(), 20000);
    EXPECT_EQ(QString(map.find(QStringLiteral("serie 7 capítulo final"))->logo),
              QStringLiteral("http://cdn.panel.example:8080/images/00000000000000000000000000000007.png"
                             "?token=Zk3Lq9Tr0pWm4Xy7Vb2Nc8Hd&expires=1790000000"));
    EXPECT_LT(held / 20000, 640u) << held / 20000 << " bytes a series";
}
