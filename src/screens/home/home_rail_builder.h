#pragma once

#include "content/models/m3u_entry.h"
#include "content/models/series_group.h"
#include "playlist/index/playlist_index_state.h"

#include <QList>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace tesk {

class PlaylistIndexReader;
class LazyPlaylistIndex;

enum class HomeRailItemKind { movie, series, live, radio };

// One title of a home rail: a film, channel or station (`entry`), or a series with its
// newest episode.
struct HomeRailItem {
    HomeRailItemKind kind = HomeRailItemKind::movie;
    std::optional<M3UEntry> entry;
    std::optional<SeriesGroup> seriesGroup;
    std::optional<M3UEntry> latestEpisode;

    // The series title of a series, else the entry's name (the series title without
    // one), cleaned for display; empty when there is none.
    QString label() const;
    // The series' logo, else the entry's; none when the field it reads is absent.
    std::optional<QString> imageUrl() const;
    // What "play" plays: the newest episode, else the entry, else the newest episode
    // of the series group.
    std::optional<M3UEntry> playbackEntry() const;
    // The key of the title's enriched record: the series' synthetic entry, else the entry.
    std::optional<M3UEntry> metadataEntry() const;
};

struct HomeRailSection {
    HomeRailItemKind kind = HomeRailItemKind::movie;
    QList<HomeRailItem> items;
};

// Turns the active playlist's index into the home rails: the newest films, the series
// with new episodes, a selection of live channels and one of radio stations. Stateless
// but for the preload flag. The film and series picks run in a worker above 400
// inputs, and so does the walk over a series map of more than 400 series.
class HomeRailBuilder {
public:
    static constexpr qsizetype kMaxFilms = 2'500;
    static constexpr qsizetype kMaxLive = 1'200;
    static constexpr qsizetype kMaxRadio = 800;
    static constexpr qsizetype kInPlaceLimit = 400;
    static constexpr qsizetype kMaxLiveAndRadioItems = 21;
    static constexpr qint64 kSeriesPreloadDelayMs = 2'000;

    using RailsCallback = std::function<void(const QList<HomeRailItem> &films, const QList<HomeRailItem> &series)>;

    // The live and radio rails of a build with what they were made of. A later build
    // over the very same lists (shared, not merely equal: every load makes new ones) and
    // an equal history and list takes them as they are instead of matching keywords
    // over 2,000 entries again.
    struct EntryRails {
        M3UEntryList live;
        M3UEntryList radio;
        QStringList history;
        QStringList myList;
        QList<HomeRailItem> liveItems;
        QList<HomeRailItem> radioItems;
        bool built = false;

        bool madeOf(const PlaylistIndex &index, const QStringList &history, const QStringList &myList) const;
    };

    // What a build reads besides the index. Picks run where the rules say (maybe in a
    // worker), so they must own what they touch; empty ones are the real steps.
    struct Context {
        QStringList history; // the user's history and list, most recent first
        QStringList myList;
        std::function<QList<HomeRailItem>(const M3UEntryList &)> pickFilms;
        std::function<QList<HomeRailItem>(const QList<SeriesGroup> &)> pickSeries;
        // Where the last live and radio rails are kept between builds; none: built each time.
        std::shared_ptr<EntryRails> entryRails;
    };

    // The rails in the order films, series, live, radio, empty ones left out. Earlier
    // film or series items are used as they are; `onComputed` gets both lists when
    // either was computed here.
    static QCoro::Task<QList<HomeRailSection>> buildFromIndexAsync(PlaylistIndex index,
                                                                   std::optional<QList<HomeRailItem>> films,
                                                                   std::optional<QList<HomeRailItem>> series,
                                                                   RailsCallback onComputed, Context context);

    // The first entry of the highest season; none without one.
    static std::optional<M3UEntry> latestEpisode(const SeriesGroup &group);

    // Loads the live section when it is not ready.
    static QCoro::Task<> preloadLiveFirst(PlaylistIndexReader *provider);
    // Once per index: the film and radio sections, then 2 s later the series section,
    // each unless ready.
    static QCoro::Task<> preloadRemainingSections(PlaylistIndexReader *provider);
    // Makes the provider clear the preload flag whenever it drops its index (a list
    // switch, a cleared cache).
    static void followIndexResets(LazyPlaylistIndex &provider);
    static void resetPreloadFlag();

    static QList<HomeRailItem> _buildRecentMovies(const M3UEntryList &entries);
    static QList<HomeRailItem> _buildRecentSeries(const QList<SeriesGroup> &groups);
    static QList<HomeRailItem> _buildEventChannels(const M3UEntryList &entries);
    static QList<HomeRailItem> _buildRadioSuggestions(const M3UEntryList &entries, const QStringList &history,
                                                      const QStringList &myList);
};

} // namespace tesk
