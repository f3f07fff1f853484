#include "playback/engine/pending_seek.h"

namespace tesk {

void PendingSeek::sent(quint64 requestId, double seconds)
{
    m_target = seconds;
    m_requestId = requestId;
    m_answered = false;
    m_seeking = false;
}

void PendingSeek::answered(quint64 requestId, bool accepted)
{
    if (!m_target || requestId != m_requestId)
        return;
    if (accepted)
        m_answered = true;
    else
        clear();
}

void PendingSeek::engineSeeking()
{
    // A seek the engine starts before it has answered the last one is an earlier one.
    if (m_answered)
        m_seeking = true;
}

void PendingSeek::positionReported()
{
    if (m_seeking)
        clear();
}

void PendingSeek::clear()
{
    m_target.reset();
    m_answered = false;
    m_seeking = false;
}

} // namespace tesk
