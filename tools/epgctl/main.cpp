// epgctl FILE|URL [--window 48|168] [--cache DIR] [--now ISO] [--channel KEY]... [--json]
//
// Loads a programme guide with the product's own code: an address through the XMLTV
// adapter's whole load (cache, candidates, download), a file through the adapter's
// steps after the download. The file cache lives in DIR (its save times in
// DIR/preferences.json), so a rerun within 12 hours parses nothing; without --cache a
// temporary folder is used. Prints the channel count, the programmes in the window
// and, for each --channel, what is on now and next by the shared guide's lookup.
// Phase times go to stderr; addresses only as host and port.
#include "content/epg/epg_cache_repository.h"
#include "content/epg/epg_cache.h"
#include "content/epg/iptv_performance_settings.h"
#include "content/epg/xmltv_epg_adapter.h"
#include "platform/async/clock.h"
#include "platform/json/json.h"
#include "platform/preferences/preferences.h"
#include "platform/async/worker_priority.h"
#include "content/security/credential_masker.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>

using namespace tesk;

namespace {

// parseArgs fills this and main hands it on to run. The default of 168 hours passes the final
// range check, so --window may be left out.
struct Options {
    QString input;
    int windowHours = 168;
    QString cacheDir;
    QString now;
    QStringList channels;
    bool json = false;
};

void usage()
{
    std::fprintf(stderr, "usage: epgctl FILE|URL [--window 48|168] [--cache DIR] [--now ISO] [--channel KEY]... [--json]\n");
}

// Returns false at the first argument that fits no branch, perhaps with options half filled, and
// main then prints the usage and exits with 2. An option missing its value also ends there: in
// "guide.xml --now" hasValue is false, and the leading dashes keep the word from being taken as
// the input. A second plain argument is refused too, because input is already set.
bool parseArgs(const QStringList &args, Options &options)
{
    for (int i = 1; i < args.size(); ++i) {
        const QString &arg = args[i];
        const bool hasValue = i + 1 < args.size();
        // toInt gives 0 for text that is not a number, which the check after the loop refuses.
        if (arg == QLatin1String("--window") && hasValue)
            options.windowHours = args[++i].toInt();
        else if (arg == QLatin1String("--cache") && hasValue)
            options.cacheDir = args[++i];
        else if (arg == QLatin1String("--now") && hasValue)
            options.now = args[++i];
        else if (arg == QLatin1String("--channel") && hasValue)
            options.channels.append(args[++i]);
        else if (arg == QLatin1String("--json"))
            options.json = true;
        else if (options.input.isEmpty() && !arg.startsWith(QLatin1String("--")))
            options.input = arg;
        else
            return false;
    }
    return !options.input.isEmpty() && (options.windowHours == 48 || options.windowHours == 168);
}

// Looks at the prefix alone, in either letter case. Any other text, even one with a different
// scheme, is treated as a file path.
bool isAddress(const QString &input)
{
    return input.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || input.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

// Only reads the timer, so a caller that wants the next phase by itself has to restart it. Writing
// to stderr keeps stdout parseable with --json.
void phase(const char *name, const QElapsedTimer &timer)
{
    std::fprintf(stderr, "epgctl: %s %lld ms\n", name, static_cast<long long>(timer.elapsed()));
}

Json programJson(const EpgProgram &program)
{
    Json out = Json::object();
    out["title"] = json::str(program.title);
    out["start"] = program.start;
    out["stop"] = program.stop;
    return out;
}

// Formats in UTC whatever the machine's zone: 0 gives 1970-01-01T00:00:00Z.
QString timeText(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODate);
}

// Gives the process exit code: 0 for a loaded or empty guide, 1 for an unreadable file, 3 for any
// other load state. The options come by value so that they live in the coroutine's frame across
// each co_await.
QCoro::Task<int> run(Options options)
{
    // The guide's id in the cache: the one playlist this tool loads.
    const QString playlistId = QStringLiteral("epgctl");
    // Declared before the preferences and the cache, so the folder is removed only after both are
    // destroyed.
    QTemporaryDir scratch;
    const QString cacheDir = options.cacheDir.isEmpty() ? scratch.path() : options.cacheDir;
    Preferences preferences(cacheDir + QStringLiteral("/preferences.json"));
    Preferences::setInstance(&preferences);
    EpgCacheRepository cache(cacheDir);
    co_await IptvPerformanceSettings::instance().init();
    // The window is chosen through this switch: 48 hours turns it on and 168 turns it off.
    // parseArgs lets no other number through. It is set before the adapter loads anything.
    co_await IptvPerformanceSettings::instance().setEnabled(options.windowHours == 48);
    XmltvEpgAdapter adapter(XmltvEpgAdapter::Services{&cache, {}});

    QElapsedTimer total;
    total.start();
    EpgLoadResult result;
    if (isAddress(options.input)) {
        ContentSourceProfile profile;
        profile.id = playlistId;
        profile.epgUrl = options.input;
        result = co_await adapter.loadEpg(profile);
        phase("load", total);
        std::fprintf(stderr, "epgctl: from %s\n", qPrintable(CredentialMasker::maskUrl(options.input)));
    } else {
        QElapsedTimer timer;
        timer.start();
        // When this gives a guide, the input file is not opened at all, so a bad path is reported
        // only when nothing fresh is found.
        std::optional<EpgLoadResult> fresh = co_await adapter.loadFresh(playlistId);
        phase("cache get", timer);
        if (fresh) {
            result = std::move(*fresh);
        } else {
            timer.restart();
            QFile file(options.input);
            if (!file.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "epgctl: cannot read %s\n", qPrintable(options.input));
                co_return 1;
            }
            // Mapped rather than copied: the parse reads the guide once, front to back,
            // straight from the page cache; `file` outlives the parse below.
            QByteArray body;
            // Zero bytes cannot be mapped, hence the size test first. An empty file or a failed
            // mapping leaves a null pointer, and the bytes are then read the ordinary way.
            if (const uchar *mapped = file.size() > 0 ? file.map(0, file.size()) : nullptr)
                body = QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), file.size());
            else
                body = file.readAll();
            // For a mapped file this covers little more than opening and mapping. The pages are
            // brought in as the parser touches them, so disk time shows up in the parse phase.
            phase("read", timer);
            timer.restart();
            result = co_await adapter.parseAndStore(playlistId, options.input, std::move(body));
            phase("parse, store and index", timer);
        }
    }
    phase("total", total);

    // The channel lookups below go to this shared guide, while the printed counts come from the
    // load's own result.
    const EpgCache &guide = EpgCache::instance();
    // A load that gave no library is counted as an empty one, so the output keeps its shape with
    // zero counts.
    const EpgLibrary library = result.library.value_or(EpgLibrary());
    const qint64 now = Clock::instance().nowMs();
    Json lookups = Json::array();
    for (const QString &key : options.channels) {
        // The lookup takes a content item, so a minimal one is made with the key as both its first
        // argument and its tvg-id attribute.
        auto attributes = std::make_shared<ContentAttributes>();
        attributes->insert(QStringLiteral("tvg-id"), key);
        const ContentVisualItem item(key, std::move(attributes));
        const EpgProgramList programs = epgProgramsForChannel(item, guide.library(), guide.index());
        Json entry = Json::object();
        entry["key"] = json::str(key);
        entry["programmes"] = programs.size();
        if (const auto current = epgCurrentProgram(item, guide.library(), guide.index(), now))
            entry["now"] = programJson(*current);
        // Takes the first programme in list order that starts at or after now, so it relies on the
        // list being sorted by start. With now at 1000 and starts of 400, 1000 and 1600, the one
        // at 1000 is chosen.
        for (const EpgProgram &program : programs) {
            if (program.start >= now) {
                entry["next"] = programJson(program);
                break;
            }
        }
        lookups.push_back(std::move(entry));
    }

    if (options.json) {
        Json out = Json::object();
        out["state"] = json::str(epgLoadStateName(result.state));
        if (result.message)
            out["message"] = json::str(*result.message);
        out["channels"] = library.channels().size();
        out["programmeChannels"] = library.programs().size();
        out["programmes"] = library.programCount();
        out["lookups"] = std::move(lookups);
        std::printf("%s\n", out.dump(2).c_str());
    } else {
        // The qPrintable pointers refer to temporary byte arrays that last only until this call
        // ends, so they must not be stored in variables first.
        std::printf("state: %s%s\n", qPrintable(epgLoadStateName(result.state)),
                    result.message ? qPrintable(QStringLiteral(" (") + *result.message + QLatin1Char(')')) : "");
        std::printf("channels: %lld\nprogrammes in window: %lld\n", static_cast<long long>(library.channels().size()),
                    static_cast<long long>(library.programCount()));
        for (const Json &entry : lookups) {
            std::printf("%s: %lld programmes\n", entry["key"].get<std::string>().c_str(),
                        static_cast<long long>(entry["programmes"].get<qint64>()));
            for (const char *when : {"now", "next"}) {
                // The members exist only when a programme was found, and reading a missing key of
                // a const Json is undefined, so the test has to come first.
                if (entry.contains(when))
                    std::printf("  %s: %s  %s\n", when, qPrintable(timeText(entry[when]["start"].get<qint64>())),
                                entry[when]["title"].get<std::string>().c_str());
            }
        }
    }
    // The global points at a local of this coroutine, so it is cleared before that object is
    // destroyed.
    Preferences::setInstance(nullptr);
    co_return result.state == EpgLoadState::success || result.state == EpgLoadState::empty ? 0 : 3;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The parse runs in a worker; this process has no screen to keep responsive.
    keepWorkersAtProcessPriority();
    Options options;
    if (!parseArgs(app.arguments(), options)) {
        usage();
        return 2;
    }
    std::unique_ptr<ManualClock> clock;
    if (!options.now.isEmpty()) {
        // A time without a zone is read as local time and one ending in Z as UTC; toUTC below
        // brings both to the same form.
        const QDateTime now = QDateTime::fromString(options.now, Qt::ISODateWithMs);
        if (!now.isValid()) {
            usage();
            return 2;
        }
        // Installed before the task starts, because run takes the current time from Clock. The
        // unique_ptr keeps the clock alive until main returns.
        clock = std::make_unique<ManualClock>(now.toUTC());
        Clock::setInstance(clock.get());
    }
    // The exit code travels through this variable rather than the event loop, which is left with
    // 0. It stays 1 unless run delivers a value.
    int code = 1;
    // Captures nothing: the options move into the coroutine's own frame, and the pointer refers to
    // a local of main that outlives the event loop.
    auto task = [](Options opts, int *out) -> QCoro::Task<> {
        *out = co_await run(std::move(opts));
        QCoreApplication::exit(0);
    };
    auto running = task(std::move(options), &code);
    app.exec();
    // Unhooks the manual clock before its owner goes out of scope.
    Clock::setInstance(nullptr);
    return code;
}
