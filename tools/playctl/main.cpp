// playctl [--live|--radio] [--title T] [--start S] [--queue URL...] URL
// playctl --recordings
//
// Starts the program's start sequence and root in a window titled "tesk_player", then
// opens one player screen over it: the VOD player (with an episode queue when URLs
// follow --queue), the live preview on a bare page whose OK enlarges it to full
// screen (--live), or the recordings list (--recordings). Closing that screen ends
// the program with status 0.
#include "shell/app/app_root.h"
#include "app/application_hooks.h"
#include "platform/async/async.h"
#include "playback/live/live_channel_player.h"
#include "playback/live/live_preview_page.h"
#include "playback/recordings/recordings_screen.h"
#include "playback/vod/video_player_screen.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickWindow>
#include <QUrl>

#include <cstdio>
#include <vector>
#include <memory>

namespace {

struct Request {
    enum class Screen { Vod, Live, Recordings } screen = Screen::Vod;
    tesk::PlayableSource source;
    QList<tesk::PlayableSource> queue;
};

tesk::PlayableSource sourceFor(const QString &address, const QString &title, bool live, bool radio)
{
    tesk::PlayableSource source;
    const QUrl asUrl = QUrl::fromUserInput(address, QString(), QUrl::AssumeLocalFile);
    source.url = asUrl.isLocalFile() && !address.contains(QStringLiteral("://")) ? asUrl.toString() : address;
    source.title = title.isEmpty() ? QFileInfo(asUrl.path()).fileName() : title;
    source.isLive = live;
    source.isRadio = radio;
    source.headers = tesk::PlayableSource::headersFromAttributes(source.url);
    return source;
}

QCoro::Task<> showScreen(Request request)
{
    tesk::AppRoot *root = tesk::AppRoot::instance();
    if (!root) {
        QCoreApplication::exit(1);
        co_return;
    }
    tesk::PageHost *pages = root->pages();
    switch (request.screen) {
    case Request::Screen::Vod:
        co_await tesk::VideoPlayerScreen::push(pages, request.source, request.queue, 0);
        break;
    case Request::Screen::Recordings:
        co_await tesk::RecordingsScreen::push(pages);
        break;
    case Request::Screen::Live: {
        auto *live = root->services().find<tesk::LiveChannelPlayer>();
        if (!live) {
            std::fprintf(stderr, "playctl: the live player is not part of this program\n");
            QCoreApplication::exit(1);
            co_return;
        }
        tesk::detach(live->open(request.source), "playctl: live open");
        auto page = std::make_unique<tesk::LivePreviewPage>(live, pages);
        co_await tesk::pushPage(pages, page.get());
        break;
    }
    }
    QCoreApplication::exit(0);
}

} // namespace

int main(int argc, char **argv)
{
    // The video output draws with OpenGL.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    // Qt takes "-title"/"--title" as the title of the first window; ours is the title
    // of what plays, so it reaches Qt under another name.
    std::vector<QByteArray> renamed;
    std::vector<char *> arguments;
    for (int i = 0; i < argc; ++i)
        renamed.emplace_back(qstrcmp(argv[i], "--title") == 0 || qstrcmp(argv[i], "-title") == 0 ? QByteArray("--media-title")
                                                                                                  : QByteArray(argv[i]));
    for (QByteArray &argument : renamed)
        arguments.push_back(argument.data());
    int count = int(arguments.size());
    QGuiApplication application(count, arguments.data());

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Opens a player screen of TESK Player on an address."));
    parser.addHelpOption();
    const QCommandLineOption live(QStringLiteral("live"), QStringLiteral("Play as a live channel (preview, then OK for full screen)."));
    const QCommandLineOption radio(QStringLiteral("radio"), QStringLiteral("Play as a radio station."));
    const QCommandLineOption recordings(QStringLiteral("recordings"), QStringLiteral("Show the recordings list."));
    const QCommandLineOption title(QStringList{QStringLiteral("title"), QStringLiteral("media-title")},
                                   QStringLiteral("Title shown by the player."), QStringLiteral("T"));
    const QCommandLineOption start(QStringLiteral("start"), QStringLiteral("Start position in seconds."), QStringLiteral("S"));
    const QCommandLineOption queue(QStringLiteral("queue"),
                                   QStringLiteral("A further episode after URL (repeat for more)."), QStringLiteral("URL"));
    parser.addOptions({live, radio, recordings, title, start, queue});
    parser.addPositionalArgument(QStringLiteral("URL"), QStringLiteral("The address to play (http, https, rtmp, rtsp, udp or file)."));
    parser.process(application);

    Request request;
    if (parser.isSet(recordings)) {
        request.screen = Request::Screen::Recordings;
    } else {
        if (parser.positionalArguments().size() != 1) {
            std::fprintf(stderr, "playctl: give one URL (or --recordings)\n");
            return 2;
        }
        request.screen = parser.isSet(live) ? Request::Screen::Live : Request::Screen::Vod;
        request.source = sourceFor(parser.positionalArguments().first(), parser.value(title), parser.isSet(live),
                                   parser.isSet(radio));
        if (parser.isSet(start)) {
            bool ok = false;
            const double seconds = parser.value(start).toDouble(&ok);
            if (!ok || seconds < 0) {
                std::fprintf(stderr, "playctl: --start takes seconds\n");
                return 2;
            }
            request.source.startPosition = std::chrono::milliseconds(qint64(seconds * 1000));
            request.source.hasStartPosition = true;
        }
        QList<tesk::PlayableSource> all{request.source};
        for (const QString &address : parser.values(queue))
            all.append(sourceFor(address, QString(), false, false));
        for (const tesk::PlayableSource &source : std::as_const(all))
            if (!source.isValid()) {
                std::fprintf(stderr, "playctl: not a playable address: %s\n", qPrintable(source.url));
                return 2;
            }
        if (all.size() > 1)
            request.queue = all;
    }

    // The program's own name: its settings and data folders, and a window title that
    // X11 shows without the tool's name appended.
    tesk::applyApplicationIdentity();
    QQuickWindow window;
    window.setTitle(QStringLiteral("tesk_player"));
    window.setColor(Qt::black);
    window.resize(1280, 720);
    // The player's profile: a player already running on it keeps it, and this ends.
    tesk::startApplication(&window, [&window, request] {
        tesk::StartupHooks hooks = tesk::applicationStartupHooks(&window);
        const auto runRoot = hooks.runRoot;
        hooks.runRoot = [runRoot, request] {
            runRoot();
            tesk::detach(showScreen(request), "playctl: screen");
        };
        return hooks;
    });
    window.show();
    return application.exec();
}
