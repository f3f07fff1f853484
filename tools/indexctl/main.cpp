// indexctl FILE [--section NAME|all] [--json] [--cache DIR [--refresh FILE2] [--sql]]
// indexctl FILE --catalog live|movies|series|radio [--hide-adult] [--today YYYY-MM-DD] [--cache DIR] --json
//
// Developer tool: indexes a playlist file with the index's own code and shows
// what the index would hold. Without --section it prints the manifest (hash,
// total, per-section counts and group titles) as text, or with --json in its
// stored JSON form; with --section it prints the entries of that section (or of
// all five) as JSON lines; with --json too, each film and episode also carries
// "displayTitle" (the title its poster shows: of the series for an episode) and
// "queryTitle" (the title the movie databases are asked for). The time of each
// phase goes to stderr.
//
// With --cache the file goes through the real index provider, whose files are
// kept in DIR (and its catalogue store in DIR too): the status texts and timing
// lines of the load go to stderr, so a second run over the same folder shows the
// index ready from disk without a scan and sections read from their files. With
// --refresh the index then gets FILE2 as a refreshed download of the same list (a
// list that only grew takes the incremental path); sections and manifest are those
// of FILE2 then. With --sql it also waits for the films to reach the catalogue store
// and counts them.
//
// With --catalog the file goes through the provider (into DIR, else a temporary
// folder), the section is loaded (series with its series map), its statistics are
// counted and the catalogue sections the list column would show are printed as JSON,
// with the default order modes. --today fixes the wall clock at noon local time of
// that day (years of the virtual groups, today's events); delays stay real.
#include "entry_line.h"

#include "playlist/parser/section_parser.h"
#include "playlist/parser/utf8_file_reader.h"
#include "catalog/smart_catalog_section.h"
#include "catalog/active_sources_registry.h"
#include "catalog/library_mirror_store.h"
#include "catalog/catalog_entry_store.h"
#include "playlist/index/lazy_section_cache.h"
#include "platform/async/clock.h"
#include "playlist/index/lazy_playlist_index.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <optional>
#include <vector>

namespace {

using namespace tesk;

struct Options {
    QString file;
    std::vector<ContentSection> sections; // empty: print the manifest
    bool json = false;
    QString cacheDir; // through the index provider when set
    QString refreshFile; // loaded after `file`, as a refresh of the same list
    bool waitForSql = false;
    std::optional<ContentType> catalog; // print the catalogue sections of this type
    bool hideAdult = false;
    std::optional<QDate> today;
};

std::optional<ContentType> catalogTypeFromName(const QString &name)
{
    if (name == u"live")
        return ContentType::liveTv;
    if (name == u"movies")
        return ContentType::movies;
    if (name == u"series")
        return ContentType::series;
    if (name == u"radio")
        return ContentType::radio;
    return std::nullopt;
}

const char *const kUsage = "usage: indexctl FILE [--section live|series|movies|radio|channels247|all] [--json] "
                           "[--cache DIR [--refresh FILE2] [--sql]]\n"
                           "       indexctl FILE --catalog live|movies|series|radio [--hide-adult] "
                           "[--today YYYY-MM-DD] [--cache DIR] --json\n";

std::optional<Options> parseOptions(const QStringList &args)
{
    Options options;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (arg == u"--json") {
            options.json = true;
        } else if (arg == u"--cache" && i + 1 < args.size()) {
            options.cacheDir = args[++i];
        } else if (arg == u"--refresh" && i + 1 < args.size()) {
            options.refreshFile = args[++i];
        } else if (arg == u"--catalog" && i + 1 < args.size()) {
            options.catalog = catalogTypeFromName(args[++i]);
            if (!options.catalog)
                return std::nullopt;
        } else if (arg == u"--hide-adult") {
            options.hideAdult = true;
        } else if (arg == u"--today" && i + 1 < args.size()) {
            const QDate day = QDate::fromString(args[++i], Qt::ISODate);
            if (!day.isValid())
                return std::nullopt;
            options.today = day;
        } else if (arg == u"--sql") {
            options.waitForSql = true;
        } else if (arg == u"--section" && i + 1 < args.size()) {
            const QString name = args[++i];
            if (name == u"all") {
                options.sections.assign(kAllContentSections.begin(), kAllContentSections.end());
            } else if (auto section = contentSectionFromName(name)) {
                options.sections.push_back(*section);
            } else {
                return std::nullopt;
            }
        } else if (options.file.isEmpty() && !arg.startsWith(u"--")) {
            options.file = arg;
        } else {
            return std::nullopt;
        }
    }
    if (options.file.isEmpty() || (options.cacheDir.isEmpty() && (options.waitForSql || !options.refreshFile.isEmpty())))
        return std::nullopt;
    if (options.catalog && (!options.json || !options.sections.empty() || !options.refreshFile.isEmpty()))
        return std::nullopt;
    if (!options.catalog && (options.hideAdult || options.today))
        return std::nullopt;
    return options;
}

// Prints "indexctl: <phase> <ms> ms" to stderr when a phase ends.
class PhaseClock {
public:
    PhaseClock() { m_timer.start(); }
    qint64 lap(const QString &phase, const QString &detail = QString())
    {
        const qint64 ms = m_timer.restart();
        std::fprintf(stderr, "indexctl: %s %lld ms%s\n", qUtf8Printable(phase), static_cast<long long>(ms),
                     qUtf8Printable(detail.isEmpty() ? QString() : QStringLiteral(" (") + detail + u')'));
        return ms;
    }

private:
    QElapsedTimer m_timer;
};

void writeLine(const std::string &text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
}

// Prints the entries as JSON lines, a block of lines at a time.
void writeEntries(const M3UEntryList &entries, bool withTitles)
{
    constexpr size_t kBlockBytes = 1 << 20;
    std::string block;
    block.reserve(kBlockBytes + 4096);
    for (const M3UEntry &entry : entries) {
        indexctl::appendEntryLine(block, entry, withTitles);
        if (block.size() >= kBlockBytes) {
            std::fwrite(block.data(), 1, block.size(), stdout);
            block.clear();
        }
    }
    std::fwrite(block.data(), 1, block.size(), stdout);
}

void printManifestText(const PlaylistManifest &manifest)
{
    std::printf("hash   %s\ntotal  %lld\n", qUtf8Printable(manifest.hash), static_cast<long long>(manifest.total));
    for (const auto &[section, count] : manifest.counts) {
        const QStringList titles = manifest.groups.value(section);
        std::printf("%-12s %9lld entries  %5lld groups\n", qUtf8Printable(contentSectionName(section)),
                    static_cast<long long>(count), static_cast<long long>(titles.size()));
        for (const QString &title : titles)
            std::printf("    %s\n", qUtf8Printable(title));
    }
}

// The file's bytes, mapped rather than read: they come straight from the page cache,
// without a copy into fresh memory that would be touched page by page.
class MappedFile {
public:
    explicit MappedFile(const QString &path) : m_file(path)
    {
        if (!m_file.open(QIODevice::ReadOnly))
            throw PlaylistReadError("cannot open the file");
        const qint64 size = m_file.size();
        if (size == 0)
            return; // nothing to map
        uchar *bytes = m_file.map(0, size);
        if (!bytes)
            throw PlaylistReadError("cannot read the file");
        m_bytes = QByteArrayView(bytes, size);
    }

    QByteArrayView bytes() const { return m_bytes; }

private:
    QFile m_file; // unmaps when closed
    QByteArrayView m_bytes;
};

// Sections are read a piece of about this many bytes at a time, each piece's runs side
// by side as the index reads a section.
constexpr qint64 kPieceBytes = 32 << 20;

// Where the piece of a run from `at` ends: at the start of the first "#EXTINF" line
// kPieceBytes on, or at the run's end.
qint64 pieceEnd(QByteArrayView bytes, qint64 at, qint64 runEnd)
{
    if (runEnd - at <= kPieceBytes)
        return runEnd;
    const qsizetype found = bytes.first(runEnd).indexOf("\n#EXTINF", at + kPieceBytes);
    return found < 0 ? runEnd : found + 1;
}

int run(const Options &options)
{
    PhaseClock clock;
    if (options.sections.empty()) {
        // The bytes as the page cache holds them: hashed in a worker while they are scanned.
        const MappedFile file(options.file);
        clock.lap(QStringLiteral("read"), QString::number(file.bytes().size()) + QStringLiteral(" bytes"));
        const PlaylistManifest manifest = parseManifestFromUtf8(file.bytes());
        clock.lap(QStringLiteral("manifest"), QString::number(manifest.total) + QStringLiteral(" entries"));
        if (options.json)
            writeLine(manifest.toJson().dump());
        else
            printManifestText(manifest);
        return 0;
    }

    // The file is read once, as UTF-8 bytes: the manifest and the sections decode it a
    // block of lines at a time, and each section only the lines of its own entries, as
    // the manifest scan found them.
    const MappedFile file(options.file);
    clock.lap(QStringLiteral("read"), QString::number(file.bytes().size()) + QStringLiteral(" bytes"));
    SectionRuns runs;
    const PlaylistManifest manifest = parseManifestFromUtf8(file.bytes(), &runs);
    clock.lap(QStringLiteral("manifest"), QString::number(manifest.total) + QStringLiteral(" entries"));

    // Each section is then read, printed and dropped a piece at a time, so no more than
    // a piece's entries are held. The pages the manifest scan mapped stay, as the index
    // keeps a body it reads sections from: letting them go and mapping them in again for
    // each section took a third of the sections' time on a virtual machine. Kept, they
    // raise the run's peak from about 1.5 to 1.8 times the list's size.
    qint64 parseMs = 0;
    for (ContentSection section : options.sections) {
        QElapsedTimer parsing;
        qint64 sectionNs = 0;
        qsizetype count = 0;
        // Parses, prints and drops a piece: runs of the section, read by one scan as the
        // index reads a section.
        auto parsePiece = [&](const std::vector<BodyRun> &piece) {
            parsing.start();
            const M3UEntryList entries = parseSectionFromUtf8(file.bytes(), section, piece);
            sectionNs += parsing.nsecsElapsed();
            count += entries.size();
            writeEntries(entries, options.json);
            return entries.size();
        };
        std::vector<BodyRun> piece;
        qint64 pieceBytes = 0;
        const auto flush = [&] {
            if (!piece.empty())
                parsePiece(piece);
            piece.clear();
            pieceBytes = 0;
        };
        for (const BodyRun &run : runs[size_t(section)]) {
            const qint64 runBytes = run.end - run.begin;
            if (runBytes <= kPieceBytes) {
                if (pieceBytes + runBytes > kPieceBytes)
                    flush();
                piece.push_back(run);
                pieceBytes += runBytes;
                continue;
            }
            // A run longer than a piece is read in pieces of its own: all its entries
            // follow each other, so a piece's first entry comes right after the last one's.
            flush();
            qint64 position = run.firstPosition;
            for (qint64 at = run.begin; at < run.end;) {
                const qint64 end = pieceEnd(file.bytes(), at, run.end);
                // The run's entries in the piece's share of its bytes, about: the list
                // is sized once, as the index sizes a section by the manifest's count.
                const qint64 share = run.entries * (end - at) / std::max<qint64>(1, runBytes) + 1;
                position += parsePiece({BodyRun{at, end, 0, 0, position, share}});
                at = end;
            }
        }
        flush();
        const qint64 sectionMs = sectionNs / 1'000'000;
        parseMs += sectionMs;
        std::fprintf(stderr, "indexctl: section %s %lld ms (%lld entries)\n", qUtf8Printable(contentSectionName(section)),
                     static_cast<long long>(sectionMs), static_cast<long long>(count));
        clock.lap(QStringLiteral("section and output ") + contentSectionName(section));
    }
    if (options.sections.size() > 1)
        std::fprintf(stderr, "indexctl: sections %lld ms\n", static_cast<long long>(parseMs));
    return 0;
}

// Runs the event loop until `task` has finished; gives its value.
template <typename T>
T runToEnd(QCoro::Task<T> task)
{
    while (!task.isReady())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return QCoro::waitFor(std::move(task)); // finished: returns (or rethrows) at once
}

// Timing lines of the product go to stderr as they are written.
void echoTimingLines(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    if (context.category && qstrcmp(context.category, "tesk.perf") == 0)
        std::fprintf(stderr, "perf: %s\n", qUtf8Printable(message));
}

// The system clock with the wall time of one fixed moment.
class FixedWallClock final : public Clock {
public:
    explicit FixedWallClock(QDateTime wall) : m_wall(std::move(wall)) {}
    QDateTime now() const override { return m_wall.toUTC(); }
    qint64 monotonicMs() const override { return m_real.monotonicMs(); }
    QCoro::Task<> sleep(std::chrono::milliseconds ms) override { return m_real.sleep(ms); }
    QCoro::Task<bool> sleepUnlessGone(const QObject *owner, std::chrono::milliseconds ms) override
    {
        return m_real.sleepUnlessGone(owner, ms);
    }
    ClockTimer *createTimer(QObject *parent = nullptr) override { return m_real.createTimer(parent); }

private:
    QDateTime m_wall;
    SystemClock m_real;
};

int runThroughProvider(const Options &options)
{
    PhaseClock clock;
    const bool loadsFilms =
        std::find(options.sections.begin(), options.sections.end(), ContentSection::movies) != options.sections.end()
        || options.catalog == ContentType::movies;
    if (options.waitForSql && !loadsFilms) {
        // Films reach the catalogue store only when their section is loaded.
        std::fputs("indexctl: --sql counts the films a films section load writes: add --section movies (or all)\n",
                   stderr);
        return 2;
    }
    QDir().mkpath(options.cacheDir);
    const QString folder = QDir(options.cacheDir).absolutePath();
    LazySectionCache::setDirectory(folder);
    QLoggingCategory::setFilterRules(QStringLiteral("tesk.perf=true"));
    qInstallMessageHandler(echoTimingLines);

    CatalogEntryStore catalogSql(folder);
    LibraryMirrorStore catalogMirror(folder);
    ActiveSourcesRegistry activeSources;
    LazyPlaylistIndex provider({&catalogSql, &activeSources, &catalogMirror});
    std::optional<QString> shownStatus;
    QObject::connect(&provider, &LazyPlaylistIndex::changed, [&] {
        if (provider.loadStatusText() != shownStatus) {
            shownStatus = provider.loadStatusText();
            if (shownStatus)
                std::fprintf(stderr, "status: %s\n", qUtf8Printable(*shownStatus));
        }
    });

    QStringList files{options.file};
    if (!options.refreshFile.isEmpty())
        files << options.refreshFile;
    for (const QString &file : files) {
        const QString body = Utf8FileReader::readAll(file);
        clock.lap(QStringLiteral("read"), QString::number(body.size()) + QStringLiteral(" chars"));
        runToEnd(provider.loadFromString(body));
        const PlaylistIndexState state = provider.state();
        clock.lap(QStringLiteral("index"), indexLoadStatusName(state.status));
        if (state.status != IndexLoadStatus::ready || !provider.manifest()) {
            std::fprintf(stderr, "indexctl: %s\n",
                         qUtf8Printable(state.errorMsg.value_or(QStringLiteral("not ready"))));
            return 1;
        }
    }

    if (options.catalog) {
        const ContentSection section = *LazyPlaylistIndex::sectionForContentType(*options.catalog);
        runToEnd(provider.loadSection(section));
        if (const auto error = provider.sectionError(section)) {
            std::fprintf(stderr, "indexctl: %s: %s\n", qUtf8Printable(contentSectionName(section)),
                         qUtf8Printable(*error));
            return 1;
        }
        if (section == ContentSection::series)
            runToEnd(provider.ensureSeriesMapReady());
        runToEnd(provider.waitForSectionStats(section));
        const SmartCatalogSectionList sections =
            provider.catalogSectionsForContentType(*options.catalog, options.hideAdult);
        clock.lap(QStringLiteral("catalogue sections"), QString::number(sections.size()) + QStringLiteral(" sections"));
        writeLine(catalogSectionsJson(sections).dump(-1, ' ', false, Json::error_handler_t::replace));
    } else if (options.sections.empty()) {
        if (options.json)
            writeLine(provider.manifest()->toJson().dump());
        else
            printManifestText(*provider.manifest());
    }
    for (ContentSection section : options.sections) {
        runToEnd(provider.loadSection(section));
        if (const auto error = provider.sectionError(section)) {
            std::fprintf(stderr, "indexctl: %s: %s\n", qUtf8Printable(contentSectionName(section)),
                         qUtf8Printable(*error));
            return 1;
        }
        writeEntries(provider.sections().value(section), options.json);
    }
    runToEnd(provider.waitForBackgroundWrites());
    clock.lap(QStringLiteral("files written"));

    if (options.waitForSql) {
        const QString hash = *provider.currentHash();
        runToEnd(provider.waitForFilmWrites());
        const M3UEntryList films = runToEnd(catalogSql.pageAll({hash}, {}));
        clock.lap(QStringLiteral("catalogue store"), QString::number(films.size()) + QStringLiteral(" films"));
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const std::optional<Options> options = parseOptions(QCoreApplication::arguments());
    if (!options) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    try {
        std::optional<FixedWallClock> fixedClock;
        if (options->today) {
            fixedClock.emplace(QDateTime(*options->today, QTime(12, 0), Qt::LocalTime));
            Clock::setInstance(&*fixedClock);
        }
        if (options->catalog && options->cacheDir.isEmpty()) {
            QTemporaryDir folder;
            Options withFolder = *options;
            withFolder.cacheDir = folder.path();
            const int status = runThroughProvider(withFolder);
            Clock::setInstance(nullptr);
            return status;
        }
        const int status = options->cacheDir.isEmpty() ? run(*options) : runThroughProvider(*options);
        Clock::setInstance(nullptr);
        return status;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "indexctl: %s\n", error.what());
        return 1;
    }
}
