// The native program: opens the window, loads the application library from the
// "data" folder beside the program and hands it the command line. No application
// logic lives here.
#include "main.h"

#include <QDir>
#include <QGuiApplication>
#include <QLibrary>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QScreen>

#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    // libmpv's render API draws with OpenGL.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication application(argc, argv);

    const QString dataDir = QCoreApplication::applicationDirPath() + QStringLiteral("/data");
    QLibrary library(dataDir + QStringLiteral("/app"));
    if (!library.load()) {
        std::fprintf(stderr, "tesk_player: cannot load the application library: %s\n", qPrintable(library.errorString()));
        return 1;
    }
    using Entry = int (*)(void *, int, const char *const *);
    auto entry = reinterpret_cast<Entry>(library.resolve(TESK_APP_ENTRY_SYMBOL));
    if (!entry) {
        std::fprintf(stderr, "tesk_player: the application library has no entry point\n");
        return 1;
    }

    QQuickWindow window;
    window.setTitle(QStringLiteral("tesk_player"));
    const qreal scale = window.screen() ? window.screen()->logicalDotsPerInch() / 96.0 : 1.0;
    window.setGeometry(int(10 * scale), int(10 * scale), int(1280 * scale), int(720 * scale));

    std::vector<QByteArray> args;
    for (int i = 1; i < argc; ++i)
        args.push_back(QString::fromLocal8Bit(argv[i]).toUtf8());
    std::vector<const char *> argPointers;
    for (const QByteArray &arg : args)
        argPointers.push_back(arg.constData());

    if (entry(&window, int(argPointers.size()), argPointers.data()) != 0) {
        std::fprintf(stderr, "tesk_player: the application did not start\n");
        return 1;
    }
    window.show();
    return application.exec();
}
