#pragma once

#include "content/sources/content_source_adapter.h"
#include "content/sources/content_source_load_result.h"
#include "content/sources/index_hand_off.h"

#include <QCoro/QCoroTask>

#include <QString>

#include <functional>
#include <optional>

namespace tesk {

class LazyPlaylistIndex;

// What a hand-off feeds and reads of the playlist index: the real index's (of), or
// one a test scripts to show failures the real index cannot be made to show on demand.
struct IndexIntake {
    // Indexes a body and completes when the index is ready or has failed. Fails with
    // IndexSupersededError when a newer load replaced this one.
    std::function<QCoro::Task<>(DownloadedBody)> load;
    std::function<PlaylistIndexSnapshot()> snapshot;

    // An index that is gone reads as one that never loaded and takes no bodies.
    static IndexIntake of(LazyPlaylistIndex &index);
};

// What the index holds now.
PlaylistIndexSnapshot indexSnapshotOf(const LazyPlaylistIndex &index);

// A background load's guard: the source it loads for, and the index's switch count
// when it began. Its body is handed over only while the index still serves that
// source and was neither switched nor cleared.
struct HandOffGuard {
    QString sourceId;
    quint64 switchCount = 0;

    bool allows(const PlaylistIndexSnapshot &index) const
    {
        return index.activeSourceId == sourceId && index.switchCount == switchCount;
    }
};

// The one way a downloaded body reaches the playlist index: the loader hands a source
// load's body over (dropping the active content library first for a new list) and
// words the outcome from what the index holds afterwards. A result without a body
// comes back as it is. A load a newer one superseded reports "Load superseded"; a
// refused guard "Playlist hand-off refused", touching neither the library nor the
// index. Any other failure of the index's load (its time-out) leaves as an exception.
QCoro::Task<ContentSourceLoadResult> handToIndex(IndexIntake index, ContentSourceLoadResult result,
                                                 std::function<void()> releaseActiveLibrary,
                                                 std::optional<HandOffGuard> guard = std::nullopt);

// Loads `profile` through `adapter` as the playlist loader does: hands the body it
// downloaded to the index (handToIndex) and starts, detached, the load it left to
// follow, guarded by the index's switch count at this moment.
QCoro::Task<ContentSourceLoadResult> loadIntoIndex(ContentSourceAdapter *adapter, ContentSourceProfile profile,
                                                   IndexIntake index, std::function<void()> releaseActiveLibrary);

// Runs a load an adapter left to follow its result and hands its body over under
// `guard`; run detached (tesk::detach logs a failure of the index's load).
QCoro::Task<> runBackgroundLoad(IndexIntake index, BackgroundIndexLoad load, HandOffGuard guard,
                                std::function<void()> releaseActiveLibrary);

} // namespace tesk
