// The rules behind the seasons level, without a screen: episode labels, the resume
// target and the first button's label, the episode queue, the arrow keys across
// seasons, and the series filter.
#include "content/history/entry_ids.h"
#include "profiles/user_content/pinned_content_filter.h"
#include "screens/series/episode_label.h"
#include "screens/series/series_filter.h"
#include "screens/series/series_playback.h"

#include "support/qstring_printer.h"
#include "support/scoped_language.h"

#include <gtest/gtest.h>

#include <QHash>

namespace tesk {
namespace {

using namespace std::chrono_literals;

// Builds one episode whose name, address and index all follow from its series, season and number.
// The address differs for each such triple, which is why later checks compare urls to tell which
// episode came back.
M3UEntry episode(const QString &series, int season, int number, const QString &group = QStringLiteral("Series Drama"))
{
    M3UEntry entry;
    // Season and number are padded to two digits, so Lost, 2, 5 gives "Lost S02E05". The name ends
    // right at the marker, with no title after it.
    entry.name = QStringLiteral("%1 S%2E%3").arg(series).arg(season, 2, 10, QLatin1Char('0')).arg(number, 2, 10, QLatin1Char('0'));
    entry.group = group;
    entry.section = ContentSection::series;
    entry.seriesTitle = series;
    entry.season = season;
    entry.episode = number;
    entry.url = QStringLiteral("http://vod.example/%1/%2/%3.mkv").arg(series).arg(season).arg(number);
    // S2E5 gets 205. The index stays distinct within a series only while a season has fewer than
    // 100 episodes, and two series share the same values.
    entry.index = season * 100 + number;
    return entry;
}

// Seasons given as episode counts, in the order given (first-seen order).
SeriesGroup seriesOf(const QString &title, const QList<QPair<int, int>> &seasons, const QString &group = QStringLiteral("Series Drama"))
{
    SeriesGroup series;
    series.title = title;
    series.group = group;
    // Numbers start at 1 and a season is added by its first episode, so a count of 0 leaves no
    // season at all. {{2, 2}, {1, 4}} adds S2E1 and S2E2 before S1E1 to S1E4.
    for (const auto &[season, count] : seasons)
        for (int e = 1; e <= count; ++e)
            series.seasons[season] << episode(title, season, e, group);
    return series;
}

TEST(EpisodeLabel, FirstMatchWins)
{
    // Labels such as "T2 · E5" are the Spanish form, so the language has to be set before the
    // first label is made.
    const testing::ScopedLanguage spanish(QStringLiteral("es"));
    // The helper's name ends at the marker, so "Orientación" can come from episodeTitle alone.
    M3UEntry withTitle = episode(QStringLiteral("Lost"), 2, 5);
    withTitle.episodeTitle = QStringLiteral("Orientación");
    M3UEntry afterMarker = episode(QStringLiteral("Lost"), 2, 5);
    afterMarker.name = QStringLiteral("Lost S02E05 - El regreso");
    M3UEntry endsAtMarker = episode(QStringLiteral("Lost"), 2, 5);
    endsAtMarker.name = QStringLiteral("Lost S02E05");
    M3UEntry numberAfterMarker = episode(QStringLiteral("Lost"), 2, 5);
    numberAfterMarker.name = QStringLiteral("Lost S02E05 20240517");
    M3UEntry noMarker = episode(QStringLiteral("Lost"), 2, 5);
    // Season 2 and episode 5 are still set here. Without a marker the whole name is preferred to
    // "T2 · E5".
    noMarker.name = QStringLiteral("Lost capítulo especial");

    struct Case {
        const char *what;
        M3UEntry entry;
        // An empty optional means there is no TMDB title. A title of spaces is a separate case
        // that has to end in the same label.
        std::optional<QString> tmdb;
        QString expected;
    };
    // The first two cases pass "Otro" as a decoy: it would show up if TMDB were asked before the
    // entry's own title or the text after the marker. The padded "  Lo que queda  " checks that
    // the TMDB title is trimmed.
    const QList<Case> cases{
        {"the entry's episode title", withTitle, QStringLiteral("Otro"), QStringLiteral("Orientación")},
        {"the title after the marker", afterMarker, QStringLiteral("Otro"), QStringLiteral("El regreso")},
        {"the name ends at the marker: TMDB", endsAtMarker, QStringLiteral("  Lo que queda  "), QStringLiteral("Lo que queda")},
        {"the name ends at the marker, no TMDB", endsAtMarker, std::nullopt, QStringLiteral("T2 · E5")},
        {"a blank TMDB title", endsAtMarker, QStringLiteral("   "), QStringLiteral("T2 · E5")},
        {"a long bare number is no title", numberAfterMarker, std::nullopt, QStringLiteral("T2 · E5")},
        {"no marker: TMDB", noMarker, QStringLiteral("Especial"), QStringLiteral("Especial")},
        {"no marker, no TMDB: the name", noMarker, std::nullopt, QStringLiteral("Lost capítulo especial")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(episodeLabelFor(c.entry, c.tmdb), c.expected) << c.what;
    // The numbers alone are in the interface language.
    for (const auto &[language, label] : {std::pair{"en", "S2 · E5"}, {"pt", "T2 · E5"}, {"fr", "S2 · E5"}}) {
        const testing::ScopedLanguage other(QString::fromLatin1(language));
        // The expected text goes through fromUtf8 because "·" is not ASCII; fromLatin1 would turn
        // its bytes into two wrong characters.
        EXPECT_EQ(episodeLabelFor(endsAtMarker, std::nullopt), QString::fromUtf8(label)) << language;
    }
}

// A watch history held in a map, as the repository's entryFor reads it.
struct History {
    // Keyed by entry id, so watching the same episode again replaces its earlier record.
    QHash<QString, WatchHistoryEntry> entries;
    void watch(const M3UEntry &entry, qint64 positionS, qint64 durationS, int minute)
    {
        WatchHistoryEntry seen;
        // An entry is found again only if the code under test derives the same id from it, so the
        // id is not written by hand.
        seen.entryId = entryIdForM3UEntry(entry);
        seen.position = std::chrono::seconds(positionS);
        seen.duration = std::chrono::seconds(durationS);
        // All records share one day and hour, and the minute alone says which is later. It has to
        // be 0 to 59, since QTime is invalid beyond that and the order would be lost.
        seen.lastResumedAt = QDateTime(QDate(2024, 5, 1), QTime(20, minute));
        entries.insert(seen.entryId, seen);
    }
    WatchHistoryLookup lookup() const
    {
        // The lambda keeps a pointer to this History, not a copy of the map. The History must
        // outlive the lookup, and records added later are seen through it.
        return [this](const QString &id) -> std::optional<WatchHistoryEntry> {
            const auto found = entries.constFind(id);
            return found == entries.constEnd() ? std::nullopt : std::optional<WatchHistoryEntry>(*found);
        };
    }
};

TEST(SeriesResume, TheLastResumedEpisodeDecidesWhereTheSeriesContinues)
{
    // Season 2 is given before season 1, so code that followed the given order instead of the
    // season numbers would fail the checks below.
    const SeriesGroup series = seriesOf(QStringLiteral("Dark"), {{2, 2}, {1, 4}});
    // find takes the season number, while the index after it counts from 0, so [2] is episode 3.
    const M3UEntry &s1e3 = (*series.seasons.find(1))[2];
    const testing::ScopedLanguage spanish(QStringLiteral("es"));

    History none;
    // With nothing watched there is no target, and the button falls back to S1E1 even though
    // season 2 was given first.
    EXPECT_FALSE(resumeTargetFor(series, none.lookup()));
    EXPECT_EQ(primaryPlayLabel(series, std::nullopt, none.lookup()), QStringLiteral("Reproducir T1E1"));

    struct Case {
        const char *what;
        qint64 position;
        qint64 duration;
        int season;  // position in sortedSeasons
        int episode; // position in its season
        bool resume;
        QString label;
    };
    // 754 of 1508 s is half way, so S1E3 resumes at 12:34. At 97 % the target moves on to position
    // 3, S1E4. Exactly 95 % and exactly 5 % both stay on S1E3 but start it from the beginning, so
    // neither bound counts as resumable. 3725 s is 3600 + 120 + 5, shown as 1:02:05.
    const QList<Case> cases{
        {"at 50 %", 754, 1508, 0, 2, true, QStringLiteral("Continuar T1E3 · 12:34")},
        {"at 97 %", 970, 1000, 0, 3, false, QStringLiteral("Reproducir T1E4")},
        {"at 95 % exactly", 950, 1000, 0, 2, false, QStringLiteral("Reproducir T1E3")},
        {"at 5 %", 50, 1000, 0, 2, false, QStringLiteral("Reproducir T1E3")},
        {"over an hour", 3725, 7000, 0, 2, true, QStringLiteral("Continuar T1E3 · 1:02:05")},
    };
    for (const Case &c : cases) {
        History history;
        // S2E1 is also partly watched, but at minute 1 against minute 30, so the time has to
        // decide and not the higher season.
        history.watch((*series.seasons.find(2))[0], 100, 1000, 1); // older
        history.watch(s1e3, c.position, c.duration, 30);
        const std::optional<SeriesResumeTarget> target = resumeTargetFor(series, history.lookup());
        // ASSERT leaves the whole test when there is no target, which keeps the lines below from
        // reading an empty optional.
        ASSERT_TRUE(target) << c.what;
        EXPECT_EQ(target->seasonPosition, c.season) << c.what;
        EXPECT_EQ(target->episodePosition, c.episode) << c.what;
        EXPECT_EQ(target->resume, c.resume) << c.what;
        // The target carries all four episodes of season 1, not just those from the target
        // onwards, so episodePosition can index into it.
        EXPECT_EQ(target->seasonEpisodes.size(), 4) << c.what;
        EXPECT_EQ(primaryPlayLabel(series, target, history.lookup()), c.label) << c.what;
    }

    // The last episode of a season watched: the next season's first.
    History endOfSeason;
    // S1E4 at 99 % is finished and season 1 has no fifth episode, so the search goes on to season
    // 2 by number.
    endOfSeason.watch((*series.seasons.find(1))[3], 990, 1000, 10);
    std::optional<SeriesResumeTarget> target = resumeTargetFor(series, endOfSeason.lookup());
    ASSERT_TRUE(target);
    EXPECT_EQ(target->entry.url, (*series.seasons.find(2))[0].url);
    EXPECT_EQ(primaryPlayLabel(series, target, endOfSeason.lookup()), QStringLiteral("Reproducir T2E1"));

    // The very last episode watched: it stays.
    History atTheEnd;
    // S2E2 has nothing after it. The target remains at season position 1, episode position 1, with
    // resume false, so it would play from the start.
    atTheEnd.watch((*series.seasons.find(2))[1], 990, 1000, 10);
    target = resumeTargetFor(series, atTheEnd.lookup());
    ASSERT_TRUE(target);
    EXPECT_EQ(target->seasonPosition, 1);
    EXPECT_EQ(target->episodePosition, 1);
    EXPECT_FALSE(target->resume);

    // Equal times: the first met (seasons ascending) stays.
    History tie;
    // The season 2 record goes in first and both carry minute 10. S1E2 still wins, so a record
    // must be strictly later to replace the one already met.
    tie.watch((*series.seasons.find(2))[0], 500, 1000, 10);
    tie.watch((*series.seasons.find(1))[1], 500, 1000, 10);
    target = resumeTargetFor(series, tie.lookup());
    ASSERT_TRUE(target);
    EXPECT_EQ(target->entry.url, (*series.seasons.find(1))[1].url);

    // The labels in the other interface languages.
    History halfway;
    halfway.watch(s1e3, 754, 1508, 30);
    target = resumeTargetFor(series, halfway.lookup());
    ASSERT_TRUE(target);
    // The first element names std::tuple so that the type of the list can be deduced; the braced
    // ones after it are converted to that type.
    for (const auto &[language, play, resume] : {std::tuple{"en", "Play S1E1", "Continue S1E3 · 12:34"},
                                                 {"pt", "Reproduzir T1E1", "Continuar T1E3 · 12:34"},
                                                 {"fr", "Lire S1E1", "Reprendre S1E3 · 12:34"}}) {
        // The target was found under Spanish and is reused here: the text depends on the language
        // at the moment the label is made.
        const testing::ScopedLanguage other(QString::fromLatin1(language));
        EXPECT_EQ(primaryPlayLabel(series, std::nullopt, none.lookup()), QString::fromUtf8(play)) << language;
        EXPECT_EQ(primaryPlayLabel(series, target, halfway.lookup()), QString::fromUtf8(resume)) << language;
    }
}

// Below an hour, minutes and seconds both take two digits. From 3600 s on, an unpadded hour comes
// first, and 3599 s and 3600 s sit on either side of that change.
TEST(SeriesResume, PlayTimes)
{
    EXPECT_EQ(formatPlayTime(0ms), QStringLiteral("00:00"));
    EXPECT_EQ(formatPlayTime(754s), QStringLiteral("12:34"));
    EXPECT_EQ(formatPlayTime(3599s), QStringLiteral("59:59"));
    EXPECT_EQ(formatPlayTime(3600s), QStringLiteral("1:00:00"));
    EXPECT_EQ(formatPlayTime(3725s), QStringLiteral("1:02:05"));
}

TEST(EpisodeQueue, TheWholeSeriesWhenTheEpisodeIsInIt)
{
    // Given as 3, 1, 2 but queued in ascending order, giving 2 + 3 + 2 = 7 episodes.
    const SeriesGroup series = seriesOf(QStringLiteral("Dark"), {{3, 2}, {1, 2}, {2, 3}});
    const M3UEntryList season2 = series.seasons.find(2)->toList();
    // The position passed in counts within season 2, where 1 is S2E2. In the whole queue the two
    // episodes of season 1 come before it, so it becomes 2 + 1 = 3.
    EpisodeQueue queue = episodeQueueFor(&series, season2, 1);
    ASSERT_EQ(queue.entries.size(), 7);
    EXPECT_EQ(queue.position, 3) << "S1E1 S1E2 S2E1 [S2E2]";
    EXPECT_EQ(queue.entries[queue.position].url, season2[1].url);
    EXPECT_EQ(queue.entries.first().url, (*series.seasons.find(1))[0].url);
    EXPECT_EQ(queue.entries.last().url, (*series.seasons.find(3))[1].url);

    // A copy with another name: found by its address.
    M3UEntryList renamed = season2;
    renamed[2].name = QStringLiteral("otro nombre");
    // Position 9 is beyond a list of three and is clamped to 2, the renamed S2E3. Its unchanged
    // url then places it at 2 + 2 = 4 in the series.
    queue = episodeQueueFor(&series, renamed, 9);
    EXPECT_EQ(queue.position, 4) << "clamped to the last, found by address";

    // Not in the series: the given list.
    M3UEntryList foreign{episode(QStringLiteral("Otra"), 1, 1), episode(QStringLiteral("Otra"), 1, 2)};
    // Neither url occurs in the series, so the queue is the given list and position 1 keeps its
    // meaning.
    queue = episodeQueueFor(&series, foreign, 1);
    EXPECT_EQ(queue.entries.size(), 2);
    EXPECT_EQ(queue.position, 1);

    // The given list is the whole series already, and a one-episode series.
    queue = episodeQueueFor(&series, allEpisodesOf(series), 6);
    EXPECT_EQ(queue.entries.size(), 7);
    EXPECT_EQ(queue.position, 6);
    const SeriesGroup single = seriesOf(QStringLiteral("Uno"), {{1, 1}});
    queue = episodeQueueFor(&single, single.seasons.find(1)->toList(), 0);
    EXPECT_EQ(queue.entries.size(), 1);
    // An empty list gives an empty queue even though the series has episodes, so position must not
    // be used as an index before checking for that.
    EXPECT_TRUE(episodeQueueFor(&series, {}, 0).entries.isEmpty());
}

TEST(SeasonNavigation, ArrowsCrossSeasons)
{
    // Positions are pairs of season and episode, both counted from 0: {0, 2} is the third episode
    // of the first season. An empty result means there is no episode to move to in that direction.
    const SeriesGroup series = seriesOf(QStringLiteral("Dark"), {{1, 3}, {2, 2}, {3, 1}});
    const SeasonNavigation nav(series);
    using P = SeasonEpisodePosition;
    // The parentheses around P{1, 0} are needed because the macro would otherwise split its
    // arguments at the comma inside the braces.
    EXPECT_EQ(nav.right(P{0, 2}), (P{1, 0})) << "the end of a season goes on to the next";
    EXPECT_EQ(nav.right(P{0, 0}), (P{0, 1}));
    EXPECT_EQ(nav.right(P{2, 0}), std::nullopt) << "the very end";
    EXPECT_EQ(nav.left(P{1, 0}), (P{0, 2})) << "the start of a season goes back to the previous one's last";
    EXPECT_EQ(nav.left(P{0, 0}), std::nullopt);
    EXPECT_EQ(nav.up(P{2, 0}), (P{1, 0}));
    // Up and down land on the first episode of the neighbouring season and do not keep the column:
    // {1, 1} goes to {0, 0}, not {0, 1}.
    EXPECT_EQ(nav.up(P{1, 1}), (P{0, 0}));
    EXPECT_EQ(nav.up(P{0, 2}), std::nullopt) << "on the first season the screen moves to its buttons";
    EXPECT_EQ(nav.down(P{0, 2}), (P{1, 0}));
    EXPECT_EQ(nav.down(P{2, 0}), std::nullopt);
}

TEST(SeriesFilter, RowsPinnedRowsAndTheSeriesKey)
{
    auto map = std::make_shared<SeriesMap>();
    // Stores a series under its lower-case title, the key used by the find calls below, after
    // giving each of its episodes the same year.
    const auto add = [&map](SeriesGroup series, int year) {
        for (auto &[season, episodes] : series.seasons) {
            // The episodes are copied out to a list, dated there, and put back as a new
            // SeasonEpisodes.
            M3UEntryList dated = episodes.toList();
            for (M3UEntry &e : dated)
                e.year = year;
            episodes = SeasonEpisodes(std::move(dated));
        }
        (*map)[series.title.toLower()] = std::move(series);
    };
    add(seriesOf(QStringLiteral("Alfa"), {{1, 2}}, QStringLiteral("Drama")), 2019);
    add(seriesOf(QStringLiteral("Bravo"), {{1, 1}}, QStringLiteral("Drama HD")), 2023);
    add(seriesOf(QStringLiteral("Charlie"), {{1, 1}}, QStringLiteral("Comedia")), 2023);
    add(seriesOf(QStringLiteral("Delta"), {{1, 1}}, QStringLiteral("XXX")), 2024);

    const auto titles = [](const QList<SeriesGroup> &list) {
        QStringList out;
        for (const SeriesGroup &s : list)
            out << s.title;
        return out;
    };
    // The same args are changed step by step, so each check also depends on the fields left over
    // from the ones before. The block on XXX stays in force throughout.
    SeriesFilterArgs args;
    args.allSeries = map;
    args.blockedGroups = {QStringLiteral("XXX")};
    // Newest year first: Bravo and Charlie are from 2023, Alfa from 2019. Delta would lead with
    // 2024 but its group is blocked.
    EXPECT_EQ(titles(computeSeriesFilterAndSort(args)),
              (QStringList{QStringLiteral("Bravo"), QStringLiteral("Charlie"), QStringLiteral("Alfa")}));

    args.rowFilter = QStringLiteral("Drama");
    // The row covers both groups, so Bravo from "Drama HD" belongs to it as well as Alfa from
    // "Drama".
    args.groupTitles = QSet<QString>{QStringLiteral("Drama"), QStringLiteral("Drama HD")};
    EXPECT_EQ(titles(computeSeriesFilterAndSort(args)), (QStringList{QStringLiteral("Bravo"), QStringLiteral("Alfa")}));

    args.rowFilter = QStringLiteral("Series 2023");
    // The group titles of the previous row are cleared, leaving the year in the row's name to
    // select Bravo and Charlie.
    args.groupTitles.reset();
    EXPECT_EQ(titles(computeSeriesFilterAndSort(args)), (QStringList{QStringLiteral("Bravo"), QStringLiteral("Charlie")}));

    args.rowFilter = QStringLiteral("Historial");
    args.pinnedKind = PinnedKind::history;
    // The order is deliberate: by year Charlie would come before Alfa, so the result shows that
    // the history order is kept. Delta sits in the middle to check that leaving it out does not
    // disturb the others.
    args.historyIds = {PinnedContentFilter::seriesId(*map->find(QStringLiteral("alfa"))),
                       PinnedContentFilter::seriesId(*map->find(QStringLiteral("delta"))),
                       PinnedContentFilter::seriesId(*map->find(QStringLiteral("charlie")))};
    EXPECT_EQ(titles(computeSeriesFilterAndSort(args)), (QStringList{QStringLiteral("Alfa"), QStringLiteral("Charlie")}))
            << "history order, the blocked one left out";

    // With a series key the row and the pinned kind no longer count.
    args.seriesKey = QStringLiteral("gone");
    // The row filter and history ids are still set and no series has the key "gone", yet all three
    // unblocked series come back.
    EXPECT_EQ(computeSeriesFilterAndSort(args).size(), 3);
}

} // namespace
} // namespace tesk
