#include "playlist/parser/section_parser.h"

#include "platform/async/async.h"
#include "platform/async/async_counters.h"
#include "platform/crypto/crypto_digest.h"
#include "platform/memory/large_pages.h"
#include "platform/async/worker_pool.h"
#include "playlist/parser/body_scans.h"
#include "playlist/parser/utf8_file_reader.h"

#include <QFile>

#include <algorithm>
#include <exception>

namespace tesk {

using body_scan::BodyOffsets;
using body_scan::ManifestScan;
using body_scan::SectionScan;

namespace {

constexpr qsizetype kBlockBytes = 1 << 20;

// Where the block of a body (bytes or text) that starts at `at` ends: about a mebibyte
// on, just after a "\n" (never part of a longer character, never splitting a "\r\n"),
// so every block holds whole lines and whole characters.
template <typename View>
qsizetype lineBlockEnd(View body, qsizetype at)
{
    const qsizetype end = std::min(body.size(), at + kBlockBytes);
    if (end == body.size())
        return end;
    const qsizetype newline = body.indexOf('\n', end - 1);
    return newline < 0 ? body.size() : newline + 1;
}

// Calls `block` with the consecutive blocks of `utf8` and their offsets.
template <typename Block>
void forEachLineBlock(QByteArrayView utf8, Block &&block)
{
    for (qsizetype at = 0, end = 0; at < utf8.size(); at = end) {
        end = lineBlockEnd(utf8, at);
        block(utf8.sliced(at, end - at), at);
    }
}

// The same for a text, each block given as its UTF-8 form (where a lone surrogate half
// is one '?', as in QString::toUtf8) with its offset in units.
template <typename Block>
void forEachUtf8LineBlock(QStringView text, Block &&block)
{
    for (qsizetype at = 0, end = 0; at < text.size(); at = end) {
        end = lineBlockEnd(text, at);
        block(text.sliced(at, end - at).toUtf8(), at);
    }
}

// The check of bytes about to be scanned: malformed ones fail the scan.
utf8_scan::Checked checked(QByteArrayView bytes)
{
    const utf8_scan::Checked check = utf8_scan::check(bytes);
    if (!check.valid)
        throw PlaylistReadError("text is not valid UTF-8");
    return check;
}

// Scans bytes a block of lines at a time, each checked first. With `offsets`, the
// places of each block are counted from `origin` (the bytes' own place in the body).
// Returns the UTF-16 units of their text.
template <typename Scan>
qint64 scanUtf8(QByteArrayView utf8, Scan &scan, BodyOffsets *offsets = nullptr, BodyOffsets::Place origin = {})
{
    qint64 units = 0;
    forEachLineBlock(utf8, [&](QByteArrayView bytes, qsizetype at) {
        const utf8_scan::Checked check = checked(bytes);
        if (offsets)
            offsets->startChunk({origin.byte + at, origin.unit + units}, bytes, check.ascii);
        units += check.units;
        body_scan::scanLines(bytes, scan);
    });
    return units;
}

// Scans a text through its UTF-8 form, a block of lines at a time.
template <typename Scan>
void scanText(QStringView text, Scan &scan, BodyOffsets *offsets = nullptr)
{
    qint64 bytes = 0;
    forEachUtf8LineBlock(text, [&](const QByteArray &utf8, qsizetype at) {
        if (offsets)
            offsets->startChunk({bytes, at}, utf8, utf8_scan::check(utf8).ascii);
        bytes += utf8.size();
        body_scan::scanLines(utf8, scan);
        if constexpr (requires { scan.holdPendingLine(); })
            scan.holdPendingLine(); // the block's bytes go now
    });
}

// The same on the UI thread, giving the event loop a turn every kLinesPerSlice lines.
template <typename Scan>
QCoro::Task<Scan> scanTextGivingWay(QString text, Scan scan)
{
    quint64 count = 0;
    for (qsizetype at = 0, end = 0; at < text.size(); at = end) {
        end = lineBlockEnd(QStringView(text), at);
        const QByteArray utf8 = QStringView(text).sliced(at, end - at).toUtf8();
        body_scan::BlockLines lines(utf8);
        QByteArrayView line;
        while (lines.next(line)) {
            scan.line(line);
            if (++count % kLinesPerSlice == 0)
                co_await yieldToEventLoop(sectionScanYields());
        }
        if constexpr (requires { scan.holdPendingLine(); })
            scan.holdPendingLine(); // the block's bytes go now
    }
    co_return scan;
}

qint64 entriesIn(const std::vector<BodyRun> &runs)
{
    qint64 entries = 0;
    for (const BodyRun &run : runs)
        entries += run.entries;
    return entries;
}

// A piece of a stored body, read and checked in a worker: whole lines of well-formed
// UTF-8 (the last piece of a run ends with a line break of its own).
struct BytePiece {
    QByteArray bytes;
    qint64 firstPosition = -1; // of the run of entries the piece starts, if any
};

// Reads a stored body file whole, about a mebibyte of whole lines at a time.
class WholeFileReader {
public:
    explicit WholeFileReader(const QString &path) : m_file(path)
    {
        if (!m_file.open(QIODevice::ReadOnly))
            throw PlaylistReadError("cannot open " + path.toStdString() + ": " + m_file.errorString().toStdString());
        // A leading byte-order mark is no part of the text.
        const QByteArray head = m_file.peek(3);
        if (withoutByteOrderMark(head).size() != head.size() && !m_file.skip(head.size()))
            throw PlaylistReadError("cannot read " + path.toStdString() + ": " + m_file.errorString().toStdString());
    }

    // Appends the next piece; false (nothing appended) at the end.
    bool read(std::vector<BytePiece> &pieces)
    {
        if (m_ended)
            return false;
        QByteArray bytes = std::exchange(m_carry, QByteArray());
        const qsizetype carried = bytes.size();
        bytes.resize(carried + kBlockBytes);
        const qint64 read = m_file.read(bytes.data() + carried, kBlockBytes);
        if (read < 0)
            throw PlaylistReadError("cannot read " + m_file.fileName().toStdString() + ": "
                                    + m_file.errorString().toStdString());
        bytes.truncate(carried + read);
        if (read == 0) {
            m_ended = true;
            m_file.close();
            if (bytes.isEmpty())
                return false;
        } else {
            // The partial last line goes to the next piece.
            const qsizetype newline = bytes.lastIndexOf('\n');
            m_carry = bytes.sliced(newline + 1);
            bytes.truncate(newline + 1);
        }
        checked(bytes);
        pieces.push_back({std::move(bytes)});
        return true;
    }

    void close()
    {
        m_ended = true;
        m_file.close();
    }

private:
    QFile m_file;
    QByteArray m_carry;
    bool m_ended = false;
};

// Reads the runs of a stored body file, about a mebibyte of whole lines at a time
// (a longer line whole). The last piece of a run ends with a line break of its own,
// so no line runs on into the next run.
class FileRunReader {
public:
    FileRunReader(const QString &path, std::vector<BodyRun> runs) : m_file(path), m_runs(std::move(runs))
    {
        if (!m_file.open(QIODevice::ReadOnly))
            throw PlaylistReadError("cannot open the file");
    }

    // Appends the next pieces; false (nothing appended) when every run is read.
    bool read(std::vector<BytePiece> &pieces)
    {
        qint64 budget = kBlockBytes;
        while (m_run < m_runs.size() && budget > 0) {
            const BodyRun &run = m_runs[m_run];
            const qint64 from = run.begin + m_done;
            const qint64 rest = run.end - from;
            QByteArray bytes = readAt(from, std::min(rest, budget));
            if (bytes.size() < rest) {
                const qsizetype newline = bytes.lastIndexOf('\n');
                if (newline >= 0)
                    bytes.truncate(newline + 1);
                else
                    bytes = readAt(from, rest);
            }
            BytePiece piece{QByteArray(), m_done == 0 ? run.firstPosition : -1};
            budget -= bytes.size();
            m_done += bytes.size();
            if (m_done == run.end - run.begin) {
                bytes.append('\n');
                ++m_run;
                m_done = 0;
            }
            checked(bytes);
            piece.bytes = std::move(bytes);
            pieces.push_back(std::move(piece));
        }
        return !pieces.empty();
    }

    void close() { m_file.close(); }

private:
    QByteArray readAt(qint64 at, qint64 length)
    {
        if (!m_file.seek(at))
            throw PlaylistReadError("cannot read the file");
        QByteArray bytes = m_file.read(length);
        if (bytes.size() != length)
            throw PlaylistReadError("cannot read the file");
        return bytes;
    }

    QFile m_file;
    std::vector<BodyRun> m_runs;
    size_t m_run = 0;
    qint64 m_done = 0; // bytes of the current run read
};

// One block of a stored body, read and checked by a worker.
struct ByteBlock {
    std::vector<BytePiece> pieces;
    bool more = false;
    std::exception_ptr error; // the read failed (the file is closed then)
};

// Scans a stored body in a worker: another worker reads and checks the next block
// meanwhile (a wait for it runs it here if it has not started, so a full pool cannot
// hold this one up).
template <typename Reader>
void scanFile(std::shared_ptr<Reader> reader, SectionScan &scan)
{
    auto readBlock = [reader] {
        ByteBlock block;
        try {
            block.more = reader->read(block.pieces);
        } catch (...) {
            // Passed on as it is (a worker would wrap it), with the stream ended.
            reader->close();
            block.error = std::current_exception();
        }
        return block;
    };
    QFuture<ByteBlock> reading = startInWorker(readBlock);
    for (bool more = true; more;) {
        const ByteBlock block = reading.takeResult();
        if (block.error)
            std::rethrow_exception(block.error);
        more = block.more;
        if (more)
            reading = startInWorker(readBlock);
        for (const BytePiece &piece : block.pieces) {
            // A run starts at an "#EXTINF" line: the lines before it are all read.
            if (piece.firstPosition >= 0)
                scan.moveTo(piece.firstPosition);
            body_scan::scanLines(piece.bytes, scan);
        }
        scan.holdPendingLine(); // the block's bytes go now
    }
}

QString sha1HexOf(QByteArrayView utf8)
{
    return QString::fromLatin1(CryptoDigest::sha1Hex(utf8));
}

// The manifest of one scan over a whole body.
PlaylistManifest manifestOf(ManifestScan &&scan, QString hash, SectionRuns *runs)
{
    std::vector<body_scan::ManifestPart> parts;
    parts.push_back(std::move(scan).part());
    return body_scan::joinManifestParts(std::move(parts), std::move(hash), runs);
}

// A body is scanned in pieces side by side from this size on.
constexpr qsizetype kPieceBytes = 4 << 20;

// Where the line of an entry starts at or after `from`: an "#EXTINF" right after a line
// break. -1 when there is none.
qsizetype entryLineAt(QByteArrayView utf8, qsizetype from)
{
    for (;;) {
        const qsizetype at = utf8.indexOf("#EXTINF", from);
        if (at <= 0 || utf8[at - 1] == '\n' || utf8[at - 1] == '\r')
            return at;
        from = at + 1;
    }
}

// Pieces of a body that scan on their own, one per kPieceBytes up to 16 (the workers
// take them as they come free): each but the first starts with an entry's "#EXTINF"
// line, which ends whatever the piece before left pending, so nothing read depends on
// a cut.
std::vector<QByteArrayView> piecesOf(QByteArrayView utf8)
{
    const qsizetype count = std::clamp<qsizetype>(utf8.size() / kPieceBytes, 1, 16);
    std::vector<qsizetype> starts{0};
    for (qsizetype k = 1; k < count; ++k) {
        const qsizetype at = entryLineAt(utf8, std::max(starts.back() + 1, utf8.size() * k / count));
        if (at < 0)
            break;
        starts.push_back(at);
    }
    std::vector<QByteArrayView> pieces;
    for (size_t i = 0; i < starts.size(); ++i)
        pieces.push_back(utf8.sliced(starts[i], (i + 1 < starts.size() ? starts[i + 1] : utf8.size()) - starts[i]));
    return pieces;
}

// What a worker gives back: its result, or what it threw (passed on as it is, where a
// worker's future would wrap it).
template <typename T>
struct WorkerOutcome {
    T value{};
    std::exception_ptr error;
};

// Runs `work(i)` for i in [0, count): all but the first in workers, the first here.
// Waits for every one before it returns or throws (they read the caller's bytes), and
// passes on the first failure in order.
template <typename T, typename Work>
std::vector<T> sideBySide(size_t count, const Work &work)
{
    // Waited for by whatever way this call is left.
    struct Running : std::vector<QFuture<WorkerOutcome<T>>> {
        ~Running()
        {
            for (QFuture<WorkerOutcome<T>> &future : *this)
                if (future.isValid()) // not yet taken
                    future.waitForFinished();
        }
    } running;
    for (size_t i = 1; i < count; ++i)
        running.push_back(startInWorker([&work, i] {
            WorkerOutcome<T> outcome;
            try {
                outcome.value = work(i);
            } catch (...) {
                outcome.error = std::current_exception();
            }
            return outcome;
        }));
    std::vector<T> results;
    results.reserve(count);
    std::exception_ptr error;
    try {
        results.push_back(work(0));
    } catch (...) {
        error = std::current_exception();
    }
    for (QFuture<WorkerOutcome<T>> &future : running) {
        WorkerOutcome<T> outcome = future.takeResult();
        if (outcome.error && !error)
            error = outcome.error;
        results.push_back(std::move(outcome.value));
    }
    if (error)
        std::rethrow_exception(error);
    return results;
}

// A section's runs are read in groups of this size side by side.
constexpr qint64 kGroupBytes = 2 << 20;

// A section's runs in groups of about kGroupBytes each (at most 16), in body order.
std::vector<std::vector<BodyRun>> runGroups(const std::vector<BodyRun> &runs)
{
    qint64 total = 0;
    for (const BodyRun &run : runs)
        total += run.end - run.begin;
    const qint64 count = std::clamp<qint64>(total / kGroupBytes, 1, 16);
    std::vector<std::vector<BodyRun>> groups(1);
    qint64 bytes = 0;
    for (const BodyRun &run : runs) {
        if (bytes >= total / count && qint64(groups.size()) < count) {
            groups.emplace_back();
            bytes = 0;
        }
        groups.back().push_back(run);
        bytes += run.end - run.begin;
    }
    return groups;
}

// The entries of a section's runs, read by `readRuns(runs, scan)`: a large section in
// groups of runs side by side, each writing into its own places of one list made for
// all of them (the runs give each group's count), so no list is copied into another.
template <typename ReadRuns>
M3UEntryList parseRunsSideBySide(ContentSection section, const std::vector<BodyRun> &runs, const ReadRuns &readRuns)
{
    const std::vector<std::vector<BodyRun>> groups = runGroups(runs);
    const auto inOneScan = [&] {
        SectionScan scan = SectionScan::ofKnownSection(section, entriesIn(runs));
        readRuns(runs, scan);
        return std::move(scan).result();
    };
    if (groups.size() == 1)
        return inOneScan();
    M3UEntryList entries;
    entries.reserve(entriesIn(runs)); // exactly: a resize alone rounds the block up by half or more
    entries.resize(entriesIn(runs));
    adviseLargePages(entries.data(), entries.size() * qsizetype(sizeof(M3UEntry)));
    std::vector<qint64> firstSlots{0};
    for (const std::vector<BodyRun> &group : groups)
        firstSlots.push_back(firstSlots.back() + entriesIn(group));
    M3UEntry *const places = entries.data();
    const std::vector<bool> filled = sideBySide<bool>(groups.size(), [&](size_t i) {
        SectionScan scan = SectionScan::intoSlots(section, places + firstSlots[i], firstSlots[i + 1] - firstSlots[i]);
        readRuns(groups[i], scan);
        return scan.filledItsSlots();
    });
    if (std::all_of(filled.begin(), filled.end(), [](bool full) { return full; }))
        return entries;
    // The lines read did not hold what the runs said (a file changed under them): the
    // entries are read again as one scan gives them.
    entries.clear();
    return inOneScan();
}

// The manifest scan of bytes, its pieces side by side.
PlaylistManifest scanManifestOfUtf8(QByteArrayView utf8, QString hash, SectionRuns *runs,
                                        qint64 *textUnits = nullptr)
{
    // A leading byte-order mark is no part of the text; the runs' offsets stay those of
    // `utf8`, mark included, as the sections are read from the same bytes.
    const std::vector<QByteArrayView> pieces = piecesOf(withoutByteOrderMark(utf8));
    std::vector<body_scan::ManifestPart> parts =
        sideBySide<body_scan::ManifestPart>(pieces.size(), [&](size_t i) {
            SectionRuns pieceRuns;
            BodyOffsets offsets;
            ManifestScan scan = runs ? ManifestScan(pieceRuns, offsets) : ManifestScan();
            const qint64 units = scanUtf8(pieces[i], scan, runs ? &offsets : nullptr, {pieces[i].data() - utf8.data(), 0});
            body_scan::ManifestPart part = std::move(scan).part();
            part.units = units;
            return part;
        });
    if (textUnits) {
        *textUnits = 0;
        for (const body_scan::ManifestPart &part : parts)
            *textUnits += part.units;
    }
    return body_scan::joinManifestParts(std::move(parts), std::move(hash), runs);
}

} // namespace

PlaylistManifest parseManifestFromM3U(const QString &body)
{
    return parseManifestFromM3U(body, sha1Hex(body));
}

PlaylistManifest parseManifestFromM3U(const QString &body, QString hash, SectionRuns *runs)
{
    SectionRuns scanRuns;
    BodyOffsets offsets;
    ManifestScan scan = runs ? ManifestScan(scanRuns, offsets) : ManifestScan();
    scanText(body, scan, runs ? &offsets : nullptr);
    return manifestOf(std::move(scan), std::move(hash), runs);
}

// The tasks below are created in statements of their own and awaited by name:
// GCC 12 destroys a temporary argument of a coroutine called inside a co_await
// expression twice, so a lambda capturing the body there would release it twice.

QCoro::Task<PlaylistManifest> parseManifestFromM3UAsync(QString body)
{
    // One step, but off the UI thread: hashing a large body takes longer than a slice.
    QCoro::Task<QString> hashing = runInWorker([body]() { return sha1Hex(body); });
    QString hash = co_await std::move(hashing);
    QCoro::Task<ManifestScan> scanning = scanTextGivingWay(std::move(body), ManifestScan());
    ManifestScan scan = co_await std::move(scanning);
    co_return manifestOf(std::move(scan), std::move(hash), nullptr);
}

M3UEntryList parseSectionFromM3U(const SectionParseArgs &args)
{
    SectionScan scan(args.section, args.expectedCount);
    scanText(args.body, scan);
    return std::move(scan).result();
}

M3UEntryList parseSectionFromM3U(const QString &body, ContentSection section, const std::vector<BodyRun> &runs)
{
    SectionScan scan = SectionScan::ofKnownSection(section, entriesIn(runs));
    for (const BodyRun &run : runs) {
        scan.moveTo(run.firstPosition);
        scanText(QStringView(body).sliced(run.textBegin, run.textEnd - run.textBegin), scan);
    }
    return std::move(scan).result();
}

M3UEntryList parseSectionFromFile(const QString &path, ContentSection section, qint64 expectedCount)
{
    SectionScan scan(section, expectedCount);
    scanFile(std::make_shared<WholeFileReader>(path), scan);
    return std::move(scan).result();
}

M3UEntryList parseSectionFromFile(const QString &path, ContentSection section, std::vector<BodyRun> runs)
{
    return parseRunsSideBySide(section, runs, [&path](const std::vector<BodyRun> &group, SectionScan &scan) {
        scanFile(std::make_shared<FileRunReader>(path, group), scan);
    });
}

M3UEntryList parseSection(const SectionSource &source)
{
    const std::vector<BodyRun> *runs = source.runs ? &(*source.runs)[size_t(source.section)] : nullptr;
    if (!source.path.isEmpty()) {
        return runs ? parseSectionFromFile(source.path, source.section, *runs)
                    : parseSectionFromFile(source.path, source.section, source.expectedCount);
    }
    if (!source.utf8.isNull()) {
        if (runs)
            return parseSectionFromUtf8(source.utf8, source.section, *runs);
        SectionScan scan(source.section, source.expectedCount);
        scanUtf8(withoutByteOrderMark(source.utf8), scan);
        return std::move(scan).result();
    }
    return runs ? parseSectionFromM3U(source.body, source.section, *runs)
                : parseSectionFromM3U(SectionParseArgs{source.body, source.section, source.expectedCount});
}

M3UEntryList parseAllSectionsFromM3U(const QString &body)
{
    SectionScan scan(std::nullopt, 0);
    scanText(body, scan);
    return std::move(scan).result();
}

QCoro::Task<M3UEntryList> parseAllSectionsFromM3UAsync(QString body)
{
    QCoro::Task<SectionScan> scanning = scanTextGivingWay(std::move(body), SectionScan(std::nullopt, 0));
    SectionScan scan = co_await std::move(scanning);
    co_return std::move(scan).result();
}

PlaylistManifest parseManifestFromUtf8(QByteArrayView utf8, SectionRuns *runs)
{
    // The content hash is that of the text's UTF-8 form: for text read strictly from
    // these bytes, the bytes themselves, after a leading byte-order mark. It is taken here while workers read the lines:
    // each pass alone takes about as long as the other. (Here, not in a worker: libcrypto
    // keeps state for each thread that hashes, which a worker alive until the program
    // ends never gives back.)
    struct Done {
        QString hash;
        PlaylistManifest manifest;
    };
    std::vector<Done> done = sideBySide<Done>(2, [&](size_t i) {
        Done out;
        if (i == 0)
            out.hash = sha1HexOf(withoutByteOrderMark(utf8));
        else
            out.manifest = scanManifestOfUtf8(utf8, QString(), runs);
        return out;
    });
    done[1].manifest.hash = std::move(done[0].hash);
    return std::move(done[1].manifest);
}

PlaylistManifest parseManifestFromUtf8(QByteArrayView utf8, QString hash, SectionRuns *runs, qint64 *textUnits)
{
    return scanManifestOfUtf8(utf8, std::move(hash), runs, textUnits);
}

M3UEntryList parseSectionFromUtf8(QByteArrayView utf8, ContentSection section, const std::vector<BodyRun> &runs)
{
    return parseRunsSideBySide(section, runs, [utf8](const std::vector<BodyRun> &group, SectionScan &scan) {
        for (const BodyRun &run : group) {
            // A run starts at an "#EXTINF" line, so nothing is pending before it.
            scan.moveTo(run.firstPosition);
            scanUtf8(utf8.sliced(run.begin, run.end - run.begin), scan);
        }
    });
}

YieldCounter &sectionScanYields()
{
    static YieldCounter counter;
    return counter;
}

} // namespace tesk
