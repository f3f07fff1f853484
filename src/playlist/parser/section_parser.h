#pragma once

#include "playlist/parser/playlist_manifest.h"
#include "playlist/parser/text_sha1.h"
#include "content/models/m3u_entry.h"

#include <QCoro/QCoroTask>

#include <QByteArrayView>
#include <QString>

#include <array>
#include <memory>
#include <vector>

namespace tesk {

class YieldCounter;

// Reading an M3U body for the lazy index. A manifest scan counts the entries of
// each section and collects their group titles without building any entry; a
// section parse builds the entries of one section only. All are pure functions of
// their input and never catch: failures reach the caller.
//
// Lines end at "\n", "\r\n" or a lone "\r" and lose their trailing white space
// (leading white space is kept, so " #EXTINF…" is no directive). "#EXTINF" starts a
// pending entry (replacing one that got no address); "#EXTVLCOPT" options, blank
// lines and other "#" lines keep it pending; any other line is its address.
// Attributes are the first `name="value"` anywhere in the "#EXTINF" line, so their
// order does not matter; the name is "tvg-name", else the text after the last comma.
//
// The synchronous forms are for workers; the asynchronous ones run on the calling
// (UI) thread and give the event loop a turn every kLinesPerSlice lines. (The index
// scans manifests and parses sections in workers at any size.)
//
// Every form reads the body's UTF-8 bytes (body_scans.h): a body given as text is read
// through its UTF-8 form a block of lines at a time, as it would be stored (a lone
// surrogate half is one '?'); only the texts an entry keeps are decoded.

inline constexpr quint64 kLinesPerSlice = 6'000;

// What a section parse in a worker receives.
struct SectionParseArgs {
    QString body;
    ContentSection section = ContentSection::live;
    // The section's count from the manifest, when known (0: unknown). Only sizes
    // the result list up front, so that it never has to grow in one long step.
    qint64 expectedCount = 0;
};

// Entries of one section that follow each other in a body: from the start of the
// first one's "#EXTINF" line to the end of the last one's address line, in bytes of
// the body's UTF-8 form and in units of its text, with the position of the first one
// among all entries of the body. Only lines that make no entry stand between two
// entries of one run, and all its entries start in one mebibyte of the body
// (kRunBlockBytes): a section's runs, with their counts, then cut it into pieces that
// read side by side into their own places of the section's list.
inline constexpr qint64 kRunBlockBytes = 1 << 20;

struct BodyRun {
    qint64 begin = 0;
    qint64 end = 0;
    qint64 textBegin = 0;
    qint64 textEnd = 0;
    qint64 firstPosition = 0;
    qint64 entries = 0;

    bool operator==(const BodyRun &) const = default;
};
// Where each section's entries stand in the body, in body order, by section. A
// manifest scan notes them on request; a section parse given its runs reads only
// their lines, and a section without entries costs nothing.
using SectionRuns = std::array<std::vector<BodyRun>, kAllContentSections.size()>;

// Manifest of a body: content hash, counts of all five sections and their group
// titles in order of first appearance.
PlaylistManifest parseManifestFromM3U(const QString &body);
// The same for a body whose content hash is known already; with `runs` it also notes
// where each section's entries stand.
PlaylistManifest parseManifestFromM3U(const QString &body, QString hash, SectionRuns *runs = nullptr);
// The same on the UI thread: the content hash is computed first in one step (in a
// worker, so the UI stays responsive), then lines are read with the usual turns.
QCoro::Task<PlaylistManifest> parseManifestFromM3UAsync(QString body);
// The turns the section and manifest scans of this file have given.
YieldCounter &sectionScanYields();

// The same from a body held as UTF-8 bytes (half the memory of its text), checked a
// block of whole lines at a time while their SHA-1 is taken in a worker. Throws
// PlaylistReadError (utf8_file_reader.h) when the bytes are not valid UTF-8, as a stored
// body that is not is refused. With `runs` it also notes where each section's entries
// stand.
PlaylistManifest parseManifestFromUtf8(QByteArrayView utf8, SectionRuns *runs = nullptr);
// The same for bytes whose content hash is known already (their SHA-1). With
// `textUnits`, the length of their text in UTF-16 units goes there.
PlaylistManifest parseManifestFromUtf8(QByteArrayView utf8, QString hash, SectionRuns *runs,
                                           qint64 *textUnits = nullptr);

// Entries of one section in body order; `index` is the position among all entries
// of the body, `subtitle` the last subtitle option between "#EXTINF" and address.
M3UEntryList parseSectionFromM3U(const SectionParseArgs &args);
// The same entries read from the section's runs alone, as the manifest scan of the
// same body noted them.
M3UEntryList parseSectionFromM3U(const QString &body, ContentSection section, const std::vector<BodyRun> &runs);
// The entries of all five sections in one pass, in body order (each as its
// section's parse gives it).
M3UEntryList parseAllSectionsFromM3U(const QString &body);
QCoro::Task<M3UEntryList> parseAllSectionsFromM3UAsync(QString body);
// The same entries read from a stored body file, read block by block (the next block
// read and checked as strict UTF-8 by another worker while this one scans): the whole file,
// or the section's runs alone (only their bytes are read), as the manifest scan of the
// body the file holds noted them. Throw PlaylistReadError (utf8_file_reader.h) when the
// file cannot be read or is not valid UTF-8; the file is closed before that.
M3UEntryList parseSectionFromFile(const QString &path, ContentSection section, qint64 expectedCount = 0);
M3UEntryList parseSectionFromFile(const QString &path, ContentSection section, std::vector<BodyRun> runs);

// Where the entries of a section are read from: a stored body file or a body in
// memory, whole or only the section's runs when the manifest scan of this very body
// noted them.
struct SectionSource {
    QString path; // the stored body file; empty: `utf8`, else `body`
    QString body;
    ContentSection section = ContentSection::live;
    qint64 expectedCount = 0; // the manifest's count, when known
    std::shared_ptr<const SectionRuns> runs;
    QByteArray utf8; // the body held as UTF-8 bytes (half the memory of its text)
};
// The entries of the section, by the synchronous form that fits the source (for a
// worker). Throws as that form does.
M3UEntryList parseSection(const SectionSource &source);

// The entries of one section of a body held as UTF-8 bytes (half the memory of its
// text), read from the section's runs alone as the manifest of the same bytes noted
// them. For workers and tools.
M3UEntryList parseSectionFromUtf8(QByteArrayView utf8, ContentSection section, const std::vector<BodyRun> &runs);

} // namespace tesk
