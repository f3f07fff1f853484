// sourcectl --type m3u|xtream|emby|jellyfin|plex|hdhomerun --url URL [--user NAME]
//           [--cache DIR] [--items]
//
// Loads one source through the application's own source registry, as the loader
// would, and prints one JSON object: the result's state, message, content hash and
// address (masked to host and port), and the groups of each list of the library
// (id, title, item count); with --items each group also lists its items in their
// stored form, stream addresses masked. For an M3U source (and an Xtream Codes panel
// on its M3U way) the counts of the playlist index are printed instead.
//
// The password and the access token are read from TESK_SOURCE_PASSWORD and
// TESK_SOURCE_TOKEN, never from the command line (which other users can see). The
// index, the stores and the preferences live in DIR (a temporary folder without
// --cache); secrets stay in memory.
#include "shell/app/root_services.h"
#include "playlist/index/lazy_section_cache.h"
#include "content/models/content_library.h"
#include "platform/storage/secure_store.h"
#include "content/security/credential_masker.h"
#include "playlist/index/playlist_index_feed.h"
#include "playlist/index/lazy_playlist_index.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <exception>
#include <optional>

using namespace tesk;

namespace {

const char kUsage[] = "usage: sourcectl --type m3u|xtream|emby|jellyfin|plex|hdhomerun --url URL [--user NAME] "
                      "[--cache DIR] [--items]\n"
                      "  password and token from TESK_SOURCE_PASSWORD and TESK_SOURCE_TOKEN\n";

struct Options {
    ContentSourceType type = ContentSourceType::m3u;
    QString url;
    std::optional<QString> user;
    QString cacheDir;
    bool items = false;
};

std::optional<Options> parseOptions(const QStringList &args)
{
    Options options;
    bool typed = false;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == u"--type" && hasValue) {
            const std::optional<ContentSourceType> type = contentSourceTypeFromName(args[++i]);
            if (!type)
                return std::nullopt;
            options.type = *type;
            typed = true;
        } else if (arg == u"--url" && hasValue) {
            options.url = args[++i];
        } else if (arg == u"--user" && hasValue) {
            options.user = args[++i];
        } else if (arg == u"--cache" && hasValue) {
            options.cacheDir = args[++i];
        } else if (arg == u"--items") {
            options.items = true;
        } else {
            return std::nullopt;
        }
    }
    if (!typed || options.url.isEmpty())
        return std::nullopt;
    return options;
}

std::optional<QString> environmentValue(const char *name)
{
    if (!qEnvironmentVariableIsSet(name))
        return std::nullopt;
    return qEnvironmentVariable(name);
}

ContentSourceProfile profileFor(const Options &options)
{
    ContentSourceProfile profile;
    profile.id = QStringLiteral("sourcectl");
    profile.name = QStringLiteral("sourcectl");
    profile.type = options.type;
    if (options.type == ContentSourceType::m3u)
        profile.m3uUrl = options.url;
    else
        profile.serverUrl = options.url;
    profile.username = options.user;
    profile.password = environmentValue("TESK_SOURCE_PASSWORD");
    profile.accessToken = environmentValue("TESK_SOURCE_TOKEN");
    return profile;
}

const char *stateName(ContentSourceLoadState state)
{
    switch (state) {
    case ContentSourceLoadState::idle: return "idle";
    case ContentSourceLoadState::loading: return "loading";
    case ContentSourceLoadState::success: return "success";
    case ContentSourceLoadState::empty: return "empty";
    case ContentSourceLoadState::error: return "error";
    case ContentSourceLoadState::unauthorized: return "unauthorized";
    case ContentSourceLoadState::networkError: return "networkError";
    case ContentSourceLoadState::unsupported: return "unsupported";
    }
    return "unknown";
}

Json optionalText(const std::optional<QString> &text)
{
    return text ? Json(json::str(*text)) : Json();
}

// An item's stored form with its stream address shown as host and port only.
Json maskedItem(const ContentItem &item)
{
    Json stored = item.toJson();
    auto attrs = stored.find("attrs");
    if (attrs != stored.end() && attrs->contains("stream-url"))
        (*attrs)["stream-url"] = json::str(CredentialMasker::maskUrl(json::qstr((*attrs)["stream-url"].get<std::string>())));
    return stored;
}

Json groupsJson(const ContentLibrary &library, bool withItems)
{
    Json lists = Json::object();
    for (int position = 0; position < int(ContentLibrary::kListKeys.size()); ++position) {
        Json groups = Json::array();
        for (const ContentGroup &group : library.list(position)) {
            Json entry = {{"id", json::str(group.id)}, {"title", json::str(group.title)}, {"count", group.items.size()}};
            if (withItems) {
                Json items = Json::array();
                for (const ContentItemPtr &item : group.items)
                    items.push_back(maskedItem(*item));
                entry["items"] = std::move(items);
            }
            groups.push_back(std::move(entry));
        }
        lists[ContentLibrary::kListKeys[size_t(position)]] = std::move(groups);
    }
    return lists;
}

Json indexCounts()
{
    const std::optional<PlaylistManifest> &manifest = LazyPlaylistIndex::instance().manifest();
    if (!manifest)
        return Json();
    Json counts = Json::object();
    for (const auto &[section, count] : manifest->counts)
        counts[json::str(contentSectionName(section))] = count;
    return counts;
}

QCoro::Task<int> run(Options options)
{
    const ContentSourceProfile profile = profileFor(options);
    LazyPlaylistIndex::instance().setActiveSource(profile.name, profile.id);
    const ContentSourceRegistry registry = RootServices::buildSourceRegistry();
    ContentSourceAdapter *adapter = registry.adapterFor(profile.type);
    ContentSourceLoadResult result = ContentSourceRegistry::unsupportedResult(profile.type);
    if (adapter) {
        QCoro::Task<ContentSourceLoadResult> loading = adapter->load(profile);
        ContentSourceLoadResult loaded = co_await std::move(loading);
        // As the loader does: the body the adapter downloaded goes to the index.
        QCoro::Task<ContentSourceLoadResult> handing =
                handToIndex(IndexIntake::of(LazyPlaylistIndex::instance()), std::move(loaded), {});
        result = co_await std::move(handing);
    }
    Json out = Json::object();
    out["state"] = stateName(result.state);
    out["message"] = optionalText(result.message);
    out["contentHash"] = optionalText(result.contentHash);
    out["sourceUrl"] = result.sourceUrl ? Json(json::str(CredentialMasker::maskUrl(*result.sourceUrl))) : Json();
    if (result.library)
        out["groups"] = groupsJson(*result.library, options.items);
    else
        out["indexCounts"] = indexCounts();
    std::printf("%s\n", json::dump(out).constData());
    std::fflush(stdout);
    co_return result.state == ContentSourceLoadState::success ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    // Everything the program would store goes to the chosen folder (or a temporary
    // one), never to the user's own.
    QTemporaryDir scratch;
    QString folder;
    for (int i = 1; i + 1 < argc; ++i)
        if (qstrcmp(argv[i], "--cache") == 0)
            folder = QString::fromLocal8Bit(argv[i + 1]);
    if (folder.isEmpty())
        folder = scratch.path();
    QDir().mkpath(folder);
    folder = QDir(folder).absolutePath();
    qputenv("XDG_DATA_HOME", (folder + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (folder + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_CACHE_HOME", (folder + QStringLiteral("/cache")).toUtf8());

    QCoreApplication app(argc, argv);
    const std::optional<Options> options = parseOptions(QCoreApplication::arguments());
    if (!options) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    InMemorySecureStore secrets;
    SecureStore::setInstance(&secrets);
    LazySectionCache::setDirectory(folder + QStringLiteral("/index"));

    int exitCode = 1;
    auto runner = [](Options opts, int *code) -> QCoro::Task<> {
        try {
            QCoro::Task<int> running = run(std::move(opts));
            *code = co_await std::move(running);
        } catch (const std::exception &error) {
            std::fprintf(stderr, "sourcectl: %s\n", error.what());
        }
        QCoreApplication::exit(0);
    };
    QTimer::singleShot(0, [&] { detach(runner(*options, &exitCode), "sourcectl"); });
    app.exec();
    SecureStore::setInstance(nullptr);
    return exitCode;
}
