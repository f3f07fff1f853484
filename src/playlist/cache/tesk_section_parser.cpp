#include "playlist/cache/tesk_section_parser.h"
#include "platform/async_counters.h"

#include "playlist/cache/extinf_attributes.h"
#include "platform/large_pages.h"
#include "platform/worker_pool.h"
#include "playlist/cache/line_splitter.h"
#include "playlist/cache/shared_texts.h"
#include "playlist/cache/utf8_file_reader.h"
#include "content/sources/tesk_m3u_parser.h"
#include "platform/async.h"

#include <QCryptographicHash>
#include <QHashFunctions>

#include <algorithm>
#include <array>
#include <exception>
#include <unordered_map>

namespace tesk {

namespace {

constexpr QStringView kExtinf = u"#EXTINF";
constexpr QStringView kExtVlcOpt = u"#EXTVLCOPT";

bool isSpace(char16_t ch)
{
    // Most characters are printable ASCII; only the rest needs the Unicode table.
    if (ch > u' ' && ch < 0x7F)
        return false;
    return QChar::isSpace(ch);
}

QStringView trimEnd(QStringView line)
{
    qsizetype end = line.size();
    while (end > 0 && isSpace(line[end - 1].unicode()))
        --end;
    return line.first(end);
}

// "tvg-name", else the text after the last comma of the line, trimmed.
QStringView entryName(QStringView line, QStringView tvgName)
{
    if (!tvgName.isEmpty())
        return tvgName;
    const qsizetype comma = line.lastIndexOf(u',');
    return comma < 0 ? QStringView() : line.sliced(comma + 1).trimmed();
}


// Where a text stands in a line; a null text stays null.
struct TextSpan {
    qsizetype start = -1;
    qsizetype size = 0;
};

TextSpan spanIn(QStringView line, QStringView text)
{
    return text.isNull() ? TextSpan{} : TextSpan{text.data() - line.data(), text.size()};
}

QStringView viewOf(const QString &line, TextSpan span)
{
    return span.start < 0 ? QStringView() : QStringView(line).sliced(span.start, span.size);
}

// packTexts hands out windows on one QString block through QString::DataPointer
// (QArrayDataPointer: d, ptr, size), which Qt 6 keeps as its string layout but does
// not promise across major versions; a new major version must be checked before it
// builds here (the parser tests check the texts stay independent strings).
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0) || QT_VERSION >= QT_VERSION_CHECK(7, 0, 0)
#error "packTexts relies on Qt 6's QString::DataPointer layout"
#endif

// Sets each target to its text, the non-empty ones all in one allocation: each
// QString is a window on its own part of one shared block, ended by a '\0' like
// any QString, and copy-on-write keeps them independent. A section of 100,000
// entries then makes 100,000 allocations instead of 400,000, and takes less memory.
template <size_t N>
void packTexts(const std::array<std::pair<QString *, QStringView>, N> &fields)
{
    qsizetype total = 0;
    for (const auto &[target, text] : fields)
        if (!text.isEmpty())
            total += text.size() + 1;
    if (total == 0) {
        for (const auto &[target, text] : fields)
            *target = text.toString();
        return;
    }
    QString block(total - 1, Qt::Uninitialized); // room for total units with the last '\0'
    QString::DataPointer &data = block.data_ptr();
    char16_t *const begin = data.data();
    qsizetype offset = 0;
    for (const auto &[target, text] : fields) {
        if (text.isEmpty()) {
            *target = text.toString(); // null or empty, no allocation
            continue;
        }
        std::copy_n(text.utf16(), text.size(), begin + offset);
        begin[offset + text.size()] = u'\0';
        QString::DataPointer part = data; // one more reference to the block
        part.ptr = begin + offset;
        part.size = text.size();
        *target = QString(std::move(part));
        offset += text.size() + 1;
    }
}

// A provider group title with the section its title alone suggests.
struct GroupClass {
    QString title;
    ContentSection section = ContentSection::live;
    bool eventGroup = false; // a live group whose titles' years are event dates
    quint8 listedIn = 0;     // one bit per section whose manifest lists the title
};

// Classifies group titles once each: a playlist has hundreds of groups but
// hundreds of thousands of entries, and the keyword tests on a title are costly.
class GroupClassifier {
public:
    GroupClassifier() = default;
    // Moves keep the map's nodes, so m_last and the scans' pointers stay valid; a
    // copy would point into the original.
    GroupClassifier(GroupClassifier &&) = default;
    GroupClassifier &operator=(GroupClassifier &&) = default;
    GroupClassifier(const GroupClassifier &) = delete;
    GroupClassifier &operator=(const GroupClassifier &) = delete;

    GroupClass &lookup(QStringView title)
    {
        if (m_last && m_last->title == title)
            return *m_last; // entries of one group usually stand together
        auto found = m_groups.find(title);
        if (found == m_groups.end()) {
            QString owned = title.toString();
            const ContentSection section = classifyGroup(owned);
            GroupClass group{owned, section, section == ContentSection::live && isEventGroup(owned)};
            found = m_groups.emplace(std::move(owned), std::move(group)).first;
        }
        m_last = &found->second;
        return *m_last;
    }

    // Same as classifyEntrySection(group, name): a group that names a section
    // decides alone, and only entries of other groups need their title looked at.
    static ContentSection entrySection(const GroupClass &group, QStringView name)
    {
        if (group.section != ContentSection::live)
            return group.section;
        return classifyTitleInLiveGroup(name, group.eventGroup);
    }

private:
    // Node-based: references stay valid while the map grows.
    std::unordered_map<QString, GroupClass, TextViewHash, TextViewEqual> m_groups;
    GroupClass *m_last = nullptr;
};

// One text of an entry that may repeat an earlier entry's: packed with the entry's
// other texts when it is new (and remembered), else set to the earlier one's string.
class RepeatedText {
public:
    RepeatedText(SharedTexts &shared, QString &target, QStringView text)
        : m_shared(shared), m_target(target), m_text(text)
    {
        // A copy, not a pointer into `shared`: remembering another text may empty it.
        if (const QString *earlier = text.isEmpty() ? nullptr : shared.find(text))
            m_earlier = *earlier;
    }

    // What packTexts is given: nothing when an earlier string is shared instead.
    QStringView toPack() const { return m_earlier.isNull() ? m_text : QStringView(); }

    // After packTexts: the earlier string, or the new one remembered for later entries.
    void share()
    {
        if (!m_earlier.isNull())
            m_target = m_earlier;
        else
            m_shared.remember(m_target);
    }

private:
    SharedTexts &m_shared;
    QString &m_target;
    QStringView m_text;
    QString m_earlier; // null when the text is new
};

// The line rules every scan shares; `Scan` handles "#EXTINF" lines, option lines
// and addresses, and keeps whether an entry is pending.
template <typename Scan>
void applyLineRules(Scan &scan, QStringView rawLine)
{
    const QStringView line = trimEnd(rawLine);
    if (line.isEmpty())
        return;
    if (line.front() == u'#') {
        if (line.startsWith(kExtinf)) {
            scan.extinf(line);
            scan.pending = true;
        } else if (line.startsWith(kExtVlcOpt)) {
            scan.option(line);
        }
        return; // other directives and comments keep the pending entry
    }
    if (!scan.pending)
        return;
    scan.address(line);
    scan.pending = false;
}

// Where places in the decoded text of one block of a body stand in the whole body,
// in UTF-8 bytes and in UTF-16 units.
class BodyOffsets {
public:
    struct Place {
        qint64 byte = 0;
        qint64 unit = 0;
    };

    // `bytes`: the block's size in UTF-8, when known.
    void startBlock(Place blockBegin, QStringView text, std::optional<qsizetype> bytes)
    {
        m_blockBegin = blockBegin;
        m_text = text.utf16();
        m_ascii = bytes == text.size(); // any other character takes more bytes than units
        m_unit = 0;
        m_byte = 0;
    }

    // Places are asked for in text order, so the count of bytes only moves forward.
    Place of(const char16_t *place)
    {
        const qsizetype unit = place - m_text;
        if (m_ascii) {
            m_byte = unit;
        } else {
            m_byte += char16_search::sse2::utf8Length(m_text + m_unit, unit - m_unit);
        }
        m_unit = unit;
        return {m_blockBegin.byte + m_byte, m_blockBegin.unit + unit};
    }

private:
    Place m_blockBegin;
    const char16_t *m_text = nullptr;
    bool m_ascii = false;
    qsizetype m_unit = 0;
    qint64 m_byte = 0;
};

class ManifestScan {
public:
    bool pending = false;

    ManifestScan() = default;
    // Notes each section's runs of entries too, at the offsets `offsets` gives.
    ManifestScan(SectionRuns &runs, BodyOffsets &offsets) : m_runs(&runs), m_offsets(&offsets) {}

    void line(QStringView raw) { applyLineRules(*this, raw); }

    void extinf(QStringView line)
    {
        if (m_runs)
            m_pendingBegin = m_offsets->of(line.utf16());
        std::array<ExtinfAttribute, 2> attributes{{{u"group-title"}, {u"tvg-name"}}};
        findExtinfAttributes(line, attributes);
        m_pendingGroup = &m_groups.lookup(attributes[0].value);
        m_pendingSection = GroupClassifier::entrySection(*m_pendingGroup, entryName(line, attributes[1].value));
    }

    void option(QStringView) {}

    void address(QStringView line)
    {
        const int slot = int(m_pendingSection);
        if (m_runs)
            noteRun(slot, m_offsets->of(line.utf16() + line.size()));
        ++m_position;
        ++m_counts[slot];
        GroupClass &group = *m_pendingGroup;
        const quint8 bit = quint8(1u << slot);
        if (!group.title.isEmpty() && !(group.listedIn & bit)) {
            group.listedIn |= bit;
            m_titles[slot].append(group.title);
        }
    }

    TeskPlaylistManifest result(QString hash) &&
    {
        TeskPlaylistManifest manifest;
        manifest.hash = std::move(hash);
        for (ContentSection section : kAllContentSections) {
            const int slot = int(section);
            manifest.total += m_counts[slot];
            manifest.counts[section] = m_counts[slot];
            manifest.groups[section] = std::move(m_titles[slot]);
        }
        return manifest;
    }

private:
    // The entry just before in the body extends its section's last run when it was of
    // the same section: only lines that make no entry stand between the two.
    void noteRun(int slot, BodyOffsets::Place end)
    {
        std::vector<BodyRun> &runs = (*m_runs)[size_t(slot)];
        if (!runs.empty() && runs.back().firstPosition + runs.back().entries == m_position) {
            runs.back().end = end.byte;
            runs.back().textEnd = end.unit;
            ++runs.back().entries;
        } else {
            runs.push_back({m_pendingBegin.byte, end.byte, m_pendingBegin.unit, end.unit, m_position, 1});
        }
    }

    SectionRuns *m_runs = nullptr;
    BodyOffsets *m_offsets = nullptr;
    BodyOffsets::Place m_pendingBegin;
    qint64 m_position = 0;
    GroupClassifier m_groups;
    GroupClass *m_pendingGroup = nullptr;
    ContentSection m_pendingSection = ContentSection::live;
    std::array<qint64, kAllContentSections.size()> m_counts{};
    std::array<QStringList, kAllContentSections.size()> m_titles;
};

class SectionScan {
public:
    bool pending = false;

    // `wanted` none: the entries of every section.
    SectionScan(std::optional<ContentSection> wanted, qint64 expectedCount) : m_wanted(wanted)
    {
        // Allocated once (and touched only as it fills): a list of 100,000 entries
        // that grows is copied to a fresh block at each step, longer than a slice.
        if (expectedCount > 0) {
            m_entries.reserve(expectedCount);
            adviseLargePages(m_entries.data(), m_entries.capacity() * qsizetype(sizeof(M3UEntry)));
        }
    }

    void line(QStringView raw) { applyLineRules(*this, raw); }

    // Reads only entries of the wanted section, as a manifest scan of the same body
    // classified them (its runs): the title rules are not applied twice.
    static SectionScan ofKnownSection(ContentSection wanted, qint64 expectedCount)
    {
        SectionScan scan(wanted, expectedCount);
        scan.m_sectionKnown = true;
        return scan;
    }

    void extinf(QStringView line)
    {
        m_subtitle = EntryAddress();
        if (m_sectionKnown) {
            std::array<ExtinfAttribute, 4> attributes{{{u"group-title"}, {u"tvg-name"}, {u"tvg-id"}, {u"tvg-logo"}}};
            findExtinfAttributes(line, attributes);
            keepPending(line, m_groups.lookup(attributes[0].value), entryName(line, attributes[1].value), *m_wanted,
                        attributes[2].value, attributes[3].value);
            return;
        }
        std::array<ExtinfAttribute, 2> attributes{{{u"group-title"}, {u"tvg-name"}}};
        findExtinfAttributes(line, attributes);
        const GroupClass &group = m_groups.lookup(attributes[0].value);
        // The title rules give only live, series or movies: skip them when those are not wanted.
        if (group.section == ContentSection::live && m_wanted && !titleRulesCanGive(*m_wanted)) {
            m_pendingWanted = false;
            return;
        }
        const QStringView name = entryName(line, attributes[1].value);
        const ContentSection section = GroupClassifier::entrySection(group, name);
        m_pendingWanted = !m_wanted || section == *m_wanted;
        if (!m_pendingWanted)
            return;
        std::array<ExtinfAttribute, 2> more{{{u"tvg-id"}, {u"tvg-logo"}}};
        findExtinfAttributes(line, more);
        keepPending(line, group, name, section, more[0].value, more[1].value);
    }

    void option(QStringView line)
    {
        QString subtitle = subFileFromExtVlcOpt(line.toString());
        if (!subtitle.isEmpty())
            m_subtitle = std::move(subtitle);
    }

    void address(QStringView line)
    {
        if (m_pendingWanted) {
            M3UEntry entry;
            const QStringView name = viewOf(m_pendingLine, m_pendingName);
            // Series entries take series, season and episode from the marker (section
            // entries carry no episode title, so its cleaning is skipped).
            const std::optional<EpisodeMarker> marker =
                m_pendingSection == ContentSection::series ? findEpisodeMarker(name) : std::nullopt;
            QString seriesTitle;
            // Texts an earlier entry had stay out of this entry's block: it shares theirs.
            RepeatedText id(m_shared, entry.id, viewOf(m_pendingLine, m_pendingId));
            RepeatedText show(m_shared, seriesTitle,
                              marker ? name.first(marker->titleEnd).trimmed() : QStringView());
            packTexts<3>({{{&entry.id, id.toPack()}, {&entry.name, name}, {&seriesTitle, show.toPack()}}});
            id.share();
            show.share();
            // Addresses keep their provider's shared start apart (see EntryAddress).
            entry.logo = m_sharedAddresses.address(viewOf(m_pendingLine, m_pendingLogo));
            entry.url = EntryAddress(line.trimmed());
            entry.group = *m_pendingGroup;
            entry.section = m_pendingSection;
            entry.index = m_position;
            entry.subtitle = m_subtitle;
            if (marker) {
                // A show's episodes stand together: they hold one block of its title.
                if (!m_lastShow || m_lastShow->constData() != seriesTitle.constData()
                    || m_lastShow->size() != seriesTitle.size())
                    m_lastShow = std::move(seriesTitle);
                entry.seriesTitle = m_lastShow;
                entry.season = marker->season;
                entry.episode = marker->episode;
            } else if (entry.section == ContentSection::movies) {
                entry.year = parseMovieYear(name);
            }
            m_entries.append(std::move(entry));
            m_pendingWanted = false;
        }
        ++m_position; // every entry of the body has a position, whatever its section
    }

    // The next entry completed is the body's entry at `position`.
    void moveTo(qint64 position) { m_position = position; }

    M3UEntryList result() && { return std::move(m_entries); }

private:
    // The texts are made when the address arrives, all in one allocation; until then
    // the line is kept (the file form reuses its buffer for the next block).
    void keepPending(QStringView line, const GroupClass &group, QStringView name, ContentSection section,
                     QStringView id, QStringView logo)
    {
        m_pendingWanted = true;
        m_pendingLine.resize(0);
        m_pendingLine.append(line);
        m_pendingId = spanIn(line, id);
        m_pendingName = spanIn(line, name);
        m_pendingLogo = spanIn(line, logo);
        m_pendingGroup = &group.title;
        m_pendingSection = section;
    }

    static bool titleRulesCanGive(ContentSection section)
    {
        return section == ContentSection::live || section == ContentSection::series
               || section == ContentSection::movies;
    }

    std::optional<ContentSection> m_wanted;
    bool m_sectionKnown = false;
    GroupClassifier m_groups;
    bool m_pendingWanted = false;
    QString m_pendingLine; // the wanted entry's "#EXTINF" line
    TextSpan m_pendingId;
    TextSpan m_pendingName;
    TextSpan m_pendingLogo;
    const QString *m_pendingGroup = nullptr; // a title of m_groups (its nodes stay put)
    ContentSection m_pendingSection = ContentSection::live;
    EntryAddress m_subtitle;
    qint64 m_position = 0;
    SharedTexts m_shared;
    SharedAddresses m_sharedAddresses;
    OptionalText m_lastShow; // the title the last episode held
    M3UEntryList m_entries;
};

template <typename Scan>
void scanText(const QString &body, Scan &scan)
{
    LineSplitter lines(body);
    QStringView line;
    while (lines.next(line))
        scan.line(line);
}

template <typename Scan>
QCoro::Task<Scan> scanTextGivingWay(QString body, Scan scan)
{
    LineSplitter lines(std::move(body));
    QStringView line;
    quint64 count = 0;
    while (lines.next(line)) {
        scan.line(line);
        if (++count % kLinesPerSlice == 0)
            co_await yieldToEventLoop(sectionScanYields());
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

// The text of a run, sharing the body's characters.
QString runText(const QString &body, const BodyRun &run)
{
    return QString::fromRawData(body.constData() + run.textBegin, run.textEnd - run.textBegin);
}

// Decoded text of a stored body, as read in a worker.
struct TextPiece {
    QString text;
    qint64 firstPosition = -1; // of the run of entries the piece starts, if any
};

// Reads a stored body file whole, a block at a time.
class WholeFileReader {
public:
    explicit WholeFileReader(const QString &path) : m_reader(path) {}

    // Appends the next piece; false (nothing appended) at the end.
    bool read(std::vector<TextPiece> &pieces)
    {
        TextPiece piece;
        if (!m_reader.readBlock(piece.text))
            return false;
        pieces.push_back(std::move(piece));
        return true;
    }

    void close() { m_reader.close(); }

private:
    Utf8FileReader m_reader;
};

// Reads the runs of a stored body file, about a mebibyte of whole lines at a time
// (a longer line whole), and decodes them as strict UTF-8. The last piece of a run
// ends with a line break of its own, so no line runs on into the next run.
class FileRunReader {
public:
    FileRunReader(const QString &path, std::vector<BodyRun> runs) : m_file(path), m_runs(std::move(runs))
    {
        if (!m_file.open(QIODevice::ReadOnly))
            throw PlaylistReadError("cannot open the file");
    }

    // Appends the next pieces; false (nothing appended) when every run is read.
    bool read(std::vector<TextPiece> &pieces)
    {
        qint64 budget = Utf8FileReader::kDefaultBlockBytes;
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
            TextPiece piece;
            piece.firstPosition = m_done == 0 ? run.firstPosition : -1;
            StrictUtf8Decoder decoder;
            decoder.decode(bytes, piece.text);
            decoder.finish();
            budget -= bytes.size();
            m_done += bytes.size();
            if (m_done == run.end - run.begin) {
                piece.text.append(u'\n');
                ++m_run;
                m_done = 0;
            }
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

// One block of a stored body, read and decoded by a worker.
struct TextBlock {
    std::vector<TextPiece> pieces;
    bool more = false;
    std::exception_ptr error; // the read failed (the file is closed then)
};

// Scans a stored body in a worker: another worker reads and decodes the next block
// meanwhile (a wait for it runs it here if it has not started, so a full pool cannot
// hold this one up).
template <typename Reader, typename Scan>
void scanFile(std::shared_ptr<Reader> reader, Scan &scan)
{
    auto readBlock = [reader] {
        TextBlock block;
        try {
            block.more = reader->read(block.pieces);
        } catch (...) {
            // Passed on as it is (a worker would wrap it), with the stream ended.
            reader->close();
            block.error = std::current_exception();
        }
        return block;
    };
    LineSplitter lines;
    QStringView line;
    QFuture<TextBlock> reading = startInWorker(readBlock);
    for (bool more = true; more;) {
        const TextBlock block = reading.takeResult();
        if (block.error)
            std::rethrow_exception(block.error);
        more = block.more;
        if (more)
            reading = startInWorker(readBlock);
        for (const TextPiece &piece : block.pieces) {
            // A run starts at an "#EXTINF" line: the lines before it are all read.
            if (piece.firstPosition >= 0)
                scan.moveTo(piece.firstPosition);
            lines.append(piece.text);
            while (lines.next(line))
                scan.line(line);
        }
    }
    // The text after the last line break is a line too.
    lines.finish();
    while (lines.next(line))
        scan.line(line);
}

} // namespace

TeskPlaylistManifest parseManifestFromM3U(const QString &body)
{
    return parseManifestFromM3U(body, sha1Hex(body));
}

TeskPlaylistManifest parseManifestFromM3U(const QString &body, QString hash, SectionRuns *runs)
{
    if (runs)
        *runs = SectionRuns();
    BodyOffsets offsets;
    offsets.startBlock({}, body, std::nullopt);
    ManifestScan scan = runs ? ManifestScan(*runs, offsets) : ManifestScan();
    scanText(body, scan);
    return std::move(scan).result(std::move(hash));
}

// The tasks below are created in statements of their own and awaited by name:
// GCC 12 destroys a temporary argument of a coroutine called inside a co_await
// expression twice, so a lambda capturing the body there would release it twice.

QCoro::Task<TeskPlaylistManifest> parseManifestFromM3UAsync(QString body)
{
    // One step, but off the UI thread: hashing a large body takes longer than a slice.
    QCoro::Task<QString> hashing = runInWorker([body]() { return sha1Hex(body); });
    QString hash = co_await std::move(hashing);
    QCoro::Task<ManifestScan> scanning = scanTextGivingWay(std::move(body), ManifestScan());
    ManifestScan scan = co_await std::move(scanning);
    co_return std::move(scan).result(std::move(hash));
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
        scanText(runText(body, run), scan);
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
    SectionScan scan = SectionScan::ofKnownSection(section, entriesIn(runs));
    scanFile(std::make_shared<FileRunReader>(path, std::move(runs)), scan);
    return std::move(scan).result();
}

M3UEntryList parseSection(const SectionSource &source)
{
    const std::vector<BodyRun> *runs = source.runs ? &(*source.runs)[size_t(source.section)] : nullptr;
    if (!source.path.isEmpty()) {
        return runs ? parseSectionFromFile(source.path, source.section, *runs)
                    : parseSectionFromFile(source.path, source.section, source.expectedCount);
    }
    if (!source.utf8.isNull()) {
        return runs ? parseSectionFromUtf8(source.utf8, source.section, *runs)
                    : parseSectionFromM3U(
                          SectionParseArgs{QString::fromUtf8(source.utf8), source.section, source.expectedCount});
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

namespace {

// Calls `block` with consecutive pieces of `utf8` of about a mebibyte, each ending after
// a "\n" byte (never part of a longer character, never splitting a "\r\n"), so every
// piece holds whole lines and whole characters. The second argument is the piece's offset.
template <typename Block>
void forEachLineBlock(QByteArrayView utf8, Block &&block)
{
    constexpr qsizetype kBlockBytes = 1 << 20;
    for (qsizetype at = 0; at < utf8.size();) {
        qsizetype end = std::min(utf8.size(), at + kBlockBytes);
        if (end < utf8.size()) {
            const qsizetype newline = utf8.indexOf('\n', end - 1);
            end = newline < 0 ? utf8.size() : newline + 1;
        }
        block(utf8.sliced(at, end - at), at);
        at = end;
    }
}

} // namespace

TeskPlaylistManifest parseManifestFromUtf8(QByteArrayView utf8, SectionRuns *runs)
{
    // The content hash is that of the text's UTF-8 form: for text decoded strictly from
    // these bytes, the bytes themselves, after a leading byte-order mark.
    QCryptographicHash sha1(QCryptographicHash::Sha1);
    sha1.addData(withoutByteOrderMark(utf8));
    return parseManifestFromUtf8(utf8, QString::fromLatin1(sha1.result().toHex()), runs);
}

TeskPlaylistManifest parseManifestFromUtf8(QByteArrayView utf8, QString hash, SectionRuns *runs)
{
    if (runs)
        *runs = SectionRuns();
    BodyOffsets offsets;
    ManifestScan scan = runs ? ManifestScan(*runs, offsets) : ManifestScan();
    StrictUtf8Decoder decoder;
    QString text;
    qint64 units = 0;
    // The runs' offsets stay those of `utf8`, mark included: the sections are read from
    // the same bytes.
    const QByteArrayView body = withoutByteOrderMark(utf8);
    const qsizetype markBytes = utf8.size() - body.size();
    forEachLineBlock(body, [&](QByteArrayView bytes, qsizetype at) {
        text.resize(0);
        decoder.decode(bytes, text);
        offsets.startBlock({markBytes + at, units}, text, bytes.size());
        units += text.size();
        scanText(text, scan);
    });
    decoder.finish();
    return std::move(scan).result(std::move(hash));
}

M3UEntryList parseSectionFromUtf8(QByteArrayView utf8, ContentSection section, const std::vector<BodyRun> &runs)
{
    SectionScan scan = SectionScan::ofKnownSection(section, entriesIn(runs));
    QString text;
    for (const BodyRun &run : runs) {
        // A run starts at an "#EXTINF" line, so nothing is pending before it.
        scan.moveTo(run.firstPosition);
        forEachLineBlock(utf8.sliced(run.begin, run.end - run.begin), [&](QByteArrayView bytes, qsizetype) {
            text.resize(0);
            StrictUtf8Decoder decoder;
            decoder.decode(bytes, text);
            decoder.finish();
            scanText(text, scan);
        });
    }
    return std::move(scan).result();
}

YieldCounter &sectionScanYields()
{
    static YieldCounter counter;
    return counter;
}

} // namespace tesk
