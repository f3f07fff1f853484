// The films and series screens opening: a row's first cards, a film's detail page, a
// series row and its seasons (vod_screens_bench.cpp describes the set-up).
//
// BM_FilmsRowFirstCards/N (medians of 3 runs): the films body mounted on a row in a
//   window that the runs share and that already shows the program's shell (AppShell.qml:
//   its menu, its list column and its home screen draw first, then the keys of a user
//   move to the films' list column), in the shell's body beside the list column, as the
//   program lays it out; the first run also meets the screen's own types, glyphs and
//   drawing states for the first time in that window (first_cards_first_run_ms,
//   open_stall_first_run_ms). In the program the list column's first row opens the
//   films screen at once; here the shell's placeholder stays until the measured row,
//   so that the first run is the screen's first drawing in the window. first_cards_ms
//   from the mount to the first frame that shows cards, first_cards_ui_cpu_ms the UI thread's
//   processor time over the same span, open_stall_ms the longest event-loop gap
//   meanwhile (open_busy_max_ms: the most UI-thread processor time within one gap, the
//   part of a gap that is the screen's and not the busy machine's; likewise
//   down_busy_ms, right_busy_ms and ok_busy_ms below). N: 0 the 20,000-film group (catalogue store), 1 a year row ("Películas
//   2023", the whole section filtered in a worker), 2 no row (every film), 3 the
//   20,000-film group again from the row cache (the row shown, another row, back).
//   posters_after_cards_ms: from the first cards until the first row's seven posters
//   show (the first run's posters are downloaded, later ones read from the disk store;
//   -1 when they did not show within 10 s). open_stall_posters_ms (_first_run, _max):
//   the longest event-loop gap over the opening stretched past the first cards to the
//   first frame on screen that draws those posters (a picture's first drawing may make
//   a software OpenGL driver build drawing code while the UI thread waits at the next
//   frame); that gap is printed with the host's steal over it and the frame in it.
// BM_FilmDetailOpening/N: OK on a film of that row, its detail page drawn over the shell
//   (N 1: a slow film service, the page's busy ring shown). BM_SeriesRowOpening: a
//   series group opened the same way, then its first series entered at its seasons.
#include "held_key.h"
#include "shell/view_url.h"

namespace tesk::bench::vod {
namespace {

void BM_FilmsRowFirstCards(benchmark::State &state)
{
    indexGeneratedPlaylist();
    const int which = int(state.range(0));
    const QVariant rows[] = {QString::fromLatin1(testing::PlaylistGenOptions::kOneFilmGroup),
                             QStringLiteral("Películas 2023"), QVariant(),
                             QString::fromLatin1(testing::PlaylistGenOptions::kOneFilmGroup)};
    std::vector<double> firstCards, uiCpu, stallsMs, busyMs, postersMs, posterStallsMs;
    // One window for the runs, already showing the program's shell when the first is
    // timed: the shell and the home screen draw before a user picks a row, and the row's
    // screen opens in the shell's body, beside the list column.
    Mounted shown;
    bench::ShellInWindow shell;
    if (!showShell(shell, shown, ContentType::movies, state))
        return;
    for (auto _ : state) {
        testing::StallMeter stalls;
        // The same span stretched to the frame that first draws the first row's pictures.
        OpeningGaps toPosters(shown.window);
        QElapsedTimer clock;
        double uiCpuStart = 0;
        if (which == 3) {
            // Shown once, then another row, then back: the second showing is a cache hit.
            shown.mount(viewUrl(u"Tesk.Screens", u"MoviesBody"), &bodyNav(ContentType::movies), rows[3]);
            shown.untilCardsShown();
            shown.view->setProperty("groupId", QStringLiteral("Películas 2023"));
            auto *panel = shown.view->findChild<MoviesBodyPanel *>();
            while (panel->movieCount() == kOneGroupFilms || panel->isLoading())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            pump(100);
            stalls.start();
            toPosters.start();
            clock.start();
            shown.view->setProperty("groupId", rows[3]);
            pump(220); // the row-change delay is part of the screen, not of the load
            clock.restart();
            uiCpuStart = threadCpuMs();
            profilerMark("load-start");
            while (panel->movieCount() != kOneGroupFilms)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            shown.window.update();
            shown.untilCardsShown();
        } else {
            stalls.start();
            toPosters.start();
            clock.start();
            uiCpuStart = threadCpuMs();
            profilerMark("load-start");
            if (!shown.mount(viewUrl(u"Tesk.Screens", u"MoviesBody"), &bodyNav(ContentType::movies),
                             rows[which])) {
                state.SkipWithError("MoviesBody.qml did not load");
                return;
            }
            shown.untilCardsShown();
        }
        firstCards.push_back(double(clock.elapsed()));
        uiCpu.push_back(threadCpuMs() - uiCpuStart);
        profilerMark("load-end");
        stalls.stop();
        stallsMs.push_back(double(stalls.longestGapMs()));
        busyMs.push_back(stalls.longestBusyMs());
        QElapsedTimer posterClock;
        posterClock.start();
        const bool postersShown = shown.untilFirstPostersShown(MoviesBodyPanel::kColumns);
        postersMs.push_back(postersShown ? double(posterClock.elapsed()) : -1);
        if (postersShown)
            shown.untilPostersDrawn(MoviesBodyPanel::kColumns);
        // Its own meter's phase may miss a millisecond of the shorter span's gap.
        posterStallsMs.push_back(std::max(stallsMs.back(), toPosters.stop(QStringLiteral("row %1 run %2").arg(which).arg(postersMs.size()))));
        state.counters["shown"] = shown.view->findChild<MoviesBodyPanel *>()->movieCount();
        shown.view.reset();
        pump(50);
    }
    // The median of the runs (the first also loads the views' fonts and types).
    state.counters["first_cards_ms"] = percentile(firstCards, 0.5);
    state.counters["first_cards_first_run_ms"] = firstCards.empty() ? 0 : firstCards.front();
    state.counters["first_cards_ui_cpu_ms"] = percentile(uiCpu, 0.5);
    reportRuns(state, "open_stall", stallsMs);
    state.counters["open_busy_max_ms"] = percentile(busyMs, 1.0);
    state.counters["posters_after_cards_ms"] = percentile(postersMs, 0.5);
    state.counters["posters_after_cards_first_run_ms"] = postersMs.empty() ? 0 : postersMs.front();
    reportRuns(state, "open_stall_posters", posterStallsMs);
}
BENCHMARK(BM_FilmsRowFirstCards)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(3);

// The root's page layer over the shell, as the program's root view draws it: the pages
// of the root that the bench makes for the films' detail pages.
struct PagesInWindow {
    std::unique_ptr<AppRoot> root = std::make_unique<AppRoot>(nullptr);
    std::unique_ptr<QQuickItem> layer;

    bool show(bench::ScreenWindow &screen, QQuickItem *restoreFocusTo)
    {
        QQmlComponent component(&screen.engine);
        component.setData("import QtQuick\nimport Tesk.Shell\nPageLayer { objectName: \"pages\" }", QUrl());
        layer.reset(qobject_cast<QQuickItem *>(component.create()));
        if (!layer)
            return false;
        layer->setProperty("host", QVariant::fromValue(root->pages()));
        layer->setProperty("restoreFocusTo", QVariant::fromValue(restoreFocusTo));
        layer->setParentItem(screen.window.contentItem());
        layer->setSize(screen.window.size());
        layer->setZ(1);
        return true;
    }
    // The detail page's view when it is the shown page.
    const QQuickItem *detailPage() const
    {
        const auto *page = layer->property("currentItem").value<QQuickItem *>();
        return page && page->objectName() == QLatin1String("detailPage") && page->isVisible() ? page : nullptr;
    }
    bool ringShown() const
    {
        const QQuickItem *page = detailPage();
        const QQuickItem *ring = page ? page->findChild<QQuickItem *>(QStringLiteral("detailSpinner")) : nullptr;
        return ring && ring->isVisible();
    }
};

// A film service on loopback that takes every request and never answers it within a
// run: each lookup stays open, so the detail page shows its busy ring while it is open.
testing::LoopbackServer &silentFilmService()
{
    static testing::LoopbackServer *server = [] {
        auto *made = new testing::LoopbackServer;
        made->setFallback([](const testing::RecordedRequest &) {
            return testing::Reply::json("{}").announcing(1 << 20).stalled(1);
        });
        return made;
    }();
    return *server;
}

// BM_FilmDetailOpening/N: OK on the first film of the 20,000-film row, opened in the
// program's shell as BM_FilmsRowFirstCards/0 opens it and done drawing its first posters;
// the root's page layer draws the film's detail page over the shell. N: 0 without a
// metadata key (the page shows the entry's own title at once), 1 with a film service
// that is slower than the page (the page shows its busy ring). detail_open_ms: from OK
// until a frame on screen shows the page; detail_stall_ms (_first_run, _max): the
// longest event-loop gap from OK until ten frames after that one (the ring turning).
// Back closes the page between runs; the first run is the page's first in the window.
void BM_FilmDetailOpening(benchmark::State &state)
{
    indexGeneratedPlaylist();
    const bool slowService = state.range(0) == 1;
    const MetadataEndpoints endpoints = MetadataEndpoints::current();
    if (slowService) {
        const QString base = silentFilmService().baseUrl();
        MetadataEndpoints::set({base, base, base, base, QStringLiteral("0123456789abcdef0123456789abcdef"), {}});
    }
    Mounted shown;
    bench::ShellInWindow shell;
    if (!showShell(shell, shown, ContentType::movies, state))
        return;
    shown.mount(viewUrl(u"Tesk.Screens", u"MoviesBody"), &bodyNav(ContentType::movies),
                QString::fromLatin1(testing::PlaylistGenOptions::kOneFilmGroup));
    shown.untilCardsShown();
    if (shown.untilFirstPostersShown(MoviesBodyPanel::kColumns))
        shown.untilPostersDrawn(MoviesBodyPanel::kColumns);
    PagesInWindow pages;
    if (!pages.show(shown, shown.view.get())) {
        state.SkipWithError("PageLayer did not load");
        return;
    }
    pump(300);
    std::vector<double> openMs, stallsMs;
    bool ring = false;
    for (auto _ : state) {
        OpeningGaps gaps(shown.window);
        gaps.start();
        QElapsedTimer clock;
        clock.start();
        QKeyEvent ok(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(&shown.window, &ok);
        shown.untilFrameShows([&pages] { return pages.detailPage() != nullptr; });
        openMs.push_back(double(clock.elapsed()));
        ring = ring || pages.ringShown();
        shown.framesShown(10);
        stallsMs.push_back(gaps.stop(QStringLiteral("detail page run %1").arg(openMs.size())));
        QKeyEvent back(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(&shown.window, &back);
        shown.untilFrameShows([&pages] { return pages.detailPage() == nullptr; });
        pump(300);
    }
    state.counters["detail_open_ms"] = percentile(openMs, 0.5);
    state.counters["detail_open_first_run_ms"] = openMs.empty() ? 0 : openMs.front();
    reportRuns(state, "detail_stall", stallsMs);
    state.counters["ring_shown"] = ring ? 1 : 0;
    pages.layer.reset();
    shown.view.reset();
    MetadataEndpoints::set(endpoints);
    pump(50);
}
BENCHMARK(BM_FilmDetailOpening)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// BM_SeriesRowOpening: the series body mounted on a provider group ("SERIES NETFLIX")
// in the program's shell, as BM_FilmsRowFirstCards mounts the films body (the first run
// is the screen's first drawing in the window), then its first series entered at its
// seasons level. series_first_cards_ms as first_cards_ms; series_open_stall_ms
// (_first_run, _max): the longest event-loop gap from the mount to the first frame on
// screen that draws the first row's posters; seasons_stall_ms (_first_run, _max): the
// longest gap from entering the series until ten frames after the first that shows
// its episodes.
void BM_SeriesRowOpening(benchmark::State &state)
{
    indexGeneratedPlaylist();
    Mounted shown;
    bench::ShellInWindow shell;
    if (!showShell(shell, shown, ContentType::series, state))
        return;
    std::vector<double> firstCards, openStalls, seasonStalls;
    for (auto _ : state) {
        OpeningGaps opening(shown.window);
        opening.start();
        QElapsedTimer clock;
        clock.start();
        if (!shown.mount(viewUrl(u"Tesk.Screens", u"SeriesBody"), &bodyNav(ContentType::series),
                         QStringLiteral("SERIES NETFLIX"))) {
            state.SkipWithError("SeriesBody.qml did not load");
            return;
        }
        shown.untilCardsShown();
        firstCards.push_back(double(clock.elapsed()));
        if (shown.untilFirstPostersShown(SeriesBodyPanel::kColumns))
            shown.untilPostersDrawn(SeriesBodyPanel::kColumns);
        openStalls.push_back(opening.stop(QStringLiteral("series run %1").arg(firstCards.size())));
        pump(300);
        auto *panel = shown.view->findChild<SeriesBodyPanel *>();
        OpeningGaps seasons(shown.window);
        seasons.start();
        panel->enterSeries();
        shown.untilFrameShows([&shown] {
            return testing::aliveNamed(shown.view.get(), QStringLiteral("episodeCard"))
                           + testing::aliveNamed(shown.view.get(), QStringLiteral("focusedEpisode"))
                   > 0;
        });
        shown.framesShown(10);
        seasonStalls.push_back(seasons.stop(QStringLiteral("seasons run %1").arg(firstCards.size())));
        shown.view.reset();
        pump(50);
    }
    state.counters["series_first_cards_ms"] = percentile(firstCards, 0.5);
    state.counters["series_first_cards_first_run_ms"] = firstCards.empty() ? 0 : firstCards.front();
    reportRuns(state, "series_open_stall", openStalls);
    reportRuns(state, "seasons_stall", seasonStalls);
}
BENCHMARK(BM_SeriesRowOpening)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace tesk::bench::vod
