// The live TV screen in an offscreen window (real views, software scene graph).
//
// BM_LiveScreen/5000: one group of 5,000 channels whose first 1,500 tvg-ids have a
// 7-day guide of half-hour programmes in the shared guide; BM_LiveScreen/50: the same
// with 50 channels. Counters:
//   first_rows_ms   mount of LiveTvBody.qml (into a window that already shows a stand-in
//                   for the shell, as in the application) to the first frame that shows
//                   channel rows (the live section already read);
//   settled_ms      mount to the end of the opening: the preview, the grid and the rows'
//                   programme strips are built asynchronously, and the opening ends at
//                   the second frame in a row with nothing being built;
//   open_stall_ms   the longest event-loop gap from the mount to that frame;
//                   open_busy_ms, the most processor time the UI thread itself spent
//                   in one gap (on a busy machine a gap also holds time spent waiting
//                   for a processor);
//   down_p50_ms / down_p99_ms, down_stall_ms, down_busy_ms   Down held: 1,000
//                   auto-repeats at 30/s, handler time per key that moved the selection,
//                   the longest gap over the run and the UI thread's own time in one gap;
//   step_ms, step_stall_ms   Right then Left, 10 times each: handler time per key (mean)
//                   and the longest gap while their 200 ms animations run.
#include "content/epg/epg_cache.h"
#include "shell/navigation/tv_nav_controller.h"
#include "screens/live/live_tv_body_panel.h"
#include "playlist/index/lazy_playlist_index.h"
#include "screen_window.h"
#include "shell/view_url.h"
#include "support/bench_support.h"
#include "support/stall_meter.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlIncubationController>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>

void qml_register_types_Tesk_Shell();
void qml_register_types_Tesk_Player();
void qml_register_types_Tesk_Screens();

namespace {

using namespace tesk;
using testing::runToEnd;

constexpr int kGuideChannels = 1500;

void indexChannels(int count)
{
    QString body = QStringLiteral("#EXTM3U\n");
    for (int i = 0; i < count; ++i)
        body += QStringLiteral("#EXTINF:-1 tvg-id=\"canal%1.es\" group-title=\"Todos\",Canal %1\n"
                               "http://tv.example.com/live/%1.ts\n")
                        .arg(i);
    LazyPlaylistIndex &index = LazyPlaylistIndex::instance();
    runToEnd(index.loadFromString(body));
    runToEnd(index.loadSection(ContentSection::live));
}

void loadGuide()
{
    static bool done = false;
    if (done)
        return;
    const qint64 start = QDateTime::currentDateTimeUtc().addDays(-1).toMSecsSinceEpoch() / 1'800'000 * 1'800'000;
    EpgProgramMap programs;
    for (int c = 0; c < kGuideChannels; ++c) {
        const QString channel = QStringLiteral("canal%1.es").arg(c);
        EpgProgramList list;
        list.reserve(7 * 48);
        for (int slot = 0; slot < 7 * 48; ++slot) {
            EpgProgram program;
            program.ch = channel;
            program.title = QStringLiteral("Programa %1 del canal %2").arg(slot).arg(c);
            program.start = start + qint64(slot) * 1'800'000;
            program.stop = program.start + 1'800'000;
            list << program;
        }
        programs.insert(channel, std::move(list));
    }
    EpgCache::Indexed indexed = EpgCache::indexed(EpgLibrary(EpgChannelMap(), std::move(programs)));
    EpgCache::instance().update(std::move(indexed.library), std::move(indexed.index));
    done = true;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[size_t(p * double(values.size() - 1))];
}

int countVisible(const QQuickItem *item, const QString &name)
{
    int count = 0;
    const QList<QQuickItem *> children = item->childItems();
    for (const QQuickItem *child : children) {
        if (child->isVisible())
            count += (child->objectName() == name ? 1 : 0) + countVisible(child, name);
    }
    return count;
}

void pump(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void BM_LiveScreen(benchmark::State &state)
{
    const int count = int(state.range(0));
    loadGuide();
    indexChannels(count);
    TvNavController nav(0, 2, [](int i) { return i == 0 ? ContentType::liveTv : ContentType::home; });
    nav.configureMenu({0, 1}, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    nav.enterContent();
    nav.enterBody();
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    for (auto _ : state) {
        bench::ScreenWindow screen;
        QQuickWindow &window = screen.window;
        QQmlEngine &engine = screen.engine;
        screen.showShellStandIn("Canales");
        testing::StallMeter stalls;
        stalls.start();
        QElapsedTimer mount;
        mount.start();
        QString error;
        std::unique_ptr<QQuickItem> created = screen.mount(
                viewUrl(u"Tesk.Screens", u"LiveTvBody"),
                {{QStringLiteral("nav"), QVariant::fromValue(&nav)}, {QStringLiteral("groupId"), QStringLiteral("Todos")}}, &error);
        QQuickItem *view = created.get();
        if (!view) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        auto *panel = view->property("panel").value<LiveTvBodyPanel *>();
        QQmlIncubationController *incubation = engine.incubationController();
        bool shown = false;
        int idleFrames = 0; // frames in a row with nothing being built
        QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] {
            if (!shown && panel->viewName() == QStringLiteral("content") && panel->channels()->rowCount() > 0
                && countVisible(view, QStringLiteral("channelCell")) > 0) {
                shown = true;
                state.counters["first_rows_ms"] = double(mount.elapsed());
            }
            if (shown)
                idleFrames = incubation->incubatingObjectCount() == 0 ? idleFrames + 1 : 0;
        });
        while (idleFrames < 2) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            if (shown && incubation->incubatingObjectCount() == 0)
                window.update();
        }
        state.counters["settled_ms"] = double(mount.elapsed());
        stalls.stop();
        state.counters["open_stall_ms"] = double(stalls.longestGapMs());
        state.counters["open_busy_ms"] = stalls.longestBusyMs();
        pump(300);

        std::vector<double> downMs;
        int presses = 0;
        testing::StallMeter downStalls;
        downStalls.start();
        QEventLoop loop;
        QTimer pace;
        pace.setInterval(33);
        QObject::connect(&pace, &QTimer::timeout, &loop, [&] {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), presses > 0);
            const int before = panel->selected();
            QElapsedTimer timer;
            timer.start();
            QCoreApplication::sendEvent(&window, &press);
            // Only the keys that move the selection count (at the end of a short list
            // a key changes nothing and costs nothing).
            if (panel->selected() != before)
                downMs.push_back(double(timer.nsecsElapsed()) / 1e6);
            if (++presses >= 1000)
                loop.quit();
        });
        pace.start();
        loop.exec();
        pace.stop();
        downStalls.stop();
        state.counters["down_p50_ms"] = percentile(downMs, 0.5);
        state.counters["down_p99_ms"] = percentile(downMs, 0.99);
        state.counters["down_stall_ms"] = double(downStalls.longestGapMs());
        state.counters["down_busy_ms"] = downStalls.longestBusyMs();
        state.counters["final_row"] = panel->selected();
        pump(300);

        double stepTotal = 0;
        qint64 stepStall = 0;
        for (int i = 0; i < 20; ++i) {
            const int key = i % 2 == 0 ? Qt::Key_Right : Qt::Key_Left;
            testing::StallMeter stepStalls;
            stepStalls.start();
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
            QElapsedTimer timer;
            timer.start();
            QCoreApplication::sendEvent(&window, &press);
            stepTotal += double(timer.nsecsElapsed()) / 1e6;
            QCoreApplication::sendEvent(&window, &release);
            pump(250);
            stepStalls.stop();
            stepStall = std::max(stepStall, stepStalls.longestGapMs());
        }
        state.counters["step_ms"] = stepTotal / 20;
        state.counters["step_stall_ms"] = double(stepStall);
        created.reset();
        pump(50);
    }
}
BENCHMARK(BM_LiveScreen)->Arg(5000)->Arg(50)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    const tesk::bench::PrivateHome home;
    QGuiApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("tesk.perf=false"));
    qml_register_types_Tesk_Shell();
    qml_register_types_Tesk_Player();
    qml_register_types_Tesk_Screens();
    return tesk::bench::runSpecifiedBenchmarks(argc, argv);
}
