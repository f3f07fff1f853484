/*
 * Ranks films and series from newest to oldest. A sort first works out one key per item, because
 * finding a year means scanning names with a regular expression, then compares only the keys and
 * writes the order back. Film indices are rewritten in place, while both series overloads go
 * through applyOrder. A year of 0 stands for none found, and as years descend, such items land at
 * the end.
 */
#include "catalog/sorting/recency_sorters.h"

#include "content/sources/m3u_parser.h"
#include "platform/regex/ecma_regex.h"

#include <algorithm>
#include <vector>

namespace tesk {

namespace {

// Entries without a playlist position sort after every entry that has one.
constexpr qint64 kNoPlaylistPosition = 1073741824;

// Upper limit for group titles only; the pattern itself accepts years up to 2099.
constexpr int kLatestGroupYear = 2035;

const QRegularExpression &sortYearPattern()
{
    static const QRegularExpression re = EcmaRegex::compile(QStringLiteral(R"(\b(19\d{2}|20\d{2})\b)"));
    return re;
}

std::optional<int> lastYearIn(const QString &text)
{
    // The last match wins, not the largest: "2012 (2009)" gives 2009.
    std::optional<int> last;
    auto it = sortYearPattern().globalMatch(text);
    while (it.hasNext())
        last = it.next().capturedView(1).toInt();
    return last;
}

struct EntryKey {
    int year;
    // Playlist position, or kNoPlaylistPosition.
    qint64 src;
    QString name;
    // Place in `entries`; this is the value written back to the caller's list.
    int index;
};

bool newerEntryFirst(const EntryKey &a, const EntryKey &b)
{
    if (a.year != b.year)
        return a.year > b.year;
    if (a.src != b.src)
        return a.src < b.src;
    if (const int byName = compareCodeUnits(a.name, b.name); byName != 0)
        return byName < 0;
    return a.index < b.index;
}

struct SeriesKey {
    qsizetype position; // in the list being sorted
    int year;
    int order;
    int maxSeason;
    QString title; // lower case
};

SeriesKey seriesKey(const SeriesGroup &series, qsizetype position)
{
    return {position, SeriesRecencySorter::yearOfLatestSeason(series), series.order,
            SeriesRecencySorter::maxSeason(series), series.title.toLower()};
}

// Two keys can tie completely here, unlike in newerEntryFirst, so applyOrder needs a stable sort
// to keep such series in input order.
bool newerSeriesFirst(const SeriesKey &a, const SeriesKey &b)
{
    if (a.year != b.year)
        return a.year > b.year;
    if (a.order != b.order)
        return a.order < b.order;
    if (a.maxSeason != b.maxSeason)
        return a.maxSeason > b.maxSeason;
    return compareCodeUnits(a.title, b.title) < 0;
}

// The list reordered by its keys, each element moved once.
template <typename T>
void applyOrder(QList<T> &list, std::vector<SeriesKey> &keys)
{
    std::stable_sort(keys.begin(), keys.end(), newerSeriesFirst);
    QList<T> sorted;
    sorted.reserve(list.size());
    // Each position must occur in exactly one key: a repeated one would read an element already
    // moved from, and a missing one would lose its series.
    for (const SeriesKey &key : keys)
        sorted.append(std::move(list[key.position]));
    list = std::move(sorted);
}

} // namespace

int MovieRecencySorter::yearForEntry(const M3UEntry &entry)
{
    // A stored year of 0 or less counts as absent and lets the name, then the group title, decide.
    if (entry.year && *entry.year > 0)
        return *entry.year;
    if (const std::optional<int> year = parseMovieYear(entry.name))
        return *year;
    return yearFromGroup(entry.group).value_or(0);
}

std::optional<int> MovieRecencySorter::yearFromGroup(const QString &groupTitle)
{
    std::optional<int> best;
    auto it = sortYearPattern().globalMatch(groupTitle);
    while (it.hasNext()) {
        const int year = it.next().capturedView(1).toInt();
        // "Cine 2019-2021 2050" gives 2021: 2050 is over the limit, and 2021 beats 2019.
        if (year >= 1900 && year <= kLatestGroupYear && (!best || year > *best))
            best = year;
    }
    return best;
}

void MovieRecencySorter::sortIndices(QList<int> &indices, const M3UEntryList &entries)
{
    std::vector<EntryKey> keys;
    keys.reserve(size_t(indices.size()));
    for (const int index : indices) {
        Q_ASSERT(index >= 0 && index < entries.size());
        const M3UEntry &entry = entries.at(index);
        keys.push_back({yearForEntry(entry), entry.index < 0 ? kNoPlaylistPosition : entry.index,
                        entry.name.toLower(), index});
    }
    // The index as last tie-break makes a plain sort enough.
    std::sort(keys.begin(), keys.end(), newerEntryFirst);
    for (qsizetype i = 0; i < indices.size(); ++i)
        indices[i] = keys[size_t(i)].index;
}

int SeriesRecencySorter::maxSeason(const SeriesGroup &series)
{
    const QList<int> seasons = series.sortedSeasons();
    return seasons.isEmpty() ? 0 : seasons.last();
}

int SeriesRecencySorter::yearOfLatestSeason(const SeriesGroup &series)
{
    const int latest = maxSeason(series);
    // Season 0 alone gives 0 here as well, so such a series goes straight to yearForGroup.
    if (latest > 0) {
        if (const SeasonEpisodes *episodes = series.seasons.find(latest)) {
            // Episodes are taken one by one, so an earlier name beats a later stored year: "Show
            // 2019 S02E01" without a year, followed by an episode storing 2021, gives 2019.
            for (const M3UEntry &episode : *episodes) {
                if (episode.year && *episode.year > 0)
                    return *episode.year;
                if (const std::optional<int> year = lastYearIn(episode.name))
                    return *year;
            }
        }
    }
    return yearForGroup(series);
}

int SeriesRecencySorter::yearForGroup(const SeriesGroup &series)
{
    // Only stored years are read in this pass, not episode names.
    for (const auto &season : series.seasons)
        for (const M3UEntry &episode : season.second)
            if (episode.year && *episode.year > 0)
                return *episode.year;
    return yearFromTitle(series.title).value_or(0);
}

std::optional<int> SeriesRecencySorter::yearFromTitle(const QString &text)
{
    return lastYearIn(text);
}

void SeriesRecencySorter::sortGroups(QList<const SeriesGroup *> &series)
{
    std::vector<SeriesKey> keys;
    keys.reserve(size_t(series.size()));
    for (qsizetype i = 0; i < series.size(); ++i)
        keys.push_back(seriesKey(*series.at(i), i));
    applyOrder(series, keys);
}

void SeriesRecencySorter::sortGroups(QList<SeriesGroup> &series)
{
    std::vector<SeriesKey> keys;
    keys.reserve(size_t(series.size()));
    for (qsizetype i = 0; i < series.size(); ++i)
        keys.push_back(seriesKey(series.at(i), i));
    applyOrder(series, keys);
}

} // namespace tesk
