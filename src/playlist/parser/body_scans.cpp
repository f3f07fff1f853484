#include "playlist/parser/body_scans.h"

#include "content/models/entry_text_bounds.h"
#include "content/sources/m3u_parser.h"
#include "platform/memory/large_pages.h"
#include "platform/text/text_bound.h"
#include "playlist/parser/extinf_attributes.h"
#include "playlist/parser/title_numbers.h"

#include <QVarLengthArray>

#include <algorithm>
#include <utility>

namespace tesk::body_scan {

namespace {

// The UTF-16 of well-formed UTF-8 held on the stack (titles, ids: a few dozen bytes).
class Decoded {
public:
    explicit Decoded(QByteArrayView utf8) : m_units(utf8.size())
    {
        m_size = utf8_scan::decode(utf8, m_units.data()) - m_units.data();
        m_null = utf8.isNull();
    }
    QStringView view() const { return m_null ? QStringView() : QStringView(m_units.data(), m_size); }

private:
    QVarLengthArray<char16_t, 256> m_units;
    qsizetype m_size = 0;
    bool m_null = false;
};

} // namespace

// TextBlocks hands out windows on one QString block through QString::DataPointer
// (QArrayDataPointer: d, ptr, size), which Qt 6 keeps as its string layout but does
// not promise across major versions; a new major version must be checked before it
// builds here (the parser tests check the texts stay independent strings).
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0) || QT_VERSION >= QT_VERSION_CHECK(7, 0, 0)
#error "TextBlocks relies on Qt 6's QString::DataPointer layout"
#endif

void TextBlocks::pack(std::initializer_list<std::pair<QString *, QStringView>> fields)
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
    if (m_block.isNull() || m_used + total > kBlockUnits) {
        // A text longer than a block gets one of its own.
        m_block = QString(std::max(kBlockUnits, total) - 1, Qt::Uninitialized); // room with the last '\0'
        m_used = 0;
    }
    QString::DataPointer &data = m_block.data_ptr();
    char16_t *const begin = data.data();
    for (const auto &[target, text] : fields) {
        if (text.isEmpty()) {
            *target = text.toString(); // null or empty, no allocation
            continue;
        }
        std::copy_n(text.utf16(), text.size(), begin + m_used);
        begin[m_used + text.size()] = u'\0';
        QString::DataPointer part = data; // one more reference to the block
        part.ptr = begin + m_used;
        part.size = text.size();
        *target = QString(std::move(part));
        m_used += text.size() + 1;
    }
}

namespace {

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

    // What is packed: nothing when an earlier string is shared instead.
    QStringView toPack() const { return m_earlier.isNull() ? m_text : QStringView(); }

    // After packing: the earlier string, or the new one remembered for later entries.
    void share()
    {
        if (!m_earlier.isNull())
            m_target = m_earlier;
        else if (!m_text.isEmpty())
            m_shared.remember(m_target);
    }

private:
    SharedTexts &m_shared;
    QString &m_target;
    QStringView m_text;
    QString m_earlier; // null when the text is new
};

// An attribute sought by its ASCII name (its length known when built, not counted
// at every line).
template <size_t N>
constexpr Utf8ExtinfAttribute attribute(const char (&name)[N])
{
    return {QByteArrayView(name, qsizetype(N - 1))};
}

// Whether the option line can name a subtitle file: its name (before the first '=')
// holds "sub-file" or "subtitle" in any case. Only a name beyond ASCII needs the
// option rule's own Unicode lower-casing to tell.
bool mayNameSubtitle(QByteArrayView line)
{
    const qsizetype equals = utf8_scan::findByte(line.data(), 0, line.size(), '=');
    if (equals < 0)
        return false;
    QByteArray name = line.first(equals).toByteArray();
    for (char &byte : name) {
        if (uchar(byte) >= 0x80)
            return true;
        if (byte >= 'A' && byte <= 'Z')
            byte = char(byte - 'A' + 'a');
    }
    return name.contains("sub-file") || name.contains("subtitle");
}

} // namespace

GroupClassifier::GroupClassifier()
    : m_pools(std::make_unique<std::pmr::unsynchronized_pool_resource>()), m_groups(m_pools.get())
{
}

GroupClass &GroupClassifier::lookup(QByteArrayView fullTitle)
{
    const QByteArrayView title = text_bound::firstUnitsOfUtf8(fullTitle, EntryTextBounds::kText);
    if (m_last && m_lastKey == title)
        return *m_last; // entries of one group usually stand together
    auto found = m_groups.find(title);
    if (found == m_groups.end()) {
        QString owned;
        if (title.isEmpty()) {
            owned = utf8_scan::toString(title); // null or empty as the attribute was
        } else {
            const Decoded decoded(title);
            m_titles.pack({{&owned, decoded.view()}});
        }
        const ContentSection section = classifyGroup(owned);
        GroupClass group{owned, section, section == ContentSection::live && isEventGroup(owned)};
        char *const key = static_cast<char *>(m_pools->allocate(size_t(title.size()), 1));
        std::copy_n(title.data(), title.size(), key);
        found = m_groups.emplace(QByteArrayView(key, title.size()), std::move(group)).first;
    }
    m_lastKey = found->first;
    m_last = &found->second;
    return *m_last;
}

ContentSection GroupClassifier::entrySection(const GroupClass &group, QByteArrayView name)
{
    if (group.section != ContentSection::live)
        return group.section;
    const Decoded title(name);
    return classifyTitleInLiveGroup(title.view(), group.eventGroup);
}

QByteArrayView entryName(QByteArrayView line, QByteArrayView tvgName)
{
    // Cut here, where every scan takes it: the manifest and the section classify the
    // entry by the same name.
    if (!tvgName.isEmpty())
        return text_bound::firstUnitsOfUtf8(tvgName, EntryTextBounds::kText);
    const qsizetype comma = utf8_scan::findLastByte(line, ',');
    return comma < 0 ? QByteArrayView()
                     : text_bound::firstUnitsOfUtf8(utf8_scan::trimmed(line.sliced(comma + 1)), EntryTextBounds::kText);
}

// --- Manifest scan ------------------------------------------------------------------

void ManifestScan::extinf(QByteArrayView line)
{
    if (m_runs)
        m_pendingBegin = m_offsets->of(line.data());
    std::array<Utf8ExtinfAttribute, 2> attributes{{attribute("group-title"), attribute("tvg-name")}};
    findExtinfAttributes(line, attributes);
    m_pendingGroup = &m_groups.lookup(attributes[0].value);
    m_pendingSection = GroupClassifier::entrySection(*m_pendingGroup, entryName(line, attributes[1].value));
}

void ManifestScan::address(QByteArrayView line)
{
    const int slot = int(m_pendingSection);
    if (m_runs)
        noteRun(slot, m_offsets->of(line.data() + line.size()));
    ++m_position;
    ++m_counts[slot];
    GroupClass &group = *m_pendingGroup;
    const quint8 bit = quint8(1u << slot);
    if (!group.title.isEmpty() && !(group.listedIn & bit)) {
        group.listedIn |= bit;
        m_titles[slot].append(group.title);
    }
}

ManifestPart ManifestScan::part() &&
{
    ManifestPart part;
    part.counts = m_counts;
    part.titles = std::move(m_titles);
    if (m_runs)
        part.runs = std::move(*m_runs);
    part.entries = m_position;
    return part;
}

namespace {

// The parts' runs moved to their places in the body, the runs that meet at a cut joined.
SectionRuns joinRuns(const std::vector<ManifestPart> &parts)
{
    SectionRuns joined;
    qint64 position = 0;
    qint64 units = 0;
    for (const ManifestPart &part : parts) {
        for (size_t slot = 0; slot < kAllContentSections.size(); ++slot) {
            for (BodyRun run : part.runs[slot]) {
                run.firstPosition += position;
                run.textBegin += units;
                run.textEnd += units;
                std::vector<BodyRun> &into = joined[slot];
                // The first entry after a cut follows the last one before it: one run
                // when both are of this section.
                if (!into.empty() && run.firstPosition == position
                    && into.back().firstPosition + into.back().entries == run.firstPosition
                    && into.back().begin / kRunBlockBytes == run.begin / kRunBlockBytes) {
                    into.back().end = run.end;
                    into.back().textEnd = run.textEnd;
                    into.back().entries += run.entries;
                } else {
                    into.push_back(run);
                }
            }
        }
        position += part.entries;
        units += part.units;
    }
    return joined;
}

// The titles of one section over all parts, in order of first appearance. A part lists
// each title once, so only a title an earlier part listed is dropped. Those are found
// first, through a table of the titles' numbers (4 bytes a title, where a set of the
// titles took 18), and set null (no listed title is); the list is then made at its
// exact size, each part's list let go of once taken.
QStringList firstAppearances(std::vector<ManifestPart> &parts, size_t slot)
{
    if (parts.size() == 1) {
        QStringList titles = std::exchange(parts.front().titles[slot], QStringList());
        titles.squeeze();
        return titles;
    }
    // Titles are numbered over the parts in order, part k's from starts[k] on (a body's
    // titles number far below 2^32).
    std::vector<quint32> starts;
    qsizetype total = 0;
    for (const ManifestPart &part : parts) {
        starts.push_back(quint32(total));
        total += part.titles[slot].size();
    }
    const auto titleNumbered = [&](quint32 number) -> const QString & {
        const size_t k = size_t(std::upper_bound(starts.begin(), starts.end(), number) - starts.begin()) - 1;
        return std::as_const(parts[k].titles[slot])[number - starts[k]];
    };
    qsizetype distinct = 0;
    {
        TitleNumbers kept{size_t(total)};
        quint32 number = 0;
        for (ManifestPart &part : parts) {
            for (QString &title : part.titles[slot]) {
                if (kept.add(title, number, titleNumbered) == number)
                    ++distinct;
                else
                    title = QString();
                ++number;
            }
        }
    }
    QStringList titles;
    titles.reserve(distinct);
    for (ManifestPart &part : parts) {
        for (QString &title : part.titles[slot])
            if (!title.isNull())
                titles.append(std::move(title));
        part.titles[slot] = QStringList();
    }
    return titles;
}

} // namespace

PlaylistManifest joinManifestParts(std::vector<ManifestPart> parts, QString hash, SectionRuns *runs)
{
    PlaylistManifest manifest;
    manifest.hash = std::move(hash);
    for (ContentSection section : kAllContentSections) {
        const size_t slot = size_t(section);
        qint64 count = 0;
        for (const ManifestPart &part : parts)
            count += part.counts[slot];
        manifest.total += count;
        manifest.counts[section] = count;
        manifest.groups[section] = firstAppearances(parts, slot);
    }
    if (runs)
        *runs = joinRuns(parts);
    return manifest;
}

// The entry just before in the body extends its section's last run when it was of
// the same section (only lines that make no entry stand between the two) and the run
// starts in the mebibyte this entry starts in.
void ManifestScan::noteRun(int slot, BodyOffsets::Place end)
{
    std::vector<BodyRun> &runs = (*m_runs)[size_t(slot)];
    if (!runs.empty() && runs.back().firstPosition + runs.back().entries == m_position
        && runs.back().begin / kRunBlockBytes == m_pendingBegin.byte / kRunBlockBytes) {
        runs.back().end = end.byte;
        runs.back().textEnd = end.unit;
        ++runs.back().entries;
    } else {
        runs.push_back({m_pendingBegin.byte, end.byte, m_pendingBegin.unit, end.unit, m_position, 1});
    }
}

// --- Section scan ---------------------------------------------------------------------

SectionScan::SectionScan(std::optional<ContentSection> wanted, qint64 expectedCount) : m_wanted(wanted)
{
    // Allocated once (and touched only as it fills): a list of 100,000 entries
    // that grows is copied to a fresh block at each step, longer than a slice.
    if (expectedCount > 0) {
        m_entries.reserve(expectedCount);
        adviseLargePages(m_entries.data(), m_entries.capacity() * qsizetype(sizeof(M3UEntry)));
    }
}

SectionScan SectionScan::ofKnownSection(ContentSection wanted, qint64 expectedCount)
{
    SectionScan scan(wanted, expectedCount);
    scan.m_sectionKnown = true;
    return scan;
}

SectionScan SectionScan::intoSlots(ContentSection wanted, M3UEntry *places, qint64 count)
{
    SectionScan scan = ofKnownSection(wanted, 0);
    scan.m_slot = places;
    scan.m_slotsEnd = places + count;
    return scan;
}

void SectionScan::extinf(QByteArrayView line)
{
    m_subtitle = EntryAddress();
    if (m_sectionKnown) {
        std::array<Utf8ExtinfAttribute, 4> attributes{
            {attribute("group-title"), attribute("tvg-name"), attribute("tvg-id"), attribute("tvg-logo")}};
        findExtinfAttributes(line, attributes);
        keepPending(line, m_groups.lookup(attributes[0].value), entryName(line, attributes[1].value), *m_wanted,
                    attributes[2].value, attributes[3].value);
        return;
    }
    std::array<Utf8ExtinfAttribute, 2> attributes{{attribute("group-title"), attribute("tvg-name")}};
    findExtinfAttributes(line, attributes);
    const GroupClass &group = m_groups.lookup(attributes[0].value);
    // The title rules give only live, series or movies: skip them when those are not wanted.
    if (group.section == ContentSection::live && m_wanted && !titleRulesCanGive(*m_wanted)) {
        m_pendingWanted = false;
        return;
    }
    const QByteArrayView name = entryName(line, attributes[1].value);
    const ContentSection section = GroupClassifier::entrySection(group, name);
    m_pendingWanted = !m_wanted || section == *m_wanted;
    if (!m_pendingWanted)
        return;
    std::array<Utf8ExtinfAttribute, 2> more{{attribute("tvg-id"), attribute("tvg-logo")}};
    findExtinfAttributes(line, more);
    keepPending(line, group, name, section, more[0].value, more[1].value);
}

void SectionScan::option(QByteArrayView line)
{
    if (!mayNameSubtitle(line))
        return;
    QString subtitle = subFileFromExtVlcOpt(utf8_scan::toString(line));
    if (!subtitle.isEmpty())
        m_subtitle = std::move(subtitle);
}

void SectionScan::address(QByteArrayView line)
{
    if (m_pendingWanted) {
        // Made in place: an entry moved into the list is one more copy of its 150 bytes.
        M3UEntry &entry = nextEntry();
        const Decoded decodedName(pendingText(m_pendingName));
        const QStringView name = decodedName.view();
        // Series entries take series, season and episode from the marker (section
        // entries carry no episode title, so its cleaning is skipped).
        const std::optional<EpisodeMarker> marker =
            m_pendingSection == ContentSection::series ? findEpisodeMarker(name) : std::nullopt;
        const QStringView showTitle = marker ? name.first(marker->titleEnd).trimmed() : QStringView();
        // A show's episodes stand together: most hold the title the last one held.
        const bool lastShow = marker && m_lastShow && QStringView(*m_lastShow) == showTitle;
        const Decoded decodedId(pendingText(m_pendingId));
        QString seriesTitle;
        // Texts an earlier entry had stay out of this entry's block: it shares theirs.
        RepeatedText id(m_sharedIds, entry.id, decodedId.view());
        RepeatedText show(m_sharedShows, seriesTitle, marker && !lastShow ? showTitle : QStringView());
        m_texts.pack({{&entry.id, id.toPack()}, {&entry.name, name}, {&seriesTitle, show.toPack()}});
        id.share();
        show.share();
        // Addresses keep their provider's shared start apart (see EntryAddress).
        entry.logo = m_sharedAddresses.address(pendingText(m_pendingLogo));
        entry.url = EntryAddress::fromUtf8(
                text_bound::firstUnitsOfUtf8(utf8_scan::trimmed(line), EntryTextBounds::kStreamAddress));
        entry.group = *m_pendingGroup;
        entry.section = m_pendingSection;
        entry.index = m_position;
        entry.subtitle = m_subtitle;
        if (marker) {
            if (!lastShow
                && (!m_lastShow || m_lastShow->constData() != seriesTitle.constData()
                    || m_lastShow->size() != seriesTitle.size()))
                m_lastShow = std::move(seriesTitle);
            entry.seriesTitle = m_lastShow;
            entry.season = marker->season;
            entry.episode = marker->episode;
        } else if (entry.section == ContentSection::movies) {
            entry.year = parseMovieYear(name);
        }
        m_pendingWanted = false;
    }
    ++m_position; // every entry of the body has a position, whatever its section
}

void SectionScan::holdPendingLine()
{
    if (!m_pendingWanted || m_pendingLine.data() == m_heldLine.constData())
        return;
    m_heldLine = m_pendingLine.toByteArray();
    m_pendingLine = m_heldLine;
}

SectionScan::Span SectionScan::spanOf(QByteArrayView text) const
{
    return text.isNull() ? Span{} : Span{text.data() - m_pendingLine.data(), text.size()};
}

QByteArrayView SectionScan::pendingText(Span span) const
{
    return span.start < 0 ? QByteArrayView() : m_pendingLine.sliced(span.start, span.size);
}

// The texts are made when the address arrives, all in one allocation; until then the
// line's bytes are kept where they are (holdPendingLine copies them when they go).
void SectionScan::keepPending(QByteArrayView line, const GroupClass &group, QByteArrayView name,
                              ContentSection section, QByteArrayView id, QByteArrayView logo)
{
    m_pendingWanted = true;
    m_pendingLine = line;
    m_pendingId = spanOf(text_bound::firstUnitsOfUtf8(id, EntryTextBounds::kText));
    m_pendingName = spanOf(name);
    m_pendingLogo = spanOf(text_bound::firstUnitsOfUtf8(logo, EntryTextBounds::kPictureAddress));
    m_pendingGroup = &group.title;
    m_pendingSection = section;
}

bool SectionScan::titleRulesCanGive(ContentSection section)
{
    return section == ContentSection::live || section == ContentSection::series || section == ContentSection::movies;
}

} // namespace tesk::body_scan
