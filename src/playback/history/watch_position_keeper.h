#pragma once

#include "content/models/playable_source.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

namespace tesk {

class WatchHistoryRepository;

// The watch history as the VOD player uses it: where a film or episode starts again,
// and the position saved when it pauses, moves on in its queue or closes. Live
// channels and radio stations have neither.
class WatchPositionKeeper {
public:
    static constexpr qint64 kMinSavedPositionMs = 5'000;

    // `history` is process-wide (or the test's own) and outlives the player.
    explicit WatchPositionKeeper(WatchHistoryRepository *history);

    // Zero for live and radio, the explicit start when given (even zero), else the
    // saved position of an unfinished title.
    QCoro::Task<std::chrono::milliseconds> startPosition(PlayableSource source) const;
    // Saves `position` of `length` for `source`; nothing for live and radio, for no
    // source, or for a position too early to be worth coming back to.
    QCoro::Task<> save(std::optional<PlayableSource> source, std::chrono::milliseconds position,
                       std::chrono::milliseconds length) const;

private:
    WatchHistoryRepository *m_history;
};

} // namespace tesk
