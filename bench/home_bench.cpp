// The home screen (HomeBillboard.qml with its real views) in an offscreen window, over
// the generated provider playlist of 300,000 entries and one of 3,000
// (tests/support/playlist_generator), its index fresh (the body indexed just before)
// or stored (its manifest activated from the disk, every section still on disk).
//
// BM_Home/<entries>/<stored>. Counters:
//   sections_alone_ms  the live and films sections loaded alone from the stored
//                      manifest, without a screen (the reference of first_slide_ms):
//                      parsed from the body for a fresh index, read from their files
//                      for a stored one;
//   first_slide_ms     mount of the view (into a window that already shows a stand-in
//                      for the shell, as in the application) to the first frame showing
//                      a title's slide, the billboard's first rail;
//   settled_ms         mount until every section is loaded, the series map is built and
//                      the billboard holds the series (the series section is loaded 2 s
//                      after the radio section);
//   open_stall_ms      the longest event-loop gap from the mount until then;
//   down_p50_ms / down_p99_ms / down_stall_ms    Down held: 1,000 auto-repeats at 30/s,
//                      handler time per key and the longest gap over the run;
//   right_p50_ms / right_p99_ms / right_stall_ms the same for Right;
//   reused_refresh_ms  one refresh at an unchanged cache generation (mean of 20);
//   open_busy_ms / down_busy_ms / right_busy_ms   the most processor time the UI thread
//                      itself spent between two heartbeats (on a busy machine a gap can
//                      also be time spent waiting for a processor);
//   pictures           the pictures the views asked of the loopback server until settled.
// The key holds run on the stored index only. The playlists' pictures come from a
// loopback server (bench/local_pictures.h) through the application's image provider;
// the metadata services are pointed at the same server, so nothing leaves the machine.
#include "shell/navigation/tv_nav_controller.h"
#include "screens/home/home_billboard_panel.h"
#include "screens/home/home_rail_builder.h"
#include "playlist/index/lazy_playlist_index.h"
#include "metadata/metadata_endpoints.h"
#include "shell/ui/image_provider.h"
#include "bench_support.h"
#include "local_pictures.h"
#include "screen_window.h"
#include "shell/view_url.h"
#include "support/playlist_generator.h"
#include "support/stall_meter.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>

void qml_register_types_Tesk_Shell();
void qml_register_types_Tesk_Player();
void qml_register_types_Tesk_Metadata();
void qml_register_types_Tesk_Screens();

namespace {

using namespace tesk;
using testing::runToEnd;

bench::LocalPictures &pictures()
{
    static bench::LocalPictures local;
    return local;
}

const QString &largePlaylist()
{
    static const QString body = pictures().localised(QString::fromUtf8(testing::generatePlaylist({})));
    return body;
}

const QString &smallPlaylist()
{
    static const QString body = pictures().localised(QString::fromUtf8(testing::generatePlaylist({3'000})));
    return body;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[size_t(p * double(values.size() - 1))];
}

void pump(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The index of `body` in the process-wide provider: indexed now (fresh: nothing of
// the list on disk before, so its sections are parsed from the body as on the first
// start with a new list), or activated from the manifest stored by an earlier indexing
// with every section left on disk.
//
// The films of every section loaded before go to the catalogue store some seconds
// later: those writes end first, so that none runs inside this phase's timing (a start
// with a stored index finds its films stored already).
void prepareIndex(const QString &body, bool stored)
{
    LazyPlaylistIndex &index = LazyPlaylistIndex::instance();
    runToEnd(index.waitForFilmWrites());
    if (!stored)
        runToEnd(index.deleteIndexedData(LazyPlaylistIndex::computeSha1(body)));
    index.resetForPlaylistSwitch();
    runToEnd(index.loadFromString(body));
    runToEnd(index.waitForBackgroundWrites());
    if (!stored)
        return;
    const QString hash = *index.currentHash();
    index.resetForPlaylistSwitch();
    if (!runToEnd(index.tryLoadFromDiskCache(hash)))
        qFatal("the stored manifest did not load");
}

void loadLiveAndFilms()
{
    LazyPlaylistIndex &index = LazyPlaylistIndex::instance();
    runToEnd(index.loadSection(ContentSection::live));
    runToEnd(index.loadSection(ContentSection::movies));
}

// The live and films sections loaded alone from an index prepared as the screen's.
double sectionsAloneMs(const QString &body, bool stored)
{
    if (stored) {
        // Their files written once, as an earlier start would have left them.
        prepareIndex(body, true);
        loadLiveAndFilms();
        runToEnd(LazyPlaylistIndex::instance().waitForBackgroundWrites());
    }
    prepareIndex(body, stored);
    QElapsedTimer timer;
    timer.start();
    loadLiveAndFilms();
    return double(timer.nsecsElapsed()) / 1e6;
}

bool holdsSeries(const HomeBillboardPanel &panel)
{
    const QList<HomeSlide> &slides = panel.slides();
    return std::any_of(slides.begin(), slides.end(), [](const HomeSlide &slide) {
        return slide.item && slide.item->kind == HomeRailItemKind::series;
    });
}

bool settled(const HomeBillboardPanel &panel)
{
    LazyPlaylistIndex &index = LazyPlaylistIndex::instance();
    for (ContentSection section : kAllContentSections)
        if (index.manifestSectionCount(section) > 0 && !index.isSectionReady(section))
            return false;
    return !panel.isRefreshing() && holdsSeries(panel);
}

// TESK_BENCH_GAPS_MS=N keeps the event-loop gaps of N ms and more and prints them
// with their CLOCK_MONOTONIC bounds, to be matched with `perf record -k CLOCK_MONOTONIC`
// samples of the UI thread.
void keepGaps(testing::StallMeter &stalls)
{
    stalls.keepGapsOver(qEnvironmentVariableIntValue("TESK_BENCH_GAPS_MS"));
}

void printGaps(const char *phase, const testing::StallMeter &stalls)
{
    for (const testing::StallMeter::Gap &gap : stalls.gaps())
        fprintf(stderr, "GAP %s %lld %lld %.1f ms busy %.1f ms\n", phase, gap.fromNs, gap.toNs,
                double(gap.toNs - gap.fromNs) / 1e6, double(gap.busyNs) / 1e6);
}

struct Hold {
    double p50 = 0;
    double p99 = 0;
    qint64 stall = 0;
    double busy = 0;
};

// 1,000 auto-repeats of `key` at 30 a second.
Hold holdKey(QQuickWindow &window, int key)
{
    std::vector<double> times;
    int presses = 0;
    testing::StallMeter stalls;
    keepGaps(stalls);
    stalls.start();
    QEventLoop loop;
    QTimer pace;
    pace.setInterval(33);
    QObject::connect(&pace, &QTimer::timeout, &loop, [&] {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), presses > 0);
        QElapsedTimer timer;
        timer.start();
        QCoreApplication::sendEvent(&window, &press);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (++presses >= 1000)
            loop.quit();
    });
    pace.start();
    loop.exec();
    pace.stop();
    stalls.stop();
    printGaps(key == Qt::Key_Down ? "down" : "right", stalls);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &release);
    return Hold{percentile(times, 0.5), percentile(times, 0.99), stalls.longestGapMs(), stalls.longestBusyMs()};
}

void BM_Home(benchmark::State &state)
{
    const QString &body = state.range(0) >= 300'000 ? largePlaylist() : smallPlaylist();
    const bool stored = state.range(1) != 0;
    state.counters["sections_alone_ms"] = sectionsAloneMs(body, stored);
    TvNavController nav(0, 3, [](int i) {
        return i == 0 ? ContentType::home : i == 1 ? ContentType::movies : ContentType::series;
    });
    nav.configureMenu({0, 1, 2}, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    nav.enterContent();
    nav.enterBody();
    for (auto _ : state) {
        prepareIndex(body, stored);
        bench::ScreenWindow screen;
        // As the application's engine: the views' pictures go through the image provider.
        screen.engine.addImageProvider(QLatin1String(ImageProvider::kProviderId), new ImageProvider);
        QQuickWindow &window = screen.window;
        screen.showShellStandIn("Inicio");

        const int picturesBefore = pictures().served();
        testing::StallMeter stalls;
        keepGaps(stalls);
        stalls.start();
        QElapsedTimer mount;
        mount.start();
        QString error;
        std::unique_ptr<QQuickItem> created = screen.mount(viewUrl(u"Tesk.Screens", u"HomeBillboard"),
                                                           {{QStringLiteral("nav"), QVariant::fromValue(&nav)}}, &error);
        QQuickItem *view = created.get();
        if (!view) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        auto *panel = view->property("panel").value<HomeBillboardPanel *>();
        bool shown = false;
        QMetaObject::Connection frames = QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] {
            if (!shown && panel->view() == QLatin1String("content")) {
                shown = true;
                state.counters["first_slide_ms"] = double(mount.elapsed());
            }
        });
        // Each turn sleeps until something happens, as the application's loop does (the
        // overload with a time limit returns at once when nothing is queued: a loop of it
        // would keep a processor busy beside the screen's own work).
        while (!shown || !settled(*panel))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        state.counters["settled_ms"] = double(mount.elapsed());
        state.counters["pictures"] = pictures().served() - picturesBefore;
        stalls.stop();
        state.counters["open_stall_ms"] = double(stalls.longestGapMs());
        state.counters["open_busy_ms"] = stalls.longestBusyMs();
        printGaps("open", stalls);
        QObject::disconnect(frames);
        state.counters["slides"] = panel->slideCount();
        pump(500); // the index's last notice and its debounced refresh

        double refreshMs = 0;
        for (int i = 0; i < 20; ++i) {
            QElapsedTimer timer;
            timer.start();
            runToEnd(panel->refresh());
            refreshMs += double(timer.nsecsElapsed()) / 1e6;
        }
        state.counters["reused_refresh_ms"] = refreshMs / 20;

        if (stored) {
            const Hold down = holdKey(window, Qt::Key_Down);
            state.counters["down_p50_ms"] = down.p50;
            state.counters["down_p99_ms"] = down.p99;
            state.counters["down_stall_ms"] = double(down.stall);
            state.counters["down_busy_ms"] = down.busy;
            pump(300);
            const Hold right = holdKey(window, Qt::Key_Right);
            state.counters["right_p50_ms"] = right.p50;
            state.counters["right_p99_ms"] = right.p99;
            state.counters["right_stall_ms"] = double(right.stall);
            state.counters["right_busy_ms"] = right.busy;
        }
        created.reset();
        pump(50);
    }
}
BENCHMARK(BM_Home)
        ->Args({300'000, 0})
        ->Args({300'000, 1})
        ->Args({3'000, 0})
        ->Args({3'000, 1})
        ->Unit(benchmark::kSecond)
        ->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    const tesk::bench::PrivateHome home;
    QGuiApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("tesk.perf=false"));
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    qml_register_types_Tesk_Shell();
    qml_register_types_Tesk_Player();
    qml_register_types_Tesk_Metadata();
    qml_register_types_Tesk_Screens();
    HomeRailBuilder::followIndexResets(LazyPlaylistIndex::instance());
    return tesk::bench::runSpecifiedBenchmarks(argc, argv, [] {
        const QString local = pictures().baseUrl();
        MetadataEndpoints::set({local, local, local, local, QString(), QString()});
        largePlaylist();
        smallPlaylist();
    });
}
