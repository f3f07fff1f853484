// Playlist bodies: the strict UTF-8 reading, then the manifest scan, the section
// parser (all five sections, and all at once, and each from its runs in the bytes and text)
// and the tail parser over the same text; and the runs of a text with lone surrogate
// halves against its UTF-8 form.

#include "playlist/parser/section_parser.h"
#include "playlist/parser/utf8_file_reader.h"
#include "content/sources/m3u_parser.h"
#include "support/fuzz_support.h"

#include <QByteArrayView>

using namespace tesk;

namespace {

// Well-formed UTF-8 as the standard's table of byte sequences defines it: no stray
// or missing continuation bytes, no overlong forms, no surrogates, nothing above U+10FFFF.
bool isWellFormedUtf8(QByteArrayView bytes)
{
    qsizetype i = 0;
    while (i < bytes.size()) {
        const auto b = uchar(bytes[i]);
        int length = 0;
        uchar low = 0x80, high = 0xBF;
        if (b < 0x80) {
            ++i;
            continue;
        } else if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            if (b == 0xE0)
                low = 0xA0;
            if (b == 0xED)
                high = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            if (b == 0xF0)
                low = 0x90;
            if (b == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        if (i + length > bytes.size())
            return false;
        const auto second = uchar(bytes[i + 1]);
        if (second < low || second > high)
            return false;
        for (int k = 2; k < length; ++k) {
            const auto next = uchar(bytes[i + k]);
            if (next < 0x80 || next > 0xBF)
                return false;
        }
        i += length;
    }
    return true;
}

// Decodes in two blocks cut at `cut`, as the file reader does at block ends.
std::optional<QString> decodeStrictly(QByteArrayView bytes, qsizetype cut)
{
    StrictUtf8Decoder decoder;
    QString text;
    try {
        decoder.decode(bytes.first(cut), text);
        decoder.decode(bytes.sliced(cut), text);
        decoder.finish();
    } catch (const PlaylistReadError &) {
        return std::nullopt;
    }
    return text;
}

bool sameEntry(const M3UEntry &a, const M3UEntry &b)
{
    return a.index == b.index && a.url == b.url && a.name == b.name && a.group == b.group && a.id == b.id
        && a.logo == b.logo && a.section == b.section && a.seriesTitle == b.seriesTitle && a.season == b.season
        && a.episode == b.episode && a.year == b.year && a.subtitle == b.subtitle;
}

// The input as a text that may hold lone surrogate halves (a list kept as text can
// hold a name cut inside an emoji): each byte a Latin-1 character, except 0xFE and 0xFF,
// which stand for the two halves of an emoji (in that order a whole one). The runs
// the text's scan notes must be those of its UTF-8 form, where sections are read.
void checkRunsOfATextWithSurrogates(QByteArrayView bytes)
{
    QString text = QString::fromLatin1(bytes);
    for (QChar &unit : text) {
        if (unit == QChar(0xFE))
            unit = QChar(0xD83D);
        else if (unit == QChar(0xFF))
            unit = QChar(0xDCFA);
    }
    SectionRuns textRuns;
    const PlaylistManifest manifest = parseManifestFromM3U(text, QString(), &textRuns);
    const QByteArray utf8 = text.toUtf8();
    SectionRuns byteRuns;
    parseManifestFromUtf8(utf8, &byteRuns);
    FUZZ_CHECK(textRuns == byteRuns);
    for (ContentSection section : kAllContentSections)
        FUZZ_CHECK(parseSectionFromUtf8(utf8, section, textRuns[size_t(section)]).size()
                   == manifest.counts.value(section, 0));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ensureApplication();
    const QByteArrayView whole(data, qsizetype(size));
    // A leading byte-order mark is no part of the text: the bytes read the same as
    // those after it, with runs that stand as many bytes further on. The text roads
    // below are handed the text without it, as the file reader hands it.
    const QByteArrayView bytes = withoutByteOrderMark(whole);
    if (bytes.size() != whole.size() && isWellFormedUtf8(whole)) {
        SectionRuns wholeRuns, bodyRuns;
        FUZZ_CHECK(parseManifestFromUtf8(whole, &wholeRuns) == parseManifestFromUtf8(bytes, &bodyRuns));
        const qint64 markBytes = whole.size() - bytes.size();
        for (std::vector<BodyRun> &section : bodyRuns)
            for (BodyRun &run : section) {
                run.begin += markBytes;
                run.end += markBytes;
            }
        FUZZ_CHECK(wholeRuns == bodyRuns);
    }
    checkRunsOfATextWithSurrogates(bytes);
    const qsizetype cut = bytes.isEmpty() ? 0 : qsizetype(uchar(bytes[0]) % (bytes.size() + 1));
    const std::optional<QString> decoded = decodeStrictly(bytes, cut);
    FUZZ_CHECK(decoded.has_value() == isWellFormedUtf8(bytes));
    if (!decoded)
        return 0;
    const QString &text = *decoded;
    FUZZ_CHECK(text.toUtf8() == bytes);

    const qsizetype extinfLines = text.count(u"#EXTINF");
    const PlaylistManifest manifest = parseManifestFromM3U(text);
    const M3UEntryList all = parseAllSectionsFromM3U(text);
    FUZZ_CHECK(manifest.total == all.size());
    FUZZ_CHECK(all.size() <= extinfLines);
    for (qsizetype i = 1; i < all.size(); ++i)
        FUZZ_CHECK(all[i - 1].index < all[i].index);

    // The bytes' manifest notes where each section's entries stand; a section read
    // from those runs alone has the same entries.
    SectionRuns runs;
    FUZZ_CHECK(parseManifestFromUtf8(bytes, &runs) == manifest);
    SectionRuns textRuns;
    FUZZ_CHECK(parseManifestFromM3U(text, manifest.hash, &textRuns) == manifest);
    FUZZ_CHECK(textRuns == runs);

    qint64 sectionTotal = 0;
    for (ContentSection section : kAllContentSections) {
        const M3UEntryList entries = parseSectionFromM3U({text, section, 0});
        FUZZ_CHECK(entries.size() == manifest.counts.value(section, 0));
        const M3UEntryList fromRuns = parseSectionFromUtf8(bytes, section, runs[size_t(section)]);
        const M3UEntryList fromTextRuns = parseSectionFromM3U(text, section, runs[size_t(section)]);
        FUZZ_CHECK(fromRuns.size() == entries.size() && fromTextRuns.size() == entries.size());
        for (qsizetype i = 0; i < entries.size(); ++i)
            FUZZ_CHECK(sameEntry(fromRuns[i], entries[i]) && sameEntry(fromTextRuns[i], entries[i]));
        sectionTotal += entries.size();
        qsizetype next = 0;
        for (const M3UEntry &entry : entries) {
            FUZZ_CHECK(entry.section == section);
            // Each section's entries are the all-sections pass's entries of that section.
            while (next < all.size() && all[next].index != entry.index)
                ++next;
            FUZZ_CHECK(next < all.size() && sameEntry(all[next], entry));
            ++next;
        }
        // The manifest lists the section's named groups in order of first appearance.
        QStringList groups;
        for (const M3UEntry &entry : entries) {
            if (!entry.group.isEmpty() && !groups.contains(entry.group))
                groups.append(entry.group);
        }
        FUZZ_CHECK(groups == manifest.groups.value(section));
    }
    FUZZ_CHECK(sectionTotal == manifest.total);

    const M3UEntryList tail = fuzz::finish(parseM3UTailAsync(text, 0));
    FUZZ_CHECK(tail.size() <= extinfLines);
    for (qsizetype i = 1; i < tail.size(); ++i)
        FUZZ_CHECK(tail[i - 1].index < tail[i].index);
    return 0;
}
