// The films and series screens under held keys: Down through a films row, Right
// through a series' episodes, and OK on an episode (vod_screens_bench.cpp describes
// the set-up).
//
// BM_FilmsHeldDown: Down held through the 20,000-film group (2,857 repeats at 30/s;
//   TESK_BENCH_REPEATS=N stops after N), from 300 ms after a frame showed the first
//   row's posters (not while the screen still opens: a picture's first drawing can
//   hold a frame, and the UI thread with it, for over 100 ms in software OpenGL):
//   handler p50/p99, the longest event-loop gap, the most delegates alive, the film
//   reached; and the same for a 50-film group (per-key cost at 20,000 vs 50).
//   down_stolen_ms (right_stolen_ms below): the processor time the host of a virtual
//   machine took from the run's processors over the hold, summed over them (-1 where
//   the system does not say); the gaps of a run the host took much from say more
//   about the machine than about the screen.
//   Each gap of the event loop over 5 ms is kept with the host steal over its own span
//   (the steal of the run's processors read every 2 ms; the system books it in 10 ms
//   units at its next clock tick, so a span reaches from up to 2 ms before the gap to
//   4 ms after it), the UI thread's work in it and its wait for a processor.
//   down_stall_clean_ms (right_…): the longest gap with under 10 ms of steal over its
//   span, no unit booked on any processor: a gap the host did not cause.
//   down_stall_steal_ms: the steal over the longest gap's span. down_gaps_over_33: the
//   gaps over 33 ms; down_gaps_over_33_clean: those of them with under 10 ms of steal.
//   The five longest gaps are printed, each with the steal over it, the UI thread's
//   work (with the deferred interrupt work of the run's processors over the span, which
//   the system counts as the work of whichever thread it interrupted), its wait for a
//   processor, the rest (asleep: the frame hand-over, or off a
//   processor the host took) and the frame most within it, its synchronisation (the UI
//   thread waits through it) and its drawing to its swap (with a render thread, a long
//   one keeps the UI thread waiting at the next frame's hand-over).
// BM_SeriesHeldRight: a series of 1,000 episodes (10 seasons of 100) at its seasons
//   level, Right held through all of them (999 repeats at 30/s).
// BM_SeriesEpisodeQueue: OK on an episode of that series (season 6, episode 50): the
//   handler's time until the player is given the whole series as its queue, the
//   longest event-loop gap around it, the queue's length and the chosen position.
//
// TESK_BENCH_RENDERER=opengl draws as the program does instead (run it under
#include "held_key.h"
#include "shell/view_url.h"

namespace tesk::bench::vod {
namespace {

void BM_FilmsHeldDown(benchmark::State &state)
{
    indexGeneratedPlaylist();
    const bool big = state.range(0) == 1;
    // The 50-film row: a provider group of the generated list with about 50 films.
    static QString smallGroup;
    if (smallGroup.isEmpty()) {
        QHash<QString, int> counts;
        for (const M3UEntry &film : LazyPlaylistIndex::instance().index().movies)
            ++counts[film.group];
        int best = 1 << 30;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (std::abs(it.value() - 50) < std::abs(best - 50)) {
                best = it.value();
                smallGroup = it.key();
            }
    }
    for (auto _ : state) {
        Mounted shown;
        shown.mount(viewUrl(u"Tesk.Screens", u"MoviesBody"), &bodyNav(ContentType::movies),
                    big ? QString::fromLatin1(testing::PlaylistGenOptions::kOneFilmGroup) : smallGroup);
        shown.untilCardsShown();
        auto *panel = shown.view->findChild<MoviesBodyPanel *>();
        // The key is held on a screen done opening: the first row's posters shown and
        // drawn once. The frame that first draws a picture in a window can take far
        // longer than the held key's frames (the software OpenGL builds its drawing code
        // for it then: 60 to 180 ms here, the UI thread waiting for it at its next
        // frame), and it belongs to the row's opening, not to the held key.
        shown.untilFirstPostersShown(7);
        shown.untilFrameShows([] { return true; });
        pump(300);
        // Through the whole row by default; TESK_BENCH_REPEATS caps the run (the
        // software renderer draws every frame on the UI thread, which stretches it).
        const int repeats = std::min((panel->movieCount() + 6) / 7,
                                     qEnvironmentVariableIntValue("TESK_BENCH_REPEATS") > 0
                                             ? qEnvironmentVariableIntValue("TESK_BENCH_REPEATS")
                                             : 1 << 30);
        const HeldKey held = holdKey(shown, Qt::Key_Down, repeats, [panel] { return panel->focusedIndex(); });
        state.counters["films"] = panel->movieCount();
        reportHold(state, "down", held);
        state.counters["delegates_max"] = held.mostAlive;
        state.counters["render_thread"] = shown.renderThread ? 1 : 0;
        state.counters["reached"] = panel->focusedIndex();
        // Downloads per distinct picture address over the run (posters and prewarming).
        QSet<QString> distinct;
        const QList<testing::RecordedRequest> requests = pictures().requests();
        for (const testing::RecordedRequest &request : requests)
            distinct.insert(request.path);
        state.counters["requests_per_picture"] = distinct.isEmpty() ? 0 : double(requests.size()) / double(distinct.size());
        pictures().clearRequests();
        shown.view.reset();
        pump(50);
    }
}
BENCHMARK(BM_FilmsHeldDown)->Arg(1)->Arg(0)->Unit(benchmark::kSecond)->Iterations(1);

// A small list of its own beside the generated one: one series of 1,000 episodes
// (10 seasons of 100), indexed in place of the generated list.
void indexLongSeries()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    QString body = QStringLiteral("#EXTM3U\n");
    for (int s = 1; s <= 10; ++s)
        for (int e = 1; e <= 100; ++e)
            body += QStringLiteral("#EXTINF:-1 group-title=\"SERIES NETFLIX\",Larga S%1E%2\nhttp://vod.example/larga/%1/%2.mkv\n")
                            .arg(s, 2, 10, QLatin1Char('0'))
                            .arg(e, 3, 10, QLatin1Char('0'));
    LazyPlaylistIndex &index = LazyPlaylistIndex::instance();
    runToEnd(index.loadFromString(body));
    runToEnd(index.loadSection(ContentSection::series));
}

void BM_SeriesHeldRight(benchmark::State &state)
{
    indexLongSeries();
    for (auto _ : state) {
        Mounted shown;
        shown.mount(viewUrl(u"Tesk.Screens", u"SeriesBody"), &bodyNav(ContentType::series), QVariant());
        shown.untilCardsShown();
        auto *panel = shown.view->findChild<SeriesBodyPanel *>();
        panel->enterSeries();
        pump(500);
        const auto position = [panel] { return panel->seasonPosition() * 100 + panel->episodePosition(); };
        const int repeats = qEnvironmentVariableIntValue("TESK_BENCH_REPEATS") > 0
                                    ? std::min(999, qEnvironmentVariableIntValue("TESK_BENCH_REPEATS"))
                                    : 999;
        const HeldKey held = holdKey(shown, Qt::Key_Right, repeats, position);
        reportHold(state, "right", held);
        state.counters["render_thread"] = shown.renderThread ? 1 : 0;
        state.counters["reached"] = position();
        shown.view.reset();
        pump(50);
    }
}
BENCHMARK(BM_SeriesHeldRight)->Unit(benchmark::kSecond)->Iterations(1);

void BM_SeriesEpisodeQueue(benchmark::State &state)
{
    indexLongSeries();
    for (auto _ : state) {
        int queued = 0;
        int queueIndex = -1;
        SeriesBodyServices services;
        services.play = [&](PlayableSource, QList<PlayableSource> queue, int at) -> QCoro::Task<> {
            queued = int(queue.size());
            queueIndex = at;
            co_return;
        };
        services.prewarmPosters = [](QStringList) {};
        SeriesBodyPanel panel(std::move(services));
        panel.setNav(&bodyNav(ContentType::series));
        panel.start();
        while (panel.isLoading() || panel.seriesCount() == 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        panel.enterSeries();
        const auto press = [&panel](int key) { return panel.handleKey(KeyInput::classify(key, true, false)); };
        for (int i = 0; i < 5; ++i)
            press(Qt::Key_Down);
        for (int i = 0; i < 49; ++i)
            press(Qt::Key_Right);
        pump(300);
        testing::StallMeter stalls;
        stalls.start();
        QElapsedTimer timer;
        timer.start();
        press(Qt::Key_Return);
        const double okMs = double(timer.nsecsElapsed()) / 1e6;
        pump(200);
        stalls.stop();
        state.counters["ok_ms"] = okMs;
        state.counters["ok_stall_ms"] = double(stalls.longestGapMs());
        state.counters["ok_busy_ms"] = stalls.longestBusyMs();
        state.counters["queue"] = queued;
        state.counters["queue_index"] = queueIndex;
    }
}
BENCHMARK(BM_SeriesEpisodeQueue)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace tesk::bench::vod
