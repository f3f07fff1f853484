/*
 * Picks the items of the home rails from a playlist index and loads the index's sections ahead of
 * use. buildFromIndexAsync picks films and series first, in place or in a worker depending on
 * size, reports them, and then takes the live and radio rails from the kept EntryRails or builds
 * them anew. EntryRail gives those two rails their cap and their duplicate check. The accessors of
 * HomeRailItem choose between its entry, series group and newest episode. The preload functions
 * work on the index reader, and a process-wide flag keeps the larger preload from running twice
 * for one index.
 */
#include "screens/home/home_rail_builder.h"

#include "catalog/classification/adult_content_detector.h"
#include "catalog/classification/title_normalizer.h"
#include "catalog/sorting/recent_content_picker.h"
#include "platform/async/async.h"
#include "platform/async/clock.h"
#include "playlist/index/index_task_helpers.h"
#include "playlist/index/lazy_playlist_index.h"

#include <QPointer>
#include <QSet>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <utility>

namespace tesk {

namespace {

using Keywords = std::initializer_list<const char *>;

// The live rail opens with one channel of each, in this order.
const std::array<Keywords, 3> kLiveKeywords{{
        {"sport", "deporte", "futbol", "soccer", "nba", "nfl", "espn", "golf"},
        {"news", "noticia", "noticias", "cnn", "fox", "bbc", "msnbc"},
        {"show", "entertainment", "comedy", "talk", "late night", "variety"},
}};

// The radio rail's genres, in this order.
const std::array<Keywords, 6> kRadioKeywords{{
        {"rock"},
        {"pop", "hits"},
        {"jazz"},
        {"latin", "salsa", "reggaeton", "bachata"},
        {"classical", "clásica", "clasica"},
        {"electronic", "electro", "edm", "dance"},
}};

// Looks for substrings, not whole words, so "pop" also matches "Popular". Only the text is
// lowercased, so the keywords must be written in lower case. The space keeps the end of the name
// and the start of the group from forming a keyword together.
bool matches(const M3UEntry &entry, Keywords keywords)
{
    const QString text = (entry.name + QLatin1Char(' ') + entry.group).toLower();
    return std::any_of(keywords.begin(), keywords.end(),
                       [&text](const char *keyword) { return text.contains(QString::fromUtf8(keyword)); });
}

// Group and name are judged by separate tests, and failing either one rejects the entry.
bool acceptable(const M3UEntry &entry)
{
    return !RecentContentPicker::isAdultGroup(entry.group) && !AdultContentDetector::isAdult(std::nullopt, entry.name);
}

// A rail of entries, each address at most once, at most 21 items.
class EntryRail {
public:
    explicit EntryRail(HomeRailItemKind kind) : m_kind(kind) {}
    bool full() const { return m_items.size() >= HomeRailBuilder::kMaxLiveAndRadioItems; }
    bool taken(const M3UEntry &entry) const { return m_addresses.contains(entry.url); }
    // Checks neither the cap nor duplicates; callers ask full() and taken() first.
    void add(const M3UEntry &entry)
    {
        m_addresses.insert(entry.url);
        m_items << HomeRailItem{m_kind, entry, std::nullopt, std::nullopt};
    }
    // The first acceptable entry with a new address that a keyword list matches.
    void addFirstMatch(const M3UEntryList &entries, Keywords keywords)
    {
        for (const M3UEntry &entry : entries) {
            // The keyword test comes last because it builds a new lowercase string for the entry.
            // When nothing matches, the rail stays as it was.
            if (!taken(entry) && acceptable(entry) && matches(entry, keywords)) {
                add(entry);
                return;
            }
        }
    }
    // Every acceptable entry with a new address, in list order, while there is room.
    void addTheRest(const M3UEntryList &entries)
    {
        for (const M3UEntry &entry : entries) {
            // Tested on each round because any add may have filled the last place.
            if (full())
                return;
            if (!taken(entry) && acceptable(entry))
                add(entry);
        }
    }
    QList<HomeRailItem> items() const { return m_items; }

private:
    HomeRailItemKind m_kind;
    QSet<EntryAddress> m_addresses; // compared and hashed in place
    QList<HomeRailItem> m_items;
};

M3UEntryList firstOf(const M3UEntryList &entries, qsizetype count)
{
    // A list within the limit is returned whole; of 3,000 entries with a count of 2,500, the first
    // 2,500 remain.
    return entries.size() > count ? entries.mid(0, count) : entries;
}

// The preload flag: one per process, cleared when the index is dropped.
bool &preloaded()
{
    static bool flag = false;
    return flag;
}

} // namespace

QString HomeRailItem::label() const
{
    QString text;
    // A series item without its group falls through to the entry's name.
    if (kind == HomeRailItemKind::series && seriesGroup)
        text = seriesGroup->title;
    else if (entry)
        text = entry->name;
    else if (seriesGroup)
        text = seriesGroup->title;
    return TitleNormalizer::forDisplay(text);
}

std::optional<QString> HomeRailItem::imageUrl() const
{
    // Unlike label(), a series without a group does not fall back to the entry here.
    if (kind == HomeRailItemKind::series)
        return seriesGroup ? std::optional<QString>(seriesGroup->logo) : std::nullopt;
    return entry ? std::optional<QString>(entry->logo) : std::nullopt;
}

std::optional<M3UEntry> HomeRailItem::playbackEntry() const
{
    // Items from _buildRecentSeries usually carry their episode already, which spares walking the
    // seasons again at the end of this method.
    if (latestEpisode)
        return latestEpisode;
    if (entry)
        return entry;
    if (seriesGroup)
        return HomeRailBuilder::latestEpisode(*seriesGroup);
    return std::nullopt;
}

std::optional<M3UEntry> HomeRailItem::metadataEntry() const
{
    if (kind == HomeRailItemKind::series)
        return seriesGroup ? std::optional<M3UEntry>(seriesGroup->metadataEntry()) : std::nullopt;
    return entry;
}

// The index lists are compared by shared storage, which costs the same for any length, and the two
// id lists by value. Holding a share keeps the old storage allocated, so a newly loaded list can't
// turn up at the same address and pass for it. The built flag keeps a never filled struct from
// matching an empty index.
bool HomeRailBuilder::EntryRails::madeOf(const PlaylistIndex &index, const QStringList &history,
                                         const QStringList &myList) const
{
    return built && live.isSharedWith(index.live) && radio.isSharedWith(index.radio) && this->history == history &&
           this->myList == myList;
}

std::optional<M3UEntry> HomeRailBuilder::latestEpisode(const SeriesGroup &group)
{
    const SeasonEpisodes *newest = nullptr;
    int highest = 0;
    for (const auto &season : group.seasons) {
        // The test for a null newest lets the first season in whatever its number, even 0 or
        // below. Seasons 1, 3 and 2 give season 3.
        if (!newest || season.first > highest) {
            highest = season.first;
            newest = &season.second;
        }
    }
    // An empty highest season gives none; there is no step back to an older one. Otherwise the
    // first episode in list order is taken, whatever its number, so the result depends on how the
    // season is sorted.
    if (!newest || newest->isEmpty())
        return std::nullopt;
    return newest->first();
}

QList<HomeRailItem> HomeRailBuilder::_buildRecentMovies(const M3UEntryList &entries)
{
    QList<HomeRailItem> items;
    for (const M3UEntry &film : RecentContentPicker::recentMoviesByYearOrd(entries))
        items << HomeRailItem{HomeRailItemKind::movie, film, std::nullopt, std::nullopt};
    return items;
}

QList<HomeRailItem> HomeRailBuilder::_buildRecentSeries(const QList<SeriesGroup> &groups)
{
    QList<HomeRailItem> items;
    // The newest episode is looked up here, so with a large input that work happens in the worker
    // as well.
    for (const SeriesGroup &group : RecentContentPicker::recentSeries(groups))
        items << HomeRailItem{HomeRailItemKind::series, std::nullopt, group, latestEpisode(group)};
    return items;
}

QList<HomeRailItem> HomeRailBuilder::_buildEventChannels(const M3UEntryList &entries)
{
    EntryRail rail(HomeRailItemKind::live);
    // Each keyword list adds at most one channel. A playlist holding news, sport and show channels
    // in that order still opens with sport, news, show; a theme without a match leaves no hole.
    for (Keywords keywords : kLiveKeywords)
        if (!rail.full())
            rail.addFirstMatch(entries, keywords);
    rail.addTheRest(entries);
    return rail.items();
}

QList<HomeRailItem> HomeRailBuilder::_buildRadioSuggestions(const M3UEntryList &entries, const QStringList &history,
                                                           const QStringList &myList)
{
    EntryRail rail(HomeRailItemKind::radio);
    // The user's own stations first, without the adult test: they chose them.
    for (const QStringList *ids : {&history, &myList}) {
        // History comes before the user's list, and each id is compared with the entries'
        // addresses. Ids that belong to something else, such as a film, find no station and are
        // skipped.
        for (const QString &id : *ids) {
            if (rail.full())
                return rail.items();
            const auto station = std::find_if(entries.cbegin(), entries.cend(),
                                              [&id](const M3UEntry &entry) { return entry.url == id; });
            // A station found in both the history and the list is added once, at its earlier
            // place.
            if (station != entries.cend() && !rail.taken(*station))
                rail.add(*station);
        }
    }
    // From here on entries are suggestions, so the adult test inside the two add methods applies.
    for (Keywords keywords : kRadioKeywords)
        if (!rail.full())
            rail.addFirstMatch(entries, keywords);
    rail.addTheRest(entries);
    return rail.items();
}

// The parameters are taken by value because the coroutine frame must own them: references could
// dangle once it suspends at a co_await.
QCoro::Task<QList<HomeRailSection>> HomeRailBuilder::buildFromIndexAsync(PlaylistIndex index,
                                                                         std::optional<QList<HomeRailItem>> films,
                                                                         std::optional<QList<HomeRailItem>> series,
                                                                         RailsCallback onComputed, Context context)
{
    // Must be read before the picks below fill both optionals; afterwards it would be false on
    // each run and onComputed would not be called.
    const bool computed = !films || !series;
    std::function<QList<HomeRailItem>(const M3UEntryList &)> pickFilms = &HomeRailBuilder::_buildRecentMovies;
    if (context.pickFilms)
        pickFilms = context.pickFilms;
    std::function<QList<HomeRailItem>(const QList<SeriesGroup> &)> pickSeries = &HomeRailBuilder::_buildRecentSeries;
    if (context.pickSeries)
        pickSeries = context.pickSeries;
    if (!films) {
        M3UEntryList candidates = firstOf(index.movies, kMaxFilms);
        // The limit is inclusive: 400 candidates are picked in place, 401 go to the worker.
        if (candidates.size() <= kInPlaceLimit) {
            films = pickFilms(candidates);
        } else {
            // The job owns its picker and its candidates, since it runs outside this coroutine.
            auto work = [pickFilms, candidates = std::move(candidates)] { return pickFilms(candidates); };
            films = co_await runInWorker(std::move(work));
        }
    }
    if (!series) {
        // A large map is walked in the worker too: three series per group out of
        // thousands of series.
        const SeriesMapPtr map = index.seriesMap;
        // Captures its own copy of the map pointer, so the walk doesn't depend on this frame's
        // variables.
        auto preselect = [map] {
            QList<SeriesGroup> all;
            all.reserve(map->size());
            for (const auto &one : *map)
                all << one.second;
            return RecentContentPicker::preselectSeriesByGroup(all);
        };
        QList<SeriesGroup> candidates;
        if (map->size() <= kInPlaceLimit)
            candidates = preselect();
        else
            candidates = co_await runInWorker(std::move(preselect));
        // Size is tested a second time because preselection shrinks the list. With 5,000 series in
        // 100 groups the walk goes to the worker, but the at most 300 candidates left are picked
        // in place.
        if (candidates.size() <= kInPlaceLimit) {
            series = pickSeries(candidates);
        } else {
            auto work = [pickSeries, candidates = std::move(candidates)] { return pickSeries(candidates); };
            series = co_await runInWorker(std::move(work));
        }
    }
    // Called before the live and radio rails are made, so the caller has the costly picks early.
    if (computed && onComputed)
        onComputed(*films, *series);

    if (!context.entryRails)
        context.entryRails = std::make_shared<EntryRails>(); // this build's alone
    // The reference stays valid because context, held by the coroutine frame, shares ownership.
    // There is no co_await from here to the end, so builds on one thread can't interleave between
    // the check and the refill.
    EntryRails &kept = *context.entryRails;
    if (!kept.madeOf(index, context.history, context.myList)) {
        // The rails kept may hold the last share of an earlier index's lists.
        releaseInWorker(std::exchange(kept, EntryRails{index.live, index.radio, context.history, context.myList, {}, {}, true}));
        // The full lists serve as the key above, while the search covers just the first 1,200
        // channels and 800 stations. A user's station beyond that point is not found.
        kept.liveItems = _buildEventChannels(firstOf(index.live, kMaxLive));
        kept.radioItems = _buildRadioSuggestions(firstOf(index.radio, kMaxRadio), context.history, context.myList);
    }
    const QList<HomeRailItem> &live = kept.liveItems;
    const QList<HomeRailItem> &radio = kept.radioItems;
    QList<HomeRailSection> sections;
    // The order of this table is the order of the rails on screen. It holds pointers so that the
    // lists are not copied before the empty ones are dropped.
    const std::pair<HomeRailItemKind, const QList<HomeRailItem> *> rails[] = {
            {HomeRailItemKind::movie, &*films},
            {HomeRailItemKind::series, &*series},
            {HomeRailItemKind::live, &live},
            {HomeRailItemKind::radio, &radio},
    };
    for (const auto &[kind, items] : rails)
        if (!items->isEmpty())
            sections << HomeRailSection{kind, *items};
    co_return sections;
}

// Leaves the preload flag alone, so calling it does not use up the one run of
// preloadRemainingSections.
QCoro::Task<> HomeRailBuilder::preloadLiveFirst(PlaylistIndexReader *provider)
{
    if (!provider->isSectionReady(ContentSection::live))
        co_await provider->loadSection(ContentSection::live);
}

QCoro::Task<> HomeRailBuilder::preloadRemainingSections(PlaylistIndexReader *provider)
{
    if (preloaded())
        co_return;
    // Set before the first co_await, so a second call made while sections are still loading
    // returns at once.
    preloaded() = true;
    QPointer<PlaylistIndexReader> alive(provider);
    for (ContentSection section : {ContentSection::movies, ContentSection::radio}) {
        // The provider may be destroyed during any co_await, so the guard is tested again before
        // each further use.
        if (!alive)
            co_return;
        if (!provider->isSectionReady(section))
            co_await provider->loadSection(section);
    }
    if (!alive || provider->isSectionReady(ContentSection::series))
        co_return;
    // Ends early, loading nothing, when the index or the application goes first.
    const bool waited = co_await Clock::instance().sleepUnlessGoneMs(provider, kSeriesPreloadDelayMs);
    // Readiness is asked again because the series section may have been loaded by someone else
    // during the wait.
    if (waited && alive && !provider->isSectionReady(ContentSection::series))
        co_await provider->loadSection(ContentSection::series);
}

void HomeRailBuilder::followIndexResets(LazyPlaylistIndex &provider)
{
    provider.setHomeRailPreloadReset(&HomeRailBuilder::resetPreloadFlag);
}

void HomeRailBuilder::resetPreloadFlag()
{
    // The next preloadRemainingSections call then runs in full again.
    preloaded() = false;
}

} // namespace tesk
