// The program: loads the application library from the "data" folder beside it,
// registers its native services, opens the window and hands the application the
// command line, then runs the event loop until the window closes. No application
// logic lives here.
#include "guarded_application.h"
#include "heap_policy.h"
#include "app/main.h"
#include "native_services.h"
#include "window_setup.h"

#include <QLibrary>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QScreen>

#include <cstdio>

int main(int argc, char **argv)
{
    tesk::runner::returnLargeBlocksWhenFreed();
    // The libmpv video output draws with OpenGL.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    tesk::runner::GuardedApplication application(argc, argv);

    QLibrary library(QCoreApplication::applicationDirPath() + QStringLiteral("/data/app.so"));
    if (!library.load()) {
        std::fprintf(stderr, "tesk_player: cannot load the application library: %s\n",
                     qPrintable(library.errorString()));
        return 1;
    }
    using Entry = int (*)(void *, int, const char *const *);
    using Registrar = tesk::ChannelRegistrar *(*)();
    const auto entry = reinterpret_cast<Entry>(library.resolve(TESK_APP_ENTRY_SYMBOL));
    if (!entry) {
        std::fprintf(stderr, "tesk_player: the application library has no entry point\n");
        return 1;
    }
    if (const auto reporter =
                reinterpret_cast<tesk::runner::GuardedApplication::Reporter>(library.resolve(TESK_APP_UNHANDLED_ERROR_SYMBOL)))
        application.setReporter(reporter);

    tesk::runner::NativeServices services;
    if (const auto registrar = reinterpret_cast<Registrar>(library.resolve(TESK_APP_CHANNELS_SYMBOL)))
        services.registerWith(*registrar());

    QQuickWindow window;
    window.setTitle(QStringLiteral("tesk_player"));
    // Where no compositor honours the transparency, the window is seen before the
    // application draws: black rather than the scene graph's default white.
    window.setColor(Qt::black);
    QScreen *screen = QGuiApplication::screenAt(QPoint(10, 10));
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen)
        window.setScreen(screen);
    window.setGeometry(tesk::runner::scaledWindowGeometry(screen ? screen->logicalDotsPerInch() : 96.0));
    tesk::runner::revealOnFirstFrame(window, [] { qInfo("[Tesk][Runner] first frame drawn; window revealed"); });

    const std::vector<QByteArray> arguments = tesk::runner::commandLineArgumentsUtf8(QCoreApplication::arguments());
    std::vector<const char *> argumentPointers;
    for (const QByteArray &argument : arguments)
        argumentPointers.push_back(argument.constData());
    if (entry(&window, int(argumentPointers.size()), argumentPointers.data()) != 0) {
        std::fprintf(stderr, "tesk_player: the application did not start\n");
        return 1;
    }
    window.show();
    return application.exec();
}
