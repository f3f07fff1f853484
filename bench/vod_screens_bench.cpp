// The films and series screens in a window (by default offscreen, software scene
// graph; TESK_BENCH_RENDERER below) over the real index and catalogue store of the
// generated 300,000-entry playlist, whose first 20,000 films share one group.
//
// The cases: vod_screens/openings.cpp and vod_screens/held_keys.cpp; what they
// share: vod_screens/setup.h (the playlist, the window, the shell) and
// vod_screens/held_key.h (held keys and openings measured on the UI thread).
//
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
#include "bench_program.h"
#include "playback/engine/player_qml_types.h"
#include "drawing_caches.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQuickWindow>

void qml_register_types_Tesk_Shell();
void qml_register_types_Tesk_Player();
void qml_register_types_Tesk_Screens();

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
        tesk::registerPlayerQmlTypes();
    else
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QLoggingCategory::setFilterRules(QStringLiteral("tesk.perf=false"));
    qml_register_types_Tesk_Shell();
    qml_register_types_Tesk_Player();
    qml_register_types_Tesk_Screens();
    return tesk::bench::runSpecifiedBenchmarks(argc, argv);
}
