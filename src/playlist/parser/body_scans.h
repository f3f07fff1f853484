#pragma once

// The manifest scan and the section scan of a playlist body, over its UTF-8 bytes
// (section_parser.h is their interface; this is the parser's own).

#include "playlist/parser/shared_texts.h"
#include "playlist/parser/section_parser.h"
#include "platform/text/utf8_scan.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>
#include <initializer_list>
#include <memory>
#include <memory_resource>
#include <optional>
#include <unordered_map>
#include <vector>

namespace tesk::body_scan {

// Hash of byte keys by their bytes.
struct BytesHash {
    size_t operator()(QByteArrayView bytes) const noexcept { return qHash(bytes); }
};

// The texts of many entries (or group titles) in one allocation: each QString a window
// on its own part of a shared block of characters, ended by a '\0' like any QString,
// copy-on-write keeping them independent. Against a block per entry this saves an allocation and
// its headers (a third of a short title's memory) for every entry; a block lives while
// any of its texts does, and holds about a hundred entries' titles.
class TextBlocks {
public:
    // Sets each target to its text, the non-empty ones windows on the current block.
    void pack(std::initializer_list<std::pair<QString *, QStringView>> fields);

private:
    static constexpr qsizetype kBlockUnits = 4096;
    QString m_block;
    qsizetype m_used = 0;
};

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
    GroupClassifier();
    // Moves keep the pools and the map's nodes, so m_last and the scans' pointers stay
    // valid; a copy would point into the original. (No move assignment: the map would
    // move its nodes into the other pools.)
    GroupClassifier(GroupClassifier &&) = default;
    GroupClassifier &operator=(GroupClassifier &&) = delete;
    GroupClassifier(const GroupClassifier &) = delete;
    GroupClassifier &operator=(const GroupClassifier &) = delete;

    // The group of a title's (well-formed) UTF-8 bytes, the title cut to the bound of
    // an entry's texts.
    GroupClass &lookup(QByteArrayView fullTitle);

    // Same as classifyEntrySection(group, name): a group that names a section decides
    // alone, and only entries of other groups need their title (UTF-8) looked at.
    static ContentSection entrySection(const GroupClass &group, QByteArrayView name);

private:
    // The map's nodes and their keys' bytes come from pools of the classifier's own,
    // let go of whole with it. Made one by one, they would stand between the group
    // titles, which outlive the scan in its manifest, and leave holes the allocator
    // keeps: a list of a million groups held some 25 MB more at its peak.
    std::unique_ptr<std::pmr::unsynchronized_pool_resource> m_pools;
    // Node-based: references stay valid while the map grows.
    std::pmr::unordered_map<QByteArrayView, GroupClass, BytesHash> m_groups;
    // The titles, a few hundred to a block: the manifest keeps them all for as long as
    // the list is loaded, and a block of its own for each would cost a title's size again.
    TextBlocks m_titles;
    QByteArrayView m_lastKey;
    GroupClass *m_last = nullptr;
};

// "tvg-name", else the text after the last comma of the line, trimmed; cut to the
// bound of an entry's texts.
QByteArrayView entryName(QByteArrayView line, QByteArrayView tvgName);

// The line rules every scan shares; `Scan` handles "#EXTINF" lines, option lines
// and addresses, and keeps whether an entry is pending.
template <typename Scan>
void applyLineRules(Scan &scan, QByteArrayView rawLine)
{
    const QByteArrayView line = utf8_scan::trimmedEnd(rawLine);
    if (line.isEmpty())
        return;
    if (line.front() == '#') {
        if (utf8_scan::startsWith(line, "#EXTINF")) {
            scan.extinf(line);
            scan.pending = true;
        } else if (utf8_scan::startsWith(line, "#EXTVLCOPT")) {
            scan.option(line);
        }
        return; // other directives and comments keep the pending entry
    }
    if (!scan.pending)
        return;
    scan.address(line);
    scan.pending = false;
}

// The lines of a block of bytes that holds whole lines, one at a time: lines end at
// "\n", "\r\n" or a lone "\r", and the text after the last break is a line too.
class BlockLines {
public:
    explicit BlockLines(QByteArrayView block) : m_block(block) {}

    bool next(QByteArrayView &line)
    {
        const char *text = m_block.data();
        const qsizetype size = m_block.size();
        if (m_at >= size)
            return false;
        const qsizetype end = utf8_scan::findLineBreak(text, m_at, size);
        if (end < 0) {
            line = m_block.sliced(m_at);
            m_at = size;
            return true;
        }
        line = QByteArrayView(text + m_at, end - m_at);
        m_at = end + 1;
        if (text[end] == '\r' && m_at < size && text[m_at] == '\n')
            ++m_at;
        return true;
    }

private:
    QByteArrayView m_block;
    qsizetype m_at = 0;
};

// Calls scan.line for every line of a block of bytes that holds whole lines.
template <typename Scan>
void scanLines(QByteArrayView block, Scan &scan)
{
    BlockLines lines(block);
    QByteArrayView line;
    while (lines.next(line))
        scan.line(line);
}

// Where places in one chunk of a body stand in the whole body, in UTF-8 bytes and in
// UTF-16 units of its text.
class BodyOffsets {
public:
    struct Place {
        qint64 byte = 0;
        qint64 unit = 0;
    };

    void startChunk(Place chunkBegin, QByteArrayView chunk, bool ascii)
    {
        m_begin = chunkBegin;
        m_chunk = chunk.data();
        m_ascii = ascii;
        m_counted = chunk.data();
        m_units = 0;
    }

    // Places are asked for in chunk order, so the count of units only moves forward.
    Place of(const char *place)
    {
        const qint64 bytes = place - m_chunk;
        if (m_ascii)
            return {m_begin.byte + bytes, m_begin.unit + bytes};
        m_units += utf8_scan::utf16Length(QByteArrayView(m_counted, place - m_counted));
        m_counted = place;
        return {m_begin.byte + bytes, m_begin.unit + m_units};
    }

private:
    Place m_begin;
    const char *m_chunk = nullptr;
    bool m_ascii = false;
    const char *m_counted = nullptr;
    qint64 m_units = 0;
};

// What a manifest scan of one piece of a body found, its places counted from the
// piece's start (its first entry at position 0, its first unit at 0).
struct ManifestPart {
    std::array<qint64, kAllContentSections.size()> counts{};
    std::array<QStringList, kAllContentSections.size()> titles;
    SectionRuns runs;
    qint64 entries = 0;
    qint64 units = 0; // UTF-16 units of the piece's text
};
// The manifest of a body from its pieces' parts, in body order: counts added, titles
// in order of first appearance, runs moved to their places in the body (the runs that
// meet at a cut joined). With `runs`, the runs go there.
PlaylistManifest joinManifestParts(std::vector<ManifestPart> parts, QString hash, SectionRuns *runs);

class ManifestScan {
public:
    bool pending = false;

    ManifestScan() = default;
    // Notes each section's runs of entries too, at the offsets `offsets` gives.
    ManifestScan(SectionRuns &runs, BodyOffsets &offsets) : m_runs(&runs), m_offsets(&offsets) {}

    void line(QByteArrayView raw) { applyLineRules(*this, raw); }
    void extinf(QByteArrayView line);
    void option(QByteArrayView) {}
    void address(QByteArrayView line);

    // What the scan found, as one piece of a body.
    ManifestPart part() &&;

private:
    void noteRun(int slot, BodyOffsets::Place end);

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
    SectionScan(std::optional<ContentSection> wanted, qint64 expectedCount);
    // Reads only entries of the wanted section, as a manifest scan of the same body
    // classified them (its runs): the title rules are not applied twice.
    static SectionScan ofKnownSection(ContentSection wanted, qint64 expectedCount);

    void line(QByteArrayView raw) { applyLineRules(*this, raw); }
    void extinf(QByteArrayView line);
    void option(QByteArrayView line);
    void address(QByteArrayView line);

    // Writes its entries into the `count` default entries at `places` (its places in a
    // section's list made for them beforehand) instead of a list of its own; past those,
    // into its own list.
    static SectionScan intoSlots(ContentSection wanted, M3UEntry *places, qint64 count);
    // Whether it wrote exactly its slots.
    bool filledItsSlots() const { return m_slot == m_slotsEnd && m_entries.isEmpty(); }

    // The next entry completed is the body's entry at `position`.
    void moveTo(qint64 position) { m_position = position; }
    // The bytes the lines were read from are about to go: a pending entry keeps its
    // own copy of its "#EXTINF" line.
    void holdPendingLine();

    M3UEntryList result() && { return std::move(m_entries); }

private:
    // Where a text stands in the pending line; a null text stays null.
    struct Span {
        qsizetype start = -1;
        qsizetype size = 0;
    };
    Span spanOf(QByteArrayView text) const;
    QByteArrayView pendingText(Span span) const;
    void keepPending(QByteArrayView line, const GroupClass &group, QByteArrayView name, ContentSection section,
                     QByteArrayView id, QByteArrayView logo);
    static bool titleRulesCanGive(ContentSection section);
    M3UEntry &nextEntry() { return m_slot != m_slotsEnd ? *m_slot++ : m_entries.emplace_back(); }

    std::optional<ContentSection> m_wanted;
    bool m_sectionKnown = false;
    GroupClassifier m_groups;
    bool m_pendingWanted = false;
    QByteArrayView m_pendingLine; // the wanted entry's "#EXTINF" line
    QByteArray m_heldLine;        // its copy, once the bytes it was read from went
    Span m_pendingId;
    Span m_pendingName;
    Span m_pendingLogo;
    const QString *m_pendingGroup = nullptr; // a title of m_groups (its nodes stay put)
    ContentSection m_pendingSection = ContentSection::live;
    EntryAddress m_subtitle;
    qint64 m_position = 0;
    TextBlocks m_texts;
    SharedTexts m_sharedIds;
    SharedTexts m_sharedShows;
    SharedAddresses m_sharedAddresses;
    OptionalText m_lastShow; // the title the last episode held
    M3UEntry *m_slot = nullptr;
    M3UEntry *m_slotsEnd = nullptr;
    M3UEntryList m_entries;
};

} // namespace tesk::body_scan
