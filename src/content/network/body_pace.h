#pragma once

#include <QtGlobal>

namespace tesk {

// The pace a response body must keep once its head is in: on average at least
// kMinBytesPerSecond over each window of its transfer (the fetcher's body time, a
// stream's idle bound), or the transfer is given up at the window's end as one that
// stalled. Counting any progress instead let a server that announces a large length and
// drips a byte now and then hold a load open for good. The floor (32 kbit/s) is far
// below any link that can play a stream, and a window is long enough for a slow link's
// pauses; a 500 MB guide may take a day and a half at it.
class BodyPace {
public:
    static constexpr qint64 kMinBytesPerSecond = 4 * 1024;

    explicit BodyPace(qint64 windowMs) : m_windowBytes(windowMs * kMinBytesPerSecond / 1000) {}

    // Counts `bytes` arrived. True when they complete the window's share: a new window
    // begins now.
    bool arrived(qint64 bytes)
    {
        m_inWindow += bytes;
        if (m_inWindow < m_windowBytes)
            return false;
        m_inWindow = 0;
        return true;
    }

private:
    qint64 m_windowBytes;
    qint64 m_inWindow = 0;
};

} // namespace tesk
