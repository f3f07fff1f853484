#pragma once

#include "content/models/playable_source.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

namespace tesk {

class MpvPlayer;

enum class PlaybackState { idle, playing, paused, buffering, error };

// What the parts of the VOD player controller (its tracks, recorder and failure
// handling) see of the playback it runs: the engine and source of the current
// opening, how far it got, and the one thing a part may ask of it, opening the file
// again in the same engine. The controller alone changes any of it.
class PlaybackSession {
public:
    // The current engine; null between openings and after the close.
    virtual MpvPlayer *player() const = 0;
    virtual const std::optional<PlayableSource> &source() const = 0;
    virtual PlaybackState state() const = 0;
    virtual bool hasStarted() const = 0;
    virtual bool isDisposed() const = 0;
    // The engine's last reported values, zero (false) without an engine.
    virtual std::chrono::milliseconds position() const = 0;
    virtual bool isPlaying() const = 0;
    virtual bool isBuffering() const = 0;
    // Raised by every opening and by the close: a wait that began under another
    // value belongs to a source that has gone.
    virtual quint64 requestGeneration() const = 0;
    // Opens `source` again in the current engine, with `userAgent` (the default one
    // when none); true when it opened and that engine is still the current one.
    virtual QCoro::Task<bool> reopen(PlayableSource source, std::optional<QString> userAgent) = 0;

protected:
    ~PlaybackSession() = default;
};

} // namespace tesk
