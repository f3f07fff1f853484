#pragma once

#include <chrono>
#include <memory>

struct mpv_handle;

namespace tesk {

// Owns one libmpv core.
//
// The core is shared by the player and its video output: mpv requires the output's
// render context to be freed before the core is destroyed, and the render context
// lives on the scene graph's render thread, which may let go of it after the player
// object is gone. So both hold an MpvEngineRef and the core goes with the last one.
//
// Destroying a core (mpv_terminate_destroy) waits for mpv's threads, which can take a
// while when a network open is still in flight. It therefore runs on a detached
// thread of its own: whoever drops the last reference never waits for it.
class MpvEngine {
public:
    // Takes ownership of an initialised core.
    explicit MpvEngine(mpv_handle *handle);
    ~MpvEngine();
    MpvEngine(const MpvEngine &) = delete;
    MpvEngine &operator=(const MpvEngine &) = delete;

    mpv_handle *handle() const { return m_handle; }

    // Cores whose background destruction has not finished yet.
    static int releasesInFlight();
    // Waits until every background destruction has finished, at most `timeout`;
    // true when none is left. Used at process exit so that mpv's threads do not run
    // into the teardown of the process.
    static bool waitForReleases(std::chrono::milliseconds timeout);

private:
    mpv_handle *m_handle;
};

using MpvEngineRef = std::shared_ptr<MpvEngine>;

} // namespace tesk
