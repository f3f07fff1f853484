/*
 * Searches the playlist index section by section, ranks the matches and arranges them for display.
 * For each section filterIndexEntries waits for the loader, moves the Scan with all matches so far
 * into a worker and takes it back afterwards, so one thread at a time touches it. The scans sort
 * matches into four tiers by rank, and each pass flattens its tiers into a bucket that joins the
 * earlier ones in the partial result. buildResults then splits the ordered list into the titled
 * sections, merging entries of the same series.
 */
#include "screens/search/catalog_search.h"

#include "playlist/index/series_grouping.h"
#include "platform/async/async.h"

namespace tesk {

namespace {

// This is also the order of the buckets in the result. The passes share one set of seen keys, so a
// key taken in an earlier section is refused in a later one.
constexpr std::array<ContentSection, CatalogSearch::kPasses> kPassOrder{
        ContentSection::movies, ContentSection::series, ContentSection::live, ContentSection::channels247,
        ContentSection::radio};

// Rank from the lower-cased text and the place of the query in it.
int rankAt(QStringView lowered, QStringView query, qsizetype at)
{
    if (at < 0)
        return -1;
    if (lowered.size() == query.size())
        return 0;
    if (at == 0)
        return 1;
    const char16_t before = lowered[at - 1].unicode();
    // Units from 0xC0 count as letters, which covers accented ones: "n" in "león" follows ó (0xF3)
    // and ranks 3, while "gol" in "¡gol" follows 0xA1 and ranks 2.
    const bool insideWord = (before >= u'0' && before <= u'9') || (before >= u'a' && before <= u'z') || before >= 0xC0;
    return insideWord ? 3 : 2;
}

// The first place of `query` in `text` lowered, for a text of ASCII units only
// (lowering then maps unit to unit, so nothing is allocated).
qsizetype findInAscii(QStringView text, QStringView query)
{
    const qsizetype n = text.size();
    const qsizetype m = query.size();
    // Needs a non-empty query, which rankOf has checked, and one already in lower case, since only
    // the text is lowered here.
    const char16_t first = query[0].unicode();
    // A text shorter than the query never enters the loop, and the bound keeps text[i + j] in
    // range.
    for (qsizetype i = 0; i + m <= n; ++i) {
        char16_t c = text[i].unicode();
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c + 32);
        if (c != first)
            continue;
        qsizetype j = 1;
        for (; j < m; ++j) {
            char16_t d = text[i + j].unicode();
            if (d >= u'A' && d <= u'Z')
                d = char16_t(d + 32);
            if (d != query[j].unicode())
                break;
        }
        if (j == m)
            return i;
    }
    return -1;
}

bool isAsciiText(QStringView text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

bool scanCancelled(const std::atomic_bool *cancel)
{
    // Relaxed order is enough because the flag guards no other data; seeing it late only costs
    // some more scanning. Without a flag the scan cannot be cancelled.
    return cancel && cancel->load(std::memory_order_relaxed);
}

} // namespace

// ASCII text is compared in place; other text is lowered first, and its length is compared
// afterwards because lowering can change it. For "sport", "Fox Sports" ranks 2, as a space comes
// before the match at 4, and "Transport" ranks 3, as an n does.
int CatalogSearch::rankOf(QStringView text, QStringView query)
{
    if (text.isEmpty() || query.isEmpty())
        return -1;
    if (isAsciiText(text)) {
        // Only an ASCII query can be found in ASCII text once lowered.
        if (!isAsciiText(query))
            return -1;
        const qsizetype at = findInAscii(text, query);
        if (at < 0)
            return -1;
        if (text.size() == query.size())
            return 0;
        if (at == 0)
            return 1;
        // The text is still in its original case here, so the unit before the match is lowered by
        // hand: in "FOXSports" the X makes "sports" rank 3.
        char16_t before = text[at - 1].unicode();
        if (before >= u'A' && before <= u'Z')
            before = char16_t(before + 32);
        const bool insideWord = (before >= u'0' && before <= u'9') || (before >= u'a' && before <= u'z');
        return insideWord ? 3 : 2;
    }
    const QString lowered = text.toString().toLower();
    return rankAt(lowered, query, lowered.indexOf(query));
}

CatalogSearch::ScanOutcome CatalogSearch::scanEntries(Scan &scan, const M3UEntryList &entries,
                                                           ContentSection section, const std::atomic_bool *cancel)
{
    ScanOutcome outcome;
    // Tested ahead of the loop as well, because an empty list never reaches the test inside it.
    if (scanCancelled(cancel)) {
        outcome.cancelled = true;
        return outcome;
    }
    // Films match by name alone, so a query that equals a film group's title does not bring in the
    // whole group.
    const bool groupFallback = section != ContentSection::movies;
    Tiers &tiers = scan.tiers[int(section)];
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (i % kSliceEntries == 0 && scanCancelled(cancel)) {
            outcome.cancelled = true;
            return outcome;
        }
        // Only exact and prefix matches end the pass, for example 40 of one and 24 of the other.
        // Full weaker tiers do not, since a better match may still follow.
        if (tiers.strongFull())
            break;
        ++outcome.read;
        const M3UEntry &entry = entries[i];
        int rank = rankOf(entry.name, scan.query);
        // A group match gets the weakest rank however well the title fits, so it stays behind
        // entries whose own name matches better.
        if (rank < 0 && groupFallback && rankOf(entry.group, scan.query) >= 0)
            rank = 3;
        // Blocked entries leave before their key is taken; otherwise one could keep out a copy of
        // the same entry in an allowed group.
        if (rank < 0 || scan.blockedGroups.contains(entry.group))
            continue;
        // The key is taken even when its tier is full.
        if (scan.seen.add(FlatViewDedupe::keyFor(entry)) && tiers.tiers[rank].size() < kTierLimit)
            tiers.tiers[rank].append(entry);
    }
    return outcome;
}

CatalogSearch::ScanOutcome CatalogSearch::scanSeries(Scan &scan, const SeriesMap &series,
                                                          const std::atomic_bool *cancel)
{
    ScanOutcome outcome;
    if (scanCancelled(cancel)) {
        outcome.cancelled = true;
        return outcome;
    }
    Tiers &tiers = scan.tiers[int(ContentSection::series)];
    qsizetype count = 0;
    for (const auto &item : series) {
        if (count++ % kSliceEntries == 0 && scanCancelled(cancel)) {
            outcome.cancelled = true;
            return outcome;
        }
        if (tiers.strongFull())
            break;
        ++outcome.read;
        const SeriesGroup &group = item.second;
        int rank = rankOf(group.title, scan.query);
        if (rank < 0 && rankOf(group.group, scan.query) >= 0)
            rank = 3;
        if (rank < 0 || scan.blockedGroups.contains(group.group))
            continue;
        // A series key is taken only when its tier has room.
        if (tiers.tiers[rank].size() >= kTierLimit)
            continue;
        // A series without episodes has no entry to stand for it. It is skipped before its key is
        // taken, so it cannot shut out another group with the same title.
        std::optional<M3UEntry> representative = seriesRepresentative(group);
        if (!representative)
            continue;
        // The episode stands for this series, under this series' title: the parts of a
        // split series ("Dark", "Dark · HBO") hold episodes titled alike, and the results
        // tell them apart by the title the representative carries.
        representative->seriesTitle = group.title;
        if (scan.seen.add(QStringLiteral("1|") + FlatViewDedupe::normalize(group.title)))
            tiers.tiers[rank].append(*representative);
    }
    return outcome;
}

std::optional<M3UEntry> CatalogSearch::seriesRepresentative(const SeriesGroup &series)
{
    for (int season : series.sortedSeasons()) {
        const SeasonEpisodes *episodes = series.seasons.find(season);
        // A listed season may be empty: with no episodes in season 1, the first episode of season
        // 2 is used.
        if (episodes && !episodes->isEmpty())
            return episodes->first();
    }
    return std::nullopt;
}

QCoro::Task<M3UEntryList> CatalogSearch::filterIndexEntries(PlaylistIndex index, QString query,
                                                              SearchSectionLoader loader,
                                                              std::function<bool()> isCancelled,
                                                              SearchPartialResult onPartial, SearchOptions options)
{
    Scan scan;
    // The ranking expects a query in this form: " Dark " becomes "dark", and blanks alone end the
    // search before a section is loaded.
    scan.query = query.trimmed().toLower();
    if (scan.query.isEmpty())
        co_return M3UEntryList();
    scan.blockedGroups = std::move(options.blockedGroups);
    // A flag of its own stands in when the caller gives none. Shared ownership keeps it alive for
    // a worker that is still reading it.
    const std::shared_ptr<std::atomic_bool> cancel =
            options.cancelFlag ? options.cancelFlag : std::make_shared<std::atomic_bool>(false);
    const std::function<void(ContentSection, qsizetype)> observer = options.onScanned;

    QHash<int, M3UEntryList> buckets;
    // Sections not scanned yet add an empty list, so this serves both the partial results and the
    // final one.
    auto ordered = [&buckets] {
        M3UEntryList out;
        for (ContentSection section : kPassOrder)
            out += buckets.value(int(section));
        return out;
    };
    int passes = 0;
    for (ContentSection section : kPassOrder) {
        QCoro::Task<PlaylistIndex> loading = loader(section);
        // The loader's index replaces the previous one, so the scan reads the section just loaded.
        // Cancellation is tested again after each wait because the owner may have lost interest
        // meanwhile.
        index = co_await std::move(loading);
        if (isCancelled())
            co_return M3UEntryList();

        // The scan runs in a worker over the shared list; the matches so far travel
        // with it and come back.
        auto work = [scan = std::move(scan), index, section, cancel, observer]() mutable {
            ScanOutcome outcome;
            switch (section) {
            case ContentSection::series:
                outcome = scanSeries(scan, *index.seriesMap, cancel.get());
                break;
            case ContentSection::movies:
                outcome = scanEntries(scan, index.movies, section, cancel.get());
                break;
            case ContentSection::live:
                outcome = scanEntries(scan, index.live, section, cancel.get());
                break;
            case ContentSection::channels247:
                outcome = scanEntries(scan, index.channels247, section, cancel.get());
                break;
            case ContentSection::radio:
                outcome = scanEntries(scan, index.radio, section, cancel.get());
                break;
            }
            if (observer)
                observer(section, outcome.read);
            return std::make_pair(std::move(scan), outcome);
        };
        std::pair<Scan, ScanOutcome> done = co_await runInWorker(std::move(work));
        // The scan was moved into the worker, so it has to be put back before the next pass, which
        // needs its query, blocked groups and seen keys.
        scan = std::move(done.first);
        // A cancelled run returns nothing, even when earlier passes found matches.
        if (done.second.cancelled || isCancelled())
            co_return M3UEntryList();

        M3UEntryList &bucket = buckets[int(section)];
        bucket.clear();
        // Tiers are taken from best to worst until the bucket is full: 10 exact, 30 prefix and 50
        // word-start matches give 10, 30 and 24, and matches inside a word are left out.
        for (const M3UEntryList &tier : scan.tiers[int(section)].tiers)
            for (qsizetype i = 0; i < tier.size() && bucket.size() < kBucketLimit; ++i)
                bucket.append(tier[i]);
        ++passes;
        if (onPartial)
            onPartial(ordered(), passes, kPasses);
    }
    co_return ordered();
}

M3UEntry CatalogSearch::seriesSearchEntry(const M3UEntry &entry, const SeriesMap &series)
{
    // For results of scanSeries, seriesTitle holds the group's own title, so the lookup starts
    // from the series and not from the episode's title.
    const SeriesGroup *group = series.find(seriesKeyFor(entry.seriesTitle.value_or(entry.name)));
    if (!group)
        return entry;
    M3UEntry shown = group->metadataEntry();
    // The address has to come from the representative, since the entry built from the group
    // describes the series and not the episode to open.
    shown.url = entry.url;
    return shown;
}

SearchResults CatalogSearch::buildResults(const QString &query, const M3UEntryList &ordered, const SeriesMap &series)
{
    SearchResultSection channels{QStringLiteral("Canales"), QStringLiteral("live_tv"), {}};
    SearchResultSection films{QStringLiteral("Películas"), QStringLiteral("movie"), {}};
    SearchResultSection shows{QStringLiteral("Series"), QStringLiteral("tv"), {}};
    SearchResultSection radio{QStringLiteral("Radio"), QStringLiteral("radio"), {}};
    QSet<QString> seriesSeen;
    for (const M3UEntry &entry : ordered) {
        switch (entry.section) {
        case ContentSection::series: {
            const QString key = seriesKeyFor(entry.seriesTitle.value_or(entry.name));
            // The first entry of a series wins; as the list is ordered by rank within a section,
            // that is the best match.
            if (seriesSeen.contains(key))
                break;
            seriesSeen.insert(key);
            if (shows.items.size() < kSectionLimit)
                shows.items << seriesSearchEntry(entry, series);
            break;
        }
        case ContentSection::movies:
            if (films.items.size() < kSectionLimit)
                films.items << entry;
            break;
        case ContentSection::radio:
            if (radio.items.size() < kSectionLimit)
                radio.items << entry;
            break;
        case ContentSection::live:
        case ContentSection::channels247:
            // Live and round-the-clock channels share one limit, and a list in pass order has the
            // live ones first: 35 live entries leave room for 5 others.
            if (channels.items.size() < kSectionLimit)
                channels.items << entry;
            break;
        }
    }
    SearchResults results;
    results.query = query;
    for (SearchResultSection *section : {&channels, &films, &shows, &radio}) {
        if (!section->isNotEmpty())
            continue;
        // Counted before the move empties the section, and after the limits, so total is the
        // number of entries shown and not of all matches.
        results.total += int(section->items.size());
        results.sections << std::move(*section);
    }
    return results;
}

} // namespace tesk
