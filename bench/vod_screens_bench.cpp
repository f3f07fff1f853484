// The films and series screens in a window (by default offscreen, software scene
// graph; TESK_BENCH_RENDERER below) over the real index and catalogue store of the
// generated 300,000-entry playlist, whose first 20,000 films share one group.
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
// `xvfb-run -a -s "-screen 0 1920x1080x24"`): the program's own graphics set-up (the
// OpenGL scene graph), a real window on the platform the environment gives, the render
// loop Qt chooses; the held keys add render_thread (1 when the scene graph rendered off
// the UI thread) and the GL renderer is printed once. The default stays the offscreen
// software scene graph, which draws every frame on the UI thread.
//
// TESK_BENCH_SHADER_CACHE=empty|filled|FOLDER (drawing_caches.h): whether the window's
// compiled drawing code starts from nothing, as on a user's first run of the program
// (empty, the default), or from what a first run of the same benchmarks left, as on
// every later run (filled), or from a folder kept across runs. It matters with
// TESK_BENCH_RENDERER=opengl, where a new drawing state costs a compile on the render
// thread that a filled cache spares.
//
// TESK_BENCH_MARKS=1 prints the CLOCK_MONOTONIC seconds at which each measured row
// load starts and ends, each held key starts and each long gap of a hold ends, for
// `perf report --time FROM,TO` of a recorded run.
#include "app/tesk_app.h"
#include "core/catalog/catalog_sql_store.h"
#include "core/metadata/metadata_endpoints.h"
#include "core/content/models/playable_source.h"
#include "core/navigation/key_input.h"
#include "core/ui/tesk_image_provider.h"
#include "core/navigation/tv_nav_controller.h"
#include "core/player/player_qml_types.h"
#include "features/movies/movies_body_panel.h"
#include "features/playlists/application/tesk_playlist_index_provider.h"
#include "features/series/series_body_panel.h"
#include "drawing_caches.h"
#include "screen_window.h"
#include "shell_in_window.h"
#include "support/bench_support.h"
#include "support/body_in_window.h"
#include "support/loopback_server.h"
#include "support/playlist_generator.h"
#include "support/stall_meter.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

void qml_register_types_Tesk_Shell();
void qml_register_types_Tesk_Player();
void qml_register_types_Tesk_Screens();

namespace {

using namespace tesk;
using testing::runToEnd;

constexpr qint64 kOneGroupFilms = 20'000;

void pump(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[size_t(p * double(values.size() - 1))];
}

// `<name>_ms` the median of a case's runs, `<name>_max_ms` the longest and
// `<name>_first_run_ms` the first (a window's first opening meets its drawing states).
void reportRuns(benchmark::State &state, const std::string &name, const std::vector<double> &runs)
{
    state.counters[name + "_ms"] = percentile(runs, 0.5);
    state.counters[name + "_max_ms"] = percentile(runs, 1.0);
    state.counters[name + "_first_run_ms"] = runs.empty() ? 0 : runs.front();
}

// A mark for a profiler attached to the run (perf's default clock is CLOCK_MONOTONIC).
void profilerMark(const char *what)
{
    static const bool wanted = qEnvironmentVariableIntValue("TESK_BENCH_MARKS") > 0;
    if (!wanted)
        return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::fprintf(stderr, "mark %s %ld.%06ld\n", what, long(now.tv_sec), long(now.tv_nsec / 1000));
}

// The processor time of the calling (UI) thread, in milliseconds: under a busy machine's
// load it varies far less than the wall-clock figures.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Every picture of the playlist: a small PNG on loopback (the generated playlist names
// outside hosts, which are never contacted).
testing::LoopbackServer &pictures()
{
    static testing::LoopbackServer *server = [] {
        auto *made = new testing::LoopbackServer;
        QImage image(24, 36, QImage::Format_RGB32);
        image.fill(QColor(200, 80, 40));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        made->setFallback([png](const testing::RecordedRequest &) { return testing::Reply::withBody(png, "image/png"); });
        return made;
    }();
    return *server;
}

// The generated playlist indexed once, its films in the catalogue store.
void indexGeneratedPlaylist()
{
    static bool done = false;
    if (done)
        return;
    testing::PlaylistGenOptions options;
    options.filmsInOneGroup = kOneGroupFilms;
    QString body = QString::fromUtf8(testing::generatePlaylist(options));
    const QString local = pictures().baseUrl() + QLatin1Char('/');
    body.replace(QStringLiteral("https://image.tmdb.org/"), local);
    body.replace(QStringLiteral("http://logos.megaplus-tv.example/"), local);
    TeskPlaylistIndexProvider &index = TeskPlaylistIndexProvider::instance();
    runToEnd(index.loadFromString(body));
    runToEnd(index.loadSection(ContentSection::movies));
    runToEnd(index.loadSection(ContentSection::series));
    // The films reach the store after the index's own delay: waited for as the index
    // reports it.
    runToEnd(index.waitForFilmWrites());
    // The list column counts the groups when the section opens, before a row can be
    // picked: counted here too, so no row load shares the UI thread with the count.
    runToEnd(index.waitForSectionStats(ContentSection::movies));
    const QString hash = *index.currentHash();
    if (!runToEnd(CatalogSqlStore::instance().hasSection(hash, ContentSection::movies)))
        std::fprintf(stderr, "the catalogue store does not hold the films\n");
    done = true;
}

// A view of the screens' module in its own window, as the application builds it.
struct Mounted : bench::ScreenWindow {
    std::unique_ptr<QQuickItem> view;
    // Set when a frame's synchronisation ran off the UI thread (the threaded render loop).
    std::atomic<bool> renderThread{false};

    Mounted()
    {
        engine.addImageProvider(QLatin1String(TeskImageProvider::kProviderId), new TeskImageProvider);
        QThread *ui = QThread::currentThread();
        QObject::connect(&window, &QQuickWindow::beforeSynchronizing, &window, [this, ui] {
            if (QThread::currentThread() != ui)
                renderThread = true;
        }, Qt::DirectConnection);
        QObject::connect(&window, &QQuickWindow::sceneGraphInitialized, &window, [] {
            static std::atomic<bool> told{false};
            QOpenGLContext *context = QOpenGLContext::currentContext();
            if (!context || told.exchange(true))
                return;
            const auto *renderer = context->functions()->glGetString(GL_RENDERER);
            std::fprintf(stderr, "GL renderer: %s\n", renderer ? reinterpret_cast<const char *>(renderer) : "?");
        }, Qt::DirectConnection);
    }

    bool mount(const QString &url, TvNavController *nav, const QVariant &row)
    {
        view = ScreenWindow::mount(url, {{QStringLiteral("nav"), QVariant::fromValue(nav)}, {QStringLiteral("groupId"), row}});
        return view != nullptr;
    }
    // Runs until a frame shows at least one card: cards that were in the scene when the
    // frame took it (its synchronisation, which the UI thread waits for), once that
    // frame is on screen. With a render thread, cards counted when the UI thread hears
    // of a swap may be newer than the frame swapped.
    void untilCardsShown()
    {
        untilFrameShows([this] { return testing::aliveNamed(view.get(), QStringLiteral("posterCard")) > 0; });
    }
    // Runs until a frame is on screen whose scene `inScene` approved when the frame took
    // it (at its synchronisation, while the UI thread waits).
    void untilFrameShows(const std::function<bool()> &inScene)
    {
        std::atomic<bool> synced{false};
        std::atomic<bool> shown{false};
        QMetaObject::Connection sync = QObject::connect(&window, &QQuickWindow::afterSynchronizing, &window, [&] {
            synced = inScene();
        }, Qt::DirectConnection);
        QMetaObject::Connection swap = QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] {
            if (synced)
                shown = true;
            // Wakes the UI thread's loop below.
            QMetaObject::invokeMethod(&window, [] {}, Qt::QueuedConnection);
        }, Qt::DirectConnection);
        while (!shown) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            window.update();
        }
        QObject::disconnect(sync);
        QObject::disconnect(swap);
    }
    // Runs until a frame is on screen that took the first `count` cards' pictures into
    // its scene (each shown or failed): the frame that draws them first.
    void untilPostersDrawn(int count)
    {
        untilFrameShows([this, count] { return firstPostersSettled(view.get(), count); });
    }
    // Runs until `count` more frames are on screen.
    void framesShown(int count)
    {
        for (int frame = 0; frame < count; ++frame)
            untilFrameShows([] { return true; });
    }
    // Runs until each of the first `count` cards that has a poster address shows its
    // picture (or its load failed); false after 10 s.
    bool untilFirstPostersShown(int count)
    {
        QElapsedTimer limit;
        limit.start();
        while (limit.elapsed() < 10'000) {
            if (firstPostersSettled(view.get(), count))
                return true;
            pump(1);
        }
        return false;
    }

private:
    static const QQuickItem *imageIn(const QQuickItem *item)
    {
        const QList<QQuickItem *> children = item->childItems();
        for (const QQuickItem *child : children) {
            if (child->inherits("QQuickImage"))
                return child;
            if (const QQuickItem *found = imageIn(child))
                return found;
        }
        return nullptr;
    }
    static bool firstPostersSettled(const QQuickItem *root, int count)
    {
        int settled = 0;
        int waiting = 0;
        std::function<void(const QQuickItem *)> walk = [&](const QQuickItem *item) {
            const QList<QQuickItem *> children = item->childItems();
            for (const QQuickItem *child : children) {
                if (child->objectName() == QLatin1String("posterCard")) {
                    if (!child->isVisible() || child->property("position").toInt() >= count
                        || child->property("poster").toString().isEmpty())
                        continue;
                    const QQuickItem *image = imageIn(child);
                    const int status = image ? image->property("status").toInt() : 0;
                    // Image.Ready or Image.Error.
                    (status == 1 || status == 3 ? settled : waiting) += 1;
                    continue;
                }
                walk(child);
            }
        };
        walk(root);
        return waiting == 0 && settled > 0;
    }
};

qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The frames of a hold, CLOCK_MONOTONIC ns: when each frame's synchronisation began
// and ended (the UI thread waits for it) and when the frame was swapped, so a frame's
// synchronisation and drawing can be set against the UI thread's gaps. Written by the thread that draws, read
// once the hold is over; the handlers share its ownership, as one may still be running
// when they are disconnected.
struct FrameLog {
    struct Frame {
        qint64 syncNs = 0;
        qint64 syncedNs = 0;
        qint64 swappedNs = 0;
    };
    std::vector<Frame> frames = std::vector<Frame>(1 << 14);
    std::atomic<size_t> count{0};
    qint64 syncNs = 0;
    qint64 syncedNs = 0;

    static std::shared_ptr<FrameLog> attach(QQuickWindow &window, std::vector<QMetaObject::Connection> &connections)
    {
        auto log = std::make_shared<FrameLog>();
        connections.push_back(QObject::connect(&window, &QQuickWindow::beforeSynchronizing, &window,
                                               [log] { log->syncNs = monotonicNs(); }, Qt::DirectConnection));
        connections.push_back(QObject::connect(&window, &QQuickWindow::afterSynchronizing, &window,
                                               [log] { log->syncedNs = monotonicNs(); }, Qt::DirectConnection));
        connections.push_back(QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [log] {
            const size_t at = log->count.load(std::memory_order_relaxed);
            if (at < log->frames.size() && log->syncNs > 0 && log->syncedNs > 0) {
                log->frames[at] = Frame{log->syncNs, log->syncedNs, monotonicNs()};
                log->count.store(at + 1, std::memory_order_release);
            }
        }, Qt::DirectConnection));
        return log;
    }
    // Of the frame most within [fromNs, toNs] (from its synchronisation's start to its
    // swap): its synchronisation, its drawing and how much of it fell in the span, in ms
    // (all 0 when none).
    struct InGap {
        double syncMs = 0;
        double drawMs = 0;
        double insideMs = 0;
    };
    InGap mostIn(qint64 fromNs, qint64 toNs) const
    {
        InGap most;
        const size_t shown = count.load(std::memory_order_acquire);
        for (size_t i = 0; i < shown; ++i) {
            const Frame &frame = frames[i];
            const double inside = double(std::min(toNs, frame.swappedNs) - std::max(fromNs, frame.syncNs)) / 1e6;
            if (inside > most.insideMs)
                most = {double(frame.syncedNs - frame.syncNs) / 1e6, double(frame.swappedNs - frame.syncedNs) / 1e6,
                        inside};
        }
        return most;
    }
};

struct HeldKey {
    std::vector<double> handlerMs;
    qint64 longestGapMs = 0;
    double longestBusyMs = 0;
    int mostAlive = 0;
    double stolenMs = -1;
    // The hold's event-loop gaps of 5 ms and more, each with the host's share over it.
    std::vector<testing::StallMeter::Gap> gaps;
    qint64 startNs = 0;
    std::shared_ptr<FrameLog> frames;
};

// Under this much host steal over a gap's span (summed over the run's processors) a gap
// counts as the machine's own. The system books steal in 10 ms units per processor:
// under 10 is no unit booked on any processor, the finest "the host took nothing" it
// can say, while a gap over 33 ms with a unit booked may owe 10 ms or more to the host.
constexpr double kHostFreeStealMs = 10;

// The gaps of a hold, host steal told apart: `<key>_stall_clean_ms` the longest gap
// whose span the host took (almost) nothing from, `<key>_stall_steal_ms` the host's share
// over the longest gap, `<key>_gaps_over_33` how many gaps went over 33 ms and
// `<key>_gaps_over_33_clean` how many of those without the host. The five longest are
// printed with the host's share, the UI thread's own work, its wait for a processor, the
// rest of the gap (asleep: the frame hand-over, or off a processor the host took) and
// the frame most within it, synchronised and drawn.
void reportGaps(benchmark::State &state, const QString &key, const HeldKey &held)
{
    std::vector<testing::StallMeter::Gap> gaps = held.gaps;
    const auto spanMs = [](const testing::StallMeter::Gap &gap) { return double(gap.toNs - gap.fromNs) / 1e6; };
    const auto hostFree = [](const testing::StallMeter::Gap &gap) {
        return gap.stolenMs >= 0 && gap.stolenMs < kHostFreeStealMs;
    };
    std::sort(gaps.begin(), gaps.end(), [&](const auto &a, const auto &b) { return spanMs(a) > spanMs(b); });
    double clean = 0;
    int over = 0;
    int overClean = 0;
    for (const testing::StallMeter::Gap &gap : gaps) {
        if (hostFree(gap))
            clean = std::max(clean, spanMs(gap));
        if (spanMs(gap) > 33) {
            ++over;
            overClean += hostFree(gap) ? 1 : 0;
        }
    }
    const auto counter = [&](const char *name) { return (key + QLatin1String(name)).toStdString(); };
    state.counters[counter("_stall_clean_ms")] = clean;
    state.counters[counter("_stall_steal_ms")] = gaps.empty() ? 0 : gaps.front().stolenMs;
    state.counters[counter("_gaps_over_33")] = over;
    state.counters[counter("_gaps_over_33_clean")] = overClean;
    for (size_t i = 0; i < std::min<size_t>(5, gaps.size()); ++i) {
        const testing::StallMeter::Gap &gap = gaps[i];
        const double busy = double(gap.busyNs) / 1e6;
        const double waited = double(gap.waitNs) / 1e6;
        const FrameLog::InGap frame = held.frames->mostIn(gap.fromNs, gap.toNs);
        std::fprintf(stderr,
                     "%s gap %zu: %.1f ms at %.3f s into the hold: host steal %.0f ms, UI thread work %.1f ms "
                     "(interrupt work on the run's processors %.0f ms), waiting for a processor %.1f ms, asleep or "
                     "stolen %.1f ms; a frame synchronised for %.1f ms and drawn for %.1f ms, %.1f ms of it in the "
                     "gap\n",
                     qPrintable(key), i + 1, spanMs(gap), double(gap.fromNs - held.startNs) / 1e9, gap.stolenMs, busy,
                     gap.softIrqMs, waited, spanMs(gap) - busy - waited, frame.syncMs, frame.drawMs, frame.insideMs);
    }
}

// `repeats` presses of `key` 33 ms apart, the first a press and the rest auto-repeats.
HeldKey holdKey(Mounted &shown, int key, int repeats, const std::function<int()> &position)
{
    HeldKey held;
    // A mark for a profiler attached to the run: the held key starts now.
    std::fprintf(stderr, "holding key %d for %d repeats\n", key, repeats);
    profilerMark("hold-start");
    const double stolenAtStart = testing::stolenMs();
    testing::StallMeter stalls;
    stalls.keepGapsOver(5);
    std::vector<QMetaObject::Connection> frameConnections;
    held.frames = FrameLog::attach(shown.window, frameConnections);
    held.startNs = monotonicNs();
    stalls.start();
    QEventLoop loop;
    QTimer pace;
    pace.setInterval(33);
    int presses = 0;
    QObject::connect(&pace, &QTimer::timeout, &loop, [&] {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), presses > 0);
        const int before = position();
        QElapsedTimer timer;
        timer.start();
        QCoreApplication::sendEvent(&shown.window, &press);
        if (position() != before)
            held.handlerMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (presses % 25 == 0)
            held.mostAlive = std::max(held.mostAlive, testing::aliveNamed(shown.view.get(), QStringLiteral("posterCard")));
        if (++presses >= repeats)
            loop.quit();
    });
    // With TESK_BENCH_MARKS, the longest gaps of the event loop (over 33 ms) and those
    // where the UI thread itself was busy over 20 ms are marked for a profiler: where
    // each ended, how long it was and the UI thread's processor time within it.
    QTimer heartbeat;
    heartbeat.setInterval(1);
    QElapsedTimer sinceTick;
    sinceTick.start();
    double cpuAtTick = threadCpuMs();
    if (qEnvironmentVariableIntValue("TESK_BENCH_MARKS") > 0)
        QObject::connect(&heartbeat, &QTimer::timeout, &loop, [&sinceTick, &cpuAtTick] {
            const double cpu = threadCpuMs();
            const double busy = cpu - cpuAtTick;
            cpuAtTick = cpu;
            if (const qint64 gap = sinceTick.restart(); gap > 33 || busy > 20)
                profilerMark(qPrintable(QStringLiteral("gap-end %1ms busy %2ms").arg(gap).arg(busy, 0, 'f', 1)));
        });
    heartbeat.start();
    pace.start();
    loop.exec();
    heartbeat.stop();
    stalls.stop();
    held.longestGapMs = stalls.longestGapMs();
    held.longestBusyMs = stalls.longestBusyMs();
    held.gaps = stalls.gaps();
    for (const QMetaObject::Connection &connection : frameConnections)
        QObject::disconnect(connection);
    if (const double stolen = testing::stolenMs(); stolen >= 0 && stolenAtStart >= 0)
        held.stolenMs = stolen - stolenAtStart;
    return held;
}

// The event-loop gaps of an opening (a row's screen up to the frame that first draws its
// posters, a page, a series' seasons): the longest is printed with the host's steal
// over it, the UI thread's work in it and the frame most within it (with a render
// thread, the UI thread waits at a frame's hand-over while the frame before is still
// drawn).
class OpeningGaps {
public:
    explicit OpeningGaps(QQuickWindow &window) : m_window(window) { m_meter.keepGapsOver(5); }
    void start()
    {
        m_frames = FrameLog::attach(m_window, m_connections);
        m_startNs = monotonicNs();
        m_meter.start();
    }
    // Ends the span; prints its longest gap, labelled `what`, and returns its length (ms).
    double stop(const QString &what)
    {
        m_meter.stop();
        for (const QMetaObject::Connection &connection : m_connections)
            QObject::disconnect(connection);
        m_connections.clear();
        const std::vector<testing::StallMeter::Gap> &gaps = m_meter.gaps();
        const auto longest = std::max_element(gaps.begin(), gaps.end(), [](const auto &a, const auto &b) {
            return a.toNs - a.fromNs < b.toNs - b.fromNs;
        });
        if (longest != gaps.end()) {
            const FrameLog::InGap frame = m_frames->mostIn(longest->fromNs, longest->toNs);
            std::fprintf(stderr,
                         "%s: longest gap %.1f ms at %.3f s, host steal %.0f ms, UI "
                         "thread work %.1f ms; a frame synchronised for %.1f ms and drawn for %.1f ms, %.1f ms of it "
                         "in the gap; %.3f s in all\n",
                         qPrintable(what), double(longest->toNs - longest->fromNs) / 1e6,
                         double(longest->fromNs - m_startNs) / 1e9, longest->stolenMs, double(longest->busyNs) / 1e6,
                         frame.syncMs, frame.drawMs, frame.insideMs, double(monotonicNs() - m_startNs) / 1e9);
        }
        return double(m_meter.longestGapMs());
    }

private:
    QQuickWindow &m_window;
    testing::StallMeter m_meter;
    std::vector<QMetaObject::Connection> m_connections;
    std::shared_ptr<FrameLog> m_frames;
    qint64 m_startNs = 0;
};

// Shows the program's shell in `shown`'s window, moved to the section of `type`, and
// gives `shown` the shell's body as the place of its views; false (the run skipped)
// when the shell does not get there.
bool showShell(bench::ShellInWindow &shell, Mounted &shown, ContentType type, benchmark::State &state)
{
    QString error;
    if (!shell.show(shown, type, &error)) {
        state.SkipWithError(qPrintable(error));
        return false;
    }
    shown.area = shell.bodyArea();
    return true;
}

TvNavController &bodyNav(ContentType type)
{
    static TvNavController *navs[2] = {nullptr, nullptr};
    TvNavController *&nav = navs[type == ContentType::movies ? 0 : 1];
    if (!nav) {
        nav = new TvNavController(0, 2, [type](int i) { return i == 0 ? type : ContentType::home; });
        nav->configureMenu({0, 1}, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        nav->enterContent();
        nav->enterBody();
    }
    return *nav;
}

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
            shown.mount(QStringLiteral("qrc:/qt/qml/Tesk/Screens/MoviesBody.qml"), &bodyNav(ContentType::movies), rows[3]);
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
            if (!shown.mount(QStringLiteral("qrc:/qt/qml/Tesk/Screens/MoviesBody.qml"), &bodyNav(ContentType::movies),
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
    std::unique_ptr<TeskApp> root = std::make_unique<TeskApp>(nullptr);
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
    shown.mount(QStringLiteral("qrc:/qt/qml/Tesk/Screens/MoviesBody.qml"), &bodyNav(ContentType::movies),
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
        if (!shown.mount(QStringLiteral("qrc:/qt/qml/Tesk/Screens/SeriesBody.qml"), &bodyNav(ContentType::series),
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

void BM_FilmsHeldDown(benchmark::State &state)
{
    indexGeneratedPlaylist();
    const bool big = state.range(0) == 1;
    // The 50-film row: a provider group of the generated list with about 50 films.
    static QString smallGroup;
    if (smallGroup.isEmpty()) {
        QHash<QString, int> counts;
        for (const M3UEntry &film : TeskPlaylistIndexProvider::instance().index().movies)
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
        shown.mount(QStringLiteral("qrc:/qt/qml/Tesk/Screens/MoviesBody.qml"), &bodyNav(ContentType::movies),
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
        state.counters["down_p50_ms"] = percentile(held.handlerMs, 0.5);
        state.counters["down_p99_ms"] = percentile(held.handlerMs, 0.99);
        state.counters["down_stall_ms"] = double(held.longestGapMs);
        state.counters["down_busy_ms"] = held.longestBusyMs;
        state.counters["down_stolen_ms"] = held.stolenMs;
        reportGaps(state, QStringLiteral("down"), held);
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
    TeskPlaylistIndexProvider &index = TeskPlaylistIndexProvider::instance();
    runToEnd(index.loadFromString(body));
    runToEnd(index.loadSection(ContentSection::series));
}

void BM_SeriesHeldRight(benchmark::State &state)
{
    indexLongSeries();
    for (auto _ : state) {
        Mounted shown;
        shown.mount(QStringLiteral("qrc:/qt/qml/Tesk/Screens/SeriesBody.qml"), &bodyNav(ContentType::series), QVariant());
        shown.untilCardsShown();
        auto *panel = shown.view->findChild<SeriesBodyPanel *>();
        panel->enterSeries();
        pump(500);
        const auto position = [panel] { return panel->seasonPosition() * 100 + panel->episodePosition(); };
        const int repeats = qEnvironmentVariableIntValue("TESK_BENCH_REPEATS") > 0
                                    ? std::min(999, qEnvironmentVariableIntValue("TESK_BENCH_REPEATS"))
                                    : 999;
        const HeldKey held = holdKey(shown, Qt::Key_Right, repeats, position);
        state.counters["right_p50_ms"] = percentile(held.handlerMs, 0.5);
        state.counters["right_p99_ms"] = percentile(held.handlerMs, 0.99);
        state.counters["right_stall_ms"] = double(held.longestGapMs);
        state.counters["right_busy_ms"] = held.longestBusyMs;
        state.counters["right_stolen_ms"] = held.stolenMs;
        reportGaps(state, QStringLiteral("right"), held);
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

int main(int argc, char **argv)
{
    // As the program: the platform the environment gives and its graphics set-up.
    const bool asTheProgram = qgetenv("TESK_BENCH_RENDERER") == "opengl";
    const tesk::bench::PrivateHome home(asTheProgram ? nullptr : "offscreen");
    tesk::bench::DrawingCaches drawingCaches;
    if (!drawingCaches.prepare(home.path(), argv))
        return 1;
    QGuiApplication app(argc, argv);
    if (asTheProgram)
        registerPlayerQmlTypes();
    else
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QLoggingCategory::setFilterRules(QStringLiteral("tesk.perf=false"));
    qml_register_types_Tesk_Shell();
    qml_register_types_Tesk_Player();
    qml_register_types_Tesk_Screens();
    return tesk::bench::runSpecifiedBenchmarks(argc, argv);
}
