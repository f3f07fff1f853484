#pragma once

#include <QtGlobal>

#include <optional>

namespace tesk {

// Where the last seek sent to the engine is going, until the engine reports a position
// from after it. The engine takes a seek some time after it is sent and reports the new
// position later still: a watch position saved in between (the player closed at once
// after a scrub) must be the one the user chose, not the one from before the seek.
//
// The engine answers a seek command once it has queued the seek, then announces a seek
// as it starts it; positions it reports after that announcement come from the seek.
class PendingSeek {
public:
    // A seek to `seconds` was sent as request `requestId`.
    void sent(quint64 requestId, double seconds);
    // The engine answered request `requestId`. A refused seek moves nothing, and the
    // answer to an earlier seek says nothing of the last one.
    void answered(quint64 requestId, bool accepted);
    // The engine announced that it starts a seek.
    void engineSeeking();
    // The engine reported its position.
    void positionReported();
    // A new file, or a seek whose end is the engine's to tell: nothing to stand in for.
    void clear();

    // The last seek's target while the engine has not reported a position from after it.
    std::optional<double> target() const { return m_target; }

private:
    std::optional<double> m_target;
    quint64 m_requestId = 0;
    bool m_answered = false;
    bool m_seeking = false;
};

} // namespace tesk
