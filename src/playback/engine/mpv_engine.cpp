#include "playback/engine/mpv_engine.h"

#include "platform/debug/debug_log.h"

#include <QCoreApplication>

#include <mpv/client.h>

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace tesk {

namespace {

struct ReleaseTracker {
    std::mutex mutex;
    std::condition_variable finished;
    int inFlight = 0;
};

ReleaseTracker &tracker()
{
    // Never destroyed: a release thread may still report after static destructors ran.
    static auto *instance = new ReleaseTracker;
    return *instance;
}

constexpr std::chrono::milliseconds kExitWait{3000};

// At exit every core still closing is waited for, a bounded time: a core torn down
// by the process's end can leave a recording unfinished. One that does not finish in
// time is left to the process's end, and said so.
void waitAtExit()
{
    if (MpvEngine::waitForReleases(kExitWait))
        return;
    DebugLog::line(QStringLiteral("[Player]"), QString::number(MpvEngine::releasesInFlight())
                                                   + QStringLiteral(" engine(s) still closing at exit were abandoned"));
}

} // namespace

MpvEngine::MpvEngine(mpv_handle *handle)
    : m_handle(handle)
{
    static std::once_flag exitHook;
    std::call_once(exitHook, [] { qAddPostRoutine(waitAtExit); });
}

MpvEngine::~MpvEngine()
{
    if (!m_handle)
        return;
    auto &t = tracker();
    {
        std::lock_guard lock(t.mutex);
        ++t.inFlight;
    }
    const auto release = [handle = m_handle] {
        mpv_terminate_destroy(handle);
        auto &t = tracker();
        std::lock_guard lock(t.mutex);
        --t.inFlight;
        t.finished.notify_all();
    };
    try {
        std::thread(release).detach();
    } catch (const std::system_error &) {
        // No thread to be had: releasing here is slow, leaking the core is worse.
        release();
    }
}

int MpvEngine::releasesInFlight()
{
    auto &t = tracker();
    std::lock_guard lock(t.mutex);
    return t.inFlight;
}

bool MpvEngine::waitForReleases(std::chrono::milliseconds timeout)
{
    auto &t = tracker();
    std::unique_lock lock(t.mutex);
    return t.finished.wait_for(lock, timeout, [&t] { return t.inFlight == 0; });
}

} // namespace tesk
