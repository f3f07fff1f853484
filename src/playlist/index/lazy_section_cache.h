#pragma once

#include "content/models/m3u_entry.h"
#include "playlist/parser/playlist_manifest.h"
#include "platform/json/json.h"

#include <QCoro/QCoroTask>

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace tesk {

// The disk side of the lazy playlist index. For one playlist body, named by its
// content hash H, it keeps:
//   "tesk_manifest_v2_" H ".json"          the manifest (counts and group titles)
//   "tesk_section_v3_" H "_" S ".json"     the entries of one parsed section S
//   "tesk_rawm3u_" H ".m3u"                the body itself, UTF-8
//   "tesk_bodychars_" H ".txt"             the body's length in UTF-16 code units
// The files lie directly in the application cache folder. Stream addresses carry
// panel credentials, so the folder is private to the user (0700) and every file
// is written owner-only (0600), through a temporary file and a rename.
//
// Stateless static operations; none throws. Saves complete silently on failure,
// loads give none. A hash that is not 40 lower-case hexadecimal digits
// (isContentHash) names no file: saves do nothing, loads give none, deletes
// delete nothing.
class LazySectionCache {
public:
    // Entries turned into text between two writes to a section file.
    static constexpr qsizetype kEntriesPerSlice = 4000;

    // The cache folder: the per-user application cache folder unless overridden.
    static QString directory();
    // Points the cache at another folder (tests, developer tools); empty restores
    // the default.
    static void setDirectory(const QString &path);

    static QString manifestPath(const QString &hash);
    static QString sectionPath(const QString &hash, ContentSection section);
    static QString rawBodyPath(const QString &hash);
    static QString bodyCharsPath(const QString &hash);

    // Writes a manifest's JSON form to the manifest file of its own "hash" member.
    static QCoro::Task<> saveManifest(Json manifestJson);
    // The same for a manifest: its text is made in the worker that writes it, title by
    // title (a list of a million groups neither stalls the caller nor costs a tree).
    static QCoro::Task<> saveManifest(PlaylistManifest manifest);
    // The stored manifest's JSON object, or none (missing, unreadable, not an object).
    static QCoro::Task<std::optional<Json>> loadManifest(QString hash);
    // The stored manifest of `hash`, read and decoded in a worker; none when it is
    // missing, unreadable, not of the manifest's form or of another body.
    static QCoro::Task<std::optional<PlaylistManifest>> loadManifestOf(QString hash);

    // Writes the entries as a JSON array in a worker, text and file alike: after
    // every kEntriesPerSlice entries the text so far goes to the file. The file
    // takes its name only once complete.
    static QCoro::Task<> saveSection(QString hash, ContentSection section, M3UEntryList entries);
    // The stored entries in file order; none when the file is missing, cut short or
    // breaks any rule of the entry form. Read and decoded in a worker.
    static QCoro::Task<std::optional<M3UEntryList>> loadSection(QString hash, ContentSection section);
    // Writes the section file of `newHash`: the old hash's array with `entries`
    // added at its end, spliced as text (old entries are not decoded). False when
    // the old file is missing or not an array, or the write fails.
    static QCoro::Task<bool> appendToSectionFile(QString oldHash, QString newHash, ContentSection section,
                                                 M3UEntryList entries);

    // Writes the body as UTF-8 and syncs it to the device before completing.
    static QCoro::Task<> saveRawBody(QString hash, QString body);
    // The same for a body held as its UTF-8 bytes, written as they are.
    static QCoro::Task<> saveRawBody(QString hash, QByteArray body);
    // The path of the stored body, or none when there is no such file.
    static QCoro::Task<std::optional<QString>> rawBodyFile(QString hash);

    static QCoro::Task<> saveBodyChars(QString hash, qint64 length);
    static QCoro::Task<std::optional<qint64>> loadBodyChars(QString hash);

    // Deletes every cache file of one hash, whatever its format version.
    static QCoro::Task<> deleteForHash(QString hash);
    // Deletes every manifest, section and body file; body-length files stay. So do the
    // temporaries of writes under way, while those no write has touched for an hour go.
    static QCoro::Task<> clear();
    // Deletes the temporaries of the cache's writes that a killed process left behind
    // (untouched for SafeFile::kStaleTemporaryMs): the index does so as it starts.
    static QCoro::Task<> removeStaleTemporaries();

    // Decodes a whole section file. Public for the benchmarks; callers use loadSection.
    static std::optional<M3UEntryList> deserializeEntries(QByteArrayView json);
};

} // namespace tesk
