#pragma once

#include "content/models/m3u_entry.h"
#include "content/models/series_group.h"

#include <QString>

#include <memory>
#include <optional>

namespace tesk {

// State of the whole index, and of each section load.
enum class IndexLoadStatus { idle, loading, ready, error };

// "idle", "loading", "ready" or "error".
QString indexLoadStatusName(IndexLoadStatus status);

// What the index shows: its status, the last load failure and the series the
// detail page has open. An immutable value, replaced through copyWith.
struct PlaylistIndexState {
    IndexLoadStatus status = IndexLoadStatus::idle;
    std::optional<QString> errorMsg; // kept by later loads: copyWith never clears it
    qint64 loadedCount = 0;          // entries of the current manifest (0 while loading)
    std::optional<QString> activeSeriesKey;
    std::optional<qint64> activeSeason;

    struct Changes {
        std::optional<IndexLoadStatus> status;
        std::optional<QString> errorMsg;
        std::optional<qint64> loadedCount;
        std::optional<QString> activeSeriesKey;
        std::optional<qint64> activeSeason;
        bool clearSeriesKey = false; // wins over activeSeriesKey
        bool clearSeason = false;    // wins over activeSeason
    };
    PlaylistIndexState copyWith(const Changes &changes) const;

    bool operator==(const PlaylistIndexState &other) const = default;
};

// A built series map, shared between the index and its readers (never changed).
using SeriesMapPtr = std::shared_ptr<const SeriesMap>;

// The loaded sections as the screens read them. The lists share their data with
// the index's own lists (no copy is made); series entries are reached through
// the series map.
struct PlaylistIndex {
    M3UEntryList live;
    M3UEntryList movies;
    M3UEntryList radio;
    M3UEntryList channels247;
    SeriesMapPtr seriesMap; // never null
};

} // namespace tesk
