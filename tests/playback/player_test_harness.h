#pragma once

#include "platform/async/clock.h"
#include "playback/engine/recording_storage_service.h"
#include "playback/engine/reachability_stub.h"
#include "playback/tracks/playback_language_repository.h"
#include "playback/vod_player_controller.h"
#include "playback/history/watch_history_repository.h"
#include "support/playback_media.h"
#include "support/loopback_server.h"

#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <functional>
#include <memory>

namespace tesk::testing {

// A VodPlayerController over a headless engine (no picture, no sound, real-time
// playback) with private services: its own watch history database, preferences,
// language memory, recordings folder and a network state the test chooses.
//
// libmpv always runs on real time. Tests that only need short real playback keep the
// system clock; tests that need the controller's long timers (12 s stall rule,
// recovery pauses, two minutes offline) install a ScopedManualClock before calling
// make(): the engine then plays in real time while the test moves the controller's
// time forward with advance() between real-time waits (waitUntil pumps the event loop).
class PlayerHarness {
public:
    PlayerHarness();
    ~PlayerHarness();

    // Makes the controller (after any clock the test installs).
    VodPlayerController &make();
    // The private services, for a controller made elsewhere (the player screen's).
    VideoPlayerServices services();
    VodPlayerController &controller() { return *m_controller; }
    void destroyController();

    PlayableSource sourceAt(const QString &path, const QString &title) const;

    QTemporaryDir dir;
    Preferences preferences;
    std::unique_ptr<WatchHistoryRepository> history;
    PlaybackLanguageRepository languages;
    RecordingStorageService recordings;
    ReachabilityStub network{true};
    LoopbackServer server;

private:
    std::unique_ptr<VodPlayerController> m_controller;
};

// Runs the event loop until `condition` holds, at most `timeoutMs` of real time.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 15'000);

// Waits for a task while the event loop runs; with a manual clock installed, moves it
// forward `stepMs` at a time so that the task's own waits pass.
template <typename T>
std::optional<T> finish(QCoro::Task<T> task, ManualClock *clock = nullptr, qint64 stepMs = 100, int timeoutMs = 15'000)
{
    auto result = std::make_shared<std::optional<T>>();
    auto collect = [](QCoro::Task<T> inner, std::shared_ptr<std::optional<T>> out) -> QCoro::Task<> {
        out->emplace(co_await std::move(inner));
    };
    auto running = collect(std::move(task), result);
    waitUntil(
        [&] {
            if (clock && !result->has_value())
                clock->advance(stepMs);
            return result->has_value();
        },
        timeoutMs);
    return *result;
}

// The media of the fixtures as a route's reply.
Reply filmReply();
Reply transportStreamReply();

} // namespace tesk::testing
