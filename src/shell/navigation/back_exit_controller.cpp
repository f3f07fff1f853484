/*
 * Tells a second Back press from a first by comparing the clock with one remembered press time.
 */
#include "shell/navigation/back_exit_controller.h"

#include "platform/async/clock.h"

namespace tesk {

bool BackExitController::shouldExit()
{
    const qint64 now = Clock::instance().nowMicros();
    if (m_lastPressMicros && now - *m_lastPressMicros <= kWindowMicros)
        return true;
    m_lastPressMicros = now;
    return false;
}

} // namespace tesk
