/*
 * Builds the short recent lists by rejecting unsuitable items, ranking the rest and cutting at
 * kMaxPicked. Films are tested by group title first, which is memoised, and by their own name
 * later; the two by-year film pickers share sortedRecords and run the name tests only until the
 * list is full. Series are put in buckets by category, sorted within each, dealt out in rounds and
 * then ranked by freshness. The shared state is the per-thread memo tables, whose answers depend
 * on the group title alone.
 */
#include "catalog/sorting/recent_content_picker.h"

#include "catalog/classification/adult_content_detector.h"
#include "catalog/dedupe/flat_view_dedupe.h"
#include "catalog/sorting/recency_sorters.h"
#include "platform/async/clock.h"
#include "platform/regex/ecma_regex.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace tesk {

namespace {

const QRegularExpression &episodePattern()
{
    // Matches anywhere in the name. "3x07" counts as an episode but "4x4" does not, because the
    // bare form needs two digits after the x.
    static const QRegularExpression re = EcmaRegex::compile(
        QStringLiteral("s\\d{1,2}\\s*[ex]\\s*\\d{1,3}|\\b\\d{1,2}x\\d{2,3}\\b|cap\\.?\\s*\\d+|cap[ií]tulo|episodio|"
                       "episode\\s*\\d+|temporada\\s*\\d+"),
        EcmaRegex::IgnoreCase);
    return re;
}

const QRegularExpression &sportsPattern()
{
    // Alternatives without \b also match inside longer words, so "deporte" covers "Deportes"; ppv
    // and mls must stand alone.
    static const QRegularExpression re = EcmaRegex::compile(
        QStringLiteral("deporte|sport|espn|fox sport|bein|dazn|nba|nfl|mlb|nhl|ufc|wwe|boxeo|boxing|f1|formula|futbol|"
                       "fútbol|soccer|liga|premier|champions|golf|tenis|tennis|motogp|basket|beisbol|baseball|lucha|"
                       "wrestling|\\bppv\\b|evento|\\bmls\\b|serie a\\b|bundesliga"),
        EcmaRegex::IgnoreCase);
    return re;
}

const QRegularExpression &channelNamePattern()
{
    // A quality tag counts only at the end, as in "Canal 5 HD"; a bar or 24/7 counts anywhere.
    static const QRegularExpression re =
        EcmaRegex::compile(QStringLiteral("\\b(HD|FHD|SD|4K|UHD)\\s*$|\\||24/7"), EcmaRegex::IgnoreCase);
    return re;
}

const QRegularExpression &eventNamePattern()
{
    // In "Team A vs. Team B" the match ends before the dot, since \b finds no word edge between a
    // dot and a blank.
    static const QRegularExpression re = EcmaRegex::compile(QStringLiteral("\\bvs\\.?\\b"), EcmaRegex::IgnoreCase);
    return re;
}

const QRegularExpression &staleSeriesPattern()
{
    static const QRegularExpression re =
        EcmaRegex::compile(QStringLiteral("novela|retro|cl[aá]sic|classic|vintage"), EcmaRegex::IgnoreCase);
    return re;
}

// One memo per thread: a worker starts with its own empty tables.
bool memoised(QHash<QString, bool> &memo, const QString &key, const std::function<bool()> &compute)
{
    const auto found = memo.constFind(key);
    if (found != memo.constEnd())
        return *found;
    // Runs once per distinct key in each thread. Entries are not evicted, so a table grows with
    // the number of different group titles.
    const bool answer = compute();
    memo.insert(key, answer);
    return answer;
}

// Tests of a film name or series title shared by the film and series pickers.
bool isEventChannelOrSportsName(const QString &name)
{
    return containsMatch(name, eventNamePattern()) || containsMatch(name.trimmed(), channelNamePattern())
        || containsMatch(name, sportsPattern());
}

// Sort key that points back to the entry by position, so sorting moves no entries.
struct MovieRecord {
    qsizetype i;
    qint64 src;
    int year;
};

qint64 sourcePosition(const M3UEntry &entry)
{
    // A negative index means no playlist position; the large number puts the entry behind the
    // placed ones of its year.
    return entry.index < 0 ? 1073741824 : entry.index;
}

// Records of the accepted entries outside sports and adult groups, newest first.
QList<MovieRecord> sortedRecords(const M3UEntryList &entries, const RecentContentPicker::EntryFilter &accept)
{
    QList<MovieRecord> records;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const M3UEntry &entry = entries[i];
        if (accept && !accept(entry))
            continue;
        // Tested before the year is looked up, so rejected groups cost no name scan.
        if (RecentContentPicker::isSportsGroup(entry.group) || RecentContentPicker::isAdultGroup(entry.group))
            continue;
        records.push_back({i, sourcePosition(entry), MovieRecencySorter::yearForEntry(entry)});
    }
    // Stable, so entries equal in year and position keep their input order.
    std::stable_sort(records.begin(), records.end(), [](const MovieRecord &a, const MovieRecord &b) {
        if (a.year != b.year)
            return a.year > b.year;
        return a.src < b.src;
    });
    return records;
}

} // namespace

bool RecentContentPicker::isSportsGroup(const QString &group)
{
    // Each group test has its own table; sharing one would hand back the answer to a different
    // question for the same title.
    thread_local QHash<QString, bool> memo;
    return memoised(memo, group, [&group] { return containsMatch(group, sportsPattern()); });
}

bool RecentContentPicker::isAdultGroup(const QString &group)
{
    thread_local QHash<QString, bool> memo;
    return memoised(memo, group, [&group] { return AdultContentDetector::isAdultGroup(group); });
}

bool RecentContentPicker::_isStaleSeriesGroup(const QString &group)
{
    thread_local QHash<QString, bool> memo;
    return memoised(memo, group, [&group] { return containsMatch(group, staleSeriesPattern()); });
}

// The stored fields are checked before the name pattern. A season without an episode number, or
// the reverse, does not settle it and leaves the decision to the name.
bool RecentContentPicker::looksLikeSeriesEpisode(const M3UEntry &entry)
{
    if (entry.section == ContentSection::series)
        return true;
    if (entry.seriesTitle && !entry.seriesTitle->trimmed().isEmpty())
        return true;
    if (entry.season && entry.episode)
        return true;
    return containsMatch(entry.name, episodePattern());
}

// Does not look at the group title, so callers have to apply isSportsGroup and isAdultGroup
// themselves.
bool RecentContentPicker::passesFilmTitleTests(const M3UEntry &entry)
{
    if (AdultContentDetector::isAdult(std::nullopt, std::nullopt, entry.name))
        return false;
    if (looksLikeSeriesEpisode(entry))
        return false;
    return !isEventChannelOrSportsName(entry.name);
}

M3UEntryList RecentContentPicker::filterRecentMovies(const M3UEntryList &entries, const EntryFilter &accept)
{
    M3UEntryList result;
    FlatViewDedupe seen;
    for (const M3UEntry &entry : entries) {
        if (result.size() >= kMaxPicked)
            break;
        if (accept && !accept(entry))
            continue;
        if (isSportsGroup(entry.group) || isAdultGroup(entry.group))
            continue;
        if (!passesFilmTitleTests(entry))
            continue;
        // The key is added after the other tests, so a rejected entry cannot block a later one
        // with the same key.
        if (!seen.add(FlatViewDedupe::keyFor(entry)))
            continue;
        result.push_back(entry);
    }
    return result;
}

QList<int> RecentContentPicker::recentMovieIndicesByYear(const M3UEntryList &entries, const EntryFilter &accept)
{
    QList<int> picked;
    for (const MovieRecord &record : sortedRecords(entries, accept)) {
        if (picked.size() >= kMaxPicked)
            break;
        const M3UEntry &entry = entries[record.i];
        if (isAdultGroup(entry.group) || !passesFilmTitleTests(entry))
            continue;
        // A position in `entries`, valid only while that list keeps its order.
        picked.push_back(int(record.i));
    }
    return picked;
}

M3UEntryList RecentContentPicker::recentMoviesByYearOrd(const M3UEntryList &entries)
{
    M3UEntryList picked;
    FlatViewDedupe seen;
    for (const MovieRecord &record : sortedRecords(entries, {})) {
        if (picked.size() >= kMaxPicked)
            break;
        const M3UEntry &entry = entries[record.i];
        if (isAdultGroup(entry.group) || !passesFilmTitleTests(entry))
            continue;
        // As the records are already sorted, the newest of several entries with the same key is
        // the one kept.
        if (!seen.add(FlatViewDedupe::keyFor(entry)))
            continue;
        picked.push_back(entry);
    }
    return picked;
}

// Looks at `order` and the lower-case title, not at years: order 3 comes before order 8 whatever
// their seasons say. Negative means that `a` comes first.
int RecentContentPicker::compareSeriesRecency(const SeriesGroup &a, const SeriesGroup &b)
{
    if (a.order != b.order)
        return a.order < b.order ? -1 : 1;
    return compareCodeUnits(a.title.toLower(), b.title.toLower());
}

QList<SeriesGroup> RecentContentPicker::recentSeries(const QList<SeriesGroup> &series, const SeriesFilter &include)
{
    const int currentYear = Clock::instance().now().toLocalTime().date().year();
    // Categories in order of first appearance; the hash has no dependable order of its own, and
    // the rounds below need one.
    QList<QString> categories;
    QHash<QString, QList<SeriesGroup>> buckets;
    for (const SeriesGroup &one : series) {
        if (include && !include(one))
            continue;
        const QString &category = one.group;
        if (isSportsGroup(category) || _isStaleSeriesGroup(category) || isAdultGroup(category))
            continue;
        if (AdultContentDetector::isAdult(std::nullopt, one.title) || isEventChannelOrSportsName(one.title))
            continue;
        if (!buckets.contains(category))
            categories << category;
        buckets[category].push_back(one);
    }
    const auto byRecency = [](const SeriesGroup &a, const SeriesGroup &b) { return compareSeriesRecency(a, b) < 0; };
    for (QList<SeriesGroup> &bucket : buckets)
        std::stable_sort(bucket.begin(), bucket.end(), byRecency);

    // Pass by pass, one series of each category; a pass is never cut short.
    QList<SeriesGroup> picked;
    for (qsizetype pass = 0;; ++pass) {
        // Checked between rounds only: with 25 categories of three or more series, the rounds
        // reach 25, 50 and 75, and all 75 go on to the ranking.
        if (picked.size() >= 60)
            break;
        qsizetype added = 0;
        for (const QString &category : categories) {
            const QList<SeriesGroup> &bucket = buckets[category];
            if (pass < bucket.size()) {
                picked.push_back(bucket[pass]);
                ++added;
            }
        }
        // Every bucket is used up. With no accepted series this ends the loop in the first round.
        if (added == 0)
            break;
    }

    struct Ranked {
        qsizetype position;
        bool fresh;
        int year;
    };
    QList<Ranked> ranked;
    ranked.reserve(picked.size());
    for (qsizetype i = 0; i < picked.size(); ++i) {
        const int year = SeriesRecencySorter::yearOfLatestSeason(picked[i]);
        // With a clock year of 2025, 2024 and later are fresh; a series without a year has 0 and
        // is not.
        ranked.push_back({i, year >= currentYear - 1, year});
    }
    // Fresh series go by year, the others keep their dealt order. In 2025, picks from 2010, 2024
    // and 2025 come out as 2025, 2024, 2010.
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked &a, const Ranked &b) {
        if (a.fresh != b.fresh)
            return a.fresh;
        if (a.fresh && a.year != b.year)
            return a.year > b.year;
        return a.position < b.position;
    });
    QList<SeriesGroup> result;
    // Cut only after ranking, so a fresh series dealt late can still displace an older one dealt
    // early.
    for (qsizetype i = 0; i < ranked.size() && result.size() < kMaxPicked; ++i)
        result.push_back(picked[ranked[i].position]);
    return result;
}

// Applies the group tests only; stale groups and series titles are not checked here. The result
// lists one group after another, in order of first appearance, instead of interleaving them.
QList<SeriesGroup> RecentContentPicker::preselectSeriesByGroup(const QList<SeriesGroup> &series)
{
    QList<QString> groups;
    QHash<QString, QList<SeriesGroup>> buckets;
    for (const SeriesGroup &one : series) {
        if (isSportsGroup(one.group) || isAdultGroup(one.group))
            continue;
        if (!buckets.contains(one.group))
            groups << one.group;
        buckets[one.group].push_back(one);
    }
    QList<SeriesGroup> result;
    for (const QString &group : groups) {
        QList<SeriesGroup> bucket = buckets.value(group);
        std::stable_sort(bucket.begin(), bucket.end(),
                         [](const SeriesGroup &a, const SeriesGroup &b) { return compareSeriesRecency(a, b) < 0; });
        // mid stops at the end of the list, so a group with one or two series gives them all.
        result.append(bucket.mid(0, 3));
    }
    return result;
}

} // namespace tesk
