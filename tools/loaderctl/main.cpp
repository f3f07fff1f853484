// loaderctl --profile DIR --url URL [--url URL2 --combine] [--refresh] [--check-updates]
//
// Developer tool: runs the real playlist loader as the program does after the terms,
// with the program's folders (configuration, data, cache) under DIR and the given
// addresses as M3U sources (kept in memory; the first is the default). Prints each
// state the loader passes with its status label, the timing lines of the load (the
// ladder's rung included) and, with --check-updates, the update check's verdict. A
// second run over the same DIR starts from what the first one cached. Takes the
// profile's lock as the player does, so it refuses a profile a player is using.
#include "shell/app/profile_claim.h"
#include "shell/app/profile_temporaries.h"
#include "shell/app/root_services.h"
#include "catalog/repositories/content_locator.h"
#include "platform/preferences/preferences.h"
#include "platform/storage/secure_store.h"
#include "playlist/loader/multi_list_combiner.h"
#include "playlist/loader/multi_source_loader_service.h"
#include "playlist/loader/playlist_loader.h"
#include "playlist/index/lazy_playlist_index.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QThread>

#include <cstdio>
#include <optional>

namespace {

using namespace tesk;

struct Options {
    QString profile;
    QStringList urls;
    bool combine = false;
    bool refresh = false;
    bool checkUpdates = false;
};

const char *const kUsage =
        "usage: loaderctl --profile DIR --url URL [--url URL2 --combine] [--refresh] [--check-updates]\n";

std::optional<Options> parseOptions(const QStringList &args)
{
    Options options;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (arg == u"--profile" && i + 1 < args.size())
            options.profile = args[++i];
        else if (arg == u"--url" && i + 1 < args.size())
            options.urls << args[++i];
        else if (arg == u"--combine")
            options.combine = true;
        else if (arg == u"--refresh")
            options.refresh = true;
        else if (arg == u"--check-updates")
            options.checkUpdates = true;
        else
            return std::nullopt;
    }
    if (options.profile.isEmpty() || options.urls.isEmpty())
        return std::nullopt;
    return options;
}

template <typename T>
T runToEnd(QCoro::Task<T> task)
{
    while (!task.isReady())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return QCoro::waitFor(std::move(task));
}

// Lets unawaited work (cache saves, index files) run for a moment of real time.
void runEventsFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents();
        QThread::msleep(2);
    }
}

void echoTimingLines(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    if (context.category && qstrcmp(context.category, "tesk.perf") == 0)
        std::printf("perf: %s\n", qUtf8Printable(message));
}

const char *stateName(PlaylistLoadState state)
{
    switch (state) {
    case PlaylistLoadState::idle:
        return "idle";
    case PlaylistLoadState::loading:
        return "loading";
    case PlaylistLoadState::success:
        return "success";
    case PlaylistLoadState::empty:
        return "empty";
    case PlaylistLoadState::error:
        return "error";
    }
    return "?";
}

const char *verdictName(PlaylistUpdateStatus status)
{
    switch (status) {
    case PlaylistUpdateStatus::upToDate:
        return "upToDate";
    case PlaylistUpdateStatus::updateAvailable:
        return "updateAvailable";
    case PlaylistUpdateStatus::unknown:
        return "unknown";
    case PlaylistUpdateStatus::notApplicable:
        return "notApplicable";
    }
    return "?";
}

PlaylistSourceList sourcesFor(const QStringList &urls)
{
    PlaylistSourceList sources;
    for (qsizetype i = 0; i < urls.size(); ++i) {
        PlaylistSource source;
        source.id = QStringLiteral("loaderctl-%1").arg(i + 1);
        source.name = QStringLiteral("Lista %1").arg(i + 1);
        source.source = urls[i];
        source.isDefault = i == 0;
        sources << source;
    }
    return sources;
}

int run(const Options &options)
{
    InMemorySecureStore secrets;
    SecureStore::setInstance(&secrets);
    LocalPlaylistRepository repository;
    if (!runToEnd(repository.save(sourcesFor(options.urls)))) {
        std::fprintf(stderr, "loaderctl: the sources could not be stored\n");
        return 1;
    }
    runToEnd(MultiListCombiner::setEnabled(options.combine));

    // As the program: a new list's body reaches the index after the active library went.
    MultiSourceLoaderService::Services sourceServices;
    sourceServices.releaseActiveLibrary = [] { ContentLocator::instance().releaseHeavyLibraryBeforeRebuild(); };
    auto multiSource = std::make_shared<MultiSourceLoaderService>(
            repository, std::make_shared<const ContentSourceRegistry>(RootServices::buildSourceRegistry()),
            PlaylistCacheRepository(PlaylistCache()), sourceServices);
    PlaylistLoader loader(multiSource, PlaylistLoader::Services{});
    QString lastLine;
    QObject::connect(&loader, &PlaylistLoader::changed, [&loader, &lastLine] {
        const QString line = QStringLiteral("state: ") + QString::fromLatin1(stateName(loader.state()))
            + QStringLiteral(" · ") + loader.statusLabel();
        if (line != lastLine)
            std::printf("%s\n", qUtf8Printable(line));
        lastLine = line;
    });

    runToEnd(loader.loadActivePlaylist());
    if (options.refresh)
        runToEnd(loader.refreshPlaylist());
    if (options.checkUpdates) {
        const PlaylistUpdateCheck check = runToEnd(loader.checkActivePlaylistForUpdates());
        std::printf("update: %s", verdictName(check.status));
        if (check.deltas && !check.deltas->isEmpty())
            std::printf(" +[%s] -[%s]", qUtf8Printable(check.deltas->addedSummary()),
                        qUtf8Printable(check.deltas->removedSummary()));
        std::printf("\n");
    }
    runEventsFor(300);
    runToEnd(LazyPlaylistIndex::instance().waitForBackgroundWrites());
    loader.dispose();
    SecureStore::setInstance(nullptr);
    return loader.state() == PlaylistLoadState::success ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const auto options = parseOptions(args);
    if (!options) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const QString profile = QDir(options->profile).absolutePath();
    qputenv("XDG_CONFIG_HOME", (profile + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (profile + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CACHE_HOME", (profile + QStringLiteral("/cache")).toUtf8());
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("tesk"));
    QCoreApplication::setApplicationName(QStringLiteral("tesk_player"));
    QLoggingCategory::setFilterRules(QStringLiteral("tesk.perf=true"));
    qInstallMessageHandler(echoTimingLines);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // The player's own lock: a player over the same profile would write over the
    // loader's files, and the holder of the lock clears what killed writes left.
    const QString configuration = QFileInfo(Preferences::defaultFilePath()).absolutePath();
    if (!ProfileClaim::claim(configuration)) {
        std::fputs("loaderctl: the profile is in use by a running player\n", stderr);
        return 1;
    }
    if (ProfileClaim::isHeld())
        ProfileTemporaries::removeLeftBehind(ProfileTemporaries::foldersOf(configuration));
    return run(*options);
}
