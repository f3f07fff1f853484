// The films and series screens in an offscreen window (real views, software scene
// graph) over the real index and catalogue store of the generated 300,000-entry
// playlist, whose first 20,000 films share one group.
//
// BM_FilmsRowFirstCards/N: the films body mounted on a row; first_cards_ms from the
//   mount to the first frame that shows cards, open_stall_ms the longest event-loop gap
//   meanwhile. N: 0 the 20,000-film group (catalogue store), 1 a year row ("Películas
//   2023", the whole section filtered in a worker), 2 no row (every film), 3 the
//   20,000-film group again from the row cache (the row shown, another row, back).
// BM_FilmsHeldDown: Down held through the 20,000-film group (2,857 repeats at 30/s;
//   TESK_BENCH_REPEATS=N stops after N):
//   handler p50/p99, the longest event-loop gap, the most delegates alive, the film
//   reached; and the same for a 50-film group (per-key cost at 20,000 vs 50).
// BM_SeriesHeldRight: a series of 1,000 episodes (10 seasons of 100) at its seasons
//   level, Right held through all of them (999 repeats at 30/s).
#include "core/catalog/catalog_sql_store.h"
#include "core/ui/tesk_image_provider.h"
#include "core/navigation/tv_nav_controller.h"
#include "features/movies/movies_body_panel.h"
#include "features/playlists/application/tesk_playlist_index_provider.h"
#include "features/series/series_body_panel.h"
#include "screen_window.h"
#include "support/bench_support.h"
#include "support/loopback_server.h"
#include "support/playlist_generator.h"
#include "support/stall_meter.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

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

int countNamed(const QQuickItem *item, const QString &name)
{
    int count = 0;
    const QList<QQuickItem *> children = item->childItems();
    for (const QQuickItem *child : children)
        count += (child->objectName() == name ? 1 : 0) + countNamed(child, name);
    return count;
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
    const QString hash = *index.currentHash();
    if (!runToEnd(CatalogSqlStore::instance().hasSection(hash, ContentSection::movies)))
        std::fprintf(stderr, "the catalogue store does not hold the films\n");
    done = true;
}

// A view of the screens' module in its own window, as the application builds it.
struct Mounted : bench::ScreenWindow {
    std::unique_ptr<QQuickItem> view;

    bool mount(const QString &url, TvNavController *nav, const QVariant &row)
    {
        engine.addImageProvider(QLatin1String(TeskImageProvider::kProviderId), new TeskImageProvider);
        view = ScreenWindow::mount(url, {{QStringLiteral("nav"), QVariant::fromValue(nav)}, {QStringLiteral("groupId"), row}});
        return view != nullptr;
    }
    // Runs until a frame shows at least one card.
    void untilCardsShown()
    {
        bool shown = false;
        QMetaObject::Connection connection = QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] {
            shown = shown || countNamed(view.get(), QStringLiteral("posterCard")) > 0;
        });
        while (!shown) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            window.update();
        }
        QObject::disconnect(connection);
    }
};

struct HeldKey {
    std::vector<double> handlerMs;
    qint64 longestGapMs = 0;
    int mostAlive = 0;
};

// `repeats` presses of `key` 33 ms apart, the first a press and the rest auto-repeats.
HeldKey holdKey(Mounted &shown, int key, int repeats, const std::function<int()> &position)
{
    HeldKey held;
    // A mark for a profiler attached to the run: the held key starts now.
    std::fprintf(stderr, "holding key %d for %d repeats\n", key, repeats);
    testing::StallMeter stalls;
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
            held.mostAlive = std::max(held.mostAlive, countNamed(shown.view.get(), QStringLiteral("posterCard")));
        if (++presses >= repeats)
            loop.quit();
    });
    pace.start();
    loop.exec();
    stalls.stop();
    held.longestGapMs = stalls.longestGapMs();
    return held;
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
    for (auto _ : state) {
        Mounted shown;
        testing::StallMeter stalls;
        QElapsedTimer clock;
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
            clock.start();
            shown.view->setProperty("groupId", rows[3]);
            pump(220); // the row-change delay is part of the screen, not of the load
            clock.restart();
            while (panel->movieCount() != kOneGroupFilms)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            shown.window.update();
            shown.untilCardsShown();
        } else {
            stalls.start();
            clock.start();
            if (!shown.mount(QStringLiteral("qrc:/qt/qml/Tesk/Screens/MoviesBody.qml"), &bodyNav(ContentType::movies),
                             rows[which])) {
                state.SkipWithError("MoviesBody.qml did not load");
                return;
            }
            shown.untilCardsShown();
        }
        state.counters["first_cards_ms"] = double(clock.elapsed());
        stalls.stop();
        state.counters["open_stall_ms"] = double(stalls.longestGapMs());
        state.counters["shown"] = shown.view->findChild<MoviesBodyPanel *>()->movieCount();
        shown.view.reset();
        pump(50);
    }
}
BENCHMARK(BM_FilmsRowFirstCards)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(1);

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
        state.counters["delegates_max"] = held.mostAlive;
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

void BM_SeriesHeldRight(benchmark::State &state)
{
    // A playlist of one series of 1,000 episodes beside the generated one is not
    // needed: a small list of its own is indexed for this case.
    QString body = QStringLiteral("#EXTM3U\n");
    for (int s = 1; s <= 10; ++s)
        for (int e = 1; e <= 100; ++e)
            body += QStringLiteral("#EXTINF:-1 group-title=\"SERIES NETFLIX\",Larga S%1E%2\nhttp://vod.example/larga/%1/%2.mkv\n")
                            .arg(s, 2, 10, QLatin1Char('0'))
                            .arg(e, 3, 10, QLatin1Char('0'));
    TeskPlaylistIndexProvider &index = TeskPlaylistIndexProvider::instance();
    runToEnd(index.loadFromString(body));
    runToEnd(index.loadSection(ContentSection::series));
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
        state.counters["reached"] = position();
        shown.view.reset();
        pump(50);
    }
}
BENCHMARK(BM_SeriesHeldRight)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    qputenv("XDG_CACHE_HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    QGuiApplication app(argc, argv);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QLoggingCategory::setFilterRules(QStringLiteral("tesk.perf=false"));
    qml_register_types_Tesk_Shell();
    qml_register_types_Tesk_Player();
    qml_register_types_Tesk_Screens();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
