// The VOD player controller and the live-channel player against the real engine (no picture, no sound) and
// loopback servers: how long an open takes to its first frame, and the longest time
// the UI thread's event loop is kept from running while the controller opens,
// reconnects, records and closes (including a close while an open hangs). Every
// stall figure should stay under 50 ms.
//
// The controller's own waits run on a manual clock moved forward by the benchmark
// (the engine plays in real time), so the recovery pauses and the 8-second close wait
// cost no wall time.
#include "platform/async/clock.h"
#include "playback/engine/recording_storage_service.h"
#include "playback/live/live_channel_player.h"
#include "playback/tracks/playback_language_repository.h"
#include "playback/vod_player_controller.h"
#include "playback/history/watch_history_repository.h"
#include "support/live_stream_server.h"
#include "support/loopback_server.h"
#include "support/playback_media.h"
#include "support/stall_meter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

using namespace tesk;
using namespace tesk::testing;

namespace {

// Answers without suspending, so no figure here depends on the machine's real network. Nothing is
// remembered, which leaves invalidate() with nothing to do.
class AlwaysOnline final : public InternetReachability {
public:
    QCoro::Task<bool> hasInternet() override { co_return true; }
    void invalidate() override {}
};

// Private folders and services, a film server and a live stream, shared by every run.
struct Rig {
    Rig()
        : preferences(dir.filePath(QStringLiteral("prefs.json")))
        , history(std::make_unique<WatchHistoryStore>(dir.filePath(QStringLiteral("history.db"))), &preferences)
        , languages(&preferences)
        , recordings(dir.path())
        , live(PlaybackFixtures::instance().transportStream,
               PlaybackFixtures::instance().transportStreamBytesPerSecond())
    {
        // Both paths live on one server, so its request count covers film and hanging opens
        // together. Scenarios therefore compare it with a value read just before their own open.
        films.on("GET", QStringLiteral("/film.mkv"),
                 Reply::withBody(PlaybackFixtures::instance().film, "video/x-matroska"));
        // The reply is held back for an hour, far beyond any timeout here, so an open of this
        // address stays pending until something ends it.
        films.on("GET", QStringLiteral("/hang.mkv"), Reply::statusOnly(200).delayed(std::chrono::hours(1)));
    }

    // The controller gets plain pointers to the rig's members and must not outlive them. The null
    // outputs let the engine run without a display or a sound device.
    std::unique_ptr<VodPlayerController> make()
    {
        VideoPlayerServices services;
        services.history = &history;
        services.languages = &languages;
        services.recordings = &recordings;
        services.reachability = &network;
        services.preferences = &preferences;
        services.engine.videoOutput = QStringLiteral("null");
        services.engine.audioOutput = QStringLiteral("null");
        return std::make_unique<VodPlayerController>(services);
    }

    PlayableSource film() const
    {
        PlayableSource source;
        source.url = films.url(QStringLiteral("/film.mkv")).toString();
        source.title = QStringLiteral("Film");
        source.hasStartPosition = true;
        return source;
    }

    PlayableSource channel() const
    {
        PlayableSource source;
        source.url = live.url();
        source.title = QStringLiteral("Canal");
        source.isLive = true;
        return source;
    }

    // Members are built in this order, whatever the constructor's list says: the folder comes
    // first because the others take paths inside it, and the preferences come before the history
    // and languages that point to them.
    QTemporaryDir dir;
    Preferences preferences;
    WatchHistoryRepository history;
    PlaybackLanguageRepository languages;
    RecordingStorageService recordings;
    AlwaysOnline network;
    LoopbackServer films;
    LiveStreamServer live;

    std::unique_ptr<LiveChannelPlayer> makeLive()
    {
        LiveChannelPlayer::Services services;
        services.preferences = &preferences;
        services.recordings = &recordings;
        services.reachability = &network;
        services.engine.videoOutput = QStringLiteral("null");
        services.engine.audioOutput = QStringLiteral("null");
        return std::make_unique<LiveChannelPlayer>(services);
    }
    // Channel `n`: the same live stream under its own address.
    PlayableSource liveChannel(int n) const
    {
        // Only the address differs from channel(), so figures for different channels compare the
        // same stream, while a waiting loop can still tell by the url which one is current.
        PlayableSource source = channel();
        source.url = live.url(QStringLiteral("/ch%1.ts").arg(n));
        return source;
    }
};

// Built on first use, which has to come after main has checked the fixtures, because the
// constructor reads them. It is never deleted, so no member is destroyed after the application
// object is gone; main stops the two servers itself.
Rig &rig()
{
    static Rig *shared = new Rig;
    return *shared;
}

// The first call installs the manual clock, and it stays for the rest of the process because the
// object is never deleted. Benchmarks call this before creating a player, even where they ignore
// the result, so that the player's waits start on this clock.
ManualClock &manualClock()
{
    static ScopedManualClock *clock = new ScopedManualClock;
    return clock->clock;
}

// Runs the event loop until `done` holds (at most `timeoutMs`), moving the manual
// clock forward `stepMs` per turn.
bool pumpUntil(const std::function<bool()> &done, int timeoutMs = 15'000, qint64 stepMs = 0)
{
    // The timeout is measured in real time, so moving the manual clock does not bring it closer. A
    // condition that already holds returns true without running any event.
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > timeoutMs)
            return false;
        // The step is per turn, not per millisecond. processEvents returns at once when nothing is
        // queued, so the manual clock can run far ahead of real time.
        if (stepMs > 0)
            manualClock().advance(stepMs);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The condition never holds, so this always runs to its timeout, and the false it ends with is
// dropped. The manual clock stands still meanwhile.
void pumpFor(int ms)
{
    pumpUntil([] { return false; }, ms);
}

// Runs a task to its end from code that is not a coroutine. False means it was not done after 15
// real seconds. A task that waits on the manual clock needs a stepMs above zero, or its wait never
// ends.
template <typename T>
bool finish(QCoro::Task<T> task, qint64 stepMs = 0)
{
    // The flag is shared because the coroutine may still be running when the pump gives up and
    // this function returns. Task and flag are passed as parameters, which are kept in the
    // coroutine's frame, while lambda captures would go away with the lambda.
    auto done = std::make_shared<bool>(false);
    auto run = [](QCoro::Task<T> inner, std::shared_ptr<bool> flag) -> QCoro::Task<> {
        co_await std::move(inner);
        *flag = true;
    };
    auto running = run(std::move(task), done);
    return pumpUntil([&] { return *done; }, 15'000, stepMs);
}

// The end of initPlayer alone does not count as success; the state must be playing as well.
bool openAndPlay(VodPlayerController &player, const PlayableSource &source)
{
    return finish(player.initPlayer(source)) && player.state() == PlaybackState::playing;
}

void BM_OpenToFirstFrame(benchmark::State &state)
{
    manualClock();
    for (auto _ : state) {
        auto player = rig().make();
        bool firstFrame = false;
        // The engine is reached through playerChanged, since the controller may not have one yet.
        // Connecting before initPlayer makes sure that the first restart is not missed.
        QObject::connect(player.get(), &VodPlayerController::playerChanged, [&] {
            if (MpvPlayer *engine = player->player())
                QObject::connect(engine, &MpvPlayer::playbackRestart, [&firstFrame] { firstFrame = true; });
        });
        QElapsedTimer elapsed;
        elapsed.start();
        auto opening = player->initPlayer(rig().film());
        if (!pumpUntil([&] { return firstFrame; })) {
            state.SkipWithError("no first frame");
            break;
        }
        // Taken before waiting for the open to finish, so whatever initPlayer does after the first
        // frame is not counted.
        state.SetIterationTime(double(elapsed.nsecsElapsed()) / 1e9);
        pumpUntil([&] { return opening.isReady(); });
        // Closing and its follow-up events run here, outside the manual time and before the next
        // player is made.
        player->dispose();
        player.reset();
        pumpFor(50);
    }
}
BENCHMARK(BM_OpenToFirstFrame)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// Runs `scenario` with the stall meter on; reports the longest gap of all runs.
void measureStalls(benchmark::State &state, const std::function<bool()> &scenario)
{
    manualClock();
    qint64 worst = 0;
    for (auto _ : state) {
        StallMeter meter;
        QElapsedTimer elapsed;
        elapsed.start();
        meter.start();
        const bool ok = scenario();
        meter.stop();
        state.SetIterationTime(double(elapsed.nsecsElapsed()) / 1e9);
        if (!ok) {
            state.SkipWithError("scenario did not complete");
            break;
        }
        worst = std::max(worst, meter.longestGapMs());
    }
    state.counters["ui_stall_max_ms"] = double(worst);
}

void BM_UiStallWhileOpening(benchmark::State &state)
{
    measureStalls(state, [] {
        auto player = rig().make();
        const bool ok = openAndPlay(*player, rig().film());
        // Keeps the meter on for a while after the open, so stalls from the first moments of
        // playback count too.
        pumpFor(300);
        player.reset();
        return ok;
    });
}
BENCHMARK(BM_UiStallWhileOpening)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_UiStallWhileReconnecting(benchmark::State &state)
{
    measureStalls(state, [] {
        auto player = rig().make();
        if (!openAndPlay(*player, rig().channel()))
            return false;
        const int before = rig().live.requestCount();
        player->recovery().start();
        // Makes the first recovery pause elapse at once instead of in real time.
        manualClock().advance(PlaybackRecovery::kPauseMs[0]);
        // isPlaying() could still be true from the old connection, so a new request at the server
        // is needed as proof of the reconnect.
        const bool reopened = pumpUntil([&] { return rig().live.requestCount() > before && player->isPlaying(); });
        player.reset();
        return reopened;
    });
}
BENCHMARK(BM_UiStallWhileReconnecting)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_UiStallWhileTogglingRecording(benchmark::State &state)
{
    measureStalls(state, [] {
        auto player = rig().make();
        if (!openAndPlay(*player, rig().channel()))
            return false;
        if (!finish(player->toggleRecording()) || !player->isRecording())
            return false;
        // One second of real time, because the engine and the stream do not follow the manual
        // clock.
        pumpFor(1'000);
        // Stopping polls on the manual clock, so each turn moves it by one poll interval. With the
        // default step of 0 the polls would never come due.
        const bool stopped = finish(player->toggleRecording(), VodPlayerController::kRecordingStopPollMs);
        player.reset();
        return stopped;
    });
}
BENCHMARK(BM_UiStallWhileTogglingRecording)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_UiStallWhileClosing(benchmark::State &state)
{
    measureStalls(state, [] {
        auto player = rig().make();
        if (!openAndPlay(*player, rig().film()))
            return false;
        pumpFor(200);
        player->dispose();
        player.reset();
        // The meter is still on, so work that the close leaves to the event loop is measured as
        // well.
        pumpFor(300);
        return true;
    });
}
BENCHMARK(BM_UiStallWhileClosing)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_UiStallWhileClosingDuringAHangingOpen(benchmark::State &state)
{
    measureStalls(state, [] {
        auto player = rig().make();
        PlayableSource hanging = rig().film();
        hanging.url = rig().films.url(QStringLiteral("/hang.mkv")).toString();
        const int before = rig().films.requestCount();
        auto opening = player->initPlayer(hanging);
        // Waits until the request has reached the server, so that dispose() surely meets an open
        // in progress and not one that has yet to start.
        if (!pumpUntil([&] { return rig().films.requestCount() > before; }))
            return false;
        player->dispose();
        // Ends the close wait at once. The events that follow from it run in the next pump, while
        // the player still exists.
        manualClock().advance(VodPlayerController::kDisposeWaitMs);
        pumpFor(300);
        player.reset();
        return true;
    });
}
BENCHMARK(BM_UiStallWhileClosingDuringAHangingOpen)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// Destroying an engine whose open hangs on the server: the destructor hands the core
// to the background and must return at once (well under 100 ms).
void BM_EngineDestroyDuringAHangingOpen(benchmark::State &state)
{
    manualClock();
    qint64 worst = 0;
    for (auto _ : state) {
        MpvPlayerConfig config;
        config.videoOutput = QStringLiteral("null");
        config.audioOutput = QStringLiteral("null");
        // A bare engine without a controller, so the figure holds the destructor alone.
        auto engine = std::make_unique<MpvPlayer>(config);
        const int before = rig().films.requestCount();
        auto opening = engine->open(rig().films.url(QStringLiteral("/hang.mkv")).toString());
        if (!pumpUntil([&] { return rig().films.requestCount() > before; })) {
            state.SkipWithError("the open never reached the server");
            break;
        }
        QElapsedTimer elapsed;
        elapsed.start();
        engine.reset();
        const qint64 ns = elapsed.nsecsElapsed();
        state.SetIterationTime(double(ns) / 1e9);
        // Whole milliseconds, rounded down: 1.9 ms counts as 1. The iteration time above keeps the
        // full precision.
        worst = std::max(worst, ns / 1'000'000);
        // Lets the abandoned open end before the next iteration, for at most 15 seconds. Its
        // outcome does not matter.
        pumpUntil([&] { return opening.isReady(); });
    }
    state.counters["destroy_max_ms"] = double(worst);
}
BENCHMARK(BM_EngineDestroyDuringAHangingOpen)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// --- The live player ---------------------------------------------------------------

// A live player whose engine has started.
std::unique_ptr<LiveChannelPlayer> startedLive()
{
    // The engine appears only while events run, so it is awaited here and its start stays out of
    // the open figures. Callers must check for null, which means no engine came within 15 seconds.
    auto live = rig().makeLive();
    if (!pumpUntil([&] { return live->player() != nullptr; }))
        return nullptr;
    return live;
}

// Opens `source` and waits for its first frame; the milliseconds taken, or -1.
double openToFirstFrame(LiveChannelPlayer &live, const PlayableSource &source)
{
    bool firstFrame = false;
    // The engine outlives this function and the lambda writes to a local variable, so the
    // connection has to be cut before returning, on failure too. Otherwise the next restart would
    // write to a dead stack frame.
    const QMetaObject::Connection watch =
            QObject::connect(live.player(), &MpvPlayer::playbackRestart, [&firstFrame] { firstFrame = true; });
    QElapsedTimer elapsed;
    elapsed.start();
    auto opening = live.open(source);
    // Both are needed: the restart signal marks the frame, and isPlaying() shows that the player
    // itself has caught up.
    const bool ok = pumpUntil([&] { return firstFrame && live.isPlaying(); });
    QObject::disconnect(watch);
    return ok ? double(elapsed.nsecsElapsed()) / 1e6 : -1.0;
}

void BM_LiveOpenToFirstFrame(benchmark::State &state)
{
    manualClock();
    int n = 0;
    for (auto _ : state) {
        auto live = startedLive();
        // A missing engine and a missing frame both end up as -1, so one check handles them.
        const double ms = live ? openToFirstFrame(*live, rig().liveChannel(++n)) : -1;
        if (ms < 0) {
            state.SkipWithError("no first frame");
            break;
        }
        state.SetIterationTime(ms / 1000.0);
        live->dispose();
        // Lets the close wait elapse at once, and the pump then runs what follows before the
        // player is destroyed at the end of the iteration.
        manualClock().advance(LiveChannelPlayer::kDisposeWaitMs);
        pumpFor(50);
    }
}
BENCHMARK(BM_LiveOpenToFirstFrame)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);

// An idle open on a warm engine: A played and was stopped, then B opens. The zap below
// is held against this figure (the goal: at most 1.1 times it).
void BM_LiveIdleOpen(benchmark::State &state)
{
    manualClock();
    auto live = startedLive();
    // The channel numbers start at 200 here, at 100 in the zap and at 1 in the cold open, so with
    // eight iterations these benchmarks never share an address.
    int n = 200;
    if (!live || openToFirstFrame(*live, rig().liveChannel(n)) < 0) {
        state.SkipWithError("first channel did not play");
        return;
    }
    for (auto _ : state) {
        auto stopping = live->stop();
        // The stop and the pause after it lie outside the iteration time; only the open that
        // follows is timed.
        if (!pumpUntil([&] { return stopping.isReady() && !live->isPlaying(); })) {
            state.SkipWithError("the channel did not stop");
            break;
        }
        pumpFor(300);
        const double ms = openToFirstFrame(*live, rig().liveChannel(++n));
        if (ms < 0) {
            state.SkipWithError("no first frame after the stop");
            break;
        }
        state.SetIterationTime(ms / 1000.0);
    }
    live->dispose();
    manualClock().advance(LiveChannelPlayer::kDisposeWaitMs);
    pumpFor(50);
}
BENCHMARK(BM_LiveIdleOpen)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);

// From opening B while A plays to B's first frame.
void BM_LiveZap(benchmark::State &state)
{
    manualClock();
    auto live = startedLive();
    int n = 100;
    if (!live || openToFirstFrame(*live, rig().liveChannel(n)) < 0) {
        state.SkipWithError("first channel did not play");
        return;
    }
    // Each B is the next iteration's A: 101 opens over 100, then 102 over 101. The pump gives A
    // 300 ms of playback before it is replaced.
    for (auto _ : state) {
        pumpFor(300);
        const double ms = openToFirstFrame(*live, rig().liveChannel(++n));
        if (ms < 0) {
            state.SkipWithError("no first frame after the zap");
            break;
        }
        state.SetIterationTime(ms / 1000.0);
    }
    live->dispose();
    manualClock().advance(LiveChannelPlayer::kDisposeWaitMs);
    pumpFor(50);
}
BENCHMARK(BM_LiveZap)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);

// Twenty opens in a row without waiting: how many reach the server, and how long the
// last one takes to its first frame.
void BM_LiveTwentyQuickZaps(benchmark::State &state)
{
    manualClock();
    // Overwritten by each iteration, so the counter reports the last run and not a sum.
    double served = 0;
    for (auto _ : state) {
        auto live = startedLive();
        if (!live) {
            state.SkipWithError("no engine");
            break;
        }
        const int before = rig().live.requestCount();
        bool firstFrame = false;
        QObject::connect(live->player(), &MpvPlayer::playbackRestart, [&firstFrame] { firstFrame = true; });
        QElapsedTimer elapsed;
        elapsed.start();
        // Holds the tasks while they run. No event is processed between the opens, so all twenty
        // are asked for before the first can make progress through the event loop.
        std::vector<QCoro::Task<>> opens;
        for (int i = 0; i < 20; ++i)
            opens.push_back(live->open(rig().liveChannel(1000 + i)));
        // The first-frame flag may come from an earlier channel, so the url of the last one (1000
        // + 19 = 1019), playing and no longer loading, is required too.
        const bool ok = pumpUntil([&] {
            return live->current() && live->current()->url == rig().liveChannel(1019).url && live->isPlaying()
                && !live->isLoading() && firstFrame;
        });
        state.SetIterationTime(double(elapsed.nsecsElapsed()) / 1e9);
        served = rig().live.requestCount() - before;
        // Cleans up before looking at the result, so a failed run closes its player as well.
        live->dispose();
        manualClock().advance(LiveChannelPlayer::kDisposeWaitMs);
        pumpFor(50);
        if (!ok) {
            state.SkipWithError("the last channel did not play");
            break;
        }
    }
    state.counters["gets_served"] = served;
}
BENCHMARK(BM_LiveTwentyQuickZaps)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_UiStallWhileZappingAndDisposingDuringAHangingOpen(benchmark::State &state)
{
    measureStalls(state, [] {
        auto live = startedLive();
        if (!live)
            return false;
        // 150 ms per channel is short, so an open may still be loading when the next one replaces
        // it.
        for (int i = 0; i < 5; ++i) {
            auto opening = live->open(rig().liveChannel(2000 + i));
            pumpFor(150);
        }
        PlayableSource hanging = rig().channel();
        hanging.url = rig().films.url(QStringLiteral("/hang.mkv")).toString();
        // The hanging address belongs to the film server, so its count is watched here and not the
        // live server's.
        const int before = rig().films.requestCount();
        auto opening = live->open(hanging);
        if (!pumpUntil([&] { return rig().films.requestCount() > before; }))
            return false;
        live->dispose();
        manualClock().advance(LiveChannelPlayer::kDisposeWaitMs);
        pumpFor(300);
        live.reset();
        return true;
    });
}
BENCHMARK(BM_UiStallWhileZappingAndDisposingDuringAHangingOpen)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // Has to come before the first use of rig(), whose constructor serves these files.
    if (!PlaybackFixtures::instance().ready) {
        fprintf(stderr, "media fixtures missing: %s\n", qPrintable(PlaybackFixtures::instance().error));
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The servers hold connections of engines released in the background.
    rig().films.stop();
    rig().live.stop();
    return 0;
}
