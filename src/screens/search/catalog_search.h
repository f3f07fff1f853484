#pragma once

#include "catalog/dedupe/flat_view_dedupe.h"
#include "content/models/m3u_entry.h"
#include "content/models/series_group.h"
#include "playlist/index/playlist_index_state.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>

#include <QCoro/QCoroTask>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace tesk {

// One section of the shown results: "Canales", "Películas", "Series" or "Radio".
struct SearchResultSection {
    QString title;
    QString icon; // icon name of the section
    M3UEntryList items;
    bool isNotEmpty() const { return !items.isEmpty(); }
};

// What the search screen shows for a query: the sections that hold entries, in the
// order "Canales", "Películas", "Series", "Radio".
struct SearchResults {
    QString query;
    QList<SearchResultSection> sections;
    int total = 0;
    bool isNotEmpty() const { return total > 0; }
};

// Makes sure a section is loaded and returns the index to search.
using SearchSectionLoader = std::function<QCoro::Task<PlaylistIndex>(ContentSection)>;
// Called on the caller's thread after each pass: the ordered list so far, the passes
// done and the number of passes (5).
using SearchPartialResult = std::function<void(const M3UEntryList &ordered, int passesDone, int totalPasses)>;

struct SearchOptions {
    // Raised by the owner when the search is no longer wanted (a newer query, the
    // screen closed); the scans read it every 2,500 entries.
    std::shared_ptr<std::atomic_bool> cancelFlag;
    // Provider groups parental control hides: their entries and series are skipped.
    QSet<QString> blockedGroups;
    // Told, on the scanning thread, how many entries (or series) a pass read (tests
    // and benchmarks).
    std::function<void(ContentSection, qsizetype read)> onScanned;
};

// The catalogue search: for a typed text, the matching films, series, live and
// round-the-clock channels and radio stations of the index, ranked, in five passes
// (films, series, live, round-the-clock, radio) that each report a partial result.
// Each pass's scan runs in a worker over the index's shared lists (never copied);
// loading sections, the cancellation test and the partial results stay on the
// caller's thread. A section stops once it holds 64 exact or prefix matches.
class CatalogSearch {
public:
    static constexpr int kPasses = 5;
    static constexpr int kTierLimit = 64;
    static constexpr int kBucketLimit = 64;
    static constexpr int kSectionLimit = 40;
    static constexpr qsizetype kSliceEntries = 2'500;

    // The rank of `text` for a lower-cased, non-empty `query`, over UTF-16 units:
    // -1 no match, 0 equal, 1 prefix, 2 at the start of a word, 3 inside a word
    // (after a digit, a-z or a unit of 0xC0 or above). Only the first occurrence counts.
    static int rankOf(QStringView text, QStringView query);

    // Matches of one run, by section index (the position of ContentSection).
    struct Tiers {
        std::array<M3UEntryList, 4> tiers;
        bool strongFull() const { return tiers[0].size() + tiers[1].size() >= kTierLimit; }
    };
    struct Scan {
        QString query; // lower-cased, trimmed
        QSet<QString> blockedGroups;
        QHash<int, Tiers> tiers;
        FlatViewDedupe seen;
    };
    struct ScanOutcome {
        bool cancelled = false;
        qsizetype read = 0;
    };
    // One pass over a section's entries (films, live, round-the-clock, radio); live,
    // round-the-clock and radio entries also match by their group title (rank 3).
    static ScanOutcome scanEntries(Scan &scan, const M3UEntryList &entries, ContentSection section,
                                   const std::atomic_bool *cancel);
    // One pass over the series map: a series matches by its title, else its group,
    // and is represented by its first episode.
    static ScanOutcome scanSeries(Scan &scan, const SeriesMap &series, const std::atomic_bool *cancel);
    // The first episode of the first season (ascending) that has episodes.
    static std::optional<M3UEntry> seriesRepresentative(const SeriesGroup &series);

    // The ordered result list (buckets of films, series, live, round-the-clock, radio),
    // empty for a blank query or a cancelled run.
    static QCoro::Task<M3UEntryList> filterIndexEntries(PlaylistIndex index, QString query,
                                                        SearchSectionLoader loader, std::function<bool()> isCancelled,
                                                        SearchPartialResult onPartial, SearchOptions options = {});

    // The shown sections of an ordered list (each at most 40 entries; one entry per
    // series, standing for the whole series when the map has it).
    static SearchResults buildResults(const QString &query, const M3UEntryList &ordered, const SeriesMap &series);
    // The entry shown for a series result: the series' synthetic entry carrying the
    // representative's address, or the entry itself when the map lacks the series.
    static M3UEntry seriesSearchEntry(const M3UEntry &entry, const SeriesMap &series);
};

} // namespace tesk
