#pragma once

#include "content/models/playable_source.h"
#include "playback/engine/internet_reachability.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace tesk {

// The texts shown when playback fails, in the interface language. The wording
// depends on what failed to play: radio station first, then live channel, then
// anything else (films, episodes, recordings, or no source at all).
class PlayerErrorMessages {
public:
    // The address is not one the players may open.
    static QString forInvalidLink(const PlayableSource *source);
    // The internet is reachable but the stream does not answer.
    static QString forServerDown(const PlayableSource *source);
    // The cause is unknown (yet).
    static QString defaultFor(const PlayableSource *source);
    static QString forOffline();
    static QString forLivePreview();

    // After every opening attempt failed: server down when the internet is reachable,
    // otherwise offline. `reachability` (the standard probe when null) must outlive
    // the call.
    static QCoro::Task<QString> diagnose(std::optional<PlayableSource> source,
                                         InternetReachability *reachability = nullptr);
};

} // namespace tesk
