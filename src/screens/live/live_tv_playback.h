#pragma once

#include "content/models/playable_source.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <memory>

namespace tesk {

class LiveChannelPlayer;

// What the live TV screen asks of the one live player and its full-screen page. The
// running program uses the root's LiveChannelPlayer (rootPlayback); tests record.
class LiveTvPlayback {
public:
    virtual ~LiveTvPlayback() = default;
    // The shared player the preview view borrows its video from; null when there is none.
    virtual LiveChannelPlayer *player() const = 0;
    virtual QCoro::Task<> open(PlayableSource source) = 0;
    virtual QCoro::Task<> stop() = 0;
    virtual bool hasCurrent() const = 0;
    virtual bool isFullscreen() const = 0;
    // Shows the full-screen live player; completes when the user leaves it.
    virtual QCoro::Task<> showFullscreen() = 0;

    // The root's live player (one of its services) over the root's page host.
    static std::shared_ptr<LiveTvPlayback> rootPlayback();
};

} // namespace tesk
