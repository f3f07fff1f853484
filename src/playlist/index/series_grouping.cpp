#include "playlist/index/series_grouping.h"
#include "platform/async/async_counters.h"

#include "platform/async/async.h"
#include "platform/regex/ecma_regex.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace tesk {

namespace {

// Slices between event-loop turns while grouping on the UI thread.
constexpr int kEntriesPerSlice = 5000;
constexpr int kSeriesPerSlice = 5000;

// A split into more parts than this is more likely a catch-all title ("Capitulo")
// than one series published several times, so it is left alone.
constexpr qsizetype kMaxSplitParts = 4;

constexpr qsizetype kMaxLabelLength = 24;

// Logo -> how many entries carry it, in first-seen order (ties go to the first).
// Keyed by the entries' own addresses: every episode is counted, and a copy of an
// address costs a count where its text would cost an allocation.
using LogoTally = OrderedMap<EntryAddress, int>;

void countLogo(LogoTally &tally, const EntryAddress &logo)
{
    if (!logo.isEmpty())
        tally[logo] += 1;
}

EntryAddress mostFrequentLogo(const LogoTally &tally)
{
    const std::pair<EntryAddress, int> *best = nullptr;
    for (const auto &candidate : tally)
        if (!best || candidate.second > best->second)
            best = &candidate;
    return best ? best->first : EntryAddress();
}

int episodeOrZero(const M3UEntry &entry)
{
    return entry.episode.value_or(0);
}

// Sorted, and each list cut to its length: a season grown one episode at a time keeps
// up to twice the room it needs, and a long list's map holds tens of thousands of them.
void sortEverySeason(OrderedMap<int, SeasonEpisodes> &seasons)
{
    for (auto &season : seasons)
        season.second.sortByEpisode();
}

enum class SplitBy { nothing, group, logo };

qint64 episodeKey(int season, const M3UEntry &entry)
{
    return qint64(season) * 1000 + episodeOrZero(entry);
}

// Splits only when the same season and episode number occurs more than once and
// the repeats differ in provider group (preferred) or logo: that is one title
// shared by different shows, or the same show from several catalogues.
SplitBy splitCriterion(const SeriesGroup &series)
{
    QHash<qint64, int> occurrences;
    bool anyRepeat = false;
    for (const auto &[season, episodes] : series.seasons)
        for (const M3UEntry &entry : episodes)
            anyRepeat = (++occurrences[episodeKey(season, entry)] > 1) || anyRepeat;
    if (!anyRepeat)
        return SplitBy::nothing;

    QSet<QString> groups;
    QSet<EntryAddress> logos;
    for (const auto &[season, episodes] : series.seasons) {
        for (const M3UEntry &entry : episodes) {
            if (occurrences.value(episodeKey(season, entry)) < 2)
                continue;
            groups.insert(entry.group);
            if (!entry.logo.isEmpty())
                logos.insert(entry.logo);
        }
    }
    if (groups.size() > 1)
        return SplitBy::group;
    if (logos.size() > 1)
        return SplitBy::logo;
    return SplitBy::nothing;
}

// The parts of an ambiguous series, largest first; empty when it stays whole.
std::vector<SeriesGroup> splitSeries(const SeriesGroup &series)
{
    const SplitBy by = splitCriterion(series);
    if (by == SplitBy::nothing)
        return {};

    OrderedMap<QString, SeasonEpisodes> partitions;
    for (const auto &season : series.seasons)
        for (qsizetype i = 0; i < season.second.size(); ++i) {
            const M3UEntry &entry = season.second.at(i);
            partitions[by == SplitBy::group ? entry.group : entry.logo.toString()].append(season.second, i);
        }
    if (partitions.size() < 2 || partitions.size() > kMaxSplitParts)
        return {};

    std::vector<std::pair<QString, SeasonEpisodes>> ordered(partitions.begin(), partitions.end());
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto &a, const auto &b) { return a.second.size() > b.second.size(); });

    std::vector<SeriesGroup> parts;
    parts.reserve(ordered.size());
    for (size_t i = 0; i < ordered.size(); ++i) {
        const auto &[partitionKey, entries] = ordered[i];
        SeriesGroup part;
        LogoTally logos;
        for (qsizetype at = 0; at < entries.size(); ++at) {
            const M3UEntry &entry = entries.at(at);
            part.seasons[entry.season.value_or(1)].append(entries, at);
            countLogo(logos, entry.logo);
        }
        sortEverySeason(part.seasons);
        part.logo = mostFrequentLogo(logos);
        if (part.logo.isEmpty())
            part.logo = series.logo;
        part.group = by == SplitBy::group ? partitionKey : series.group;
        part.order = series.order;
        if (i == 0) {
            part.title = series.title;
        } else {
            const QString label = by == SplitBy::group ? shortGroupLabel(partitionKey) : QString();
            part.title = label.isEmpty()
                             ? series.title + QStringLiteral(" (") + QString::number(i + 1) + QLatin1Char(')')
                             : series.title + QStringLiteral(" · ") + label;
        }
        parts.push_back(std::move(part));
    }
    return parts;
}

// The split map, or none when no series needed splitting.
std::optional<SeriesMap> splitIfAmbiguous(const SeriesMap &map)
{
    std::vector<std::vector<SeriesGroup>> partsPerSeries;
    partsPerSeries.reserve(size_t(map.size()));
    qsizetype seriesAfter = 0;
    for (const auto &item : map) {
        partsPerSeries.push_back(splitSeries(item.second));
        seriesAfter += std::max<qsizetype>(1, qsizetype(partsPerSeries.back().size()));
    }
    if (seriesAfter == map.size())
        return std::nullopt;

    SeriesMap result;
    result.reserve(seriesAfter); // the map of a long list is kept as it is sized here
    size_t at = 0;
    for (const auto &[key, series] : map) {
        std::vector<SeriesGroup> &parts = partsPerSeries[at++];
        if (parts.empty()) {
            result.insert(key, series);
            continue;
        }
        for (SeriesGroup &part : parts) {
            QString partKey = seriesKeyFor(part.title);
            if (result.contains(partKey))
                partKey += QStringLiteral(" · ") + seriesKeyFor(part.group);
            result.insert(partKey, std::move(part));
        }
    }
    return result;
}

// A series while its entries are being collected.
struct SeriesDraft {
    QString title;
    QString group;
    int order = SeriesGroup::kNoOrder;
    LogoTally logos;
    // Positions of the episodes in the grouped list, by season: the finished series
    // keeps them, with the list itself shared (see SeasonEpisodes).
    OrderedMap<int, QList<qint32>> seasons;
};

// The series of a list as its entries are walked, in first-seen order.
class SeriesDrafts {
public:
    void add(const M3UEntry &entry, qsizetype position)
    {
        if (entry.section != ContentSection::series)
            return;
        const QString &name = entry.seriesTitle ? *entry.seriesTitle : entry.name;
        const QString key = seriesKeyFor(name);
        SeriesDraft *draft = m_drafts.find(key);
        if (!draft) {
            draft = &m_drafts[key];
            draft->title = name;
            draft->group = entry.group;
            draft->order = ++m_seriesPerGroup[entry.group];
        }
        countLogo(draft->logos, entry.logo);
        draft->seasons[entry.season.value_or(1)].append(qint32(position));
    }

    OrderedMap<QString, SeriesDraft> &drafts() { return m_drafts; }

    // The finished series of a draft of `entries` (its texts moved out, its tallies let
    // go: tens of thousands of drafts wait for their turn).
    static SeriesGroup finish(SeriesDraft &draft, const M3UEntryList &entries)
    {
        SeriesGroup series;
        series.title = std::move(draft.title);
        series.group = std::move(draft.group);
        series.logo = mostFrequentLogo(draft.logos);
        draft.logos = {};
        for (auto &[season, positions] : draft.seasons)
            series.seasons[season] = SeasonEpisodes(entries, std::move(positions));
        draft.seasons = {};
        sortEverySeason(series.seasons);
        series.order = draft.order;
        return series;
    }

private:
    OrderedMap<QString, SeriesDraft> m_drafts;
    QHash<QString, int> m_seriesPerGroup;
};

} // namespace

QString seriesKeyFor(const QString &title)
{
    return title.toLower().trimmed();
}

QString shortGroupLabel(const QString &groupTitle)
{
    static const QRegularExpression leadingWord =
        EcmaRegex::compile(QStringLiteral(R"re(^(series|serie|vod|tv)\s*[-–|:]?\s*)re"), EcmaRegex::IgnoreCase);

    const QString trimmed = groupTitle.trimmed();
    if (trimmed.isEmpty())
        return QString();
    QString label = trimmed;
    if (const QRegularExpressionMatch match = leadingWord.match(label); match.hasMatch())
        label.remove(match.capturedStart(), match.capturedLength());
    label = label.trimmed();
    if (label.isEmpty())
        return trimmed;
    if (label.size() <= kMaxLabelLength)
        return label;
    return label.first(kMaxLabelLength - 1) + QStringLiteral("…");
}

SeriesMap splitAmbiguousSeries(const SeriesMap &map)
{
    std::optional<SeriesMap> split = splitIfAmbiguous(map);
    return split ? std::move(*split) : map;
}

SeriesMap groupSeriesEntries(const M3UEntryList &entries)
{
    SeriesDrafts drafts;
    for (qsizetype i = 0; i < entries.size(); ++i)
        drafts.add(entries.at(i), i);
    SeriesMap map;
    map.reserve(drafts.drafts().size());
    for (auto &[key, draft] : drafts.drafts())
        map.insert(key, SeriesDrafts::finish(draft, entries));
    if (std::optional<SeriesMap> split = splitIfAmbiguous(map))
        return std::move(*split);
    return map;
}

QCoro::Task<SeriesMap> groupSeriesEntriesAsync(M3UEntryList entries)
{
    SeriesDrafts drafts;
    int entriesInSlice = 0;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        drafts.add(entries.at(i), i);
        if (++entriesInSlice == kEntriesPerSlice) {
            entriesInSlice = 0;
            co_await yieldToEventLoop(seriesGroupingYields());
        }
    }

    SeriesMap map;
    map.reserve(drafts.drafts().size());
    int seriesInSlice = 0;
    for (auto &[key, draft] : drafts.drafts()) {
        map.insert(key, SeriesDrafts::finish(draft, entries));
        if (++seriesInSlice == kSeriesPerSlice) {
            seriesInSlice = 0;
            co_await yieldToEventLoop(seriesGroupingYields());
        }
    }

    if (std::optional<SeriesMap> split = splitIfAmbiguous(map))
        co_return std::move(*split);
    co_return map;
}

YieldCounter &seriesGroupingYields()
{
    static YieldCounter counter;
    return counter;
}

} // namespace tesk
