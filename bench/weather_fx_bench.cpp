// The weather section's animated effects.
//
// BM_StepAndWrite/<kind>/<glass>/<height>: one frame of one layer: the step of its
// particles and the writing of its vertices into buffers of the layer's capacity, at
// 1280 × 720 (height 720) and 3840 × 2160 (height 2160). Counters: vertices, indices
// (written that frame).
//
// BM_Window/<kind>: a 1280 × 720 window (needs an X display; OpenGL) with the gradient
// and both layers of the kind, stepped by the window's frames, 600 frames. Counters:
//   frame_p50_ms / frame_p99_ms   time between presented frames;
//   ui_p99_ms                     per frame, the UI thread's part: the layers' step
//                                 plus the scene-graph sync it waits for;
//   process_cpu_ms / ui_cpu_ms    process and UI-thread CPU time per frame;
//   threaded_render_loop          1 when the scene is rendered on its own thread;
//   opening_gap_ms                longest event-loop gap from showing the window to its
//                                 first frame (making the window's GL context and
//                                 compiling its shaders: the window's start, not the sky's);
//   key_gap_ms                    from the first frame on, the longest event-loop gap
//                                 (StallMeter) while a key press and release arrive every
//                                 100 ms; key_gap_cpu_ms the UI thread's own processor
//                                 time in that gap and key_gap_wait_ms its time ready to
//                                 run but waiting for a processor (a busy machine's part).
// Kinds: 0 clear, 1 clouds, 2 fog, 3 drizzle, 4 rain, 5 snow, 6 storm, 7 wind.
#include "bench_program.h"
#include "weather/section/weather_backdrop.h"
#include "weather/section/weather_effect_layer.h"
#include "weather/section/weather_painter.h"
#include "support/stall_meter.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <vector>

void qml_register_types_Tesk_Shell();
void qml_register_types_Tesk_Weather();

namespace {

using namespace tesk;

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

double cpuMs(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

void BM_StepAndWrite(benchmark::State &state)
{
    const auto kind = WeatherFx(state.range(0));
    const bool glass = state.range(1) != 0;
    const QSizeF size = state.range(2) == 720 ? QSizeF(1280, 720) : QSizeF(3840, 2160);
    WeatherEffectLayerState layer(42);
    layer.setKind(kind);
    layer.setGlass(glass);
    layer.setSize(size);
    layer.tick(0.016);
    const WeatherMesh::Cost capacity = WeatherPainter::capacity(kind, glass, int(layer.particles().size()), size);
    std::vector<WeatherMesh::Vertex> vertices(size_t(std::max(capacity.vertices, 1)));
    std::vector<quint16> indices(size_t(std::max(capacity.indices, 1)));
    double elapsed = 0.016;
    int written = 0;
    int indexCount = 0;
    for (auto _ : state) {
        elapsed += 0.0167;
        layer.tick(elapsed);
        WeatherMesh mesh(vertices.data(), capacity.vertices, indices.data(), capacity.indices);
        WeatherPainter::paint(layer, mesh);
        written = mesh.vertexCount();
        indexCount = mesh.indexCount();
        benchmark::DoNotOptimize(vertices.data());
    }
    state.counters["vertices"] = written;
    state.counters["indices"] = indexCount;
}
BENCHMARK(BM_StepAndWrite)
        ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7}, {0, 1}, {720, 2160}})
        ->Unit(benchmark::kMicrosecond);

void BM_Window(benchmark::State &state)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        state.SkipWithError("needs an X display (xcb)");
        return;
    }
    const int kind = int(state.range(0));
    for (auto _ : state) {
        QQuickWindow window;
        window.resize(1280, 720);
        auto *backdrop = new WeatherBackdrop(window.contentItem());
        backdrop->setSize(QSizeF(1280, 720));
        backdrop->setTopLeft(QColor::fromRgba(0xFF0C1726));
        backdrop->setBottomRight(QColor::fromRgba(0xFF16283D));
        // Made first and then placed in the window, as QML does: a layer follows the
        // window it is placed in.
        WeatherEffectLayer *layers[2] = {new WeatherEffectLayer, new WeatherEffectLayer};
        for (int i = 0; i < 2; ++i) {
            layers[i]->setSize(QSizeF(1280, 720));
            layers[i]->setGlass(i == 1);
            layers[i]->setKindNumber(kind);
            layers[i]->setParentItem(window.contentItem());
        }
        // The UI thread's part of a frame: the layers' steps (timed around the
        // afterAnimating handlers) plus the sync, during which it waits.
        QElapsedTimer stepTimer;
        double stepMs = 0;
        std::atomic<qint64> syncStartNs{0};
        std::atomic<qint64> syncNs{0};
        std::atomic<bool> renderThreadSeen{false};
        QThread *gui = QThread::currentThread();
        QElapsedTimer syncClock;
        syncClock.start();
        QObject::connect(&window, &QQuickWindow::afterAnimating, &window, [&] { stepTimer.start(); },
                         Qt::DirectConnection);
        for (WeatherEffectLayer *layer : layers)
            QObject::connect(layer, &WeatherEffectLayer::stepped, &window,
                             [&] { stepMs = double(stepTimer.nsecsElapsed()) / 1e6; });
        QObject::connect(&window, &QQuickWindow::beforeSynchronizing, &window, [&] {
            syncStartNs = syncClock.nsecsElapsed();
            if (QThread::currentThread() != gui)
                renderThreadSeen = true;
        }, Qt::DirectConnection);
        QObject::connect(&window, &QQuickWindow::afterSynchronizing, &window,
                         [&] { syncNs = syncClock.nsecsElapsed() - syncStartNs; }, Qt::DirectConnection);

        testing::StallMeter opening;
        testing::StallMeter stalls;
        stalls.keepGapsOver(5);
        QTimer keys;
        keys.setInterval(100);
        QObject::connect(&keys, &QTimer::timeout, &window, [&window] {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
            QCoreApplication::sendEvent(&window, &press);
            QCoreApplication::sendEvent(&window, &release);
        });
        std::vector<double> frames;
        std::vector<double> uiMs;
        QElapsedTimer frameClock;
        qint64 lastFrame = -1;
        QEventLoop loop;
        QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] {
            const qint64 now = frameClock.nsecsElapsed();
            if (lastFrame >= 0) {
                frames.push_back(double(now - lastFrame) / 1e6);
                uiMs.push_back(stepMs + double(syncNs.load()) / 1e6);
            } else {
                opening.stop();
                stalls.start();
                keys.start();
            }
            lastFrame = now;
            if (frames.size() >= 600)
                loop.quit();
        }, Qt::QueuedConnection);

        window.show();
        QTimer::singleShot(60'000, &loop, &QEventLoop::quit);
        frameClock.start();
        const double processStart = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
        const double uiStart = cpuMs(CLOCK_THREAD_CPUTIME_ID);
        opening.start();
        loop.exec();
        keys.stop();
        stalls.stop();
        const testing::StallMeter::Gap *longest = nullptr;
        for (const testing::StallMeter::Gap &gap : stalls.gaps())
            if (!longest || gap.toNs - gap.fromNs > longest->toNs - longest->fromNs)
                longest = &gap;
        const double frameCount = std::max<double>(1, double(frames.size()));
        state.counters["frame_p50_ms"] = percentile(frames, 0.5);
        state.counters["frame_p99_ms"] = percentile(frames, 0.99);
        state.counters["ui_p99_ms"] = percentile(uiMs, 0.99);
        state.counters["process_cpu_ms"] = (cpuMs(CLOCK_PROCESS_CPUTIME_ID) - processStart) / frameCount;
        state.counters["ui_cpu_ms"] = (cpuMs(CLOCK_THREAD_CPUTIME_ID) - uiStart) / frameCount;
        state.counters["threaded_render_loop"] = renderThreadSeen ? 1 : 0;
        state.counters["opening_gap_ms"] = double(opening.longestGapMs());
        state.counters["key_gap_ms"] = double(stalls.longestGapMs());
        // Gaps under 5 ms are not kept: then the thread's most busy time between two beats.
        state.counters["key_gap_cpu_ms"] = longest ? double(longest->busyNs) / 1e6 : stalls.longestBusyMs();
        state.counters["key_gap_wait_ms"] = longest ? double(longest->waitNs) / 1e6 : 0;
        state.counters["frames"] = double(frames.size());
    }
}
BENCHMARK(BM_Window)->DenseRange(0, 7)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    const tesk::bench::PrivateHome home(qEnvironmentVariableIsSet("DISPLAY") ? "xcb" : "offscreen");
    QGuiApplication app(argc, argv);
    qml_register_types_Tesk_Shell();
    qml_register_types_Tesk_Weather();
    return tesk::bench::runSpecifiedBenchmarks(argc, argv);
}
