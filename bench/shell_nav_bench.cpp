// The shell under a held Down key and the list-column rows behind it.
//
// BM_DownHeldInALongListColumn: the real shell view (AppShell.qml, software scene graph,
// offscreen) over the real index holding 5,000 live groups, with 10 blocked keywords and
// the adult, user-list and history filters plugged in. Down is held in the list column:
// 1,000 auto-repeat presses at 30 per second are sent into the window. Counters:
// handler_p50_ms / handler_p99_ms, the time one key event takes to be handled (key
// root, shell, bindings); ui_stall_ms, the longest event-loop gap over the run, and
// ui_busy_ms, the most processor time the UI thread itself spent in one gap.
// BM_RowsForFilms: the films' rows of 200 catalogue sections of 25 groups each.
// BM_RowsForLiveGroups: the live rows of the 5,000 groups. Both computed fresh each time.
#include "shell/app/app_shell.h"
#include "bench_program.h"
#include "shell/navigation/section_list_groups.h"
#include "shell/navigation/shell_seams.h"
#include "playlist/index/lazy_playlist_index.h"
#include "shell/view_url.h"
#include "support/stall_meter.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace tesk;

template <typename T>
T runToEnd(QCoro::Task<T> task)
{
    while (!task.isReady())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return QCoro::waitFor(std::move(task));
}

const QStringList kKeywords = {"xxx", "adult", "porn", "hot", "erotic", "18+", "sexy", "playboy", "brazzers", "nsfw"};

void indexFiveThousandLiveGroups()
{
    static bool done = false;
    if (done)
        return;
    QString body = QStringLiteral("#EXTM3U\n");
    for (int i = 0; i < 5000; ++i)
        body += QStringLiteral("#EXTINF:-1 group-title=\"Grupo %1%2\",Canal %1\nhttp://tv.example.com/live/%1.ts\n")
                        .arg(i)
                        .arg(i % 97 == 0 ? QStringLiteral(" Adult") : QString());
    runToEnd(LazyPlaylistIndex::instance().loadFromString(body));
    done = true;
}

void plugFilters()
{
    auto &services = ShellSeams::services();
    services.isGroupBlocked = [](const QString &title) {
        const QString lower = title.toLower();
        for (const QString &keyword : kKeywords)
            if (lower.contains(keyword))
                return true;
        return false;
    };
    services.hideAdultGroups = [] { return true; };
    services.myListEmpty = [] { return false; };
    services.myListAddresses = [] { return QSet<QString>{QStringLiteral("http://tv.example.com/live/7.ts")}; };
    services.historyEmpty = [] { return false; };
}

class BenchLoader : public ShellPlaylistLoader {
public:
    using ShellPlaylistLoader::ShellPlaylistLoader;
    State state() const override { return State::success; }
    std::optional<QString> message() const override { return std::nullopt; }
    bool noPlaylistConfigured() const override { return false; }
    bool changeDetected() const override { return false; }
};

class EveryKindProbe : public SectionProbeSources {
public:
    QCoro::Task<PlaylistSourceList> loadPlaylists() override
    {
        PlaylistSource source;
        source.id = QStringLiteral("bench");
        source.isDefault = true;
        co_return PlaylistSourceList{source};
    }
    QCoro::Task<std::optional<ContentLibrary>> previewLibrary(QString) override { co_return std::nullopt; }
};

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[size_t(p * double(values.size() - 1))];
}

// The longest gap's own share of UI-thread work (`ui_busy_in_longest_ms`) and its wait
// for a processor (`ui_wait_in_longest_ms`): on a busy machine the longest gap may be
// mostly the wait. The five longest gaps are printed with the same split and the host's
// steal over each.
void reportLongestGaps(benchmark::State &state, std::vector<testing::StallMeter::Gap> gaps)
{
    const auto spanMs = [](const testing::StallMeter::Gap &gap) { return double(gap.toNs - gap.fromNs) / 1e6; };
    std::sort(gaps.begin(), gaps.end(), [&](const auto &a, const auto &b) { return spanMs(a) > spanMs(b); });
    state.counters["ui_busy_in_longest_ms"] = gaps.empty() ? 0 : double(gaps.front().busyNs) / 1e6;
    state.counters["ui_wait_in_longest_ms"] = gaps.empty() ? 0 : double(gaps.front().waitNs) / 1e6;
    for (size_t i = 0; i < std::min<size_t>(5, gaps.size()); ++i)
        std::fprintf(stderr, "gap %zu: %.1f ms, UI thread work %.1f ms, waiting for a processor %.1f ms, host steal %.0f ms\n",
                     i + 1, spanMs(gaps[i]), double(gaps[i].busyNs) / 1e6, double(gaps[i].waitNs) / 1e6,
                     gaps[i].stolenMs);
}

void BM_DownHeldInALongListColumn(benchmark::State &state)
{
    indexFiveThousandLiveGroups();
    plugFilters();
    BenchLoader loader(nullptr);
    AppShell::services().findLoader = [&loader](QObject *) { return &loader; };
    AppShell::services().probeSources = [] { return std::make_shared<EveryKindProbe>(); };
    AppShell::services().findLanguage = [] { return nullptr; };
    AppShell::services().findSnackBars = [] { return nullptr; };

    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    for (auto _ : state) {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine, viewUrl(u"Tesk.Shell", u"AppShell"));
        std::unique_ptr<QObject> created(component.create());
        auto *view = qobject_cast<QQuickItem *>(created.get());
        if (!view) {
            state.SkipWithError(qPrintable(component.errorString()));
            return;
        }
        QQuickWindow window;
        window.resize(1280, 720);
        view->setParentItem(window.contentItem());
        view->setSize(QSizeF(1280, 720));
        window.show();
        view->forceActiveFocus();
        auto *shell = view->property("screen").value<AppShell *>();
        while (shell->sections()->count() != 10)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        auto send = [&window](bool repeat) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), repeat);
            QCoreApplication::sendEvent(&window, &press);
        };
        shell->keys()->keyPressed(Qt::Key_Down, false); // live TV
        shell->keys()->keyPressed(Qt::Key_Right, false);
        // The held key is measured from a shown list column: the window's first paint
        // and the column's first build are the opening's, not the key's.
        tesk::bench::drawFrames(window, 2);

        std::vector<double> handlerMs;
        testing::StallMeter stalls;
        stalls.keepGapsOver(5);
        stalls.start();
        QEventLoop loop;
        QTimer pace;
        pace.setInterval(33); // 30 repeats per second
        QObject::connect(&pace, &QTimer::timeout, &loop, [&] {
            QElapsedTimer timer;
            timer.start();
            send(true);
            handlerMs.push_back(double(timer.nsecsElapsed()) / 1e6);
            if (handlerMs.size() >= 1000)
                loop.quit();
        });
        pace.start();
        loop.exec();
        stalls.stop();
        state.counters["handler_p50_ms"] = percentile(handlerMs, 0.50);
        state.counters["handler_p99_ms"] = percentile(handlerMs, 0.99);
        state.counters["ui_stall_ms"] = double(stalls.longestGapMs());
        state.counters["ui_busy_ms"] = stalls.longestBusyMs();
        reportLongestGaps(state, stalls.gaps());
        state.counters["rows"] = double(shell->listRows()->rowCount());
        state.counters["final_row"] = shell->nav()->listIndex();
    }
}
BENCHMARK(BM_DownHeldInALongListColumn)->Unit(benchmark::kSecond)->Iterations(1);

void BM_RowsForFilms(benchmark::State &state)
{
    indexFiveThousandLiveGroups();
    plugFilters();
    SmartCatalogSectionList sections;
    for (int s = 0; s < 200; ++s) {
        SmartCatalogSection section;
        section.title = QStringLiteral("Sección %1").arg(s);
        for (int g = 0; g < 25; ++g) {
            const QString group = QStringLiteral("Películas %1-%2").arg(s).arg(g);
            section.groups << GroupSummary{group, group, 1, {}};
        }
        sections << section;
    }
    ShellSeams::services().catalogSections = [sections](ContentType, bool) { return sections; };
    for (auto _ : state)
        benchmark::DoNotOptimize(
                SectionListGroups::computeRows(ContentType::movies, LazyPlaylistIndex::instance(), "es"));
    ShellSeams::services().catalogSections = {};
}
BENCHMARK(BM_RowsForFilms)->Unit(benchmark::kMillisecond);

void BM_RowsForLiveGroups(benchmark::State &state)
{
    indexFiveThousandLiveGroups();
    plugFilters();
    for (auto _ : state)
        benchmark::DoNotOptimize(
                SectionListGroups::computeRows(ContentType::liveTv, LazyPlaylistIndex::instance(), "es"));
}
BENCHMARK(BM_RowsForLiveGroups)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    const tesk::bench::PrivateHome home;
    QGuiApplication app(argc, argv);
    return tesk::bench::runSpecifiedBenchmarks(argc, argv);
}
