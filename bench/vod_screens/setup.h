#pragma once

// The set-up the films and series screens' benchmarks share: the generated playlist
// indexed once with its pictures on loopback, a screen's view mounted in a window that
// shows the program's shell, and the small helpers of the figures they report.
// TESK_BENCH_MARKS=1 prints the CLOCK_MONOTONIC seconds at which each measured row
// load starts and ends, each held key starts and each long gap of a hold ends, for
// `perf report --time FROM,TO` of a recorded run.
#include "shell/app/app_root.h"
#include "catalog/catalog_entry_store.h"
#include "metadata/metadata_endpoints.h"
#include "content/models/playable_source.h"
#include "shell/ui/key_input.h"
#include "shell/ui/image_provider.h"
#include "shell/navigation/tv_nav_controller.h"
#include "playback/engine/player_qml_types.h"
#include "screens/movies/movies_body_panel.h"
#include "playlist/index/lazy_playlist_index.h"
#include "screens/series/series_body_panel.h"
#include "../drawing_caches.h"
#include "../screen_window.h"
#include "../shell_in_window.h"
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

namespace tesk::bench::vod {

using testing::runToEnd;

inline constexpr qint64 kOneGroupFilms = 20'000;

inline void pump(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

inline double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[size_t(p * double(values.size() - 1))];
}

// `<name>_ms` the median of a case's runs, `<name>_max_ms` the longest and
// `<name>_first_run_ms` the first (a window's first opening meets its drawing states).
inline void reportRuns(benchmark::State &state, const std::string &name, const std::vector<double> &runs)
{
    state.counters[name + "_ms"] = percentile(runs, 0.5);
    state.counters[name + "_max_ms"] = percentile(runs, 1.0);
    state.counters[name + "_first_run_ms"] = runs.empty() ? 0 : runs.front();
}

// A mark for a profiler attached to the run (perf's default clock is CLOCK_MONOTONIC).
inline void profilerMark(const char *what)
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
inline double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Every picture of the playlist: a small PNG on loopback (the generated playlist names
// outside hosts, which are never contacted).
inline testing::LoopbackServer &pictures()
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
inline void indexGeneratedPlaylist()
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
    LazyPlaylistIndex &index = LazyPlaylistIndex::instance();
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
    if (!runToEnd(CatalogEntryStore::instance().hasSection(hash, ContentSection::movies)))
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
        engine.addImageProvider(QLatin1String(ImageProvider::kProviderId), new ImageProvider);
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

    bool mount(const QUrl &url, TvNavController *nav, const QVariant &row)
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

inline qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Shows the program's shell in `shown`'s window, moved to the section of `type`, and
// gives `shown` the shell's body as the place of its views; false (the run skipped)
// when the shell does not get there.
inline bool showShell(bench::ShellInWindow &shell, Mounted &shown, ContentType type, benchmark::State &state)
{
    QString error;
    if (!shell.show(shown, type, &error)) {
        state.SkipWithError(qPrintable(error));
        return false;
    }
    shown.area = shell.bodyArea();
    return true;
}

inline TvNavController &bodyNav(ContentType type)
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

} // namespace tesk::bench::vod
